// The background playlist through the loopback output: tracks in order without
// a gap, one message per track, wrapping, the settings, files made available,
// damaged tracks, and a device reset in the middle of a track.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "platform/win/files.h"
#include "platform/win/temp_folder.h"
#include "scene/slides/slide_show.h"
#include "shell/sound/sound_items.h"
#include "sound_test_util.h"

namespace {

using namespace sound_test;

class MusicTest : public SoundTest {
protected:
    void SetUp() override {
        SoundTest::SetUp();
        SetMediaEventPoster([this](HWND w, UINT m, WPARAM, LPARAM) {
            EXPECT_EQ(w, kWindow);
            EXPECT_EQ(m, kMusicMessage);
            ++pending_;
        });
        ASSERT_TRUE(BuildMusicGraph(kWindow));
    }

    void AddTrack(const std::string& storedPath, const std::vector<std::uint8_t>& bytes) {
        auto* file = new QS_AudioFile;
        file->fileName = FileNameFromPath(Utf8ToWide(storedPath));
        file->blob.SetName(Utf8ToWide(storedPath));
        file->blob.SetData(bytes.data(), bytes.size());
        root_.audioFiles.emplace_back(file);
    }

    // The frame loop with the window procedure: each posted message fetches one event.
    void Play(int frames) {
        Frames(frames, [&] {
            while (pending_ > 0) {
                --pending_;
                ++messages_;
                PlayNextTrack(&root_, cursor_, NextMusicEvent());
            }
        });
    }

    void ExpectPlayed(size_t at, const std::vector<std::int16_t>& stereo, float gain = 1.0f) {
        ASSERT_GE(output_.size(), at * 2 + stereo.size());
        size_t bad = 0;
        for (size_t i = 0; i < stereo.size(); ++i)
            if (std::fabs(output_[at * 2 + i] - ToFloat(stereo[i]) * gain) > 2e-6f) ++bad;
        EXPECT_EQ(bad, 0u) << "mismatching samples from frame " << at;
    }

