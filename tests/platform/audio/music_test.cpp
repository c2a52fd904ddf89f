// The music player rendered through the loopback device: a frame loop of 735
// output frames (60 a second at 44.1 kHz) with UpdateAudio between frames.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sndfile.h>

#include <cmath>
#include <numeric>

#include "platform/audio/al_device.h"
#include "platform/audio/direct_sound.h"
#include "platform/audio/filter_graph.h"
#include "platform/audio/track_decoder.h"
#include "platform/win/wide_string.h"
#include "tests/platform/audio/audio_fixtures.h"

using namespace audio_test;

namespace {

constexpr int kRate = 44100;
constexpr int kFrame = 735;
constexpr UINT kMusicMessage = 0x8000;
HWND const kWindow = reinterpret_cast<HWND>(0x1234);

struct Posted {
    HWND window;
    UINT message;
    LPARAM lParam;
    size_t atFrame;   // output frames rendered when the message was posted
};

class MusicTest : public ::testing::Test {
protected:
    void SetUp() override {
        loopback_ = AlDevice::OpenLoopback(kRate);
        ASSERT_TRUE(loopback_);
        SetMediaEventPoster([this](HWND w, UINT m, WPARAM, LPARAM l) {
            posted_.push_back({w, m, l, output_.size() / 2});
        });
        ASSERT_EQ(CreateFilterGraph(IID_IGraphBuilder, reinterpret_cast<void**>(graph_.ReleaseAndGetAddressOf())), S_OK);
        Query(IID_IMediaControl, control_);
        Query(IID_IMediaSeeking, seeking_);
        Query(IID_IMediaEventEx, events_);
        Query(IID_IBasicAudio, audio_);
        Query(IID_IMediaQueue, queue_);
        ASSERT_EQ(events_->SetNotifyWindow(reinterpret_cast<OAHWND>(kWindow), LONG(kMusicMessage), 77), S_OK);
    }
    void TearDown() override { SetMediaEventPoster(nullptr); }

    template <class T>
    void Query(REFIID iid, ComPtr<T>& out) {
        ASSERT_EQ(graph_->QueryInterface(iid, reinterpret_cast<void**>(out.ReleaseAndGetAddressOf())), S_OK);
    }

    // Frames of the frame loop: UpdateAudio, then one frame of output.
    void Frames(int count) {
        for (int i = 0; i < count; ++i) {
            UpdateAudio();
            const auto out = loopback_->Render(kFrame);
            output_.insert(output_.end(), out.begin(), out.end());
        }
    }

    int CompleteEvents() {
        int n = 0;
        LONG code;
        LONG_PTR p1, p2;
        while (events_->GetEvent(&code, &p1, &p2, 0) == S_OK) {
            EXPECT_EQ(code, EC_COMPLETE);
            events_->FreeEventParams(code, p1, p2);
            ++n;
        }
        return n;
    }

    WString File(const std::string& name, const std::vector<std::uint8_t>& bytes) {
        return Utf8ToWide(folder_.Write(name, bytes));
    }

    std::shared_ptr<AlDevice> loopback_;
    ScratchFolder folder_;
    ComPtr<IGraphBuilder> graph_;
    ComPtr<IMediaControl> control_;
    ComPtr<IMediaSeeking> seeking_;
    ComPtr<IMediaEventEx> events_;
    ComPtr<IBasicAudio> audio_;
    ComPtr<IMediaQueue> queue_;
    std::vector<float> output_;
    std::vector<Posted> posted_;
};

// The output frames equal the samples from `at` on (within float rounding).
void ExpectPlayed(const std::vector<float>& out, size_t at, const std::vector<std::int16_t>& stereo,
                  float gainL = 1.0f, float gainR = 1.0f) {
    ASSERT_GE(out.size(), at * 2 + stereo.size());
    size_t bad = 0;
    for (size_t i = 0; i < stereo.size(); ++i) {
        const float want = ToFloat(stereo[i]) * (i % 2 ? gainR : gainL);
        if (std::fabs(out[at * 2 + i] - want) > 2e-6f) {
            if (bad < 4) ADD_FAILURE() << "sample " << i << " of frame " << at << ": " << out[at * 2 + i] << " for " << want;
            ++bad;
        }
    }
    EXPECT_EQ(bad, 0u) << "mismatching samples from frame " << at;
}

double Rms(const std::vector<float>& out, size_t from, size_t to, int channel) {
    double sum = 0;
    for (size_t i = from; i < to; ++i) sum += double(out[i * 2 + size_t(channel)]) * out[i * 2 + size_t(channel)];
    return std::sqrt(sum / double(to - from));
}

}  // namespace

