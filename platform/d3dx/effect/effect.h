// ID3DXEffect on the device: an .fx file compiled once, its parameters, and
// passes run with Direct3D 9's Begin / BeginPass / EndPass / End semantics.
#pragma once

#include "platform/d3d9/d3d9.h"
#include "platform/d3dx/d3dx_math.h"
#include "platform/d3dx/d3dx_buffer.h"

// A parameter or technique: either a handle from a Get...By... call or its name.
using D3DXHANDLE = const char*;

struct D3DXMACRO {
    const char* Name;
    const char* Definition;
};

enum D3DXINCLUDE_TYPE : DWORD { D3DXINC_LOCAL = 0, D3DXINC_SYSTEM = 1 };

// Supplies the bytes of an #include; the effect calls Close on every buffer Open gave.
class ID3DXInclude {
public:
    virtual HRESULT Open(D3DXINCLUDE_TYPE type, const char* name, const void* parentData, const void** data,
                         UINT* bytes) = 0;
    virtual HRESULT Close(const void* data) = 0;

protected:
    ~ID3DXInclude() = default;
};

class ID3DXEffectPool;  // effect pools are not supported: pass null

// Begin flags.
constexpr DWORD D3DXFX_DONOTSAVESTATE = 1;
constexpr DWORD D3DXFX_DONOTSAVESHADERSTATE = 2;
constexpr DWORD D3DXFX_DONOTSAVESAMPLERSTATE = 4;

class ID3DXEffect : public IUnknown {
public:
    virtual HRESULT GetDevice(IDirect3DDevice9** device) = 0;

    // Lookups return null when there is no such item. A parent narrows the search
    // to the members of a struct parameter; names may also be dotted ("Light.Dir").
    virtual D3DXHANDLE GetParameterByName(D3DXHANDLE parent, const char* name) = 0;
    virtual D3DXHANDLE GetParameterBySemantic(D3DXHANDLE parent, const char* semantic) = 0;
    virtual D3DXHANDLE GetTechniqueByName(const char* name) = 0;
    virtual D3DXHANDLE GetTechnique(UINT index) = 0;
    virtual HRESULT SetTechnique(D3DXHANDLE technique) = 0;
    virtual D3DXHANDLE GetCurrentTechnique() = 0;

    // Passes. With flags 0, Begin saves every device state the technique's passes
    // change and End puts it back.
    virtual HRESULT Begin(UINT* passes, DWORD flags) = 0;
    virtual HRESULT BeginPass(UINT pass) = 0;
    virtual HRESULT CommitChanges() = 0;
    virtual HRESULT EndPass() = 0;
    virtual HRESULT End() = 0;

    // Parameters. Values convert between float, int and bool as Direct3D's do;
    // matrices are row-major D3DX matrices (the effect lays them out for the shaders).
    virtual HRESULT SetValue(D3DXHANDLE param, const void* data, UINT bytes) = 0;
    virtual HRESULT GetValue(D3DXHANDLE param, void* data, UINT bytes) = 0;
    virtual HRESULT SetBool(D3DXHANDLE param, BOOL value) = 0;
    virtual HRESULT GetBool(D3DXHANDLE param, BOOL* value) = 0;
    virtual HRESULT SetInt(D3DXHANDLE param, INT value) = 0;
    virtual HRESULT GetInt(D3DXHANDLE param, INT* value) = 0;
    virtual HRESULT SetFloat(D3DXHANDLE param, float value) = 0;
    virtual HRESULT GetFloat(D3DXHANDLE param, float* value) = 0;
    virtual HRESULT SetFloatArray(D3DXHANDLE param, const float* values, UINT count) = 0;
    virtual HRESULT GetFloatArray(D3DXHANDLE param, float* values, UINT count) = 0;
    virtual HRESULT SetVector(D3DXHANDLE param, const D3DXVECTOR4* vector) = 0;
    virtual HRESULT GetVector(D3DXHANDLE param, D3DXVECTOR4* vector) = 0;
    virtual HRESULT SetMatrix(D3DXHANDLE param, const D3DXMATRIX* matrix) = 0;
    virtual HRESULT GetMatrix(D3DXHANDLE param, D3DXMATRIX* matrix) = 0;
    virtual HRESULT SetTexture(D3DXHANDLE param, IDirect3DBaseTexture9* texture) = 0;
    virtual HRESULT GetTexture(D3DXHANDLE param, IDirect3DBaseTexture9** texture) = 0;

    // Device loss: OnLostDevice lets go of the default-pool textures that parameters
    // hold, so that the device can be reset; set them again afterwards.
    virtual HRESULT OnLostDevice() = 0;
    virtual HRESULT OnResetDevice() = 0;
};

// Compiles an effect from .fx source bytes. Macros and pools are not supported
// (pass null). #include goes to `include`; without one an #include is an error.
// On failure `errors` (when given) receives the messages with their lines, as text.
HRESULT D3DXCreateEffect(IDirect3DDevice9* device, const void* data, UINT length, const D3DXMACRO* defines,
                         ID3DXInclude* include, DWORD flags, ID3DXEffectPool* pool, ID3DXEffect** effect,
                         ID3DXBuffer** errors);

// From a file; without an include handler, #include names files beside it
// (relative names only, never outside that folder).
HRESULT D3DXCreateEffectFromFileA(IDirect3DDevice9* device, const char* path, const D3DXMACRO* defines,
                                  ID3DXInclude* include, DWORD flags, ID3DXEffectPool* pool,
                                  ID3DXEffect** effect, ID3DXBuffer** errors);
HRESULT D3DXCreateEffectFromFileW(IDirect3DDevice9* device, const char16_t* path, const D3DXMACRO* defines,
                                  ID3DXInclude* include, DWORD flags, ID3DXEffectPool* pool,
                                  ID3DXEffect** effect, ID3DXBuffer** errors);
