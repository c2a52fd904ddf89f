// WAV items through the loopback output: volume and pan, looping with a
// continuous timeline and single plays with another, stopping, length, and
// damaged files.
#include <gtest/gtest.h>

#include "shell/sound/sound_items.h"
#include "sound_test_util.h"

namespace {

using namespace sound_test;

// A timeline whose state the test sets.
class StateTimeline : public KZI_Timing {
public:
    void SetState(int s) { state_ = s; }
};

// Tests read a sound's output from output_, which grows as Frames runs and keeps what earlier
// sounds left, so a test either clears it first or notes FramesOut() and measures from there.
class WavItemTest : public SoundTest {
protected:
    // A run-time sound around a WAV item with the given timing kind.
    std::unique_ptr<QS_Sound> MakeSound(const std::vector<std::uint8_t>& wav, unsigned volume, unsigned balance,
                                        int kind = kTimelineContinuous) {
        QS_WAV_Constructor item;
        item.link = Embed("C:\\s\\tone.wav", wav);
        item.volume.Load(volume);
        item.balance.Load(balance);
        // A continuous item keeps the timing it was constructed with, so the looping tests also
        // depend on that default kind.
        if (kind != kTimelineContinuous) {
            item.timing.Ref() = kind;
            // The raw pointer stays usable after item is destroyed because the clone shares the
            // timeline. A later call with another kind overwrites it, so drive one such sound at a
            // time.
            timeline_ = new StateTimeline;
            item.timing.SetTimeLine(timeline_);
        }
        // The item is a local and dies here; the caller owns the new object and reaches the live
        // settings through Sound().
        return std::unique_ptr<QS_Sound>(static_cast<QS_Sound*>(item.CreateRenderObj()));
    }

    StateTimeline* timeline_ = nullptr;   // owned by the item's timing, shared with the clone
};

// A constant level has an RMS equal to itself wherever the window starts: 16384 / 32768 = 0.5.
std::vector<std::uint8_t> MonoWav(int frames, std::int16_t level) {
    return Wav16(1, kRate, std::vector<std::int16_t>(size_t(frames), level));
}

TEST_F(WavItemTest, VolumeAndBalanceGiveDirectSoundChannelGains) {
    struct Case {
        unsigned volume, balance;
        double left, right;   // linear gains
    };
    // Gains are 10^(hundredths of a decibel / 2000). Volume 80 gives -(100 - 80) x 50 = -1000 and
    // balance 70 gives (70 - 50) x 100 = +2000. A positive pan lowers the left channel, so left is
    // -3000 and right stays at -1000. In the last row the right channel reaches -10000, which
    // DirectSound treats as silence, hence 0.0.
    const Case cases[] = {
        {100, 50, 1.0, 1.0},
        {80, 70, std::pow(10.0, -3000 / 2000.0), std::pow(10.0, -1000 / 2000.0)},   // -1000, pan +2000
        {60, 20, std::pow(10.0, -2000 / 2000.0), std::pow(10.0, -5000 / 2000.0)},   // -2000, pan -3000
        {0, 0, std::pow(10.0, -5000 / 2000.0), 0.0},                                 // -5000, pan -5000
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "volume " << c.volume << " balance " << c.balance);
        auto sound = MakeSound(MonoWav(20000, 16384), c.volume, c.balance);
        output_.clear();
        Frames(8, [&] { sound->Update(0); });
        // Past OpenAL's gain ramp.
        EXPECT_NEAR(Rms(output_, 3000, 5000, 0), 0.5 * c.left, 1e-3 * std::max(c.left, 0.01));
        // The tolerance is 0.1% of the gain, but at least 1e-5, so the silent channel with gain 0
        // can still be compared.
        EXPECT_NEAR(Rms(output_, 3000, 5000, 1), 0.5 * c.right, 1e-3 * std::max(c.right, 0.01));
    }
}

