// The Direct3D 9-shaped interfaces of the device layer (OpenGL 3.3 core underneath).
//
// Conventions that callers rely on:
// - Every target (the back buffer included) is kept in Direct3D orientation: row 0 is the top row,
//   texture coordinate v = 0 is the top, pixel centres sit on integer coordinates and the
//   top-left fill rule applies; front faces are clockwise as seen.
// - Objects are reference-counted (IUnknown); Create/Get calls hand out a new reference.
// - Only what the player uses is here; the method names, argument order and values are Direct3D 9's.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/d3d9/d3d9_types.h"
#include "platform/win/com.h"

class IDirect3D9;
class IDirect3DDevice9;
class IDirect3DSurface9;
class IDirect3DTexture9;

class IDirect3DResource9 : public IUnknown {
public:
    virtual HRESULT GetDevice(IDirect3DDevice9** device) = 0;
    virtual D3DRESOURCETYPE GetType() = 0;
};

class IDirect3DBaseTexture9 : public IDirect3DResource9 {
public:
    virtual DWORD GetLevelCount() = 0;
};

class IDirect3DTexture9 : public IDirect3DBaseTexture9 {
public:
    virtual HRESULT GetLevelDesc(UINT level, D3DSURFACE_DESC* desc) = 0;
    virtual HRESULT GetSurfaceLevel(UINT level, IDirect3DSurface9** surface) = 0;
    // Render-target and depth textures cannot be locked (D3DERR_INVALIDCALL), as in Direct3D 9.
    virtual HRESULT LockRect(UINT level, D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags) = 0;
    virtual HRESULT UnlockRect(UINT level) = 0;
};

// A surface: a level of a texture, a render target, a depth-stencil surface, the back buffer,
// or an off-screen plain surface in system memory. A level's surface shares the texture's count.
class IDirect3DSurface9 : public IDirect3DResource9 {
public:
    virtual HRESULT GetDesc(D3DSURFACE_DESC* desc) = 0;
    virtual HRESULT LockRect(D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags) = 0;
    virtual HRESULT UnlockRect() = 0;
    // The texture a level belongs to (a new reference), or D3DERR_INVALIDCALL for a stand-alone surface.
    virtual HRESULT GetContainerTexture(IDirect3DTexture9** texture) = 0;
};

class IDirect3DVertexBuffer9 : public IDirect3DResource9 {
public:
    // size 0 locks from offset to the end. The pointer stays valid until Unlock.
    virtual HRESULT Lock(UINT offset, UINT size, void** data, DWORD flags) = 0;
    virtual HRESULT Unlock() = 0;
    virtual HRESULT GetDesc(D3DVERTEXBUFFER_DESC* desc) = 0;
};

class IDirect3DIndexBuffer9 : public IDirect3DResource9 {
public:
    virtual HRESULT Lock(UINT offset, UINT size, void** data, DWORD flags) = 0;
    virtual HRESULT Unlock() = 0;
    virtual HRESULT GetDesc(D3DINDEXBUFFER_DESC* desc) = 0;
};

// Shader objects are GLSL 330 core programs stages (see shader_interface.h for the contract).
// Each keeps named uniform storage; the device uploads it when it draws with the shader.
class IOrvShader : public IUnknown {
public:
    virtual HRESULT GetDevice(IDirect3DDevice9** device) = 0;
    // Values are kept by name until changed; unknown names are ignored at draw time.
    virtual HRESULT SetFloatArray(const char* name, const float* values, UINT count) = 0;   // float/vecN/arrays
    virtual HRESULT SetIntArray(const char* name, const INT* values, UINT count) = 0;
    virtual HRESULT SetBoolArray(const char* name, const BOOL* values, UINT count) = 0;
    // count 4x4 matrices for a mat4 (array) uniform, 16 floats each, uploaded as given (no
    // transpose): element [r][c] of the C array is GLSL column r, row c. Other matrix shapes take
    // their floats packed, column after column, through SetFloatArray.
    virtual HRESULT SetMatrixArray(const char* name, const float* values, UINT count) = 0;
    // Binds the GLSL sampler uniform `name` to the texture and sampler states of a device stage
    // (0..15; D3DVERTEXTEXTURESAMPLER0..3 for vertex textures).
    virtual HRESULT SetSamplerStage(const char* name, DWORD stage) = 0;
    // Raw bytes of a std140 uniform block (for example the `$Global` block of translated HLSL).
    virtual HRESULT SetUniformBlock(const char* blockName, const void* data, UINT bytes) = 0;
    // The compile log (empty when there was nothing to say).
    virtual const char* GetCompileLog() = 0;
};
class IDirect3DVertexShader9 : public IOrvShader {};
class IDirect3DPixelShader9 : public IOrvShader {};

