// Whole-picture effects that lay something over the picture: a tiled pattern of one
// or several frames, and the picture itself drawn again at an offset.
#pragma once

#include <vector>

#include "effects/fx_constructor.h"

class QS_PatternBrush : public QS_FX_Constructor {
public:
    static constexpr DWORD kVersion = 1;
    static constexpr int kDefaultEffectId = 78;

    QS_PatternBrush();
    QS_PatternBrush(const QS_PatternBrush& o) = default;

    void Write(IOF_WriteContext& context) override;
    // "QS_PatternBrush" v1 after its header: the pattern, the flips, the rotation, the
    // scale and the offset, then the QS_FX_Constructor block.
    void WriteBlock(IOF_WriteContext& context);
    void Read(IOF_ReadContext& context, unsigned version);
    QS_ABObj_Constructor* Clone() const override { return new QS_PatternBrush(*this); }

    // The pattern's frames from the document (a library's multi-frame set for a ".dll" link).
    void LoadResources(ComPtr<IDirect3DTexture9>* maskHolder) override;
    // The phase clock, then at most one frame step.
    void Animate(float t) override;
    // "mix_color", "Pattern", "scale", "offset", "coord_transf", then the whole picture.
    void DrawEffect(QS_ABRender& renderer) override;

    QS_ImageFileLink pattern;
    MediaParamT<int> flipY{0};
    MediaParamT<int> flipX{0};
    MediaParamT<unsigned int> rotation{0u};
    UINTSclaleTo<float> patternScale{0.01f, 0.0f, 100};
    UINTSclaleTo<float> offsetX{-0.01f, 0.0f, 0};
    UINTSclaleTo<float> offsetY{0.01f, 0.0f, 0};
    std::vector<ComPtr<IDirect3DTexture9>> frames;
    std::vector<float> frameDelays;
    UINT patternWidth = 0;
    UINT patternHeight = 0;
    float setAspect = 1.0f;
    float tileScaleX = 1.0f;
    float tileScaleY = 1.0f;
    int frameIndex = 0;
    float frameStart = 0.0f;
};

// The same brush stored under its own class name.
class QS_PatternBrushC : public QS_PatternBrush {
public:
    static constexpr DWORD kVersion = 1;

    QS_PatternBrushC() = default;
    QS_PatternBrushC(const QS_PatternBrushC& o) = default;

    // Its own header, then the whole "QS_PatternBrush" block.
    void Write(IOF_WriteContext& context) override;
    // Reads the "QS_PatternBrush" header that follows, then that body.
    void Read(IOF_ReadContext& context, unsigned version);
    QS_ABObj_Constructor* Clone() const override { return new QS_PatternBrushC(*this); }
};

class QS_BackgroundCopy : public QS_FX_Constructor {
public:
    static constexpr DWORD kVersion = 1;
    static constexpr int kDefaultEffectId = 75;

    QS_BackgroundCopy();
    QS_BackgroundCopy(const QS_BackgroundCopy& o) = default;

    void Write(IOF_WriteContext& context) override;
    void Read(IOF_ReadContext& context, unsigned version);
    QS_ABObj_Constructor* Clone() const override { return new QS_BackgroundCopy(*this); }

    // "offset": the shift in picture fractions, then the whole picture.
    void DrawEffect(QS_ABRender& renderer) override;

    MediaRectangle copyRect;   // extraA, extraB: the shift in picture pixels
    MediaParamT<int> shiftY{0};
    MediaParamT<int> shiftX{0};
};