TEST_F(WavItemTest, ContinuousTimelineLoopsUntilTheSlideMovesOn) {
    const auto tone = StereoTone(1000, 3);
    auto sound = MakeSound(Wav16(2, kRate, tone), 100, 50);
    EXPECT_EQ(sound->Sound()->length, 2);   // 1000 frames: 2.27 hundredths
    // The checks below read up to frame 7000, so enough frames must run first. 3000 and 6000 are
    // multiples of the 1000-frame buffer and so fall on the start of a pass; a gap at a loop point
    // would shift all later samples.
    Frames(10, [&] { sound->Update(0); });
    // Repeats of the buffer, sample for sample.
    for (size_t at : {size_t(0), size_t(3000), size_t(6000)})
        for (size_t i = 0; i < tone.size(); ++i)
            ASSERT_NEAR(output_[at * 2 + i], ToFloat(tone[i]), 1e-5) << "repeat at " << at << " sample " << i;
    DWORD status = 0;
    static_cast<QS_WAV_Constructor*>(sound->Sound())->Buffer()->GetStatus(&status);
    EXPECT_EQ(status, DSBSTATUS_PLAYING | DSBSTATUS_LOOPING);

    sound->SetEnabled(false);   // the show moved on: stopped at once
    const size_t stoppedAt = FramesOut();
    // Update goes on being called while the sound is disabled, so this also shows that a
    // continuous timeline does not restart it.
    Frames(4, [&] { sound->Update(0); });
    EXPECT_EQ(Peak(output_, stoppedAt + 64, FramesOut()), 0.0);

    sound->SetEnabled(true);   // back on this slide: plays again
    const size_t againAt = FramesOut();
    Frames(4, [&] { sound->Update(0); });
    EXPECT_GT(Rms(output_, againAt + 100, FramesOut(), 0), 0.05);
}

TEST_F(WavItemTest, OtherTimelinesPlayOnceEachTimeTheyTurnOn) {
    auto sound = MakeSound(MonoWav(2000, 16384), 100, 50, kTimelineRandom);
    timeline_->SetState(kTimingOff);
    Frames(3, [&] { sound->Update(0); });
    EXPECT_EQ(Peak(output_, 0, FramesOut()), 0.0);

    timeline_->SetState(kTimingOn);
    const size_t onAt = FramesOut();
    // One update has to see the on state before the next line turns it off, otherwise nothing
    // would start.
    Frames(1, [&] { sound->Update(0); });
    timeline_->SetState(kTimingOff);   // a single play goes on to its end
    Frames(6, [&] { sound->Update(0); });
    EXPECT_NEAR(Rms(output_, onAt + 100, onAt + 1900, 0), 0.5, 1e-3);
    // The buffer holds 2000 frames, so exact silence from there on rules out a second pass.
    EXPECT_EQ(Peak(output_, onAt + 2000, FramesOut()), 0.0);

    timeline_->SetState(kTimingFadingIn);   // fades neither start nor stop
    const size_t fadeAt = FramesOut();
    Frames(3, [&] { sound->Update(0); });
    EXPECT_EQ(Peak(output_, fadeAt, FramesOut()), 0.0);

    timeline_->SetState(kTimingOn);
    const size_t againAt = FramesOut();
    Frames(2, [&] { sound->Update(0); });
    EXPECT_NEAR(Rms(output_, againAt + 100, againAt + 1400, 0), 0.5, 1e-3);
}

TEST_F(WavItemTest, LengthFollowsTheByteRateEvenWhenTheHeaderClaimsNone) {
    auto fmt = FmtBody(1, 2, kRate, 16);
    // A stereo 16-bit frame takes 4 bytes, so this is rate x 4 x 2.5 bytes.
    const std::vector<std::uint8_t> data(size_t(kRate) * 4 * 5 / 2, 0);   // 2.5 s
    auto sound = MakeSound(Riff({{"fmt ", fmt}, {"data", data}}), 100, 50);
    EXPECT_EQ(sound->Sound()->length, 250);
    EXPECT_FLOAT_EQ(sound->Sound()->timing.defaultOn, 2.5f);
    EXPECT_FLOAT_EQ(sound->Sound()->timing.defaultFadeIn, 0.0f);

    WAVEFORMATEX f{};
    f.nAvgBytesPerSec = 1000;
    EXPECT_EQ(WavLengthHundredths(1004, f), 100);
    f.nAvgBytesPerSec = 0;   // damaged header: no division by zero
    f.nSamplesPerSec = 1000;
    f.nBlockAlign = 2;
    // With no byte rate, the sample rate times the block size stands in: 1000 x 2 = 2000 bytes a
    // second, and 5000 bytes last 2.5 s.
    EXPECT_EQ(WavLengthHundredths(5000, f), 250);
    f.nSamplesPerSec = 0;
    EXPECT_EQ(WavLengthHundredths(5000, f), 0);

    // Such a file still plays.
    fmt[8] = fmt[9] = fmt[10] = fmt[11] = 0;   // average bytes per second 0
    auto zeroRate = MakeSound(Riff({{"fmt ", fmt}, {"data", Pcm16Bytes(StereoTone(3000, 1))}}), 100, 50);
    // 3000 frames are 6.8 hundredths of a second, so the length is rounded to the nearest
    // hundredth, not cut off.
    EXPECT_EQ(zeroRate->Sound()->length, 7);
    output_.clear();
    Frames(3, [&] { zeroRate->Update(0); });
    EXPECT_GT(Rms(output_, 100, 2000, 0), 0.05);
}

