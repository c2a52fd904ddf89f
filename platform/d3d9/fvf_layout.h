// Where each part of one vertex lies in a flexible vertex format (FVF). The one decoder that the
// device's vertex input and strides, the fixed-function key and the D3DX meshes share, so that
// they cannot disagree about a format.
#pragma once

#include "platform/d3d9/d3d9_types.h"

namespace orv::d3d9 {

constexpr UINT kMaxTexCoordSets = 8;

// Byte offsets of the parts of one vertex; -1 where a part is absent.
struct FvfLayout {
    bool valid = false;        // false for an unknown position type or more than eight texture sets
    UINT stride = 0;           // bytes per vertex
    int position = -1;         // 0, or -1 for a format without a position
    UINT positionBytes = 0;    // 12 for XYZ, 16 for XYZRHW and XYZW, 12 + 4n with n blend weights
    UINT positionFloats = 0;   // components the position attribute reads: 3, or 4 for XYZRHW and XYZW
    int normal = -1;
    int pointSize = -1;
    int diffuse = -1;
    int specular = -1;
    UINT texCount = 0;
    int texOffset[kMaxTexCoordSets] = {-1, -1, -1, -1, -1, -1, -1, -1};
    UINT texFloats[kMaxTexCoordSets] = {};   // 1 to 4 per set (D3DFVF_TEXCOORDSIZEn)
};

constexpr FvfLayout DecodeFvf(DWORD fvf) {
    FvfLayout l;
    switch (fvf & D3DFVF_POSITION_MASK) {
        case 0: break;
        case D3DFVF_XYZ: l.positionBytes = 12, l.positionFloats = 3; break;
        case D3DFVF_XYZRHW: case D3DFVF_XYZW: l.positionBytes = 16, l.positionFloats = 4; break;
        case D3DFVF_XYZB1: case D3DFVF_XYZB2: case D3DFVF_XYZB3: case D3DFVF_XYZB4: case D3DFVF_XYZB5:
            // The blend weights (the last possibly packed indices) follow x, y, z, 4 bytes each.
            l.positionBytes = 12 + 4 * (((fvf & D3DFVF_POSITION_MASK) - D3DFVF_XYZRHW) / 2);
            l.positionFloats = 3;
            break;
        default: return FvfLayout{};
    }
    const UINT sets = (fvf & D3DFVF_TEXCOUNT_MASK) >> D3DFVF_TEXCOUNT_SHIFT;
    if (sets > kMaxTexCoordSets) return FvfLayout{};
    UINT at = 0;
    auto part = [&at](int* offset, UINT bytes) {
        *offset = int(at);
        at += bytes;
    };
    if (l.positionBytes) part(&l.position, l.positionBytes);
    if (fvf & D3DFVF_NORMAL) part(&l.normal, 12);
    if (fvf & D3DFVF_PSIZE) part(&l.pointSize, 4);
    if (fvf & D3DFVF_DIFFUSE) part(&l.diffuse, 4);
    if (fvf & D3DFVF_SPECULAR) part(&l.specular, 4);
    l.texCount = sets;
    for (UINT i = 0; i < sets; ++i) {
        constexpr UINT kFloats[4] = {2, 3, 4, 1};   // D3DFVF_TEXTUREFORMAT2, 3, 4, 1
        l.texFloats[i] = kFloats[(fvf >> (16 + 2 * i)) & 3];
        part(&l.texOffset[i], 4 * l.texFloats[i]);
    }
    l.stride = at;
    l.valid = true;
    return l;
}

// The layouts the player draws with, checked where they are decoded.
static_assert(DecodeFvf(D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1).stride == 28);
static_assert(DecodeFvf(D3DFVF_XYZ | D3DFVF_DIFFUSE | D3DFVF_TEX1).stride == 24);
static_assert(DecodeFvf(D3DFVF_XYZ | D3DFVF_TEX1).stride == 20);
static_assert(DecodeFvf(D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_TEX1).stride == 32);
static_assert(DecodeFvf(D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_DIFFUSE | D3DFVF_TEX1).stride == 36);
static_assert(DecodeFvf(D3DFVF_XYZB5).stride == 32);
static_assert(!DecodeFvf(D3DFVF_XYZ | (9u << D3DFVF_TEXCOUNT_SHIFT)).valid);

}  // namespace orv::d3d9
