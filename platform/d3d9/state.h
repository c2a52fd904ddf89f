// Direct3D 9's state model with its defaults: what Reset and device creation start from.
#pragma once

#include <array>
#include <cstring>

#include "platform/d3d9/d3d9_types.h"

namespace orv::d3d9 {

constexpr unsigned kMaxStages = 8;          // texture stages of the fixed-function pipeline
constexpr unsigned kSamplerSlots = 20;      // pixel samplers 0..15, then the four vertex samplers
constexpr unsigned kMaxRenderTargets = 4;
constexpr unsigned kMaxLights = 8;

// Index into the sampler arrays, or -1 for a sampler number that does not exist.
inline int SamplerSlot(DWORD sampler) {
    if (sampler < 16) return int(sampler);
    if (sampler >= D3DVERTEXTEXTURESAMPLER0 && sampler <= D3DVERTEXTEXTURESAMPLER3)
        return int(16 + sampler - D3DVERTEXTEXTURESAMPLER0);
    return -1;
}

inline DWORD FloatBits(float f) {
    DWORD d;
    std::memcpy(&d, &f, 4);
    return d;
}
inline float BitsFloat(DWORD d) {
    float f;
    std::memcpy(&f, &d, 4);
    return f;
}

inline D3DMATRIX IdentityMatrix() {
    D3DMATRIX m{};
    m._11 = m._22 = m._33 = m._44 = 1.0f;
    return m;
}

struct DeviceState {
    std::array<DWORD, D3DRS_MAX> renderStates{};
    std::array<std::array<DWORD, D3DTSS_MAX>, kMaxStages> stageStates{};
    std::array<std::array<DWORD, D3DSAMP_MAX>, kSamplerSlots> samplerStates{};
    D3DMATRIX world = IdentityMatrix(), view = IdentityMatrix(), projection = IdentityMatrix();
    std::array<D3DMATRIX, kMaxStages> textureMatrices{};
    D3DMATERIAL9 material{};
    std::array<D3DLIGHT9, kMaxLights> lights{};
    std::array<bool, kMaxLights> lightEnabled{};
    D3DVIEWPORT9 viewport{};
    RECT scissor{};
    DWORD fvf = 0;

