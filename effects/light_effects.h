// Whole-picture light: a light level that flickers over the picture, and a colour
// blended over it in one of five ways. Both fade with the item's timeline.
#pragma once

#include "effects/fx_constructor.h"

class QS_LightFX : public QS_FX_Constructor {
public:
    static constexpr DWORD kVersion = 1;
    static constexpr int kDefaultEffectId = 76;

    QS_LightFX();
    QS_LightFX(const QS_LightFX& o) = default;

    void Write(IOF_WriteContext& context) override;
    void Read(IOF_ReadContext& context, unsigned version);
    QS_ABObj_Constructor* Clone() const override { return new QS_LightFX(*this); }

    // "multiplier" = timeline value x multiplier x flicker, then the whole picture.
    void DrawEffect(QS_ABRender& renderer) override;
    // 1 on/off, 2 and above noise, anything else sine.
    float Flicker() const;

    UINTSclaleTo<float> multiplier{0.01f, 0.0f, 40};
    MediaParamT<int> flickerMode{0};
};

class QS_LightFX_II : public QS_FX_Constructor {
public:
    static constexpr DWORD kVersion = 2;
    // The coloured light of scenes stored before the effect link was theirs.
    static constexpr int kOlderScenesEffectId = 190;

    QS_LightFX_II() = default;
    QS_LightFX_II(const QS_LightFX_II& o) = default;

    void Write(IOF_WriteContext& context) override;
    // Blocks below version 2 take the library's coloured light, and their blend mode 3
    // is the sum.
    void Read(IOF_ReadContext& context, unsigned version);
    QS_ABObj_Constructor* Clone() const override { return new QS_LightFX_II(*this); }

    void LoadResources(ComPtr<IDirect3DTexture9>* maskHolder) override;
    // "BlendColor", "Mask", "Background" and the blend mode's technique, then the whole
    // picture. A blend mode without a technique draws nothing.
    void DrawEffect(QS_ABRender& renderer) override;
    // Every blend mode but the plain one reads the frame behind it.
    bool NeedsBackgroundCopy() override { return blendMode.Get() > 0; }
    // 1 sine, 2 on/off, 3 noise, anything else steady.
    float Flicker() const;

    UINTSclaleTo<float> multiplier{0.01f, 0.0f, 0};
    MediaParamT<int> flickerMode{0};
    MediaParamT<int> blendMode{0};
    SmartCOLORREF color;
};

// The technique of a blend mode; null outside 0..4.
const char* LightBlendTechnique(int blendMode);
