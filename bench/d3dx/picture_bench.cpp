// Decoding 1920 x 1080 pictures, and stretching one over its texture, against
// copying the same bytes; and stb_image's decoding of the same files, which
// the PNG and JPEG readers replaced.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include <stb_image.h>
#include <stb_image_write.h>

#include "platform/d3dx/image_decode.h"
#include "platform/d3dx/image_filter.h"

namespace {

// Compares the picture decoder with stb_image and with memcpy, and times the stretching of a
// picture over a texture. Rgb makes one synthetic picture, which Jpeg and Png encode once and
// cache. Copy, Decode and DecodeWithStb hold the timed loops, and the small BM_ functions pair
// them with one of the two encoded files. The stretch benchmarks use raw pixels and no encoded
// file.
constexpr int kW = 1920, kH = 1080;

// A photo-like picture: smooth gradients with some noise, so both codecs have work to do.
std::vector<unsigned char> Rgb() {
    std::vector<unsigned char> px(std::size_t(kW) * kH * 3);
    std::uint32_t seed = 12345;
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
            // The seed is fixed, so every run encodes the same picture.
            seed = seed * 1103515245u + 12345u;
            // Gives noise from -8 to 7.
            int noise = int((seed >> 16) & 15) - 8;
            unsigned char* p = &px[(std::size_t(y) * kW + x) * 3];
            // The clamp is needed at both ends of the range: red can fall to 7 - 8 = -1, and blue
            // can reach 249 + 7 = 256 in the bottom right corner.
            p[0] = (unsigned char)std::clamp(int(127 + 120 * std::sin(x * 0.01)) + noise, 0, 255);
            p[1] = (unsigned char)std::clamp(int(127 + 120 * std::cos(y * 0.013)) + noise, 0, 255);
            p[2] = (unsigned char)std::clamp((x + y) / 12 + noise, 0, 255);
        }
    return px;
}

// Write callback for stb_image_write, which may deliver a file in several pieces; each is added to
// the end of the vector passed as context.
void Append(void* context, void* data, int size) {
    auto* out = static_cast<std::vector<unsigned char>*>(context);
    out->insert(out->end(), static_cast<unsigned char*>(data), static_cast<unsigned char*>(data) + size);
}

// Encoding happens on the first call only. Callers fetch the bytes before their loop starts, so it
// is never timed.
const std::vector<unsigned char>& Jpeg() {
    static const std::vector<unsigned char> bytes = [] {
        std::vector<unsigned char> out;
        auto px = Rgb();
        stbi_write_jpg_to_func(Append, &out, kW, kH, 3, px.data(), 90);
        return out;
    }();
    return bytes;
}

const std::vector<unsigned char>& Png() {
    static const std::vector<unsigned char> bytes = [] {
        std::vector<unsigned char> out;
        auto px = Rgb();
        // The last argument is the row stride, 5760 bytes for three channels without padding.
        stbi_write_png_to_func(Append, &out, kW, kH, 3, px.data(), kW * 3);
        return out;
    }();
    return bytes;
}

void Copy(benchmark::State& state, const std::vector<unsigned char>& src) {
    std::vector<unsigned char> dst(src.size());
    for (auto _ : state) {
        std::memcpy(dst.data(), src.data(), src.size());
        benchmark::DoNotOptimize(dst.data());
        // Forces the copied bytes to count as written, so that the compiler cannot drop or merge
        // the copies.
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(src.size()));
}

void Decode(benchmark::State& state, const std::vector<unsigned char>& src) {
    for (auto _ : state) {
        // A new picture per iteration puts allocating and freeing the pixels inside the timing.
        DecodedPicture pic;
        if (!DecodePicture(src.data(), src.size(), &pic)) state.SkipWithError("does not decode");
        benchmark::DoNotOptimize(pic.levels.data());
    }
    // The rate counts encoded bytes, not decoded pixels, as in Copy and DecodeWithStb, so the
    // three compare for the same file.
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(src.size()));
}

void DecodeWithStb(benchmark::State& state, const std::vector<unsigned char>& src) {
    for (auto _ : state) {
        int w = 0, h = 0, comp = 0;
        // Asks for four channels whatever the file holds; comp receives the file's own count.
        unsigned char* rgba = stbi_load_from_memory(src.data(), int(src.size()), &w, &h, &comp, 4);
        if (!rgba) state.SkipWithError("does not decode");
        benchmark::DoNotOptimize(rgba);
        stbi_image_free(rgba);
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(src.size()));
}

void BM_MemcpyJpegBytes(benchmark::State& state) { Copy(state, Jpeg()); }
void BM_StbDecodeJpeg(benchmark::State& state) { DecodeWithStb(state, Jpeg()); }
void BM_StbDecodePng(benchmark::State& state) { DecodeWithStb(state, Png()); }
void BM_DecodeJpeg(benchmark::State& state) { Decode(state, Jpeg()); }
void BM_MemcpyPngBytes(benchmark::State& state) { Copy(state, Png()); }
void BM_DecodePng(benchmark::State& state) { Decode(state, Png()); }

// Baseline: copying the 2048 x 2048 texture's pixels.
void BM_MemcpyTexturePixels(benchmark::State& state) {
    // 4,194,304 pixels of 4 bytes, so each iteration copies 16 MiB.
    std::vector<DWORD> src(std::size_t(2048) * 2048), dst(src.size());
    for (auto _ : state) {
        std::memcpy(dst.data(), src.data(), src.size() * 4);
        benchmark::DoNotOptimize(dst.data());
        benchmark::ClobberMemory();
    }
}

void BM_StretchToTexture(benchmark::State& state) {
    // Both images are made once, outside the loop, so only the filtering is timed.
    ImageBuffer picture(kW, kH, 0xFF336699), texture(2048, 2048);
    // Scrambles the colour of each pixel but leaves the top byte, alpha, at 0xFF. Pixel 0 is XORed
    // with 0 and stays 0xFF336699.
    for (std::size_t i = 0; i < picture.pixels.size(); ++i) picture.pixels[i] ^= DWORD(i * 2654435761u) & 0x00FFFFFF;
    for (auto _ : state) {
        FilterImage(picture, &texture, DWORD(state.range(0)));
        benchmark::DoNotOptimize(texture.pixels.data());
    }
}

BENCHMARK(BM_MemcpyJpegBytes);
BENCHMARK(BM_DecodeJpeg)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StbDecodeJpeg)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MemcpyPngBytes);
BENCHMARK(BM_DecodePng)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StbDecodePng)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MemcpyTexturePixels)->Unit(benchmark::kMillisecond);
// One run per filter; the value reaches FilterImage through state.range(0).
BENCHMARK(BM_StretchToTexture)->Arg(D3DX_FILTER_NONE)->Arg(D3DX_FILTER_POINT)->Arg(D3DX_FILTER_LINEAR)->Arg(D3DX_FILTER_TRIANGLE)
    ->Unit(benchmark::kMillisecond);

}  // namespace
