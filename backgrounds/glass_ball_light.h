// The glass-ball background: the slide, always drawn off-screen, is seen through a glass
// ball on a surroundings layer (a vertical colour gradient or a picture). The ball is a
// square in 3D whose pixels read the off-screen frame at their own screen position,
// bent by a fixed hemisphere bump map (bump-environment mapping); two overlays lie over
// the ball, a circular mask gives the square's corners back to the surroundings, and a
// lower overlay may stand below it. The frame in the ball can turn sideways with
// wrap-around or wobble, on one clock that every glass ball of the process shares.
#pragma once

#include "backgrounds/back_buffer_rect.h"
#include "core/params/compound_param.h"
#include "core/params/scaled_param.h"
#include "scene/light/light_2d.h"
#include "scene/render/screen_quads.h"

class QS_GlassBallLight : public QS_2D_Light {
public:
    static constexpr DWORD kVersion = 2;
    static constexpr int kOverlayAId = 58;
    static constexpr int kOverlayBId = 59;
    static constexpr int kLowerOverlayId = 184;
    static constexpr int kSurroundingsId = 5;
    static constexpr UINT kBumpSide = 256;
    static constexpr UINT kMaskSide = 1024;
    static constexpr UINT kGradientSide = 256;

    // The turn clock of every glass ball in the process; never reset by the player.
    struct TurnClock {
        float total = 0.0f;
        float last = 0.0f;
        bool started = false;   // last holds a time
    };
    static TurnClock& SharedTurnClock();

    QS_GlassBallLight();

    void Write(IOF_WriteContext& context) override;
    bool Read(IOF_ReadContext& context, unsigned version);

    void PushView(int width, int height, int mode) override;
    void PopView() override;
    void RestoreDeviceObjects() override;
    void SetRenderStates() override;
    void ReleaseDeviceObjects() override;
    void EndFrame(bool keep) override;
    void BeginFrame(bool keep) override;
    void UpdateCamera(float t) override;
    const DocViewInfo& ApplyView(const ViewQuad& view) override;
    const DocViewInfo& SetPicturePosition(int mode) override;
    bool AddScreenRects(std::vector<ScreenRect>& rects) override { return AddBackBufferRect(rects); }
    bool NeedsBackgroundCopy() override { return true; }

    HRESULT CreateBumpTexture();
    HRESULT CreateMaskTexture();
    HRESULT CreateGradientTexture();
    void SelectSurroundingsTexture();
    void LoadSurroundingsPicture();
    void UpdateLensConstants();
    void SetBallTransforms(bool forBump);

    // What the drawing uses, for looking at it.
    float CameraZ() const { return L0_; }
    float LensDepth() const { return L1_; }
    float WobbleReach() const { return L3_; }
    float Wobble() const { return wobble_; }
    float DocumentFractionX() const { return kx_; }
    float DocumentFractionY() const { return ky_; }
    int SurroundingsPlacement() const { return placement_; }
    const D3DXMATRIX& StageOneTextureMatrix() const { return textureMatrix_; }
    const TextureInfo& Surroundings() const { return surroundings_; }
    TexturedScreenQuad& SurroundingsQuad() { return surroundingsQuad_; }
    TexturedScreenQuad& ScrollQuad(int i) { return scroll_[i & 1]; }
    ColoredScreenQuad& Bar(int i) { return bars_[i & 3]; }
    IDirect3DTexture9* BumpTexture() const { return bump_.Get(); }
    IDirect3DTexture9* MaskTexture() const { return mask_.Get(); }
    IDirect3DTexture9* GradientTexture() const { return gradient_.Get(); }
    IDirect3DVertexBuffer9* BallBuffer() const { return ball_.Get(); }
    IDirect3DVertexBuffer9* LowerOverlayBuffer() const { return lower_.Get(); }

    QS_ImageFileLink overlayAImage{kOverlayAId, u"Parvenna.dll"};
    QS_ImageFileLink overlayBImage{kOverlayBId, u"Parvenna.dll"};
    QS_ImageFileLink lowerOverlayImage{kLowerOverlayId, u"Parvenna.dll"};
    QS_ImageFileLink surroundingsImage{kSurroundingsId, u"Parvenna.dll"};
    UINTSclaleTo<float> turnSpeed{0.03f, 0.0f, 33};
    MediaParamTB<POINT> ballPosition;
    MediaParamT<unsigned int> ballSize{100u};
    MediaParamT<unsigned int> magnification{0u};
    MediaParamT<int> overlayAOn{1};
    MediaParamT<int> overlayBOn{1};
    MediaParamT<int> lowerOverlayOn{0};
    MediaParamT<int> surroundingsMode{0};
    MediaParamT<int> turnMode{3};
    SmartCOLORREF gradientTop;
    SmartCOLORREF gradientBottom;

protected:
    // A managed buffer of four XYZ|TEX2 vertices; the seam where a test makes it fail.
    virtual HRESULT CreateQuadBuffer(ComPtr<IDirect3DVertexBuffer9>& buffer);

private:
    // The two scroll quads at the turn's fraction of the off-screen target's width.
    void PlaceScrollQuads();
    void PlaceBars(float left, float top, float right, float bottom);
    void DrawBall(IDirect3DDevice9* d, IDirect3DVertexBuffer9* buffer);
    // The view's width and height as SetBallTransforms uses them.
    void BallViewSize(float* width, float* height) const;

    ComPtr<IDirect3DTexture9> bump_, mask_, gradient_;
    ComPtr<IDirect3DTexture9> overlayA_, overlayB_, lowerOverlay_;
    TextureInfo surroundings_;
    ComPtr<IDirect3DVertexBuffer9> ball_, lower_;
    ColoredScreenQuad bars_[4];   // left, right, top, bottom
    TexturedScreenQuad surroundingsQuad_;
    TexturedScreenQuad scroll_[2];
    float wobble_ = 0.0f;
    float scrollFraction_ = 0.0f;
    float L0_ = -600.0f, L1_ = 1.0f, L3_ = 0.0f;
    float kx_ = 1.0f, ky_ = 1.0f;
    float offx_ = 0.0f, offy_ = 0.0f;
    float zx_ = 1.0f, zy_ = 1.0f;
    int placement_ = 1;
    int savedPlacement_ = 1;
    bool viewPushed_ = false;
    D3DXMATRIX textureMatrix_;
};
