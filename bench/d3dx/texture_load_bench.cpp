// A 1920 x 1080 JPEG made into a managed texture on a headless device, three ways in
// one run: stretched over a 2048 x 2048 texture (the power-of-two size), at its own size
// through the whole decode (a colour key that matches no pixel keeps it off the strip
// path), and at its own size a strip of rows at a time. The counter is the texture's
// bytes; what each way holds beside it is the picture (whole decode) or a strip.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include <stb_image_write.h>

#include "platform/d3dx/d3dx_texture.h"

namespace {

constexpr int kW = 1920, kH = 1080;

void Append(void* context, void* data, int size) {
    auto* out = static_cast<std::vector<unsigned char>*>(context);
    out->insert(out->end(), static_cast<unsigned char*>(data), static_cast<unsigned char*>(data) + size);
}

const std::vector<unsigned char>& Jpeg() {
    static const std::vector<unsigned char> bytes = [] {
        std::vector<unsigned char> px(std::size_t(kW) * kH * 3), out;
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x) {
                unsigned char* p = &px[(std::size_t(y) * kW + x) * 3];
                p[0] = (unsigned char)(127 + 120 * std::sin(x * 0.01));
                p[1] = (unsigned char)(127 + 120 * std::cos(y * 0.013));
                p[2] = (unsigned char)((x + y) / 12);
            }
        stbi_write_jpg_to_func(Append, &out, kW, kH, 3, px.data(), 90);
        return out;
    }();
    return bytes;
}

ComPtr<IDirect3DDevice9> HeadlessDevice() {
    ComPtr<IDirect3D9> d3d = ComPtr<IDirect3D9>::Attach(Direct3DCreate9(D3D_SDK_VERSION));
    D3DPRESENT_PARAMETERS pp{};
    pp.BackBufferWidth = 64;
    pp.BackBufferHeight = 64;
    ComPtr<IDirect3DDevice9> device;
    if (d3d) d3d->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, 0, &pp, device.ReleaseAndGetAddressOf());
    return device;
}

void Load(benchmark::State& state, UINT side, D3DCOLOR colorKey) {
    ComPtr<IDirect3DDevice9> device = HeadlessDevice();
    if (!device) {
        state.SkipWithError("no device");
        return;
    }
    const std::vector<unsigned char>& jpeg = Jpeg();
    D3DSURFACE_DESC desc{};
    for (auto _ : state) {
        ComPtr<IDirect3DTexture9> texture;
        if (FAILED(D3DXCreateTextureFromFileInMemoryEx(device.Get(), jpeg.data(), UINT(jpeg.size()), side, side, 1, 0,
                                                       D3DFMT_UNKNOWN, D3DPOOL_MANAGED, D3DX_DEFAULT, D3DX_FILTER_NONE,
                                                       colorKey, nullptr, nullptr, texture.ReleaseAndGetAddressOf()))) {
            state.SkipWithError("does not load");
            return;
        }
        texture->GetLevelDesc(0, &desc);
    }
    state.counters["texture_MiB"] = double(desc.Width) * desc.Height * 4 / (1 << 20);
}

void BM_JpegStretchedOverPowerOfTwo(benchmark::State& state) { Load(state, D3DX_DEFAULT, 0); }
void BM_JpegOwnSizeWholeDecode(benchmark::State& state) { Load(state, D3DX_DEFAULT_NONPOW2, 0x00010203); }
void BM_JpegOwnSizeStripByStrip(benchmark::State& state) { Load(state, D3DX_DEFAULT_NONPOW2, 0); }

BENCHMARK(BM_JpegStretchedOverPowerOfTwo)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JpegOwnSizeWholeDecode)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JpegOwnSizeStripByStrip)->Unit(benchmark::kMillisecond);

}  // namespace
