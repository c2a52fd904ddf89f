// Decoding a minute of MP3 (what the music player does a buffer at a time)
// against copying the same minute of PCM.
#include <benchmark/benchmark.h>
#include <sndfile.h>
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/audio/track_decoder.h"

namespace {

constexpr int kRate = 44100;
constexpr int kFrames = kRate * 60;

// The phases grow by 0.0627 and 0.0941 per frame, about 440 and 660 Hz at this rate. Peaks of 9000
// and 7000 fit in 16 bits, so the casts cannot overflow.
std::vector<std::int16_t> Tone() {
    std::vector<std::int16_t> pcm(size_t(kFrames) * 2);
    for (int i = 0; i < kFrames; ++i) {
        pcm[size_t(i) * 2] = std::int16_t(9000 * std::sin(i * 0.0627));
        pcm[size_t(i) * 2 + 1] = std::int16_t(7000 * std::sin(i * 0.0941));
    }
    return pcm;
}

// The static's initialiser encodes the file once per process, and the process id keeps parallel
// runs from sharing one. If it cannot be opened for writing, the path is returned all the same.
const std::string& Mp3Path() {
    static const std::string path = [] {
        const std::string p = std::filesystem::temp_directory_path() / ("orv-bench-" + std::to_string(::getpid()) + ".mp3");
        SF_INFO info{};
        info.samplerate = kRate;
        info.channels = 2;
        info.format = SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III;
        SNDFILE* f = sf_open(p.c_str(), SFM_WRITE, &info);
        const auto pcm = Tone();
        if (f) {
            sf_writef_short(f, pcm.data(), kFrames);
            sf_close(f);
        }
        std::atexit([] { std::filesystem::remove(Mp3Path()); });
        return p;
    }();
    return path;
}

void BM_DecodeMp3Minute(benchmark::State& state) {
    const std::string& path = Mp3Path();
    std::vector<std::int16_t> buffer(4096 * 2);
    for (auto _ : state) {
        // Each pass needs a new decoder to start from the beginning, so opening the file is part
        // of the measured time.
        auto decoder = OpenTrackDecoder(path, kRate);
        if (!decoder) {
            state.SkipWithError("no decoder");
            break;
        }
        size_t total = 0;
        while (size_t n = decoder->Read(buffer.data(), 4096)) total += n;
        benchmark::DoNotOptimize(total);
    }
    state.SetItemsProcessed(state.iterations() * kFrames);
}
BENCHMARK(BM_DecodeMp3Minute)->Unit(benchmark::kMillisecond);

// The tone is made before the loop, so only the copy of 10,584,000 bytes is timed. Items are
// frames in both benchmarks, which makes their rates comparable.
void BM_CopyPcmMinute(benchmark::State& state) {
    const auto pcm = Tone();
    std::vector<std::int16_t> copy(pcm.size());
    for (auto _ : state) {
        std::memcpy(copy.data(), pcm.data(), pcm.size() * sizeof(std::int16_t));
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kFrames);
}
BENCHMARK(BM_CopyPcmMinute)->Unit(benchmark::kMillisecond);

}  // namespace
