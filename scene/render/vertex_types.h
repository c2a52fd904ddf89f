// The vertex layouts of every drawn quad and mesh, with their vertex formats.
#pragma once

#include "platform/win/types.h"

namespace DX_V {

struct PCT {   // position, colour, texture coordinates
    float x, y, z;
    D3DCOLOR color;
    float u, v;
    static constexpr DWORD FVF = 0x142;
};
struct PT {    // position, texture coordinates
    float x, y, z;
    float u, v;
    static constexpr DWORD FVF = 0x102;
};
struct SCT {   // pre-transformed position, colour, texture coordinates
    float x, y, z, rhw;
    D3DCOLOR color;
    float u, v;
    static constexpr DWORD FVF = 0x144;
};
struct SC {    // pre-transformed position, colour
    float x, y, z, rhw;
    D3DCOLOR color;
    static constexpr DWORD FVF = 0x44;
};
struct PC {    // position, colour
    float x, y, z;
    D3DCOLOR color;
    static constexpr DWORD FVF = 0x42;
};
struct PNT {   // position, normal, texture coordinates
    float x, y, z;
    float nx, ny, nz;
    float u, v;
    static constexpr DWORD FVF = 0x112;
};

static_assert(sizeof(PCT) == 24 && sizeof(PT) == 20 && sizeof(SCT) == 28 && sizeof(SC) == 20 && sizeof(PC) == 16 &&
              sizeof(PNT) == 32);

}  // namespace DX_V
