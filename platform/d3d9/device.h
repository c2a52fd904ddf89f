// The device: Direct3D 9's state model, resources and draw calls on a GL 3.3 core context.
#pragma once

#include <epoxy/gl.h>

#include <array>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "platform/d3d9/buffers.h"
#include "platform/d3d9/d3d9.h"
#include "platform/d3d9/debug_layer.h"
#include "platform/d3d9/fixed_function.h"
#include "platform/d3d9/fvf_layout.h"
#include "platform/d3d9/gl_context.h"
#include "platform/d3d9/present_pacer.h"
#include "platform/d3d9/shaders.h"
#include "platform/d3d9/state.h"
#include "platform/d3d9/texture.h"

namespace orv::d3d9 {

// Texture unit used for uploads and read-backs, never sampled by a draw.
constexpr unsigned kScratchUnit = 20;

class Device final : public RefCounted<IDirect3DDevice9> {
public:
    static Device* Create(IDirect3D9* parent, UINT adapter, D3DWINDOW window, const D3DPRESENT_PARAMETERS& params,
                          HRESULT* hr);
    ~Device() override;

    HRESULT TestCooperativeLevel() override;
    HRESULT Reset(D3DPRESENT_PARAMETERS* params) override;
    HRESULT Present(const RECT* sourceRect, const RECT* destRect, D3DWINDOW overrideWindow,
                    const void* dirtyRegion) override;
    HRESULT GetDirect3D(IDirect3D9** d3d) override;
    HRESULT GetDeviceCaps(D3DCAPS9* caps) override;
    HRESULT GetDisplayMode(UINT swapChain, D3DDISPLAYMODE* mode) override;
    HRESULT GetBackBuffer(UINT swapChain, UINT index, D3DBACKBUFFER_TYPE type, IDirect3DSurface9** surface) override;
    UINT GetAvailableTextureMem() override { return 512u << 20; }

    HRESULT CreateTexture(UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                          IDirect3DTexture9** texture, HANDLE* shared) override;
    HRESULT CreateVertexBuffer(UINT length, DWORD usage, DWORD fvf, D3DPOOL pool, IDirect3DVertexBuffer9** vb,
                               HANDLE* shared) override;
    HRESULT CreateIndexBuffer(UINT length, DWORD usage, D3DFORMAT format, D3DPOOL pool, IDirect3DIndexBuffer9** ib,
                              HANDLE* shared) override;
    HRESULT CreateRenderTarget(UINT width, UINT height, D3DFORMAT format, D3DMULTISAMPLE_TYPE ms, DWORD msQuality,
                               BOOL lockable, IDirect3DSurface9** surface, HANDLE* shared) override;
    HRESULT CreateDepthStencilSurface(UINT width, UINT height, D3DFORMAT format, D3DMULTISAMPLE_TYPE ms,
                                      DWORD msQuality, BOOL discard, IDirect3DSurface9** surface,
                                      HANDLE* shared) override;
    HRESULT CreateOffscreenPlainSurface(UINT width, UINT height, D3DFORMAT format, D3DPOOL pool,
                                        IDirect3DSurface9** surface, HANDLE* shared) override;
    HRESULT StretchRect(IDirect3DSurface9* src, const RECT* srcRect, IDirect3DSurface9* dst, const RECT* dstRect,
                        D3DTEXTUREFILTERTYPE filter) override;
    HRESULT GetRenderTargetData(IDirect3DSurface9* renderTarget, IDirect3DSurface9* dest) override;
    HRESULT ColorFill(IDirect3DSurface9* surface, const RECT* rect, D3DCOLOR color) override;

    HRESULT SetRenderTarget(DWORD index, IDirect3DSurface9* surface) override;
    HRESULT GetRenderTarget(DWORD index, IDirect3DSurface9** surface) override;
    HRESULT SetDepthStencilSurface(IDirect3DSurface9* surface) override;
    HRESULT GetDepthStencilSurface(IDirect3DSurface9** surface) override;

    HRESULT BeginScene() override;
    HRESULT EndScene() override;
    HRESULT Clear(DWORD count, const D3DRECT* rects, DWORD flags, D3DCOLOR color, float z, DWORD stencil) override;

