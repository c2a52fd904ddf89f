// ID3DXBuffer: a reference-counted block of bytes that D3DX calls hand out
// (adjacency, materials, effect instances, remaps, compile messages).
#pragma once

#include "platform/win/com.h"
#include "platform/win/result.h"
#include "platform/win/types.h"

class ID3DXBuffer : public IUnknown {
public:
    virtual void* GetBufferPointer() = 0;
    virtual DWORD GetBufferSize() = 0;
};
using LPD3DXBUFFER = ID3DXBuffer*;

// A zero-filled buffer of the given size.
HRESULT D3DXCreateBuffer(DWORD numBytes, ID3DXBuffer** buffer);
