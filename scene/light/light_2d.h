// The background of a slide. As the slide's scene root it owns the picture, the
// camera that moves over it and the quad that draws it, begins and ends each frame
// and draws the slide's run-time objects with their parallax shift. As the renderer
// (QS_ABRender) it is what every run-time object draws through: quad batches, meshes,
// sprite arrays, the picture behind it as a texture, and off-screen targets.
#pragma once

#include <vector>

#include "core/params/media_controls.h"
#include "core/stream/class_registry.h"
#include "scene/camera/camera.h"
#include "scene/document/doc_view_info.h"
#include "scene/items/renderer.h"
#include "scene/light/draw_types.h"
#include "scene/light/picture_quad.h"
#include "scene/links/file_link.h"
#include "scene/render/render_target_pair.h"

// The screen size and multiple at which off-screen targets are made. The shell sets
// them when it makes a screen current; unset, the back buffer and a multiple of 3.
struct OffscreenScreen {
    static void Set(UINT width, UINT height, int multiple);
    static void Clear();
};

class QS_2D_Light : public QS_IOF_Item, public QS_ABRender {
public:
    static constexpr DWORD kVersion = 3;

    QS_2D_Light();
    QS_2D_Light(const QS_2D_Light&) = delete;
    QS_2D_Light& operator=(const QS_2D_Light&) = delete;
    ~QS_2D_Light() override;

    void Write(IOF_WriteContext& context) override;
    bool Read(IOF_ReadContext& context, unsigned version);

    // --- QS_ABRender, in the order of its table -------------------------------------
    void PushView(int width, int height, int mode) override;
    void PopView() override;
    void DrawIndexedWithEffect(QS_IndexedMesh<DX_V::PT>& mesh, ID3DXEffect** effect) override;
    void DrawWithEffect(QS_SimpleMesh<DX_V::PT>& mesh, ID3DXEffect** effect) override;
    void DrawQuadRange(QS_IndexedMesh<DX_V::PCT>& batch, ID3DXEffect** effect, int first, int count) override;
    void DrawColoredWithEffect(QS_IndexedMesh<DX_V::PCT>& batch, ID3DXEffect** effect) override;
    void DrawMeshBatches(MeshBatch& batch) override;
    void DrawSpriteArray(SpriteArrayDrawable& sprites) override;
    void DrawMeshInstances(MeshBatch& batch) override;
    void DrawSpriteQuad(SpriteQuadObject& quad, int argument, int unused) override;
    void AdvanceBackgroundTarget(int* remaining) override;
    const ComPtr<IDirect3DTexture9>& BackgroundTexture() override { return background_; }
    PictureQuad& BackgroundQuad() override { return quad_; }
    UINT ImageWidth() override { return quad_.picture.width; }
    UINT ImageHeight() override { return quad_.picture.height; }
    void RestoreDeviceObjects() override;
    void SetRenderStates() override;
    void ReleaseDeviceObjects() override;
    void EndFrame(bool keep) override;
    void BeginFrame(bool keep) override;
    void UpdateCamera(float t) override;
    const DocViewInfo& ApplyView(const ViewQuad& view) override;
    const DocViewInfo& SetPicturePosition(int mode) override;
    int ReservedQuery25(int, int, int) override { return 0; }
    int ReservedQuery26(int) override { return 0; }
    bool ReservedFlag27() override { return false; }
    bool ReservedFlag28() override { return true; }
    bool IsCameraEnabled() override { return camera_.enabled.Get() == 1; }
    void DrawOverlayQuad(ColoredScreenQuad* quad) override;
    void DrawScreenQuad(TexturedScreenQuad& quad) override;
    void RenderObjects(std::vector<QS_SafePtr<QS_ABObj>>& objects, int backgroundCopies) override;
    bool AddScreenRects(std::vector<ScreenRect>& rects) override { return false; }
    void PushRenderTarget() override;
    ComPtr<IDirect3DTexture9> CurrentRenderTarget() override;
    ComPtr<IDirect3DTexture9> PopRenderTarget(bool clear) override;
    bool EnableCamera(bool on) override;
    bool NeedsBackgroundCopy() override { return false; }
    void OnImageChanged() override;

    bool CreateOffscreenTargets();
    // Creates the off-screen pair unless it exists or was already tried since activation.
    void EnsureOffscreenTargets();

    QSM_Camera& Camera() { return camera_; }
    const ViewQuad& CurrentView() const { return currentView_; }
    bool ViewPushed() const { return pushed_; }
    RenderTargetPair& OffscreenTargets() { return targets_; }
    int PicturePositionMode() const { return picturePosition_; }

    QS_ImageFileLink pictureLink{5, u"Parvenna.dll"};

protected:
    // The picture-position mode of the current context (this object's own without one).
    int ContextMode() const;
    void PublishViewInfo(const ViewQuad& quad, int viewWidth, int viewHeight, UINT pictureWidth, UINT pictureHeight);
    // The frame drawn back from its off-screen copy into the target now current.
    void DrawFrameCopy(const ComPtr<IDirect3DTexture9>& copy);

    QSM_Camera camera_;
    PictureQuad quad_;
    ComPtr<IDirect3DTexture9> background_;
    int picturePosition_ = 1;
    int pushedViewMode_ = 1;
    RenderTargetPair targets_;
    MediaControlList<QS_2D_Light> observers_{this, false};
    ViewQuad currentView_;
    bool pushed_ = false;
    bool redirected_ = false;   // between PushRenderTarget and the pop that ends it
    bool targetsTried_ = false;  // the pair's creation was attempted since activation
};

// Stage 0 with the fixed set's colour and alpha operations and arguments again.
void RestoreStageZero(IDirect3DDevice9* device);
// A picture-space coloured quad with the transforms in force.
void DrawColoredQuad(ColoredQuad& quad);
// The process-wide stack of views pushed by every light.
std::vector<ViewQuad>& LightViewStack();
