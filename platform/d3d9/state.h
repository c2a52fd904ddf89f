// Direct3D 9's state model with its defaults: what Reset and device creation start from.
#pragma once

#include <array>
#include <bit>
#include <cstddef>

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

inline D3DMATRIX IdentityMatrix() {
    D3DMATRIX m{};
    m._11 = m._22 = m._33 = m._44 = 1.0f;
    return m;
}

// One state and its value at device creation and after Reset.
struct StateDefault {
    DWORD state;
    DWORD value;
};

// The render states whose default is not 0. D3DRS_ZENABLE is set apart: it follows the
// automatic depth buffer.
inline constexpr StateDefault kRenderStateDefaults[] = {
    {D3DRS_FILLMODE, D3DFILL_SOLID},
    {D3DRS_SHADEMODE, D3DSHADE_GOURAUD},
    {D3DRS_ZWRITEENABLE, TRUE},
    {D3DRS_LASTPIXEL, TRUE},
    {D3DRS_SRCBLEND, D3DBLEND_ONE},
    {D3DRS_DESTBLEND, D3DBLEND_ZERO},
    {D3DRS_CULLMODE, D3DCULL_CCW},
    {D3DRS_ZFUNC, D3DCMP_LESSEQUAL},
    {D3DRS_ALPHAFUNC, D3DCMP_ALWAYS},
    {D3DRS_FOGEND, std::bit_cast<DWORD>(1.0f)},
    {D3DRS_FOGDENSITY, std::bit_cast<DWORD>(1.0f)},
    {D3DRS_STENCILFAIL, D3DSTENCILOP_KEEP},
    {D3DRS_STENCILZFAIL, D3DSTENCILOP_KEEP},
    {D3DRS_STENCILPASS, D3DSTENCILOP_KEEP},
    {D3DRS_STENCILFUNC, D3DCMP_ALWAYS},
    {D3DRS_STENCILMASK, 0xFFFFFFFF},
    {D3DRS_STENCILWRITEMASK, 0xFFFFFFFF},
    {D3DRS_TEXTUREFACTOR, 0xFFFFFFFF},
    {D3DRS_CLIPPING, TRUE},
    {D3DRS_LIGHTING, TRUE},
    {D3DRS_COLORVERTEX, TRUE},
    {D3DRS_LOCALVIEWER, TRUE},
    {D3DRS_DIFFUSEMATERIALSOURCE, D3DMCS_COLOR1},
    {D3DRS_SPECULARMATERIALSOURCE, D3DMCS_COLOR2},
    {D3DRS_AMBIENTMATERIALSOURCE, D3DMCS_MATERIAL},
    {D3DRS_EMISSIVEMATERIALSOURCE, D3DMCS_MATERIAL},
    {D3DRS_POINTSIZE, std::bit_cast<DWORD>(1.0f)},
    {D3DRS_POINTSIZE_MIN, std::bit_cast<DWORD>(1.0f)},
    {D3DRS_POINTSIZE_MAX, std::bit_cast<DWORD>(64.0f)},
    {D3DRS_MULTISAMPLEANTIALIAS, TRUE},
    {D3DRS_MULTISAMPLEMASK, 0xFFFFFFFF},
    {D3DRS_COLORWRITEENABLE, 0xF},
    {D3DRS_COLORWRITEENABLE1, 0xF},
    {D3DRS_COLORWRITEENABLE2, 0xF},
    {D3DRS_COLORWRITEENABLE3, 0xF},
    {D3DRS_BLENDOP, D3DBLENDOP_ADD},
    {D3DRS_CCW_STENCILFAIL, D3DSTENCILOP_KEEP},
    {D3DRS_CCW_STENCILZFAIL, D3DSTENCILOP_KEEP},
    {D3DRS_CCW_STENCILPASS, D3DSTENCILOP_KEEP},
    {D3DRS_CCW_STENCILFUNC, D3DCMP_ALWAYS},
    {D3DRS_BLENDFACTOR, 0xFFFFFFFF},
    {D3DRS_SRCBLENDALPHA, D3DBLEND_ONE},
    {D3DRS_DESTBLENDALPHA, D3DBLEND_ZERO},
    {D3DRS_BLENDOPALPHA, D3DBLENDOP_ADD},
};