    // Direct3D 9's defaults; ZENABLE is on when the device has an automatic depth buffer.
    void SetDefaults(bool autoDepth) {
        *this = DeviceState{};
        auto& rs = renderStates;
        rs[D3DRS_ZENABLE] = autoDepth ? D3DZB_TRUE : D3DZB_FALSE;
        rs[D3DRS_FILLMODE] = D3DFILL_SOLID;
        rs[D3DRS_SHADEMODE] = D3DSHADE_GOURAUD;
        rs[D3DRS_ZWRITEENABLE] = TRUE;
        rs[D3DRS_LASTPIXEL] = TRUE;
        rs[D3DRS_SRCBLEND] = D3DBLEND_ONE;
        rs[D3DRS_DESTBLEND] = D3DBLEND_ZERO;
        rs[D3DRS_CULLMODE] = D3DCULL_CCW;
        rs[D3DRS_ZFUNC] = D3DCMP_LESSEQUAL;
        rs[D3DRS_ALPHAFUNC] = D3DCMP_ALWAYS;
        rs[D3DRS_FOGEND] = FloatBits(1.0f);
        rs[D3DRS_FOGDENSITY] = FloatBits(1.0f);
        rs[D3DRS_STENCILFAIL] = D3DSTENCILOP_KEEP;
        rs[D3DRS_STENCILZFAIL] = D3DSTENCILOP_KEEP;
        rs[D3DRS_STENCILPASS] = D3DSTENCILOP_KEEP;
        rs[D3DRS_STENCILFUNC] = D3DCMP_ALWAYS;
        rs[D3DRS_STENCILMASK] = 0xFFFFFFFF;
        rs[D3DRS_STENCILWRITEMASK] = 0xFFFFFFFF;
        rs[D3DRS_TEXTUREFACTOR] = 0xFFFFFFFF;
        rs[D3DRS_CLIPPING] = TRUE;
        rs[D3DRS_LIGHTING] = TRUE;
        rs[D3DRS_COLORVERTEX] = TRUE;
        rs[D3DRS_LOCALVIEWER] = TRUE;
        rs[D3DRS_DIFFUSEMATERIALSOURCE] = D3DMCS_COLOR1;
        rs[D3DRS_SPECULARMATERIALSOURCE] = D3DMCS_COLOR2;
        rs[D3DRS_AMBIENTMATERIALSOURCE] = D3DMCS_MATERIAL;
        rs[D3DRS_EMISSIVEMATERIALSOURCE] = D3DMCS_MATERIAL;
        rs[D3DRS_POINTSIZE] = FloatBits(1.0f);
        rs[D3DRS_POINTSIZE_MIN] = FloatBits(1.0f);
        rs[D3DRS_POINTSIZE_MAX] = FloatBits(64.0f);
        rs[D3DRS_MULTISAMPLEANTIALIAS] = TRUE;
        rs[D3DRS_MULTISAMPLEMASK] = 0xFFFFFFFF;
        rs[D3DRS_COLORWRITEENABLE] = 0xF;
        rs[D3DRS_COLORWRITEENABLE1] = 0xF;
        rs[D3DRS_COLORWRITEENABLE2] = 0xF;
        rs[D3DRS_COLORWRITEENABLE3] = 0xF;
        rs[D3DRS_BLENDOP] = D3DBLENDOP_ADD;
        rs[D3DRS_CCW_STENCILFAIL] = D3DSTENCILOP_KEEP;
        rs[D3DRS_CCW_STENCILZFAIL] = D3DSTENCILOP_KEEP;
        rs[D3DRS_CCW_STENCILPASS] = D3DSTENCILOP_KEEP;
        rs[D3DRS_CCW_STENCILFUNC] = D3DCMP_ALWAYS;
        rs[D3DRS_BLENDFACTOR] = 0xFFFFFFFF;
        rs[D3DRS_SRCBLENDALPHA] = D3DBLEND_ONE;
        rs[D3DRS_DESTBLENDALPHA] = D3DBLEND_ZERO;
        rs[D3DRS_BLENDOPALPHA] = D3DBLENDOP_ADD;

        for (unsigned i = 0; i < kMaxStages; ++i) {
            auto& ts = stageStates[i];
            ts[D3DTSS_COLOROP] = i == 0 ? D3DTOP_MODULATE : D3DTOP_DISABLE;
            ts[D3DTSS_ALPHAOP] = i == 0 ? D3DTOP_SELECTARG1 : D3DTOP_DISABLE;
            ts[D3DTSS_COLORARG1] = D3DTA_TEXTURE;
            ts[D3DTSS_COLORARG2] = D3DTA_CURRENT;
            ts[D3DTSS_ALPHAARG1] = D3DTA_TEXTURE;
            ts[D3DTSS_ALPHAARG2] = D3DTA_CURRENT;
            ts[D3DTSS_TEXCOORDINDEX] = i;
            ts[D3DTSS_TEXTURETRANSFORMFLAGS] = D3DTTFF_DISABLE;
            ts[D3DTSS_COLORARG0] = D3DTA_CURRENT;
            ts[D3DTSS_ALPHAARG0] = D3DTA_CURRENT;
            ts[D3DTSS_RESULTARG] = D3DTA_CURRENT;
            textureMatrices[i] = IdentityMatrix();
        }
        for (auto& ss : samplerStates) {
            ss[D3DSAMP_ADDRESSU] = D3DTADDRESS_WRAP;
            ss[D3DSAMP_ADDRESSV] = D3DTADDRESS_WRAP;
            ss[D3DSAMP_ADDRESSW] = D3DTADDRESS_WRAP;
            ss[D3DSAMP_MAGFILTER] = D3DTEXF_POINT;
            ss[D3DSAMP_MINFILTER] = D3DTEXF_POINT;
            ss[D3DSAMP_MIPFILTER] = D3DTEXF_NONE;
            ss[D3DSAMP_MAXANISOTROPY] = 1;
        }
        for (auto& l : lights) {
            l.Type = D3DLIGHT_DIRECTIONAL;
            l.Diffuse = {1, 1, 1, 0};
            l.Direction = {0, 0, 1};
        }
    }
};

}  // namespace orv::d3d9
