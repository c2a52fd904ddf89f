// The picture in the region shimmering as over hot air: offset through a bump map
// (the library's picture 62) that scrolls diagonally on a clock of its own.
#pragma once

#include "effects/fx_constructor.h"

class QS_HeatDistortion : public QS_FX_Constructor {
public:
    static constexpr DWORD kVersion = 1;
    static constexpr int kBumpPictureId = 62;

    QS_HeatDistortion();
    QS_HeatDistortion(const QS_HeatDistortion& o) = default;

    void Write(IOF_WriteContext& context) override;
    // The scroll speed is stored as read; the run-time copy computes its value.
    void Read(IOF_ReadContext& context, unsigned version);
    QS_ABObj_Constructor* Clone() const override { return new QS_HeatDistortion(*this); }

    // The base's effect and mask, the 2 x 2 grid, then the bump picture.
    void LoadResources(ComPtr<IDirect3DTexture9>* maskHolder) override;
    // The phase clock, and the scroll clock at the scroll speed.
    void Animate(float t) override;
    // The common constants, "stenght", "Offset", "bump_scale", "Bumpmap", then the region.
    void DrawEffect(QS_ABRender& renderer) override;

    float Scroll() const { return scrollSpeed.Total(); }

    MediaSpeedParam scrollSpeed{0.001f, 1};
    UINTSclaleTo<float> heatStrength{0.002f, 0.0f, 0};
    UINTSclaleTo<float> bumpScale{-0.009f, 1.0f, 0};
    ComPtr<IDirect3DTexture9> bumpTexture;
};
