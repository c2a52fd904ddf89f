// A mesh batch of small leaves drawn through the renderer's instance service on the
// headless device at 1920 x 1080: every copy placed by its own node and drawn with both
// cull modes. CPU time is the calling thread's (the software rasteriser's threads are
// not counted); the baseline is the same frame with no copies.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <vector>

#include "scene/light/light_2d.h"
#include "scene/registry/current_device.h"
#include "scene/render/render_context.h"

namespace {

constexpr UINT kWidth = 1920, kHeight = 1080;

IDirect3DDevice9* Device() {
    static ComPtr<IDirect3D9> d3d;
    static ComPtr<IDirect3DDevice9> device;
    if (!device) {
        setenv("EGL_PLATFORM", "surfaceless", 0);
        d3d = ComPtr<IDirect3D9>::Attach(Direct3DCreate9(D3D_SDK_VERSION));
        D3DPRESENT_PARAMETERS params{};
        params.BackBufferWidth = kWidth;
        params.BackBufferHeight = kHeight;
        params.BackBufferFormat = D3DFMT_X8R8G8B8;
        if (d3d)
            d3d->CreateDevice(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, nullptr, D3DCREATE_HARDWARE_VERTEXPROCESSING, &params,
                              device.ReleaseAndGetAddressOf());
    }
    SetCurrentDevice(device.Get());
    return device.Get();
}

// A leaf of four quads (eight triangles), 24 pixels long, with a half-transparent texture.
void MakeLeaf(MeshBatch& batch) {
    batch.CreateQuadBuffers(4);
    DX_V::PNT* v = batch.LockVertices();
    for (int q = 0; q < 4; ++q) {
        const float x0 = 6.0f * float(q), x1 = x0 + 6.0f, w = q == 0 || q == 3 ? 3.0f : 5.0f;
        v[4 * q + 0] = {x0, w, 0, 0, 0, -1, 0, 1};
        v[4 * q + 1] = {x0, -w, 0, 0, 0, -1, 0, 0};
        v[4 * q + 2] = {x1, w, 0, 0, 0, -1, 1, 1};
        v[4 * q + 3] = {x1, -w, 0, 0, 0, -1, 1, 0};
    }
    batch.UnlockVertices();
    IDirect3DTexture9* t = nullptr;
    if (SUCCEEDED(GetCurrentDevice()->CreateTexture(4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &t, nullptr))) {
        D3DLOCKED_RECT lr{};
        if (SUCCEEDED(t->LockRect(0, &lr, nullptr, 0))) {
            for (int y = 0; y < 4; ++y)
                for (int x = 0; x < 4; ++x)
                    static_cast<DWORD*>(lr.pBits)[y * (lr.Pitch / 4) + x] = 0xC040A020u;
            t->UnlockRect(0);
        }
        batch.texture = ComPtr<IDirect3DTexture9>::Attach(t);
    }
}

void Leaves(benchmark::State& state) {
    IDirect3DDevice9* device = Device();
    if (!device) {
        state.SkipWithError("no headless device");
        return;
    }
    RenderContext context;
    ScreenView view;
    context.screenView = &view;
    D3DXMatrixOrthoOffCenterLH(&context.projection, 0.0f, float(kWidth), float(kHeight), 0.0f, -5000.0f, 5000.0f);
    RenderContextSlot::Set(&context);
    {
        QS_2D_Light light;
        light.SetRenderStates();
        MeshBatch batch;
        MakeLeaf(batch);
        std::vector<std::unique_ptr<QS_Frame>> nodes;
        for (int i = 0; i < state.range(0); ++i) {
            auto node = std::make_unique<QS_Frame>();
            D3DXMATRIX r, t;
            D3DXMatrixRotationYawPitchRoll(&r, 0.7f * float(i), 0.3f * float(i), 0.11f * float(i));
            D3DXMatrixTranslation(&t, float((i * 97) % kWidth), float((i * 53) % kHeight), 0.0f);
            D3DXMatrixMultiply(&node->world, &r, &t);
            batch.AddChild(node.get());
            nodes.push_back(std::move(node));
        }
        ComPtr<IDirect3DSurface9> target;
        device->GetRenderTarget(0, target.ReleaseAndGetAddressOf());
        std::vector<std::uint32_t> pixels;
        for (auto _ : state) {
            device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF204060, 1.0f, 0);
            light.DrawMeshInstances(batch);
            // Reading the frame back waits until the device has drawn it.
            UINT w = 0, h = 0;
            ReadSurfacePixels(target.Get(), &pixels, &w, &h);
        }
        light.ReleaseDeviceObjects();
    }
    RenderContextSlot::Set(nullptr);
    SetCurrentDevice(nullptr);
}

BENCHMARK(Leaves)->Name("BM_MeshInstances1080p")->Arg(0)->Arg(2000)->Unit(benchmark::kMillisecond);

}  // namespace
