/*
 * Works out from the device's current state whether a blended draw's result is already known, so
 * that a caller can skip the draw or turn blending off. Both shortcut tests start from
 * PlainSourceAlphaBlend and then check where stage 0 takes its alpha from. States are only read
 * back here, so a caller has to set up its draw before asking.
 */
#include "scene/light/blend_shortcuts.h"

namespace {

DWORD RenderState(IDirect3DDevice9* d, D3DRENDERSTATETYPE state) {
    DWORD v = 0;
    d->GetRenderState(state, &v);
    return v;
}

DWORD StageState(IDirect3DDevice9* d, DWORD stage, D3DTEXTURESTAGESTATETYPE state) {
    DWORD v = 0;
    d->GetTextureStageState(stage, state, &v);
    return v;
}

bool NoShaders(IDirect3DDevice9* d) {
    ComPtr<IDirect3DVertexShader9> vs;
    ComPtr<IDirect3DPixelShader9> ps;
    d->GetVertexShader(vs.ReleaseAndGetAddressOf());
    d->GetPixelShader(ps.ReleaseAndGetAddressOf());
    return !vs && !ps;
}

bool OnlyFirstRenderTarget(IDirect3DDevice9* d) {
    for (DWORD i = 1; i < 4; ++i) {
        ComPtr<IDirect3DSurface9> target;
        if (SUCCEEDED(d->GetRenderTarget(i, target.ReleaseAndGetAddressOf())) && target) return false;
    }
    return true;
}

// A format not listed counts as having alpha, which at worst costs an unneeded blend.
bool HasNoAlpha(D3DFORMAT format) {
    switch (format) {
    case D3DFMT_X8R8G8B8:
    case D3DFMT_L8:
        return true;
    default:
        return false;
    }
}

}  // namespace

bool PlainSourceAlphaBlend(IDirect3DDevice9* d) {
    // With separate alpha blending off, the colour factors tested here govern the alpha channel
    // too.
    return d && RenderState(d, D3DRS_ALPHABLENDENABLE) && RenderState(d, D3DRS_SRCBLEND) == D3DBLEND_SRCALPHA &&
           RenderState(d, D3DRS_DESTBLEND) == D3DBLEND_INVSRCALPHA && RenderState(d, D3DRS_BLENDOP) == D3DBLENDOP_ADD &&
           !RenderState(d, D3DRS_SEPARATEALPHABLENDENABLE) &&
           StageState(d, 1, D3DTSS_COLOROP) == D3DTOP_DISABLE && NoShaders(d) && OnlyFirstRenderTarget(d);
}

bool TransparentDrawChangesNothing(IDirect3DDevice9* d) {
    if (!PlainSourceAlphaBlend(d)) return false;
    if (StageState(d, 0, D3DTSS_ALPHAOP) != D3DTOP_SELECTARG1 || StageState(d, 0, D3DTSS_ALPHAARG1) != D3DTA_DIFFUSE)
        return false;
    const bool depthWritten = RenderState(d, D3DRS_ZENABLE) != D3DZB_FALSE && RenderState(d, D3DRS_ZWRITEENABLE);
    // At alpha 0 the blend is source * 0 + target * (1 - 0), the target itself, so only depth or
    // stencil could still change.
    return !depthWritten && !RenderState(d, D3DRS_STENCILENABLE);
}

bool OpaqueTextureNeedsNoBlend(IDirect3DDevice9* d, IDirect3DTexture9* texture) {
    if (!texture || !PlainSourceAlphaBlend(d)) return false;
    if (StageState(d, 0, D3DTSS_ALPHAOP) != D3DTOP_SELECTARG1 || StageState(d, 0, D3DTSS_ALPHAARG1) != D3DTA_TEXTURE)
        return false;
    // A border colour is read as it is, alpha included.
    DWORD u = 0, v = 0;
    d->GetSamplerState(0, D3DSAMP_ADDRESSU, &u);
    d->GetSamplerState(0, D3DSAMP_ADDRESSV, &v);
    if (u == D3DTADDRESS_BORDER || v == D3DTADDRESS_BORDER) return false;
    D3DSURFACE_DESC desc{};
    // At alpha 1 the blend is source * 1 + target * 0. If the description can't be read, blending
    // stays on.
    return SUCCEEDED(texture->GetLevelDesc(0, &desc)) && HasNoAlpha(desc.Format);
}
