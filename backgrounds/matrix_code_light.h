// The matrix-code background: columns of falling glyphs over the picture, or on black
// with their opacity taken from the picture's brightness. The glyph shapes are slices
// of one glyph picture; the simulation advances once a drawn frame.
#pragma once

#include <memory>
#include <vector>

#include "backgrounds/back_buffer_rect.h"
#include "backgrounds/glyph_rain.h"
#include "core/params/compound_param.h"
#include "scene/light/light_2d.h"
#include "scene/surfaces/surfaces.h"

class QS_MatrixCodeLight : public QS_2D_Light {
public:
    static constexpr DWORD kVersion = 2;
    static constexpr int kGlyphImageId = 40;
    static constexpr int kLuminanceSide = 256;

    QS_MatrixCodeLight();

    void Write(IOF_WriteContext& context) override;
    bool Read(IOF_ReadContext& context, unsigned version);

    void RestoreDeviceObjects() override;
    void SetRenderStates() override;
    void BeginFrame(bool keep) override;
    void UpdateCamera(float t) override { lastTime_ = t; }
    const DocViewInfo& SetPicturePosition(int mode) override;
    void OnImageChanged() override;
    void DrawScreenQuad(TexturedScreenQuad& quad) override;
    bool AddScreenRects(std::vector<ScreenRect>& rects) override { return AddBackBufferRect(rects); }

    void RebuildGrid();
    // The camera, one simulation step and the glyph quads of this frame.
    void StepAndBuild(float t);
    void BuildLuminanceTable();

    GlyphRainGrid& Grid() { return grid_; }
    SpriteBucketArray& Glyphs() { return glyphs_; }
    const std::vector<float>& Luminance() const { return luminance_; }
    const GlyphRainSettings& RainSettings() const { return settings_; }

    MediaParamT<unsigned int> cellSize{16u};
    MediaParamT<unsigned int> density{20u};
    MediaParamT<unsigned int> glitchCount{50u};
    MediaParamT<int> flashesOn{0};
    MediaParamT<int> backgroundMode{0};
    MediaParamT<int> dropMode{2};
    SmartCOLORREF glyphColor;
    SmartCOLORREF brightColor;
    UINTSclaleTo<float> transparency{-0.01f, 1.0f, 0};
    QS_ImageFileLink glyphImage{kGlyphImageId, u"Parvenna.dll"};

private:
    void ResizeGlyphs();

    GlyphRainGrid grid_;
    GlyphRainSettings settings_;
    SpriteBucketArray glyphs_;
    std::vector<float> luminance_;   // 256 x 256 in background mode 1
    float lastTime_ = 0.0f;
};
