// MP3 items through the loopback output: the temporary file, the length in whole
// seconds, playing with the timeline, mute, and damaged files.
#include <gtest/gtest.h>

#include "platform/win/files.h"
#include "platform/win/temp_folder.h"
#include "shell/sound/sound_items.h"
#include "sound_test_util.h"

namespace {

using namespace sound_test;

// Builds MP3 items from bytes encoded in memory, turns each into a run-time sound and measures
// what reaches the loopback output. The fixture fills a constructor object, lets CreateRenderObj
// make the sound and drops the constructor, so the tests inspect the constructor held by the
// sound. Time passes only inside Frames: each pass runs the step, usually Update, then appends
// kFrame frames to output_, so FramesOut serves as the clock. Where a test must switch a sound on
// and off by hand, a timeline with a settable state stands in for the random one.
class StateTimeline : public KZI_Timing {
public:
    void SetState(int s) { state_ = s; }
};

class Mp3ItemTest : public SoundTest {
protected:
    // The local item dies on return, while the tests go on changing timeline_, so the sound must
    // follow that same timeline object. It is attached before CreateRenderObj for that reason.
    std::unique_ptr<QS_Sound> MakeSound(const std::string& storedPath, const std::vector<std::uint8_t>& bytes,
                                        int kind = kTimelineContinuous) {
        QS_MP3_Constructor item;
        item.blob.SetName(Utf8ToWide(storedPath));
        item.blob.SetData(bytes.data(), bytes.size());
        if (kind != kTimelineContinuous) {
            item.timing.Ref() = kind;
            timeline_ = new StateTimeline;
            item.timing.SetTimeLine(timeline_);
        }
        return std::unique_ptr<QS_Sound>(static_cast<QS_Sound*>(item.CreateRenderObj()));
    }
    // An unchecked cast, valid only because MakeSound builds nothing but MP3 items.
    QS_MP3_Constructor* Mp3(QS_Sound& s) { return static_cast<QS_MP3_Constructor*>(s.Sound()); }