    HRESULT SetTransform(D3DTRANSFORMSTATETYPE state, const D3DMATRIX* matrix) override;
    HRESULT GetTransform(D3DTRANSFORMSTATETYPE state, D3DMATRIX* matrix) override;
    HRESULT MultiplyTransform(D3DTRANSFORMSTATETYPE state, const D3DMATRIX* matrix) override;
    HRESULT SetViewport(const D3DVIEWPORT9* viewport) override;
    HRESULT GetViewport(D3DVIEWPORT9* viewport) override;
    HRESULT SetMaterial(const D3DMATERIAL9* material) override;
    HRESULT GetMaterial(D3DMATERIAL9* material) override;
    HRESULT SetLight(DWORD index, const D3DLIGHT9* light) override;
    HRESULT GetLight(DWORD index, D3DLIGHT9* light) override;
    HRESULT LightEnable(DWORD index, BOOL enable) override;
    HRESULT GetLightEnable(DWORD index, BOOL* enable) override;
    HRESULT SetRenderState(D3DRENDERSTATETYPE state, DWORD value) override;
    HRESULT GetRenderState(D3DRENDERSTATETYPE state, DWORD* value) override;
    HRESULT SetTexture(DWORD stage, IDirect3DBaseTexture9* texture) override;
    HRESULT GetTexture(DWORD stage, IDirect3DBaseTexture9** texture) override;
    HRESULT SetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD value) override;
    HRESULT GetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD* value) override;
    HRESULT SetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD value) override;
    HRESULT GetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD* value) override;
    HRESULT SetScissorRect(const RECT* rect) override;
    HRESULT GetScissorRect(RECT* rect) override;

    HRESULT SetFVF(DWORD fvf) override;
    HRESULT GetFVF(DWORD* fvf) override;
    HRESULT SetStreamSource(UINT stream, IDirect3DVertexBuffer9* vb, UINT offsetBytes, UINT stride) override;
    HRESULT GetStreamSource(UINT stream, IDirect3DVertexBuffer9** vb, UINT* offsetBytes, UINT* stride) override;
    HRESULT SetIndices(IDirect3DIndexBuffer9* ib) override;
    HRESULT GetIndices(IDirect3DIndexBuffer9** ib) override;

    HRESULT SetVertexShader(IDirect3DVertexShader9* shader) override;
    HRESULT GetVertexShader(IDirect3DVertexShader9** shader) override;
    HRESULT SetPixelShader(IDirect3DPixelShader9* shader) override;
    HRESULT GetPixelShader(IDirect3DPixelShader9** shader) override;

    HRESULT DrawPrimitive(D3DPRIMITIVETYPE type, UINT startVertex, UINT primitiveCount) override;
    HRESULT DrawIndexedPrimitive(D3DPRIMITIVETYPE type, INT baseVertexIndex, UINT minVertexIndex, UINT numVertices,
                                 UINT startIndex, UINT primitiveCount) override;
    HRESULT DrawPrimitiveUP(D3DPRIMITIVETYPE type, UINT primitiveCount, const void* vertices, UINT stride) override;
    HRESULT DrawIndexedPrimitiveUP(D3DPRIMITIVETYPE type, UINT minVertexIndex, UINT numVertices, UINT primitiveCount,
                                   const void* indices, D3DFORMAT indexFormat, const void* vertices,
                                   UINT stride) override;

    HRESULT CreateVertexShaderGLSL(const char* source, IDirect3DVertexShader9** shader) override;
    HRESULT CreatePixelShaderGLSL(const char* source, IDirect3DPixelShader9** shader) override;
    void SimulateDeviceLoss() override { lost_ = true; }
    void MakeCurrent() override;
    HRESULT DrawIndexedInstances(D3DPRIMITIVETYPE type, INT baseVertexIndex, UINT minVertexIndex, UINT numVertices,
                                 UINT startIndex, UINT primitiveCount, const D3DMATRIX* worlds, UINT count) override;

    // For the resources.
    void Track(DeviceObject* object) { objects_.insert(object); }
    void Untrack(DeviceObject* object) { objects_.erase(object); }
    void Track(IUnknown* shader, void (*orphan)(IUnknown*)) { shaders_[shader] = orphan; }
    void Untrack(IUnknown* shader) { shaders_.erase(shader); }
    void ForgetPrograms(std::uint64_t shaderId);
    // A GL buffer is about to be deleted: forget that it is bound.
    void BufferDeleted(GLuint name);
    // Binds a texture on the scratch unit; the draw bindings are not disturbed.
    void BindScratchTexture(GLuint texture);
    // FBOs for copies and read-backs; the draw framebuffer is bound again before the next draw.
    GLuint CopyFbo(int which) {
        fboBindingDirty_ = true;
        return copyFbo_[which];
    }
    // A copy changed scissor, masks or bindings: send the draw state to GL again.
    void StateChangedBehindBack() {
        renderStateDirty_ = ~0u;
        fboBindingDirty_ = true;
    }
    // The back buffer's contents leave the window's framebuffer for its texture, so that
    // copies, read-backs and off-window draws see them; nothing happens when they are there.
    void MoveBackBufferToTexture();
    // Reports once per distinct message on stderr.
    void ReportOnce(const std::string& message);
    // The large managed textures that may let their storage go, and the call that lets go of
    // what is over budget (after each present, and when one more becomes refillable).
    TextureResidency& Residency() { return residency_; }
    void TrimTextures();
    // Whether a sampler stage holds the texture, or one of its levels is a render target.
    bool HoldsTexture(const Texture* texture) const;

    // The debug layer's side of GlCall: true when this call checks for GL errors (checks are on
    // and no outer call checks already).
    bool EnterGlCall(const char* call);
    void LeaveGlCall(const char* call);
    const DebugSettings& debugSettings() const { return debug_; }

