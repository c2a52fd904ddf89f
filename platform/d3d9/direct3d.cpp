// The factory object: adapters, display modes, formats and capabilities.
#include <SDL.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/d3d9/device.h"

namespace orv::d3d9 {
namespace {

// Without a window system: one adapter with a few common modes.
const D3DDISPLAYMODE kHeadlessModes[] = {
    {640, 480, 60, D3DFMT_X8R8G8B8},   {800, 600, 60, D3DFMT_X8R8G8B8},   {1024, 768, 60, D3DFMT_X8R8G8B8},
    {1280, 720, 60, D3DFMT_X8R8G8B8},  {1280, 1024, 60, D3DFMT_X8R8G8B8}, {1920, 1080, 60, D3DFMT_X8R8G8B8},
};
const D3DDISPLAYMODE kHeadlessCurrent = {1280, 720, 60, D3DFMT_X8R8G8B8};

// Chooses between SDL's displays and the headless answers; a count of 0 or a negative error code
// from SDL also means headless. The question is asked anew at each use, so answers change if video
// is initialised later.
bool HaveDisplays() { return SDL_WasInit(SDL_INIT_VIDEO) != 0 && SDL_GetNumVideoDisplays() > 0; }

// Has no fields of its own: answers are worked out from SDL or the headless tables at the time of
// the call. Adapter numbers are SDL display indices, and the public methods that take one check it
// against GetAdapterCount before use.
class Direct3D9 final : public RefCounted<IDirect3D9> {
public:
    UINT GetAdapterCount() override { return HaveDisplays() ? UINT(SDL_GetNumVideoDisplays()) : 1; }

    HRESULT GetAdapterIdentifier(UINT adapter, DWORD, D3DADAPTER_IDENTIFIER9* id) override {
        if (!id || adapter >= GetAdapterCount()) return D3DERR_INVALIDCALL;
        *id = D3DADAPTER_IDENTIFIER9{};
        std::snprintf(id->Driver, sizeof id->Driver, "OpenGL 3.3 core");
        const char* name = HaveDisplays() ? SDL_GetDisplayName(int(adapter)) : nullptr;
        std::snprintf(id->Description, sizeof id->Description, "%s", name ? name : "Headless OpenGL device");
        std::snprintf(id->DeviceName, sizeof id->DeviceName, "\\\\.\\DISPLAY%u", adapter + 1);
        id->DeviceIdentifier.Data1 = 0x4F525644u + adapter;
        return D3D_OK;
    }

    UINT GetAdapterModeCount(UINT adapter, D3DFORMAT format) override {
        if (adapter >= GetAdapterCount() || format != D3DFMT_X8R8G8B8) return 0;
        return UINT(Modes(adapter).size());
    }

    // The index counts entries of the filtered list from Modes, not SDL's own modes. If SDL modes
    // 0 and 1 are both kept by depth and differ just in pixel format, they share index 0 and a
    // distinct SDL mode 2 becomes index 1. GetAdapterModeCount counts the same list.
    HRESULT EnumAdapterModes(UINT adapter, D3DFORMAT format, UINT mode, D3DDISPLAYMODE* out) override {
        if (!out || adapter >= GetAdapterCount() || format != D3DFMT_X8R8G8B8) return D3DERR_INVALIDCALL;
        const std::vector<D3DDISPLAYMODE> modes = Modes(adapter);
        if (mode >= modes.size()) return D3DERR_INVALIDCALL;
        *out = modes[mode];
        return D3D_OK;
    }

    HRESULT GetAdapterDisplayMode(UINT adapter, D3DDISPLAYMODE* mode) override {
        if (!mode || adapter >= GetAdapterCount()) return D3DERR_INVALIDCALL;
        if (!HaveDisplays()) {
            *mode = kHeadlessCurrent;
            return D3D_OK;
        }
        SDL_DisplayMode m;
        // On failure the caller's structure is left as it was. On success the format is given as
        // X8R8G8B8 whatever the desktop uses, since that is the one format the mode methods
        // accept.
        if (SDL_GetCurrentDisplayMode(int(adapter), &m) != 0) return D3DERR_NOTAVAILABLE;
        *mode = D3DDISPLAYMODE{UINT(m.w), UINT(m.h), UINT(m.refresh_rate), D3DFMT_X8R8G8B8};
        return D3D_OK;
    }

