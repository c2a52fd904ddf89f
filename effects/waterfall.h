// Falling water over a region: a moving noise layer and a stack of coloured wave
// layers that slide along the effect's direction, each fading in and out.
#pragma once

#include <vector>

#include "effects/direction_bases.h"

struct WaterfallLayer {
    float shiftX = 0.0f;
    float shiftY = 0.0f;
    float translucency = 0.0f;
};

class QS_WaterfallFX : public QS_DirectionBased {
public:
    static constexpr DWORD kVersion = 1;

    QS_WaterfallFX();
    QS_WaterfallFX(const QS_WaterfallFX& o) = default;

    void Write(IOF_WriteContext& context) override;
    void Read(IOF_ReadContext& context, unsigned version);
    QS_ABObj_Constructor* Clone() const override { return new QS_WaterfallFX(*this); }

    void LoadResources(ComPtr<IDirect3DTexture9>* maskHolder) override;
    void Animate(float t) override;
    // "Noise" once when the noise amplitude is set, "ColorWaves" once per layer.
    void DrawEffect(QS_ABRender& renderer) override;

    UINTSclaleTo<float> opacity{-0.01f, 1.0f, 0};
    MediaParamT<unsigned int> layerCount{0u};
    UINTSclaleTo<float> noiseAmplitude{0.0001f, 0.0f, 0};
    UINTSclaleTo<float> reservedValue{1.0f, 0.0f, 0};
    UINTSclaleTo<float> threshold{-0.001f, 1.0f, 0};
    QS_ImageFileLink noiseMap;
    SmartCOLORREF baseColor;
    MediaParamT<int> hidden{0};
    std::vector<WaterfallLayer> layers;
    ComPtr<IDirect3DTexture9> noiseTexture;
    float noiseShift[2] = {0.0f, 0.0f};
};

// Layers a stored scene may ask for are bounded: each costs one draw per frame.
constexpr unsigned int kMaxWaterfallLayers = 256;