private:
    Device(IDirect3D9* parent, UINT adapter, D3DWINDOW window);
    HRESULT Init(const D3DPRESENT_PARAMETERS& params);
    HRESULT CreateImplicitSurfaces();
    void CheckWindowSize();
    void RememberWindow();
    void SetRenderTargetDefaults();
    void ApplyPresentationInterval();

    // Draw preparation. `instanced` selects the generated vertex stage that reads each copy's
    // world-view-projection matrix from kAttribInstanceMatrix.
    bool PrepareDraw(bool instanced = false);
    // Whether the program of the current state reads the world matrix only through its product
    // with view and projection, so that copies may share one instanced draw.
    bool WorldOnlyInProduct();
    // The checks of DrawIndexedPrimitive: D3D_OK with the GL mode, index count and stride, or
    // the call's result when it draws nothing (S_FALSE stands for D3D_OK without a draw).
    HRESULT CheckIndexedDraw(D3DPRIMITIVETYPE type, UINT startIndex, UINT primitiveCount, GLenum* mode,
                             UINT* indexCount, UINT* stride);
    void ApplyTargets(bool toWindow);
    // Whether the coming draw or clear goes straight to the window's framebuffer (it holds the
    // back buffer, which is the only target, and no depth or stencil test needs the device's
    // own depth surface); otherwise the back buffer is brought into its texture when bound.
    bool TargetWindow(bool usesDepthStencil);
    // The back buffer takes its contents from the window from the next frame on, when it may.
    void ChooseBackBufferHome();
    // A rectangle's GL y on the bound target: rows of the device's targets are in Direct3D
    // order, the window's bottom-up.
    GLint GlY(LONG top, LONG bottom) const;
    void ApplyRenderStates();
    void ApplySamplers();
    bool ResolveProgram();
    void UploadUniforms(Program& p);
    void ApplyInput(GLuint buffer, UINT offset, UINT stride);
    void BindIndexBuffer(GLuint buffer);
    HRESULT DrawUserVertices(D3DPRIMITIVETYPE type, UINT vertexCount, const void* vertices, UINT stride);
    void MarkTargetsDrawn();
    // Marks every state as not yet sent, so that the next draw or clear sends all of it.
    void ForgetAppliedState();

    // Debug layer.
    void InstallGlDebugOutput();
    void ReportGlErrors(const char* call, bool entering);

    ComPtr<IDirect3D9> d3d_;
    UINT adapter_;
    D3DWINDOW window_;
    std::unique_ptr<GlContext> context_;
    D3DPRESENT_PARAMETERS params_{};
    int windowWidth_ = 0, windowHeight_ = 0;
    int windowDisplay_ = -1, displayWidth_ = 0, displayHeight_ = 0;
    int displayRefresh_ = 0;   // Hz, 0 when the display does not say
    PresentPacer pacer_;
    // Drawing straight into the window saves the copy at present. It is allowed when the back
    // buffer has the window's size and discarded contents at present; it stops for a while
    // after a frame needed the back buffer in its texture (depth, copies, read-backs).
    bool windowMayHoldBackBuffer_ = false;
    bool windowBound_ = false;   // the window's framebuffer is GL's draw framebuffer
    int framesOffWindow_ = 0;
    bool lost_ = false, lostReported_ = false;
    bool inScene_ = false;
    DebugSettings debug_ = DebugSettings::FromEnvironment();
    const char* activeCall_ = nullptr;   // the Direct3D call whose GL errors are being checked
    std::string glMessages_;             // KHR_debug's error messages since the last check

    DeviceState state_;
    FvfLayout fvfLayout_ = DecodeFvf(0);   // of state_.fvf
    ComPtr<Surface> backBuffer_, autoDepth_;
    ComPtr<Surface> renderTargets_[kMaxRenderTargets];
    ComPtr<Surface> depthStencil_;
    ComPtr<Texture> textures_[kSamplerSlots];
    TextureResidency residency_;
    ComPtr<VertexBuffer> stream_;
    UINT streamOffset_ = 0, streamStride_ = 0;
    ComPtr<IndexBuffer> indices_;
    ComPtr<VertexShaderObject> vertexShader_;
    ComPtr<PixelShaderObject> pixelShader_;

    // GL objects.
    GLuint vao_ = 0, drawFbo_ = 0, copyFbo_[2] = {0, 0}, samplers_[kSamplerSlots] = {};
    GLuint upVertices_ = 0, upIndices_ = 0;
    GLuint instanceMatrices_ = 0;           // per-copy matrices of DrawIndexedInstances
    std::vector<float> instanceData_;

    // What must be sent to GL before the next draw.
    bool targetsDirty_ = true, fboBindingDirty_ = true, viewportDirty_ = true, programDirty_ = true;
    unsigned renderStateDirty_ = ~0u;
    unsigned samplerDirty_ = ~0u, textureDirty_ = ~0u;
    std::uint64_t generation_[kGroupCount] = {1, 1, 1, 1, 1, 1, 1};   // programs start at 0: all sent once
    bool wvpDirty_ = true;
    float worldViewProj_[16] = {};
    GLuint appliedBuffer_ = ~0u, appliedIndexBuffer_ = ~0u;
    UINT appliedOffset_ = ~0u, appliedStride_ = ~0u;
    DWORD appliedFvf_ = ~0u;
    GLuint appliedProgram_ = 0;
    // The uniform buffer at each of the first binding points (0: not known to be bound).
    std::array<GLuint, 16> boundUniformBlocks_{};
    bool appliedAlphaMask_ = false;

    // Generated stages and linked programs.
    struct GeneratedVertex {
        VertexKey key;
        std::unique_ptr<ShaderStage> stage;
    };
    struct GeneratedPixel {
        PixelKey key;
        std::unique_ptr<ShaderStage> stage;
    };
    std::unordered_map<std::uint64_t, std::vector<GeneratedVertex>> generatedVertex_;
    std::unordered_map<std::uint64_t, std::vector<GeneratedPixel>> generatedPixel_;
    std::map<std::pair<std::uint64_t, std::uint64_t>, std::unique_ptr<Program>> programs_;
    Program* program_ = nullptr;
    bool programUnusable_ = false;
    bool instancing_ = false;   // program_ is (to be) the instanced variant
    std::uint64_t nextShaderId_ = 1;

    std::unordered_set<DeviceObject*> objects_;
    std::unordered_map<IUnknown*, void (*)(IUnknown*)> shaders_;
    std::set<std::string> reported_;

    friend class Surface;
};

// The device that owns a resource's GL objects, made current; null when it is gone.
Device* CurrentOwner(DeviceObject* object);

}  // namespace orv::d3d9