class IDirect3DDevice9 : public IUnknown {
public:
    // Device loss. D3D_OK, D3DERR_DEVICELOST (the first call after the loss), then D3DERR_DEVICENOTRESET.
    virtual HRESULT TestCooperativeLevel() = 0;
    // Fails with D3DERR_INVALIDCALL while default-pool resources (or extra references to the
    // back buffer) are alive; the device stays lost then. Resets every state to its default.
    virtual HRESULT Reset(D3DPRESENT_PARAMETERS* params) = 0;
    virtual HRESULT Present(const RECT* sourceRect, const RECT* destRect, D3DWINDOW overrideWindow,
                            const void* dirtyRegion) = 0;
    virtual HRESULT GetDirect3D(IDirect3D9** d3d) = 0;
    virtual HRESULT GetDeviceCaps(D3DCAPS9* caps) = 0;
    virtual HRESULT GetDisplayMode(UINT swapChain, D3DDISPLAYMODE* mode) = 0;
    virtual HRESULT GetBackBuffer(UINT swapChain, UINT index, D3DBACKBUFFER_TYPE type, IDirect3DSurface9** surface) = 0;
    virtual UINT GetAvailableTextureMem() = 0;

    // Resources. `shared` must be null.
    virtual HRESULT CreateTexture(UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                                  IDirect3DTexture9** texture, HANDLE* shared) = 0;
    virtual HRESULT CreateVertexBuffer(UINT length, DWORD usage, DWORD fvf, D3DPOOL pool, IDirect3DVertexBuffer9** vb,
                                       HANDLE* shared) = 0;
    virtual HRESULT CreateIndexBuffer(UINT length, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                                      IDirect3DIndexBuffer9** ib, HANDLE* shared) = 0;
    virtual HRESULT CreateRenderTarget(UINT width, UINT height, D3DFORMAT format, D3DMULTISAMPLE_TYPE ms,
                                       DWORD msQuality, BOOL lockable, IDirect3DSurface9** surface, HANDLE* shared) = 0;
    virtual HRESULT CreateDepthStencilSurface(UINT width, UINT height, D3DFORMAT format, D3DMULTISAMPLE_TYPE ms,
                                              DWORD msQuality, BOOL discard, IDirect3DSurface9** surface,
                                              HANDLE* shared) = 0;
    virtual HRESULT CreateOffscreenPlainSurface(UINT width, UINT height, D3DFORMAT format, D3DPOOL pool,
                                                IDirect3DSurface9** surface, HANDLE* shared) = 0;
    // Copies between render targets and default-pool texture levels; filter D3DTEXF_NONE/POINT/LINEAR.
    virtual HRESULT StretchRect(IDirect3DSurface9* src, const RECT* srcRect, IDirect3DSurface9* dst,
                                const RECT* dstRect, D3DTEXTUREFILTERTYPE filter) = 0;
    // Reads a render target into a system-memory surface of the same size and format.
    virtual HRESULT GetRenderTargetData(IDirect3DSurface9* renderTarget, IDirect3DSurface9* dest) = 0;
    virtual HRESULT ColorFill(IDirect3DSurface9* surface, const RECT* rect, D3DCOLOR color) = 0;

    // Targets. Setting render target 0 resets the viewport to the whole target.
    virtual HRESULT SetRenderTarget(DWORD index, IDirect3DSurface9* surface) = 0;
    virtual HRESULT GetRenderTarget(DWORD index, IDirect3DSurface9** surface) = 0;
    virtual HRESULT SetDepthStencilSurface(IDirect3DSurface9* surface) = 0;
    virtual HRESULT GetDepthStencilSurface(IDirect3DSurface9** surface) = 0;   // D3DERR_NOTFOUND when none

    virtual HRESULT BeginScene() = 0;
    virtual HRESULT EndScene() = 0;
    virtual HRESULT Clear(DWORD count, const D3DRECT* rects, DWORD flags, D3DCOLOR color, float z, DWORD stencil) = 0;

