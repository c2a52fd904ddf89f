// The picture in the region graded from day towards night: multiplied by one colour,
// a second colour laid over it in soft light, its saturation taken away, all of it
// faded in along the item's timeline by a quarter sine.
#pragma once

#include "effects/fx_constructor.h"

class QS_DayToNight : public QS_FX_Constructor {
public:
    static constexpr DWORD kVersion = 1;

    QS_DayToNight();
    // The soft-light colour keeps its red, green, blue and alpha as they are: a colour
    // read from a scene draws with the values stored, which need not be those its hue,
    // saturation and brightness give.
    QS_DayToNight(const QS_DayToNight& o);

    void Write(IOF_WriteContext& context) override;
    void Read(IOF_ReadContext& context, unsigned version);
    QS_ABObj_Constructor* Clone() const override { return new QS_DayToNight(*this); }

    // The base's effect and mask, then the 2 x 2 grid.
    void LoadResources(ComPtr<IDirect3DTexture9>* maskHolder) override;
    // The common constants, "mul_color", "soft_light_color", "Fade", "Disaturate",
    // then the region.
    void DrawEffect(QS_ABRender& renderer) override;

    SmartCOLORREF multiplyColor;
    SmartColorHSB softLightColor;
    UINTSclaleTo<float> desaturation{0.01f, 0.0f, 0};
};
