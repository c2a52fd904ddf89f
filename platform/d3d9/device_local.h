// What the device's source files share: the groups of render states sent to GL together,
// and small conversions.
#pragma once

#include "platform/d3d9/d3d9_types.h"

namespace orv::d3d9 {

// Bits of Device::renderStateDirty_: the render states that go to GL together.
enum RenderStateGroup : unsigned {
    kRsBlend = 1,
    kRsDepth = 2,
    kRsCull = 4,
    kRsFill = 8,
    kRsColorMask = 16,
    kRsStencil = 32,
    kRsScissor = 64,
};

inline void Multiply(const D3DMATRIX& a, const D3DMATRIX& b, D3DMATRIX* out) {
    D3DMATRIX r;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) {
            float s = 0;
            for (int k = 0; k < 4; ++k) s += a.m[i][k] * b.m[k][j];
            r.m[i][j] = s;
        }
    *out = r;
}

inline void ColorFloats(D3DCOLOR c, float out[4]) {
    out[0] = float((c >> 16) & 0xFF) / 255.0f;
    out[1] = float((c >> 8) & 0xFF) / 255.0f;
    out[2] = float(c & 0xFF) / 255.0f;
    out[3] = float(c >> 24) / 255.0f;
}

// Hands out a reference the caller releases.
template <class T>
HRESULT HandOut(T* object, T** out) {
    if (!out) return D3DERR_INVALIDCALL;
    *out = object;
    if (object) object->AddRef();
    return D3D_OK;
}

}  // namespace orv::d3d9