    // State.
    virtual HRESULT SetTransform(D3DTRANSFORMSTATETYPE state, const D3DMATRIX* matrix) = 0;
    virtual HRESULT GetTransform(D3DTRANSFORMSTATETYPE state, D3DMATRIX* matrix) = 0;
    virtual HRESULT MultiplyTransform(D3DTRANSFORMSTATETYPE state, const D3DMATRIX* matrix) = 0;
    virtual HRESULT SetViewport(const D3DVIEWPORT9* viewport) = 0;
    virtual HRESULT GetViewport(D3DVIEWPORT9* viewport) = 0;
    virtual HRESULT SetMaterial(const D3DMATERIAL9* material) = 0;
    virtual HRESULT GetMaterial(D3DMATERIAL9* material) = 0;
    virtual HRESULT SetLight(DWORD index, const D3DLIGHT9* light) = 0;
    virtual HRESULT GetLight(DWORD index, D3DLIGHT9* light) = 0;
    virtual HRESULT LightEnable(DWORD index, BOOL enable) = 0;
    virtual HRESULT GetLightEnable(DWORD index, BOOL* enable) = 0;
    virtual HRESULT SetRenderState(D3DRENDERSTATETYPE state, DWORD value) = 0;
    virtual HRESULT GetRenderState(D3DRENDERSTATETYPE state, DWORD* value) = 0;
    virtual HRESULT SetTexture(DWORD stage, IDirect3DBaseTexture9* texture) = 0;
    virtual HRESULT GetTexture(DWORD stage, IDirect3DBaseTexture9** texture) = 0;
    virtual HRESULT SetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD value) = 0;
    virtual HRESULT GetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD* value) = 0;
    virtual HRESULT SetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD value) = 0;
    virtual HRESULT GetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD* value) = 0;
    virtual HRESULT SetScissorRect(const RECT* rect) = 0;
    virtual HRESULT GetScissorRect(RECT* rect) = 0;

    // Vertex input.
    virtual HRESULT SetFVF(DWORD fvf) = 0;
    virtual HRESULT GetFVF(DWORD* fvf) = 0;
    virtual HRESULT SetStreamSource(UINT stream, IDirect3DVertexBuffer9* vb, UINT offsetBytes, UINT stride) = 0;
    virtual HRESULT GetStreamSource(UINT stream, IDirect3DVertexBuffer9** vb, UINT* offsetBytes, UINT* stride) = 0;
    virtual HRESULT SetIndices(IDirect3DIndexBuffer9* ib) = 0;
    virtual HRESULT GetIndices(IDirect3DIndexBuffer9** ib) = 0;

    // Shaders: null selects the fixed-function stage.
    virtual HRESULT SetVertexShader(IDirect3DVertexShader9* shader) = 0;
    virtual HRESULT GetVertexShader(IDirect3DVertexShader9** shader) = 0;
    virtual HRESULT SetPixelShader(IDirect3DPixelShader9* shader) = 0;
    virtual HRESULT GetPixelShader(IDirect3DPixelShader9** shader) = 0;

    // Drawing.
    virtual HRESULT DrawPrimitive(D3DPRIMITIVETYPE type, UINT startVertex, UINT primitiveCount) = 0;
    virtual HRESULT DrawIndexedPrimitive(D3DPRIMITIVETYPE type, INT baseVertexIndex, UINT minVertexIndex,
                                         UINT numVertices, UINT startIndex, UINT primitiveCount) = 0;
    // The UP forms leave stream 0 (and the indices) unset afterwards, as in Direct3D 9.
    virtual HRESULT DrawPrimitiveUP(D3DPRIMITIVETYPE type, UINT primitiveCount, const void* vertices, UINT stride) = 0;
    virtual HRESULT DrawIndexedPrimitiveUP(D3DPRIMITIVETYPE type, UINT minVertexIndex, UINT numVertices,
                                           UINT primitiveCount, const void* indices, D3DFORMAT indexFormat,
                                           const void* vertices, UINT stride) = 0;

    // --- Extensions of this layer -------------------------------------------------------------
    // Shader objects from GLSL 330 core source (shader_interface.h). Compile errors give
    // D3DERR_INVALIDCALL and go to stderr; link errors are reported when a draw first needs the pair.
    virtual HRESULT CreateVertexShaderGLSL(const char* source, IDirect3DVertexShader9** shader) = 0;
    virtual HRESULT CreatePixelShaderGLSL(const char* source, IDirect3DPixelShader9** shader) = 0;
    // Puts the device into the lost state, as a lost display would (tests, display changes).
    virtual void SimulateDeviceLoss() = 0;
    // Makes the device's GL context current on this thread (done by every call that draws).
    virtual void MakeCurrent() = 0;
    // Draws the indexed primitives once for each of `count` world matrices, in order: the frame
    // and the state afterwards (the world transform is the last matrix) are those of
    // SetTransform(D3DTS_WORLD, &worlds[i]) and DrawIndexedPrimitive for each. One GL draw when
    // the fixed-function vertex stage reads the world matrix only through its product with view
    // and projection (no lighting, no camera-space coordinates); a draw per matrix otherwise.
    virtual HRESULT DrawIndexedInstances(D3DPRIMITIVETYPE type, INT baseVertexIndex, UINT minVertexIndex,
                                         UINT numVertices, UINT startIndex, UINT primitiveCount,
                                         const D3DMATRIX* worlds, UINT count) = 0;
};