    // Stays null unless MakeSound gets a kind other than continuous, so SetState may be called
    // only after such a call.
    StateTimeline* timeline_ = nullptr;
};

TEST_F(Mp3ItemTest, PlaysFromATemporaryFileThatGoesWithTheItem) {
    const auto mp3 = EncodeMp3(StereoTone(kRate * 3 / 2, 1), kRate);   // 1.5 s
    ASSERT_FALSE(mp3.empty());
    auto sound = MakeSound("C:\\Music\\..\\song.mp3", mp3);
    const std::string temp = WideToUtf8(Mp3(*sound)->TempPath());
    EXPECT_EQ(DirectoryOfPath(temp), TempFolder());
    EXPECT_EQ(PathFindFileName(std::string_view(temp)), "song.mp3");
    EXPECT_TRUE(PathFileExists(temp));
    // 1.5 s is cut down to 1 s, which is stored as 100.
    EXPECT_EQ(sound->Sound()->length, 100);   // whole seconds
    EXPECT_FLOAT_EQ(sound->Sound()->timing.defaultOn, 1.0f);

    // Prepared stopped; the continuous timeline starts it and restarts it at its end.
    Frames(2);
    EXPECT_EQ(Peak(output_, 0, FramesOut()), 0.0);
    // 200 x 735 = 147000 frames, more than two plays of 66150.
    Frames(200, [&] { sound->Update(0); });   // 3.3 s
    EXPECT_GT(Rms(output_, 3000, 60000, 0), 0.05);
    // The first play covers 66150 frames, so this window, 122300 to 132300, is silent unless the
    // timeline has started the file again.
    EXPECT_GT(Rms(output_, 2 * 66150 - 10000, 2 * 66150, 0), 0.05);   // the second play

    sound->SetEnabled(false);
    const size_t stoppedAt = FramesOut();
    Frames(4, [&] { sound->Update(0); });
    // The first 1000 frames, about 23 ms, are left for the output to fall silent; the remaining
    // 1940 of the 2940 rendered must be exactly zero.
    EXPECT_EQ(Peak(output_, stoppedAt + 1000, FramesOut()), 0.0);

    // Clones share the file; the last one to go deletes it.
    std::unique_ptr<QS_MP3_Constructor> clone(Mp3(*sound)->Clone());
    sound.reset();
    EXPECT_TRUE(PathFileExists(temp));
    clone.reset();
    EXPECT_FALSE(PathFileExists(temp));
}

// The tone lasts 88200 frames but is switched off after 14700, so the silence that follows comes
// from the timeline and not from the end of the file.
TEST_F(Mp3ItemTest, RandomTimelineStartsFromTheBeginningAndStopsWhenOff) {
    const auto mp3 = EncodeMp3(StereoTone(kRate * 2, 2), kRate);
    auto sound = MakeSound("a.mp3", mp3, kTimelineRandom);
    timeline_->SetState(kTimingOn);
    Frames(20, [&] { sound->Update(0); });
    timeline_->SetState(kTimingOff);
    const size_t offAt = FramesOut();
    Frames(4, [&] { sound->Update(0); });
    EXPECT_GT(Rms(output_, 2000, offAt - 100, 0), 0.05);
    EXPECT_EQ(Peak(output_, offAt + 1000, FramesOut()), 0.0);

    LONGLONG current = -1;
    ComPtr<IMediaSeeking> seeking;
    timeline_->SetState(kTimingOn);
    Frames(1, [&] { sound->Update(0); });
    // Restarted at the start, not where it stopped.
    OAFilterState state = State_Stopped;
    Mp3(*sound)->Control()->GetState(0, &state);
    EXPECT_EQ(state, State_Running);
    ASSERT_EQ(Mp3(*sound)->Control()->QueryInterface(IID_IMediaSeeking,
                                                     reinterpret_cast<void**>(seeking.ReleaseAndGetAddressOf())),
              S_OK);
    seeking->GetCurrentPosition(&current);
    // Positions count 100 ns units: (735 + 4096) x 10,000,000 / 44100 is about 1,095,000, or 0.11
    // s. Going on from the stop at 14700 frames would give about 3,333,000 and fail.
    EXPECT_LE(current, LONGLONG(kFrame + 4096) * 10'000'000 / kRate);
}

TEST_F(Mp3ItemTest, MuteSilencesMp3Items) {
    SetDword(u"\"MuteSound\"", 1);
    ReadSoundSettings();
    auto sound = MakeSound("a.mp3", EncodeMp3(StereoTone(kRate, 3), kRate));
    Frames(10, [&] { sound->Update(0); });
    LONG volume = 0;
    Mp3(*sound)->Audio()->get_Volume(&volume);
    EXPECT_EQ(volume, DSBVOLUME_MIN);
    EXPECT_EQ(Peak(output_, 0, FramesOut()), 0.0);
}

TEST_F(Mp3ItemTest, VolumeAndBalanceOfTheItemUnderTheUserVolume) {
    const auto mp3 = EncodeMp3(StereoTone(kRate, 4), kRate);
    struct Case {
        DWORD userVolume;
        LONG volume;
    };
    // The item's (50 x 100 - 10000) x 0.4 = -2000, plus the user's 40 x 50 - 5000 = -3000 at 40.
    for (const Case& c : {Case{100, -2000}, Case{40, -5000}, Case{0, -7000}}) {
        // The setting is written and reloaded before the item is made, so each case starts from
        // its own user volume. At 0 the user's part is -5000, which with the item's -2000 gives
        // -7000, still above DSBVOLUME_MIN.
        SetDword(u"\"SoundVolume\"", c.userVolume);
        ReadSoundSettings();
        QS_MP3_Constructor item;
        item.blob.SetName(u"a.mp3");
        item.blob.SetData(mp3.data(), mp3.size());
        item.volume.Load(50);
        item.balance.Load(100);  // +4000
        std::unique_ptr<QS_Sound> sound(static_cast<QS_Sound*>(item.CreateRenderObj()));
        sound->Update(0);
        LONG volume = 0, balance = 0;
        Mp3(*sound)->Audio()->get_Volume(&volume);
        Mp3(*sound)->Audio()->get_Balance(&balance);
        EXPECT_EQ(volume, c.volume) << c.userVolume;
        EXPECT_EQ(balance, 4000);
    }
}

TEST_F(Mp3ItemTest, DamagedOrMissingFilesStaySilent) {
    auto cut = EncodeMp3(StereoTone(kRate, 5), kRate);
    cut.resize(150);
    struct Case {
        const char* name;
        std::vector<std::uint8_t> bytes;
        bool stump;   // the part that is there may still decode
    };
    const Case cases[] = {
        {"noise.mp3", std::vector<std::uint8_t>(5000, 0xA5), false},
        {"cut.mp3", cut, true},
        {"C:\\nowhere\\missing.mp3", {}, false},   // no bytes, no file
        {"", {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto sound = MakeSound(c.name, c.bytes);
        // Drops the frames of the previous case, so that the peak below, measured from frame 0,
        // covers this case alone.
        output_.clear();
        Frames(6, [&] { sound->Update(0); });
        sound->SetEnabled(false);
        // For the stump only getting through creation, updates and the stop counts, since its
        // first bytes may give some sound.
        if (!c.stump) EXPECT_EQ(Peak(output_, 0, FramesOut()), 0.0);
    }
}

}  // namespace