TEST_F(MusicTest, QueuedTracksPlayWithoutAGapAndEachEndIsPosted) {
    const auto a = StereoTone(30000, 1);
    const auto b = StereoTone(20000, 2);
    ASSERT_EQ(graph_->RenderFile(File("a.wav", Wav16(2, kRate, a)).c_str(), nullptr), S_OK);
    ASSERT_EQ(queue_->QueueFile(File("b.wav", Wav16(2, kRate, b)).c_str()), S_OK);
    ASSERT_EQ(control_->Run(), S_OK);
    Frames(80);   // 58800 frames: both tracks and silence after them

    ExpectPlayed(output_, 0, a);
    ExpectPlayed(output_, 30000, b);
    for (size_t i = 50000 * 2; i < output_.size(); ++i) ASSERT_EQ(output_[i], 0.0f);

    // One message per track, to the window, each within a frame of its end.
    ASSERT_EQ(posted_.size(), 2u);
    for (const Posted& p : posted_) {
        EXPECT_EQ(p.window, kWindow);
        EXPECT_EQ(p.message, kMusicMessage);
        EXPECT_EQ(p.lParam, 77);
    }
    EXPECT_GE(posted_[0].atFrame, 30000u);
    EXPECT_LE(posted_[0].atFrame, 30000u + 2 * kFrame);
    EXPECT_GE(posted_[1].atFrame, 50000u);
    EXPECT_LE(posted_[1].atFrame, 50000u + 2 * kFrame);
    EXPECT_EQ(CompleteEvents(), 2);
    EXPECT_EQ(CompleteEvents(), 0);
}

TEST_F(MusicTest, Mp3DecodesGaplessAtTheExactLength) {
    const auto tone = StereoTone(44100, 3);
    const auto mp3 = EncodeMp3(tone, kRate);
    ASSERT_FALSE(mp3.empty());
    ASSERT_EQ(graph_->RenderFile(File("tone.mp3", mp3).c_str(), nullptr), S_OK);
    LONGLONG duration = 0;
    ASSERT_EQ(seeking_->GetDuration(&duration), S_OK);
    EXPECT_EQ(duration, 10'000'000);   // 44100 frames: no encoder delay or padding

    ASSERT_EQ(control_->Run(), S_OK);
    Frames(70);
    ASSERT_EQ(posted_.size(), 1u);
    EXPECT_EQ(CompleteEvents(), 1);
    // Lossy (this encoder's level comes out a dB or two off), but the tone
    // is there to its last frame and nothing follows it.
    const double level = Rms(output_, 1000, 43000, 0) / (9000 / 32768.0 / std::sqrt(2.0));
    EXPECT_GT(level, 0.7);
    EXPECT_LT(level, 1.4);
    EXPECT_GT(Rms(output_, 44000, 44100, 0), 0.05);
    EXPECT_EQ(Rms(output_, 44100, 46000, 0), 0.0);
}