TEST_F(WavItemTest, DamagedFilesStaySilent) {
    const auto tone = Pcm16Bytes(StereoTone(2000, 4));
    const auto fmt = FmtBody(1, 2, kRate, 16);
    // The third value replaces the chunk's size field, which then claims far more bytes than
    // follow.
    auto claimsTooMuch = Riff({{"fmt ", fmt}, {"data", tone, 0x7FFFFFF0}});
    std::vector<std::uint8_t> noise(3000);
    std::uint32_t x = 99;
    // The fixed start value gives the same bytes on each run. The top byte is taken because the
    // low bits of such a generator repeat quickly.
    for (auto& byte : noise) byte = std::uint8_t((x = x * 1103515245 + 12345) >> 24);
    const std::vector<std::pair<const char*, std::vector<std::uint8_t>>> bad = {
        {"no fmt", Riff({{"data", tone}})},
        {"no data", Riff({{"fmt ", fmt}})},
        {"short fmt", Riff({{"fmt ", {1, 0, 2, 0}}, {"data", tone}})},
        {"data past the end", claimsTooMuch},
        {"empty data", Riff({{"fmt ", fmt}, {"data", {}}})},
        {"compressed", Riff({{"fmt ", FmtBody(2, 2, kRate, 4)}, {"data", tone}})},
        {"not a wave", Riff({{"fmt ", fmt}, {"data", tone}}, -1, "AVI ")},
        {"noise", noise},
        {"nothing", {}},
    };
    for (const auto& [what, bytes] : bad) {
        SCOPED_TRACE(what);
        auto sound = MakeSound(bytes, 100, 50);
        output_.clear();
        Frames(3, [&] { sound->Update(0); });
        // Disabling must also work on a sound that had nothing to play.
        sound->SetEnabled(false);
        EXPECT_EQ(Peak(output_, 0, FramesOut()), 0.0);
    }
}

TEST_F(WavItemTest, MuteHoldsAcrossADeviceReset) {
    SetDword(u"\"SoundVolume\"", 100);
    SetDword(u"\"MuteSound\"", 1);
    ApplyPrimaryVolume();
    auto sound = MakeSound(MonoWav(40000, 16384), 100, 50);
    // The sound is already running, though muted, when the reset comes, so there is playback to
    // suspend and resume.
    Frames(4, [&] { sound->Update(0); });
    SoundBeforeDeviceReset();
    SoundAfterDeviceReady(kWindow);   // the first call after InitDirectSound: nothing to resume
    SoundBeforeDeviceReset();
    SoundAfterDeviceReady(kWindow);
    Frames(6, [&] { sound->Update(0); });
    EXPECT_EQ(Peak(output_, 0, FramesOut()), 0.0);

    SetDword(u"\"MuteSound\"", 0);
    ApplyPrimaryVolume();
    const size_t unmutedAt = FramesOut();
    Frames(6, [&] { sound->Update(0); });
    // The full level of 0.5 shows that the muted sound was still looping after both resets; the
    // first 2500 frames leave room for the gain to settle.
    EXPECT_NEAR(Rms(output_, unmutedAt + 2500, FramesOut(), 0), 0.5, 1e-3);
}

}  // namespace