    // The display format and the windowed flag do not affect the answer. D3DFMT_UNKNOWN passes
    // because in Direct3D 9 it asks for the current display format as back buffer.
    HRESULT CheckDeviceType(UINT adapter, D3DDEVTYPE type, D3DFORMAT, D3DFORMAT backBufferFormat, BOOL) override {
        if (adapter >= GetAdapterCount() || type != D3DDEVTYPE_HAL) return D3DERR_NOTAVAILABLE;
        return backBufferFormat == D3DFMT_X8R8G8B8 || backBufferFormat == D3DFMT_A8R8G8B8 ||
                       backBufferFormat == D3DFMT_UNKNOWN
                   ? D3D_OK
                   : D3DERR_NOTAVAILABLE;
    }

    HRESULT CheckDeviceFormat(UINT adapter, D3DDEVTYPE type, D3DFORMAT, DWORD usage, D3DRESOURCETYPE resourceType,
                              D3DFORMAT checkFormat) override {
        if (adapter >= GetAdapterCount() || type != D3DDEVTYPE_HAL) return D3DERR_NOTAVAILABLE;
        const FormatInfo* f = FindFormat(checkFormat);
        if (!f) return D3DERR_NOTAVAILABLE;
        // Settled first, so a depth format passes just as a surface with depth-stencil usage. The
        // next test turns down depth formats asked for without that usage.
        if (usage & D3DUSAGE_DEPTHSTENCIL) return f->depth && resourceType == D3DRTYPE_SURFACE ? D3D_OK : D3DERR_NOTAVAILABLE;
        if (f->depth) return D3DERR_NOTAVAILABLE;
        if ((usage & D3DUSAGE_RENDERTARGET) && !f->colorTarget) return D3DERR_NOTAVAILABLE;
        // Cube and volume textures end here, even in formats that work for 2D textures.
        if (resourceType != D3DRTYPE_TEXTURE && resourceType != D3DRTYPE_SURFACE) return D3DERR_NOTAVAILABLE;
        return D3D_OK;
    }

    // Fields not assigned below stay zero, which callers read as unsupported.
    HRESULT GetDeviceCaps(UINT adapter, D3DDEVTYPE type, D3DCAPS9* caps) override {
        if (!caps || adapter >= GetAdapterCount() || type != D3DDEVTYPE_HAL) return D3DERR_INVALIDCALL;
        *caps = D3DCAPS9{};
        caps->DeviceType = D3DDEVTYPE_HAL;
        caps->AdapterOrdinal = adapter;
        caps->PresentationIntervals = D3DPRESENT_INTERVAL_IMMEDIATE | D3DPRESENT_INTERVAL_ONE;
        caps->DevCaps = D3DDEVCAPS_HWTRANSFORMANDLIGHT;
        caps->PrimitiveMiscCaps = D3DPMISCCAPS_MASKZ | D3DPMISCCAPS_CULLNONE | D3DPMISCCAPS_CULLCW |
                                  D3DPMISCCAPS_CULLCCW | D3DPMISCCAPS_COLORWRITEENABLE | D3DPMISCCAPS_BLENDOP |
                                  D3DPMISCCAPS_SEPARATEALPHABLEND;
        caps->RasterCaps = D3DPRASTERCAPS_SCISSORTEST;
        caps->ZCmpCaps = caps->AlphaCmpCaps = 0xFF;
        caps->SrcBlendCaps = caps->DestBlendCaps = 0x7FFF;
        caps->TextureCaps = D3DPTEXTURECAPS_PERSPECTIVE | D3DPTEXTURECAPS_ALPHA | D3DPTEXTURECAPS_PROJECTED |
                            D3DPTEXTURECAPS_MIPMAP;
        caps->TextureFilterCaps = D3DPTFILTERCAPS_MINFPOINT | D3DPTFILTERCAPS_MINFLINEAR | D3DPTFILTERCAPS_MIPFPOINT |
                                  D3DPTFILTERCAPS_MIPFLINEAR | D3DPTFILTERCAPS_MAGFPOINT | D3DPTFILTERCAPS_MAGFLINEAR;
        caps->TextureAddressCaps = D3DPTADDRESSCAPS_WRAP | D3DPTADDRESSCAPS_MIRROR | D3DPTADDRESSCAPS_CLAMP |
                                   D3DPTADDRESSCAPS_BORDER | D3DPTADDRESSCAPS_INDEPENDENTUV;
        caps->MaxTextureWidth = caps->MaxTextureHeight = 8192;
        caps->MaxTextureRepeat = 8192;
        caps->MaxTextureAspectRatio = 8192;
        // Agrees with the filter flags above, which name no anisotropic mode.
        caps->MaxAnisotropy = 1;
        caps->FVFCaps = 8;   // texture-coordinate sets
        // Bump-environment mapping is announced: the V8U8 / V16U16 formats and the operation
        // belong to the device, the animated backgrounds test for them.
        caps->TextureOpCaps = D3DTEXOPCAPS(D3DTOP_DISABLE) | D3DTEXOPCAPS(D3DTOP_SELECTARG1) |
                              D3DTEXOPCAPS(D3DTOP_SELECTARG2) | D3DTEXOPCAPS(D3DTOP_MODULATE) |
                              D3DTEXOPCAPS(D3DTOP_ADD) | D3DTEXOPCAPS_BUMPENVMAP;
        // The generated shaders declare eight-element arrays for texture matrices, bump matrices
        // and lights, so these limits of eight cannot be raised on their own.
        caps->MaxTextureBlendStages = 8;
        caps->MaxSimultaneousTextures = 8;
        caps->MaxActiveLights = 8;
        caps->MaxUserClipPlanes = 0;
        caps->MaxPrimitiveCount = 0xFFFFF;
        caps->MaxVertexIndex = 0xFFFFFF;
        caps->MaxStreams = 1;
        caps->MaxStreamStride = 255;
        caps->VertexShaderVersion = D3DVS_VERSION(3, 0);
        caps->MaxVertexShaderConst = 256;
        caps->PixelShaderVersion = D3DPS_VERSION(3, 0);
        caps->NumSimultaneousRTs = 4;
        return D3D_OK;
    }