TEST_F(MusicTest, QueuedMp3sJoinSampleForSample) {
    // What the player gives out is each file's whole decode, back to back.
    std::vector<std::int16_t> expected;
    WString paths[2];
    for (int i = 0; i < 2; ++i) {
        const std::string path = folder_.Write("t" + std::to_string(i) + ".mp3", EncodeMp3(StereoTone(30000 + 7000 * i, 11 + i), kRate));
        paths[i] = Utf8ToWide(path);
        auto decoder = OpenTrackDecoder(path, kRate);
        ASSERT_TRUE(decoder);
        EXPECT_EQ(decoder->Frames(), 30000 + 7000 * i);
        std::vector<std::int16_t> pcm(size_t(decoder->Frames()) * 2 + 20);
        pcm.resize(decoder->Read(pcm.data(), pcm.size() / 2) * 2);
        EXPECT_EQ(pcm.size(), size_t(decoder->Frames()) * 2);
        expected.insert(expected.end(), pcm.begin(), pcm.end());
    }
    ASSERT_EQ(graph_->RenderFile(paths[0].c_str(), nullptr), S_OK);
    ASSERT_EQ(queue_->QueueFile(paths[1].c_str()), S_OK);
    control_->Run();
    Frames(100);
    ExpectPlayed(output_, 0, expected);
    ASSERT_EQ(posted_.size(), 2u);
    EXPECT_LE(posted_[0].atFrame, 30000u + 2 * kFrame);
    EXPECT_EQ(CompleteEvents(), 2);
}

TEST_F(MusicTest, VolumeAndBalanceFollowTheDirectSoundLaw) {
    // A DirectSound primary buffer turned down scales its own device's buffers, not the music.
    ComPtr<IDirectSound8> sound;
    ASSERT_EQ(DirectSoundCreate8(nullptr, sound.ReleaseAndGetAddressOf(), nullptr), DS_OK);
    ASSERT_EQ(sound->SetCooperativeLevel(nullptr, DSSCL_NORMAL), DS_OK);
    DSBUFFERDESC desc{};
    desc.dwSize = 36;
    desc.dwFlags = 0x4081;
    ComPtr<IDirectSoundBuffer> primary;
    ASSERT_EQ(sound->CreateSoundBuffer(&desc, primary.ReleaseAndGetAddressOf(), nullptr), DS_OK);
    ASSERT_EQ(primary->SetVolume(-3000), DS_OK);

    const auto tone = StereoTone(20000, 4);
    ASSERT_EQ(graph_->RenderFile(File("t.wav", Wav16(2, kRate, tone)).c_str(), nullptr), S_OK);
    ASSERT_EQ(audio_->put_Volume(-600), S_OK);
    ASSERT_EQ(audio_->put_Balance(600), S_OK);
    control_->Run();
    Frames(30);
    ExpectPlayed(output_, 0, tone, 0.251189f, 0.501187f);
    LONG v = 0, bal = 0;
    audio_->get_Volume(&v);
    audio_->get_Balance(&bal);
    EXPECT_EQ(v, -600);
    EXPECT_EQ(bal, 600);
    EXPECT_EQ(audio_->put_Volume(1), E_INVALIDARG);
    EXPECT_EQ(audio_->put_Balance(-10001), E_INVALIDARG);
}

