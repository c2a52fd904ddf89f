// DirectSound buffers rendered through the loopback device, sample by sample.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "platform/audio/al_device.h"
#include "platform/audio/direct_sound.h"
#include "tests/platform/audio/audio_fixtures.h"

using namespace audio_test;

namespace {

// Checks a DirectSound implementation by playing buffers of known samples and comparing the floats
// the loopback device renders. The fixture opens that device, creates the sound object and starts
// the primary buffer; MakeBuffer and Constant then turn sample bytes into secondary buffers. Time
// moves only when a test calls Render, so positions and stop points can be checked to the exact
// frame. Rendered output is interleaved stereo, with frame i at out[2 * i] on the left and out[2 *
// i + 1] on the right. A 16-bit sample s comes out as s / 32768 times the channel's gain.
constexpr int kRate = 44100;

// The derived fields follow from the arguments: 2 channels of 16 bits give a block of 4 bytes and,
// at 44100 Hz, 176400 bytes a second. CallsOutsideTheRulesFail starts from this consistent format
// and spoils single fields.
WAVEFORMATEX Format(WORD channels, WORD bits, DWORD rate = kRate) {
    WAVEFORMATEX f{};
    f.wFormatTag = WAVE_FORMAT_PCM;
    f.nChannels = channels;
    f.nSamplesPerSec = rate;
    f.wBitsPerSample = bits;
    f.nBlockAlign = WORD(channels * bits / 8);
    f.nAvgBytesPerSec = rate * f.nBlockAlign;
    return f;
}

class DirectSoundTest : public ::testing::Test {
protected:
    void SetUp() override {
        loopback_ = AlDevice::OpenLoopback(kRate);
        ASSERT_TRUE(loopback_);
        ASSERT_EQ(DirectSoundCreate8(nullptr, sound_.ReleaseAndGetAddressOf(), nullptr), DS_OK);
        // Needed before any buffer is created: without a level CreateSoundBuffer returns
        // DSERR_PRIOLEVELNEEDED, as the end of CallsOutsideTheRulesFail checks.
        ASSERT_EQ(sound_->SetCooperativeLevel(nullptr, DSSCL_NORMAL), DS_OK);
        DSBUFFERDESC desc{};
        desc.dwSize = 36;
        desc.dwFlags = 0x4081;   // sticky focus, volume, primary
        ASSERT_EQ(sound_->CreateSoundBuffer(&desc, primary_.ReleaseAndGetAddressOf(), nullptr), DS_OK);
        // The looping flag is required here; the primary buffer answers Play without it with
        // DSERR_INVALIDPARAM.
        ASSERT_EQ(primary_->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
    }

    // A secondary buffer with pan and volume, filled through one lock of the whole buffer.
    ComPtr<IDirectSoundBuffer8> MakeBuffer(WAVEFORMATEX format, const std::vector<std::uint8_t>& bytes) {
        DSBUFFERDESC desc{};
        desc.dwSize = 36;
        desc.dwFlags = 0x40C0;
        desc.dwBufferBytes = DWORD(bytes.size());
        desc.lpwfxFormat = &format;
        ComPtr<IDirectSoundBuffer> buffer;
        EXPECT_EQ(sound_->CreateSoundBuffer(&desc, buffer.ReleaseAndGetAddressOf(), nullptr), DS_OK);
        // ASSERT macros return void and can't be used in a function that returns a value, so a
        // failed creation comes back as a null pointer and callers assert on the result.
        if (!buffer) return {};
        ComPtr<IDirectSoundBuffer8> buffer8;
        EXPECT_EQ(buffer->QueryInterface(IID_IDirectSoundBuffer8, reinterpret_cast<void**>(buffer8.ReleaseAndGetAddressOf())),
                  S_OK);
        void* p = nullptr;
        DWORD n = 0;
        // With DSBLOCK_ENTIREBUFFER the byte count of 0 is ignored. A lock of the whole buffer
        // from offset 0 can't wrap, so no second part is asked for.
        EXPECT_EQ(buffer8->Lock(0, 0, &p, &n, nullptr, nullptr, DSBLOCK_ENTIREBUFFER), DS_OK);
        EXPECT_EQ(n, bytes.size());
        std::memcpy(p, bytes.data(), n);
        EXPECT_EQ(buffer8->Unlock(p, n, nullptr, 0), DS_OK);
        return buffer8;
    }

    // A constant mono signal of `value`, `frames` long.
    ComPtr<IDirectSoundBuffer8> Constant(std::int16_t value, int frames) {
        return MakeBuffer(Format(1, 16), Pcm16Bytes(std::vector<std::int16_t>(size_t(frames), value)));
    }

    // Members are destroyed in reverse order, so the primary buffer goes first, then the sound
    // object, and the fixture's hold on the device last.
    std::shared_ptr<AlDevice> loopback_;
    ComPtr<IDirectSound8> sound_;
    ComPtr<IDirectSoundBuffer> primary_;
};

DWORD Status(IDirectSoundBuffer* b) {
    // Starts at a value no test expects, so a GetStatus that writes nothing can't pass for 0,
    // which means stopped.
    DWORD s = 0xFFFF;
    EXPECT_EQ(b->GetStatus(&s), DS_OK);
    return s;
}

}  // namespace

TEST(DirectSoundLaw, VolumeAndPanAttenuateEachChannelOnItsOwn) {
    struct Case {
        LONG volume, pan;
        float left, right;
    };
    // Volume and pan are in hundredths of a decibel, so a gain is 10^(x / 2000): -600 gives
    // 0.50119. Positive pan lowers the left side and negative pan the right, on top of the volume.
    // For {-600, 600} the left gets -1200, or 0.25119, and the right -600. For {-5000, -5000} the
    // right reaches -10000, which counts as full silence.
    const Case cases[] = {
        {0, 0, 1.0f, 1.0f},          {0, 600, 0.50119f, 1.0f},     {0, -600, 1.0f, 0.50119f},
        {-600, 600, 0.25119f, 0.50119f}, {-5000, -5000, 0.0031623f, 0.0f}, {0, 10000, 0.0f, 1.0f},
        {-10000, 0, 0.0f, 0.0f},
    };
    for (const Case& c : cases) {
        const ChannelGains g = VolumePanGains(c.volume, c.pan);
        EXPECT_NEAR(g.left, c.left, 1e-5) << c.volume << " " << c.pan;
        EXPECT_NEAR(g.right, c.right, 1e-5) << c.volume << " " << c.pan;
    }
}

TEST_F(DirectSoundTest, VolumeAndPanGiveTheChannelGains) {
    struct Case {
        LONG volume, pan;
    };
    const Case cases[] = {{0, 0}, {0, 600}, {0, -600}, {-2000, 2500}, {-5000, -5000}, {0, 10000}};
    for (const Case& c : cases) {
        // 16384 / 32768 is 0.5, so each output sample should be half the channel's gain. The
        // buffer is twice as long as the render, so it can't run out while being measured.
        auto buffer = Constant(16384, 2000);
        ASSERT_TRUE(buffer);
        // Volume and pan are set before Play so that the first frames already have the final gain;
        // a change during play would glide.
        ASSERT_EQ(buffer->SetVolume(c.volume), DS_OK);
        ASSERT_EQ(buffer->SetPan(c.pan), DS_OK);
        ASSERT_EQ(buffer->Play(0, 0, 0), DS_OK);
        const auto out = loopback_->Render(1000);
        const ChannelGains want = VolumePanGains(c.volume, c.pan);
        for (int i = 0; i < 1000; i += 97) {
            EXPECT_NEAR(out[size_t(i) * 2], 0.5f * want.left, 1e-6) << c.volume << "/" << c.pan << " at " << i;
            EXPECT_NEAR(out[size_t(i) * 2 + 1], 0.5f * want.right, 1e-6) << c.volume << "/" << c.pan << " at " << i;
        }
        buffer->Stop();
    }
}

TEST_F(DirectSoundTest, StereoChannelsKeepTheirSides) {
    const auto tone = StereoTone(500, 1);
    auto buffer = MakeBuffer(Format(2, 16), Pcm16Bytes(tone));
    ASSERT_TRUE(buffer);
    ASSERT_EQ(buffer->Play(0, 0, 0), DS_OK);
    const auto out = loopback_->Render(600);
    for (int i = 0; i < 500; ++i) {
        ASSERT_NEAR(out[size_t(i) * 2], ToFloat(tone[size_t(i) * 2]), 1e-6) << i;
        ASSERT_NEAR(out[size_t(i) * 2 + 1], ToFloat(tone[size_t(i) * 2 + 1]), 1e-6) << i;
    }
    // Played once: silence after the end, and no longer playing.
    for (int i = 500; i < 600; ++i) ASSERT_EQ(out[size_t(i) * 2], 0.0f);
    EXPECT_EQ(Status(buffer.Get()), 0u);
}

TEST_F(DirectSoundTest, EightBitSamplesAreUnsigned) {
    // Unsigned 8-bit audio has its zero at 128, so 0xC0 is (192 - 128) / 128 = 0.5. Read as signed
    // it would be -0.5.
    auto buffer = MakeBuffer(Format(1, 8), std::vector<std::uint8_t>(200, 0xC0));
    ASSERT_TRUE(buffer);
    buffer->Play(0, 0, 0);
    const auto out = loopback_->Render(100);
    // Indexes 100 and 101 are the left and right samples of frame 50; a mono buffer feeds both
    // sides at full level.
    EXPECT_NEAR(out[100], 0.5f, 1e-6);
    EXPECT_NEAR(out[101], 0.5f, 1e-6);
}

TEST_F(DirectSoundTest, LoopingRepeatsUntilStopped) {
    std::vector<std::int16_t> ramp(100);
    for (int i = 0; i < 100; ++i) ramp[size_t(i)] = std::int16_t(i * 300);
    auto buffer = MakeBuffer(Format(1, 16), Pcm16Bytes(ramp));
    ASSERT_TRUE(buffer);
    ASSERT_EQ(buffer->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
    EXPECT_EQ(Status(buffer.Get()), DSBSTATUS_PLAYING | DSBSTATUS_LOOPING);
    const auto out = loopback_->Render(1000);
    // The 1000 frames pass the loop point nine times, so a gap or a repeated sample at the seam
    // would shift everything after it. Frame 250, for example, must equal ramp[50].
    for (int i = 0; i < 1000; ++i) ASSERT_NEAR(out[size_t(i) * 2], ToFloat(ramp[size_t(i % 100)]), 1e-6) << i;
    EXPECT_EQ(Status(buffer.Get()), DSBSTATUS_PLAYING | DSBSTATUS_LOOPING);

    ASSERT_EQ(buffer->Stop(), DS_OK);
    EXPECT_EQ(Status(buffer.Get()), 0u);
    for (float s : loopback_->Render(300)) ASSERT_EQ(s, 0.0f);
}

TEST_F(DirectSoundTest, StopKeepsThePositionAndRewindStartsOver) {
    std::vector<std::int16_t> ramp(1000);
    for (int i = 0; i < 1000; ++i) ramp[size_t(i)] = std::int16_t(i * 30);
    auto buffer = MakeBuffer(Format(1, 16), Pcm16Bytes(ramp));
    ASSERT_TRUE(buffer);
    buffer->Play(0, 0, 0);
    loopback_->Render(250);
    buffer->Stop();
    DWORD play = 0;
    ASSERT_EQ(buffer->GetCurrentPosition(&play, nullptr), DS_OK);
    // Positions are in bytes: 250 mono frames of 2 bytes each make 500.
    EXPECT_EQ(play, 250u * 2);

    // Play resumes where it stopped.
    buffer->Play(0, 0, 0);
    auto out = loopback_->Render(10);
    EXPECT_NEAR(out[0], ToFloat(ramp[250]), 1e-6);

    // Rewinding a playing buffer moves it to the start at once.
    ASSERT_EQ(buffer->SetCurrentPosition(0), DS_OK);
    out = loopback_->Render(10);
    EXPECT_NEAR(out[0], ToFloat(ramp[0]), 1e-6);
    // Index 18 is the left sample of frame 9, which shows that play goes on normally after the
    // jump.
    EXPECT_NEAR(out[18], ToFloat(ramp[9]), 1e-6);

    // A play that ran to its end starts from the top next time.
    loopback_->Render(1000);
    EXPECT_EQ(Status(buffer.Get()), 0u);
    buffer->Play(0, 0, 0);
    out = loopback_->Render(5);
    EXPECT_NEAR(out[8], ToFloat(ramp[4]), 1e-6);
    // The buffer holds 2000 bytes, so the last valid offset is below 2000 and the end itself is
    // refused.
    EXPECT_EQ(buffer->SetCurrentPosition(2000), DSERR_INVALIDPARAM);
}

TEST_F(DirectSoundTest, PrimaryVolumeScalesEveryBufferOfTheDevice) {
    // Set before and after the buffers are made; each buffer keeps its own volume and pan beneath it.
    auto early = Constant(16384, 20000);
    ASSERT_TRUE(early);
    early->SetVolume(-600);
    ASSERT_EQ(primary_->SetVolume(-3000), DS_OK);
    auto buffer = Constant(16384, 20000);
    ASSERT_TRUE(buffer);
    buffer->SetPan(-600);
    buffer->Play(0, 0, 0);
    early->Play(0, 0, 0);
    auto out = loopback_->Render(1000);
    // Index 1600 is the left of frame 800. Both buffers sound at once and add up: -3000 on the
    // primary is 0.031623, the panned buffer keeps 1.0 on the left, and the early one has 0.50119
    // on both sides.
    EXPECT_NEAR(out[1600], 0.5f * 0.031623f * (1.0f + 0.50119f), 1e-6);
    EXPECT_NEAR(out[1601], 0.5f * 0.031623f * (0.50119f + 0.50119f), 1e-6);
    early->Stop();
    early.Reset();
    LONG v = 0;
    EXPECT_EQ(primary_->GetVolume(&v), DS_OK);
    EXPECT_EQ(v, -3000);

    // Muted, then back to no attenuation; OpenAL glides to a new gain, so
    // the level is read a while after the change.
    ASSERT_EQ(primary_->SetVolume(-10000), DS_OK);
    out = loopback_->Render(3000);
    EXPECT_EQ(out[5000], 0.0f);
    ASSERT_EQ(primary_->SetVolume(0), DS_OK);
    ASSERT_EQ(primary_->Stop(), DS_OK);
    EXPECT_EQ(Status(primary_.Get()), 0u);
    out = loopback_->Render(3000);   // stopping the primary buffer silences nothing
    // Only the panned buffer still plays, and its pan of -600 leaves the left side at full level,
    // hence 0.5. Its 20000 frames outlast the 7000 rendered here.
    EXPECT_NEAR(out[5000], 0.5f, 1e-6);
}

TEST_F(DirectSoundTest, CallsOutsideTheRulesFail) {
    // The primary buffer: one per device, shared; it loops; it is not writable.
    DSBUFFERDESC desc{};
    desc.dwSize = 36;
    desc.dwFlags = 0x4081;
    ComPtr<IDirectSoundBuffer> again;
    ASSERT_EQ(sound_->CreateSoundBuffer(&desc, again.ReleaseAndGetAddressOf(), nullptr), DS_OK);
    EXPECT_EQ(again.Get(), primary_.Get());
    EXPECT_EQ(primary_->Play(0, 0, 0), DSERR_INVALIDPARAM);
    void* p = nullptr;
    DWORD n = 0;
    EXPECT_EQ(primary_->Lock(0, 0, &p, &n, nullptr, nullptr, DSBLOCK_ENTIREBUFFER), DSERR_PRIOLEVELNEEDED);
    EXPECT_EQ(primary_->SetVolume(1), DSERR_INVALIDPARAM);
    desc.dwBufferBytes = 100;
    EXPECT_EQ(sound_->CreateSoundBuffer(&desc, again.ReleaseAndGetAddressOf(), nullptr), DSERR_INVALIDPARAM);

    // Secondary buffers.
    WAVEFORMATEX format = Format(1, 16);
    desc = {};
    desc.dwSize = 36;
    desc.dwFlags = 0x40C0;
    desc.dwBufferBytes = 400;
    desc.lpwfxFormat = &format;
    ComPtr<IDirectSoundBuffer> buffer;
    // Each bad descriptor starts as a copy of a valid one, so the error can come only from the
    // field changed.
    DSBUFFERDESC bad = desc;
    bad.dwSize = 20;
    EXPECT_EQ(sound_->CreateSoundBuffer(&bad, buffer.ReleaseAndGetAddressOf(), nullptr), DSERR_INVALIDPARAM);
    bad = desc;
    bad.dwBufferBytes = 0;
    EXPECT_EQ(sound_->CreateSoundBuffer(&bad, buffer.ReleaseAndGetAddressOf(), nullptr), DSERR_INVALIDPARAM);
    bad.dwBufferBytes = DSBSIZE_MAX + 1;
    EXPECT_EQ(sound_->CreateSoundBuffer(&bad, buffer.ReleaseAndGetAddressOf(), nullptr), DSERR_INVALIDPARAM);
    // In order: a tag other than PCM, three channels, 24 bits, no channels, a rate of 50 Hz, and a
    // block of 2 bytes where 16-bit stereo needs 4.
    const WAVEFORMATEX badFormats[] = {
        [] { auto f = Format(1, 16); f.wFormatTag = 2; return f; }(),
        Format(3, 16), Format(1, 24), Format(0, 16), Format(1, 16, 50),
        [] { auto f = Format(2, 16); f.nBlockAlign = 2; return f; }(),
    };
    // Taken by value because lpwfxFormat is a pointer to non-const and the array is const.
    for (WAVEFORMATEX f : badFormats) {
        bad = desc;
        bad.lpwfxFormat = &f;
        EXPECT_EQ(sound_->CreateSoundBuffer(&bad, buffer.ReleaseAndGetAddressOf(), nullptr), DSERR_BADFORMAT);
    }
    desc.dwFlags = DSBCAPS_STICKYFOCUS;   // no controls
    ASSERT_EQ(sound_->CreateSoundBuffer(&desc, buffer.ReleaseAndGetAddressOf(), nullptr), DS_OK);
    EXPECT_EQ(buffer->SetPan(0), DSERR_CONTROLUNAVAIL);
    EXPECT_EQ(buffer->SetVolume(0), DSERR_CONTROLUNAVAIL);
    // Offset 400 is one past the last byte of this 400-byte buffer.
    EXPECT_EQ(buffer->Lock(400, 4, &p, &n, nullptr, nullptr, 0), DSERR_INVALIDPARAM);
    EXPECT_EQ(buffer->Unlock(p, 4, nullptr, 0), DSERR_INVALIDPARAM);   // nothing locked
    // A lock that wraps round the end comes in two parts.
    void* p2 = nullptr;
    DWORD n2 = 0;
    // Bytes 300 to 399 form the first part and 0 to 99 the second.
    ASSERT_EQ(buffer->Lock(300, 200, &p, &n, &p2, &n2, 0), DS_OK);
    EXPECT_EQ(n, 100u);
    EXPECT_EQ(n2, 100u);
    EXPECT_EQ(buffer->Unlock(p, n, p2, n2), DS_OK);

    // Cooperative level first.
    ComPtr<IDirectSound8> fresh;
    ASSERT_EQ(DirectSoundCreate8(nullptr, fresh.ReleaseAndGetAddressOf(), nullptr), DS_OK);
    // The same descriptor succeeded above on sound_, so the missing cooperative level is the only
    // cause of the failure.
    EXPECT_EQ(fresh->CreateSoundBuffer(&desc, buffer.ReleaseAndGetAddressOf(), nullptr), DSERR_PRIOLEVELNEEDED);
}

TEST_F(DirectSoundTest, ReferencesKeepSharedBuffersAlive) {
    auto buffer = Constant(8192, 4000);
    ASSERT_TRUE(buffer);
    IDirectSoundBuffer8* shared = buffer.Get();
    // A count of 2 also shows that the interface pointer MakeBuffer used while creating the buffer
    // has been released.
    EXPECT_EQ(shared->AddRef(), 2u);
    buffer = nullptr;   // a clone still holds it and can play it
    ASSERT_EQ(shared->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
    EXPECT_NEAR(loopback_->Render(10)[0], 0.25f, 1e-6);
    // The last reference goes while the buffer is still looping, so the silence below comes from
    // the release alone. The raw pointer must not be used after this.
    EXPECT_EQ(shared->Release(), 0u);
    for (float s : loopback_->Render(10)) ASSERT_EQ(s, 0.0f);
}

TEST_F(DirectSoundTest, ScenesMayHoldHundredsOfSounds) {
    // Two OpenAL sources a buffer: more than OpenAL's default of 256 sources.
    std::vector<ComPtr<IDirectSoundBuffer8>> buffers;
    for (int i = 0; i < 300; ++i) {
        // The vector keeps all 300 buffers alive together, which takes 600 sources; letting each
        // go in turn would free its sources for the next.
        buffers.push_back(Constant(100, 64));
        ASSERT_TRUE(buffers.back()) << i;
    }
}