    HRESULT CreateDevice(UINT adapter, D3DDEVTYPE type, D3DWINDOW focusWindow, DWORD, D3DPRESENT_PARAMETERS* params,
                         IDirect3DDevice9** device) override {
        // Once past this test, the output is cleared at once, so the later failures leave the
        // caller with a null device.
        if (!device || !params) return D3DERR_INVALIDCALL;
        *device = nullptr;
        if (adapter >= GetAdapterCount() || type != D3DDEVTYPE_HAL) return D3DERR_INVALIDCALL;
        D3DWINDOW window = params->hDeviceWindow ? params->hDeviceWindow : focusWindow;
        // Read just when Create returns null, so Create must set it on that path.
        HRESULT hr;
        Device* d = Device::Create(this, adapter, window, *params, &hr);
        if (!d) return hr;
        // The size and format are read from the back buffer itself and written into the caller's
        // parameters, since a request may leave them open, for example with a width of 0.
        D3DSURFACE_DESC bb;
        IDirect3DSurface9* back = nullptr;
        d->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back);
        back->GetDesc(&bb);
        // GetBackBuffer hands out a counted reference, which has to be given back once the
        // description is read.
        back->Release();
        params->BackBufferWidth = bb.Width;
        params->BackBufferHeight = bb.Height;
        params->BackBufferFormat = bb.Format;
        *device = d;
        return D3D_OK;
    }

private:
    // Expects an adapter index that the caller has checked. SDL's order is kept. If SDL reports an
    // error or no usable mode, the current mode becomes the single entry, and the list is empty if
    // that cannot be read either.
    std::vector<D3DDISPLAYMODE> Modes(UINT adapter) {
        if (!HaveDisplays()) return {std::begin(kHeadlessModes), std::end(kHeadlessModes)};
        std::vector<D3DDISPLAYMODE> modes;
        const int n = SDL_GetNumDisplayModes(int(adapter));
        for (int i = 0; i < n; ++i) {
            SDL_DisplayMode m;
            // SDL counts 24 bits for the common 32-bit format without alpha, so the limit of 24
            // keeps it and drops 16-bit modes.
            if (SDL_GetDisplayMode(int(adapter), i, &m) != 0 || SDL_BITSPERPIXEL(m.format) < 24) continue;
            D3DDISPLAYMODE d{UINT(m.w), UINT(m.h), UINT(m.refresh_rate), D3DFMT_X8R8G8B8};
            // The SDL pixel format is not carried into d, so modes that differ just there, such as
            // two at 1920 x 1080 and 60 Hz, would otherwise be listed twice.
            const bool seen = std::any_of(modes.begin(), modes.end(), [&](const D3DDISPLAYMODE& o) {
                return o.Width == d.Width && o.Height == d.Height && o.RefreshRate == d.RefreshRate;
            });
            if (!seen) modes.push_back(d);
        }
        if (modes.empty()) {
            D3DDISPLAYMODE current;
            if (GetAdapterDisplayMode(adapter, &current) == D3D_OK) modes.push_back(current);
        }
        return modes;
    }
};

}  // namespace
}  // namespace orv::d3d9

IDirect3D9* Direct3DCreate9(UINT sdkVersion) {
    if (sdkVersion != D3D_SDK_VERSION) return nullptr;
    return new orv::d3d9::Direct3D9();
}