    QS_SlideShow_Light root_;
    size_t cursor_ = 0;
    int pending_ = 0;
    int messages_ = 0;
};

TEST_F(MusicTest, TracksFollowWithoutAGapAndWrapAround) {
    const auto a = StereoTone(20000, 1);
    const auto b = StereoTone(15000, 2);
    AddTrack("C:\\Music\\a.wav", Wav16(2, kRate, a));
    AddTrack("C:\\Music\\b.wav", Wav16(2, kRate, b));
    StartSceneSound(&root_, cursor_);
    Play(80);   // 58800 frames: a, b, a again and part of b

    ExpectPlayed(0, a);
    ExpectPlayed(20000, b);
    ExpectPlayed(35000, a);
    EXPECT_EQ(messages_, 3);   // the ends of a, b and a
    EXPECT_EQ(cursor_, 2u);

    // The stored names now point at files of the private temporary folder.
    for (const auto& track : root_.audioFiles) {
        const std::string path = WideToUtf8(track->blob.Name());
        EXPECT_EQ(DirectoryOfPath(path), TempFolder());
        EXPECT_TRUE(PathFileExists(path));
    }
    const std::string first = WideToUtf8(root_.audioFiles[0]->blob.Name());
    ShutdownSound();
    EXPECT_FALSE(PathFileExists(first));
}

TEST_F(MusicTest, OneTrackPlaysAgainAndAgain) {
    const auto a = StereoTone(9000, 3);
    AddTrack("a.wav", Wav16(2, kRate, a));
    StartSceneSound(&root_, cursor_);
    Play(40);   // 29400 frames
    ExpectPlayed(0, a);
    ExpectPlayed(9000, a);
    ExpectPlayed(18000, a);
    EXPECT_EQ(messages_, 3);
}

TEST_F(MusicTest, TheVolumeSettingAppliesAndMuteSilences) {
    const auto a = StereoTone(30000, 4);
    SetDword(u"\"SoundVolume\"", 40);   // music -2400, primary -3000 (which leaves the music alone)
    AddTrack("a.wav", Wav16(2, kRate, a));
    StartSceneSound(&root_, cursor_);
    EXPECT_EQ(LastSoundSettings().volume, 40u);
    Play(10);
    const float gain = float(std::pow(10.0, -2400 / 2000.0));
    double want = 0;
    for (size_t i = 3000; i < 7000; ++i) want += double(ToFloat(a[i * 2])) * ToFloat(a[i * 2]);
    EXPECT_NEAR(Rms(output_, 3000, 7000, 0), std::sqrt(want / 4000) * gain, 1e-3 * gain);

    // Mute is read at the next scene start (or the next track).
    SetDword(u"\"MuteSound\"", 1);
    StartSceneSound(&root_, cursor_);
    const size_t mutedAt = FramesOut();
    Play(4);
    EXPECT_EQ(Peak(output_, mutedAt + 1000, FramesOut()), 0.0);

    struct Case {
        DWORD volume, mute;
        LONG primary, music;
    };
    for (const Case& c : {Case{100, 0, 0, 0}, Case{40, 0, -3000, -2400}, Case{0, 0, -5000, -4000},
                          Case{40, 1, -10000, -10000}}) {
        SoundSettings s;
        s.volume = c.volume;
        s.mute = c.mute;
        EXPECT_EQ(PrimaryVolumeFor(s), c.primary) << c.volume << " " << c.mute;
        EXPECT_EQ(MusicVolumeFor(s), c.music) << c.volume << " " << c.mute;
    }
}

TEST_F(MusicTest, MusicGoesOnAfterADeviceReset) {
    const auto a = StereoTone(30000, 5);
    AddTrack("a.wav", Wav16(2, kRate, a));
    SoundAfterDeviceReady(kWindow);   // the device's first readiness
    StartSceneSound(&root_, cursor_);
    Play(10);   // 7350 frames
    SoundBeforeDeviceReset();
    const size_t pausedAt = FramesOut();
    Play(3);
    EXPECT_EQ(Peak(output_, pausedAt + 1500, FramesOut()), 0.0);
    SoundAfterDeviceReady(kWindow);
    const size_t resumedAt = FramesOut();
    Play(40);
    EXPECT_EQ(messages_, 1);   // the track's end, after the reset
    // The track resumes near where it paused and reaches its end.
    EXPECT_GT(Rms(output_, resumedAt + 1500, resumedAt + 20000, 0), 0.05);
    EXPECT_TRUE(HasMusicGraph());
}

TEST_F(MusicTest, AFileThatExistsIsPlayedInPlace) {
    const auto a = StereoTone(5000, 6);
    const std::string path = folder_.Write("here.wav", Wav16(2, kRate, a));
    AddTrack(path, Wav16(2, kRate, StereoTone(5000, 7)));   // the embedded copy differs
    StartSceneSound(&root_, cursor_);
    EXPECT_EQ(WideToUtf8(root_.audioFiles[0]->blob.Name()), path);
    EXPECT_FALSE(root_.audioFiles[0]->blob.HasData());
    Play(8);
    ExpectPlayed(0, a);
}

TEST_F(MusicTest, SpecialFilesNamedByTheSceneAreNeverOpened) {
    // Opening a FIFO for reading would wait for a writer for ever.
    const std::string fifo = folder_.Path("pipe.wav");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const auto a = StereoTone(5000, 5);
    AddTrack(fifo, Wav16(2, kRate, a));   // not a file to play in place: the stored bytes play
    AddTrack(fifo, {});
    AddTrack(folder_.Path(""), {});
    AddTrack("/dev/zero", {});
    StartSceneSound(&root_, cursor_);
    EXPECT_EQ(DirectoryOfPath(WideToUtf8(root_.audioFiles[0]->blob.Name())), TempFolder());
    Play(30);
    ExpectPlayed(0, a);   // and the named ones were skipped without a wait
}

TEST_F(MusicTest, NamesFromTheSceneStayInsideTheTemporaryFolder) {
    AddTrack("..\\..\\..\\etc\\evil.wav", Wav16(2, kRate, StereoTone(100, 1)));
    AddTrack("../../x/../evil.wav", Wav16(2, kRate, StereoTone(100, 2)));
    AddTrack("", Wav16(2, kRate, StereoTone(100, 3)));
    StartSceneSound(&root_, cursor_);
    for (const auto& track : root_.audioFiles)
        EXPECT_EQ(DirectoryOfPath(WideToUtf8(track->blob.Name())), TempFolder());
    EXPECT_NE(root_.audioFiles[0]->blob.Name(), root_.audioFiles[1]->blob.Name());
}

TEST_F(MusicTest, DamagedTracksAreSkipped) {
    const auto good = StereoTone(6000, 8);
    auto mp3 = EncodeMp3(StereoTone(44100, 9), kRate);
    mp3.resize(200);
    AddTrack("noise.mp3", std::vector<std::uint8_t>(4000, 0x5A));
    AddTrack("short.mp3", mp3);
    AddTrack("missing.wav", {});   // no bytes and no file
    AddTrack("good.wav", Wav16(2, kRate, good));
    root_.audioFiles.emplace_back();   // an empty slot
    StartSceneSound(&root_, cursor_);
    Play(30);
    // The good track is heard in full somewhere, and nothing crashed.
    size_t start = 0;
    while (start < FramesOut() && output_[start * 2] == 0.0f) ++start;
    ASSERT_LT(start + 6000, FramesOut());
    ExpectPlayed(start, good);
}

TEST_F(MusicTest, WithoutAudioFilesOrWithoutAGraphNothingPlays) {
    StartSceneSound(&root_, cursor_);
    Play(3);
    EXPECT_EQ(Peak(output_, 0, FramesOut()), 0.0);
    EXPECT_EQ(messages_, 0);

    ReleaseMusicGraph();
    AddTrack("a.wav", Wav16(2, kRate, StereoTone(1000, 1)));
    PlayNextTrack(&root_, cursor_, EC_COMPLETE);
    PlayNextTrack(&root_, cursor_, -1);
    PlayNextTrack(nullptr, cursor_, EC_COMPLETE);
    Play(3);
    EXPECT_EQ(Peak(output_, 0, FramesOut()), 0.0);
    EXPECT_EQ(NextMusicEvent(), -1);
}

}  // namespace