class IDirect3D9 : public IUnknown {
public:
    virtual UINT GetAdapterCount() = 0;
    virtual HRESULT GetAdapterIdentifier(UINT adapter, DWORD flags, D3DADAPTER_IDENTIFIER9* identifier) = 0;
    virtual UINT GetAdapterModeCount(UINT adapter, D3DFORMAT format) = 0;
    virtual HRESULT EnumAdapterModes(UINT adapter, D3DFORMAT format, UINT mode, D3DDISPLAYMODE* displayMode) = 0;
    virtual HRESULT GetAdapterDisplayMode(UINT adapter, D3DDISPLAYMODE* mode) = 0;
    virtual HRESULT CheckDeviceType(UINT adapter, D3DDEVTYPE type, D3DFORMAT adapterFormat, D3DFORMAT backBufferFormat,
                                    BOOL windowed) = 0;
    virtual HRESULT CheckDeviceFormat(UINT adapter, D3DDEVTYPE type, D3DFORMAT adapterFormat, DWORD usage,
                                      D3DRESOURCETYPE resourceType, D3DFORMAT checkFormat) = 0;
    virtual HRESULT GetDeviceCaps(UINT adapter, D3DDEVTYPE type, D3DCAPS9* caps) = 0;
    // focusWindow (or params->hDeviceWindow) is an SDL window created with SDL_WINDOW_OPENGL;
    // with neither, the device is headless (EGL surfaceless) and needs BackBufferWidth/Height.
    // A window's device presents at most once per refresh of its display unless
    // params->PresentationInterval is D3DPRESENT_INTERVAL_IMMEDIATE; a headless one never waits.
    // ORVESSA_GL_CHECKS and ORVESSA_D3D9_STATE_CACHE are read here (debug_layer.h).
    virtual HRESULT CreateDevice(UINT adapter, D3DDEVTYPE type, D3DWINDOW focusWindow, DWORD behaviorFlags,
                                 D3DPRESENT_PARAMETERS* params, IDirect3DDevice9** device) = 0;
};

// The factory. Adapters are SDL's displays when SDL's video subsystem is initialised,
// else one headless adapter with a fixed list of modes. Null when sdkVersion is not D3D_SDK_VERSION.
IDirect3D9* Direct3DCreate9(UINT sdkVersion);

// Reads a surface (render target, back buffer, texture level or system-memory surface) as
// 32-bit A8R8G8B8 values, row 0 at the top. For tests and screenshots.
HRESULT ReadSurfacePixels(IDirect3DSurface9* surface, std::vector<std::uint32_t>* argb, UINT* width, UINT* height);

// Copies a rectangle of one surface into a rectangle of another, of any pool and of the formats
// A8R8G8B8, X8R8G8B8, A8, L8, with point (D3DTEXF_POINT/NONE) or linear (D3DTEXF_LINEAR)
// filtering; null rectangles mean the whole surface. The stand-in for what
// D3DXLoadSurfaceFromSurface needs of the device.
HRESULT CopySurfaceRect(IDirect3DSurface9* dst, const RECT* dstRect, IDirect3DSurface9* src, const RECT* srcRect,
                        D3DTEXTUREFILTERTYPE filter);