// Every texture stage's defaults but those that depend on the stage: COLOROP and ALPHAOP
// (stage 0 modulates and selects, the others are disabled) and TEXCOORDINDEX (the stage's number).
inline constexpr StateDefault kStageStateDefaults[] = {
    {D3DTSS_COLORARG1, D3DTA_TEXTURE},
    {D3DTSS_COLORARG2, D3DTA_CURRENT},
    {D3DTSS_ALPHAARG1, D3DTA_TEXTURE},
    {D3DTSS_ALPHAARG2, D3DTA_CURRENT},
    {D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_DISABLE},
    {D3DTSS_COLORARG0, D3DTA_CURRENT},
    {D3DTSS_ALPHAARG0, D3DTA_CURRENT},
    {D3DTSS_RESULTARG, D3DTA_CURRENT},
};

inline constexpr StateDefault kSamplerStateDefaults[] = {
    {D3DSAMP_ADDRESSU, D3DTADDRESS_WRAP},
    {D3DSAMP_ADDRESSV, D3DTADDRESS_WRAP},
    {D3DSAMP_ADDRESSW, D3DTADDRESS_WRAP},
    {D3DSAMP_MAGFILTER, D3DTEXF_POINT},
    {D3DSAMP_MINFILTER, D3DTEXF_POINT},
    {D3DSAMP_MIPFILTER, D3DTEXF_NONE},
    {D3DSAMP_MAXANISOTROPY, 1},
};

// True when every state of the table is below `count` (the size of the state array it fills)
// and none comes twice.
template <size_t N>
constexpr bool DefaultsFit(const StateDefault (&table)[N], DWORD count) {
    for (size_t i = 0; i < N; ++i) {
        if (table[i].state >= count) return false;
        for (size_t j = 0; j < i; ++j)
            if (table[j].state == table[i].state) return false;
    }
    return true;
}
static_assert(DefaultsFit(kRenderStateDefaults, D3DRS_MAX), "a render-state default outside DeviceState::renderStates");
static_assert(DefaultsFit(kStageStateDefaults, D3DTSS_MAX), "a stage-state default outside DeviceState::stageStates");
static_assert(DefaultsFit(kSamplerStateDefaults, D3DSAMP_MAX),
              "a sampler-state default outside DeviceState::samplerStates");
static_assert(D3DRS_ZENABLE < D3DRS_MAX && D3DTSS_COLOROP < D3DTSS_MAX && D3DTSS_ALPHAOP < D3DTSS_MAX &&
              D3DTSS_TEXCOORDINDEX < D3DTSS_MAX);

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
        for (const StateDefault& d : kRenderStateDefaults) renderStates[d.state] = d.value;
        renderStates[D3DRS_ZENABLE] = autoDepth ? D3DZB_TRUE : D3DZB_FALSE;
        for (unsigned i = 0; i < kMaxStages; ++i) {
            auto& ts = stageStates[i];
            for (const StateDefault& d : kStageStateDefaults) ts[d.state] = d.value;
            ts[D3DTSS_COLOROP] = i == 0 ? D3DTOP_MODULATE : D3DTOP_DISABLE;
            ts[D3DTSS_ALPHAOP] = i == 0 ? D3DTOP_SELECTARG1 : D3DTOP_DISABLE;
            ts[D3DTSS_TEXCOORDINDEX] = i;
            textureMatrices[i] = IdentityMatrix();
        }
        for (auto& ss : samplerStates)
            for (const StateDefault& d : kSamplerStateDefaults) ss[d.state] = d.value;
        for (auto& l : lights) {
            l.Type = D3DLIGHT_DIRECTIONAL;
            l.Diffuse = {1, 1, 1, 0};
            l.Direction = {0, 0, 1};
        }
    }
};

}  // namespace orv::d3d9
