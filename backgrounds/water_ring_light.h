// The water-ring background: the picture, or in mode 1 the whole rendered frame, seen
// through a rippling water surface on which drops fall at a steady rate. The surface is
// a RippleGrid seen by a fixed camera from above, lit by one directional light for its
// glints, with the picture or frame as its texture.
#pragma once

#include "backgrounds/ripple_grid.h"
#include "core/params/scaled_param.h"
#include "scene/light/light_2d.h"

class QS_WaterRingLight : public QS_2D_Light {
public:
    static constexpr DWORD kVersion = 2;
    static constexpr float kEye[3] = {0.0f, 120.0f, 0.0f};

    QS_WaterRingLight();

    void Write(IOF_WriteContext& context) override;
    bool Read(IOF_ReadContext& context, unsigned version);

    void DrawQuadRange(QS_IndexedMesh<DX_V::PCT>& batch, ID3DXEffect** effect, int first, int count) override;
    void DrawMeshBatches(MeshBatch& batch) override;
    void DrawSpriteArray(SpriteArrayDrawable& sprites) override;
    void DrawMeshInstances(MeshBatch& batch) override;
    void RestoreDeviceObjects() override;
    void SetRenderStates() override;
    void ReleaseDeviceObjects() override;
    void EndFrame(bool keep) override;
    void BeginFrame(bool keep) override;
    void UpdateCamera(float t) override;
    const DocViewInfo& ApplyView(const ViewQuad& view) override;
    const DocViewInfo& SetPicturePosition(int mode) override;
    void DrawOverlayQuad(ColoredScreenQuad* quad) override;
    void DrawScreenQuad(TexturedScreenQuad& quad) override;
    bool AddScreenRects(std::vector<ScreenRect>& rects) override;
    void PushRenderTarget() override;
    ComPtr<IDirect3DTexture9> PopRenderTarget(bool clear) override;
    bool NeedsBackgroundCopy() override { return mode.Get() == 1; }

    // The grid values the settings give.
    float GridTimeStep() const;
    float GridDropStrength() const;
    float GridDamping() const;
    float GridRefractionDepth() const;
    // Resized for the picture (a surface 30 units high) with one new drop.
    void RebuildGrid();
    // The surface with `texture`, through the light's camera and projection.
    void DrawRipples(IDirect3DTexture9* texture);

    RippleGrid& Grid() { return grid_; }
    const D3DXMATRIX& Projection() const { return projection_; }
    float LastDropTime() const { return lastDrop_; }

    MediaParamT<int> mode{0};
    MediaParamT<unsigned int> rippleSpeed{0};
    MediaParamT<unsigned int> rowDensity{0};
    MediaParamT<unsigned int> density{0};
    MediaParamT<unsigned int> dropStrength{50};
    MediaParamT<unsigned int> damping{50};
    MediaParamT<unsigned int> refractionDepth{20};
    UINTSclaleTo<float> dropRate{1.0f / 60.0f, 0.0f, 30};
    UINTSclaleTo<float> specularLevel{0.01f, 0.0f, 90};
    UINTSclaleTo<float> specularPower{0.8f, 0.0f, 50};

private:
    // Picture height / width; a picture without a size counts as square.
    float PictureAspect() const;
    void PlaceAgain(int placement);
    void SetLightAndMaterial(IDirect3DDevice9* d);

    RippleGrid grid_;
    D3DXVECTOR3 lightDirection_{0.5f, 1.0f, -1.0f};
    D3DCOLORVALUE lightColor_{1.0f, 1.0f, 1.0f, 1.0f};
    D3DXMATRIX gridWorld_, camera_matrix_, view_, projection_;
    float lastDrop_ = 0.0f;
};