// The background playlist as the shell drives it: at each track end, stop,
// render the next file and run; a track already in the graph is found by its
// name, reconnected and played from its start.
TEST_F(MusicTest, TracksReplayFromTheirStartThroughTheGraph) {
    const auto a = StereoTone(10000, 5);
    const auto b = StereoTone(8000, 6);
    const WString pathA = File("a.wav", Wav16(2, kRate, a));
    const WString pathB = File("b.wav", Wav16(2, kRate, b));
    ASSERT_EQ(graph_->RenderFile(pathA.c_str(), nullptr), S_OK);
    control_->Run();
    Frames(16);
    ASSERT_EQ(CompleteEvents(), 1);

    // Still running, positioned at the end.
    OAFilterState state = -1;
    control_->GetState(100, &state);
    EXPECT_EQ(state, State_Running);
    LONGLONG current = 0, stop = 0;
    seeking_->GetPositions(&current, &stop);
    EXPECT_EQ(current, stop);
    EXPECT_EQ(stop, LONGLONG(10000) * 10'000'000 / kRate);

    control_->Stop();
    ASSERT_EQ(graph_->RenderFile(pathB.c_str(), nullptr), S_OK);
    control_->Run();
    size_t startB = output_.size() / 2;
    Frames(14);
    ExpectPlayed(output_, startB, b);
    ASSERT_EQ(CompleteEvents(), 1);

    // Reconnect A: find it, disconnect every filter by taking it out and back in,
    // render its output pin, rewind, run.
    ComPtr<IBaseFilter> source;
    ASSERT_EQ(graph_->FindFilterByName(pathA.c_str(), source.ReleaseAndGetAddressOf()), S_OK);
    ComPtr<IPin> pin;
    ASSERT_EQ(source->FindPin(u"Output", pin.ReleaseAndGetAddressOf()), S_OK);
    control_->Stop();
    ComPtr<IEnumFilters> list;
    ASSERT_EQ(graph_->EnumFilters(list.ReleaseAndGetAddressOf()), S_OK);
    std::vector<IBaseFilter*> filters;
    IBaseFilter* f = nullptr;
    while (list->Next(1, &f, nullptr) == S_OK) filters.push_back(f);
    EXPECT_EQ(filters.size(), 2u);
    for (IBaseFilter* each : filters) {
        EXPECT_EQ(graph_->RemoveFilter(each), S_OK);
        EXPECT_EQ(graph_->AddFilter(each, nullptr), S_OK);
        each->Release();
    }
    ASSERT_EQ(graph_->Render(pin.Get()), S_OK);
    // Added back without a name, each is still found by its path.
    ComPtr<IBaseFilter> again;
    EXPECT_EQ(graph_->FindFilterByName(pathB.c_str(), again.ReleaseAndGetAddressOf()), S_OK);
    LONGLONG zero = 0;
    ASSERT_EQ(seeking_->SetPositions(&zero, AM_SEEKING_AbsolutePositioning, nullptr, AM_SEEKING_NoPositioning), S_OK);
    control_->Run();
    const size_t startA = output_.size() / 2;
    Frames(16);
    ExpectPlayed(output_, startA, a);
    EXPECT_EQ(CompleteEvents(), 1);
    EXPECT_EQ(posted_.size(), 3u);
}

TEST_F(MusicTest, StopKeepsThePositionAndRewindPlaysAgain) {
    const auto tone = StereoTone(12000, 7);
    ASSERT_EQ(graph_->RenderFile(File("t.wav", Wav16(2, kRate, tone)).c_str(), nullptr), S_OK);
    control_->Run();
    Frames(4);   // 2940 frames
    control_->Stop();
    LONGLONG current = 0;
    seeking_->GetCurrentPosition(&current);
    EXPECT_EQ(current, LONGLONG(2940) * 10'000'000 / kRate);
    const size_t stoppedAt = output_.size() / 2;
    Frames(2);
    for (size_t i = stoppedAt * 2; i < output_.size(); ++i) ASSERT_EQ(output_[i], 0.0f);

    // Run resumes at the stopped position.
    control_->Run();
    const size_t resumedAt = output_.size() / 2;
    Frames(4);
    ExpectPlayed(output_, resumedAt, std::vector<std::int16_t>(tone.begin() + 2940 * 2, tone.begin() + 5000 * 2));

    // Paused: silent, position held; a stop position ends the track early.
    control_->Pause();
    Frames(2);
    LONGLONG zero = 0;
    LONGLONG end = LONGLONG(3000) * 10'000'000 / kRate;
    seeking_->SetPositions(&zero, AM_SEEKING_AbsolutePositioning, &end, AM_SEEKING_AbsolutePositioning);
    control_->Run();
    const size_t rewoundAt = output_.size() / 2;
    Frames(8);
    ExpectPlayed(output_, rewoundAt, std::vector<std::int16_t>(tone.begin(), tone.begin() + 3000 * 2));
    EXPECT_EQ(output_[(rewoundAt + 3000) * 2], 0.0f);
    EXPECT_EQ(CompleteEvents(), 1);
}

