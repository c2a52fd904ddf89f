// The lake background: the lower part of the picture becomes a lake that shows the band
// of the picture just above it, mirrored, shimmering through a bump map whose matrix
// turns slowly, tinted with a water colour that fades towards the horizon, with a soft
// band along the horizon line. The bump map is a normal map made from the program's
// noise picture; the document keeps it under the light's own identity, so that it is
// saved with the scene.
#pragma once

#include "backgrounds/back_buffer_rect.h"
#include "core/params/compound_param.h"
#include "core/params/scaled_param.h"
#include "scene/light/light_2d.h"
#include "scene/registry/guid_key.h"
#include "scene/render/screen_quads.h"

// Position, bump coordinates, picture coordinates.
struct LakeVertex {
    float x, y, z;
    float bu, bv;
    float pu, pv;
    static constexpr DWORD FVF = D3DFVF_XYZ | D3DFVF_TEX2;
};
static_assert(sizeof(LakeVertex) == 28);

class FakeLake2D : public QS_2D_Light {
public:
    static constexpr DWORD kVersion = 2;
    // Mirror sizes beyond this (a 2048-pixel copy) show no more on a screen and would
    // hold 85 MB and up.
    static constexpr int kMaxMirrorSize = 4;
    // A bump map from the document larger than this on a side is not taken.
    static constexpr UINT kMaxBumpSide = 4096;

    FakeLake2D();
    ~FakeLake2D() override;

    void Write(IOF_WriteContext& context) override;
    bool Read(IOF_ReadContext& context, unsigned version);

    void DrawSpriteQuad(SpriteQuadObject& quad, int argument, int unused) override;
    void RestoreDeviceObjects() override;
    void SetRenderStates() override;
    void BeginFrame(bool keep) override;
    void UpdateCamera(float t) override;
    void OnImageChanged() override;
    bool AddScreenRects(std::vector<ScreenRect>& rects) override { return AddBackBufferRect(rects); }

    // The lake's rectangle, mesh and the two quads for the picture's size.
    void LayoutLake();
    // A V8U8 normal map of the noise picture with the calm top laid over it; none when the
    // off-screen pass cannot be drawn.
    ComPtr<IDirect3DTexture9> BuildNormalMap();
    void SetLakeStates();

    // The horizon fraction c; the lake covers the bottom c of the picture. None (0) for a
    // horizon at or beyond the picture's bottom edge.
    float LakeFraction() const;
    // The side of the picture copy, 128 << the mirror size kept within its range.
    UINT MirrorSide() const;
    // Height of the band above the horizon line, in units of a picture this high.
    float BandHeight(float pictureHeight) const;

    const float* BumpMatrix() const { return bumpMatrix_; }
    const ComPtr<IDirect3DTexture9>& BumpMap() const { return bump_; }
    const ComPtr<IDirect3DTexture9>& PictureCopy() const { return copy_.secondTexture; }
    QS_SimpleMesh<LakeVertex>& LakeMesh() { return lakeMesh_; }
    ColoredQuad& TintQuad() { return tint_; }
    ColoredQuad& BandQuad() { return band_; }

    MediaSpeedParam bumpSpeed{0.02f, 50};
    UINTSclaleTo<float> bumpTiling{0.01f, 0.0f, 100};
    UINTSclaleTo<float> horizon{-0.005f, 0.5f, 25};
    UINTSclaleTo<float> calmTop{0.01f, 0.0f, 100};
    UINTSclaleTo<float> tintStrength{0.008f, 0.0f, 31};
    UINTSclaleTo<float> tintFade{0.01f, 0.0f, 58};
    MediaParamT<unsigned int> bumpAmplitude{25u};
    MediaParamT<unsigned int> horizonBand{7u};
    MediaParamT<int> mirrorSize{1};
    SmartCOLORREF waterColor{0x408000u};
    GuidKey identity;

private:
    // The bump map for the document's texture under the identity: the texture itself when
    // it is a V8U8 map of a sane size, a V8U8 conversion of another format, else none.
    static ComPtr<IDirect3DTexture9> UsableBumpMap(const ComPtr<IDirect3DTexture9>& stored);
    void TakeBumpMap();
    void WriteBumpCoordinates();
    void SetQuadAlphas();

    DualTextureScreenQuad copy_;
    ColoredQuad tint_;
    ColoredQuad band_;
    QS_SimpleMesh<LakeVertex> lakeMesh_;
    float bumpMatrix_[4] = {0.0f, 0.0f, 0.0f, 0.0f};   // m00, m01, m10, m11
    ComPtr<IDirect3DTexture9> bump_;
    // The document's texture the bump map was taken from (or the one built and handed to
    // it): written back only when the document holds something else by then.
    ComPtr<IDirect3DTexture9> source_;
};