TEST_F(MusicTest, BadFilesAreRefusedAndLeaveTheGraphAsItWas) {
    const auto tone = StereoTone(5000, 8);
    const WString good = File("good.wav", Wav16(2, kRate, tone));
    ASSERT_EQ(graph_->RenderFile(good.c_str(), nullptr), S_OK);

    std::vector<std::uint8_t> noise(20000);
    std::uint32_t x = 12345;
    for (auto& byte : noise) byte = std::uint8_t((x = x * 1103515245 + 12345) >> 24);
    auto truncatedMp3 = EncodeMp3(StereoTone(44100, 9), kRate);
    truncatedMp3.resize(300);
    auto brokenWav = Wav16(2, kRate, tone);
    brokenWav[16] = 0xFF;   // the fmt chunk claims more than the file has
    brokenWav[17] = 0xFF;
    const std::vector<std::pair<std::string, std::vector<std::uint8_t>>> bad = {
        {"noise.mp3", noise}, {"short.mp3", truncatedMp3}, {"broken.wav", brokenWav}, {"empty.ogg", {}},
    };
    for (const auto& [name, bytes] : bad) {
        const HRESULT hr = graph_->RenderFile(File(name, bytes).c_str(), nullptr);
        if (SUCCEEDED(hr)) {
            // A stump that still decodes may play; it must end like any track.
            control_->Run();
            Frames(10);
            EXPECT_EQ(CompleteEvents(), 1) << name;
            control_->Stop();
        }
    }
    EXPECT_EQ(graph_->RenderFile(Utf8ToWide(folder_.Path("missing.mp3")).c_str(), nullptr), HRESULT_FILE_NOT_FOUND);
    // What is not a regular file counts as missing and is never read: opening
    // a FIFO for reading would wait for a writer for ever.
    const std::string fifo = folder_.Path("fifo.mp3");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    for (const std::string& special : {fifo, folder_.Path(""), std::string("/dev/zero")}) {
        EXPECT_EQ(graph_->RenderFile(Utf8ToWide(special).c_str(), nullptr), HRESULT_FILE_NOT_FOUND) << special;
        EXPECT_EQ(queue_->QueueFile(Utf8ToWide(special).c_str()), HRESULT_FILE_NOT_FOUND) << special;
        EXPECT_FALSE(OpenTrackDecoder(special, kRate)) << special;
    }
    ComPtr<IBaseFilter> none;
    EXPECT_EQ(graph_->FindFilterByName(u"missing", none.ReleaseAndGetAddressOf()), VFW_E_NOT_FOUND);
}

TEST_F(MusicTest, RunningAFailedTrackFallsBackToTheEarlierOneAtItsEnd) {
    // The playlist moves on: the earlier track is connected still, at its end,
    // so running completes at once.
    const auto tone = StereoTone(3000, 10);
    ASSERT_EQ(graph_->RenderFile(File("a.wav", Wav16(2, kRate, tone)).c_str(), nullptr), S_OK);
    control_->Run();
    Frames(6);
    ASSERT_EQ(CompleteEvents(), 1);
    control_->Stop();
    EXPECT_TRUE(FAILED(graph_->RenderFile(File("bad.mp3", std::vector<std::uint8_t>(100, 0)).c_str(), nullptr)));
    control_->Run();
    Frames(2);
    EXPECT_EQ(CompleteEvents(), 1);
    for (size_t i = 6 * kFrame * 2; i < output_.size(); ++i) ASSERT_EQ(output_[i], 0.0f);
}

TEST_F(MusicTest, OtherRatesAndMonoPlay) {
    // A 22.05 kHz mono WAV: the queue switches rate, OpenAL resamples.
    std::vector<std::int16_t> mono(11025, 8192);
    ASSERT_EQ(graph_->RenderFile(File("m.wav", Wav16(1, 22050, mono)).c_str(), nullptr), S_OK);
    LONGLONG duration = 0;
    seeking_->GetDuration(&duration);
    EXPECT_EQ(duration, 5'000'000);
    control_->Run();
    Frames(40);
    EXPECT_NEAR(output_[10000 * 2], 0.25f, 1e-4);
    EXPECT_NEAR(output_[10000 * 2 + 1], 0.25f, 1e-4);
    EXPECT_EQ(CompleteEvents(), 1);
}
