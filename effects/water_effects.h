// Whole-picture distortions of water: the wobble of a picture seen from under water,
// parallel waves running across it, and a lit water surface from a bump picture.
#pragma once

#include "effects/fx_constructor.h"

// Only the underwater light embeds and reads it: it has no class of its own in a scene.
class QS_UnderwaterFX : public QS_FX_Constructor {
public:
    static constexpr DWORD kVersion = 1;
    static constexpr int kDefaultEffectId = 88;

    QS_UnderwaterFX();
    QS_UnderwaterFX(const QS_UnderwaterFX& o) = default;
    QS_UnderwaterFX& operator=(const QS_UnderwaterFX& o) = default;

    void Write(IOF_WriteContext& context) override { WriteBlock(context); }
    // The whole block, header included: amplitude, wavelength, the QS_FX_Constructor block.
    void WriteBlock(IOF_WriteContext& context);
    // After the "QS_UnderwaterFX" header, which the caller has read.
    void Read(IOF_ReadContext& context);
    QS_ABObj_Constructor* Clone() const override { return new QS_UnderwaterFX(*this); }

    // "frequency", "amplitude", "time", then the whole picture.
    void DrawEffect(QS_ABRender& renderer) override;

    UINTSclaleTo<float> amplitude{0.000125f, 0.0f, 50};
    UINTSclaleTo<float> wavelength{0.002f, 0.001f, 50};
};

class QS_WavesFX : public QS_FX_Constructor {
public:
    static constexpr DWORD kVersion = 1;
    static constexpr int kDefaultEffectId = 77;

    QS_WavesFX();
    QS_WavesFX(const QS_WavesFX& o);
    ~QS_WavesFX() override { controls.Clear(); }

    void Write(IOF_WriteContext& context) override;
    void Read(IOF_ReadContext& context, unsigned version);
    QS_ABObj_Constructor* Clone() const override { return new QS_WavesFX(*this); }

    // "direction", "direction_n", "frequency", "amplitude" (times the timeline's value),
    // "time", then the whole picture.
    void DrawEffect(QS_ABRender& renderer) override;
    // Turned about Z by 360 - angle degrees; the normal is the perpendicular, or the
    // opposite of the direction when normalFlag is set.
    void UpdateDirection();

    UINTSclaleTo<float> amplitude{0.00025f, 0.0f, 50};
    UINTSclaleTo<float> wavelength{0.0005f, 0.001f, 50};
    MediaParamT<unsigned int> angle{0u};
    MediaParamT<int> normalFlag{0};
    D3DXVECTOR4 direction{1.0f, 0.0f, 0.0f, 0.0f};
    D3DXVECTOR4 normal{0.0f, 1.0f, 0.0f, 0.0f};
    MediaControlList<QS_WavesFX> controls{this, false};

private:
    void ConnectCallbacks();
};

class QS_WaterFX : public QS_FX_Constructor {
public:
    static constexpr DWORD kVersion = 1;
    static constexpr int kDefaultEffectId = 90;
    static constexpr int kDefaultBumpId = 89;

    QS_WaterFX();
    QS_WaterFX(const QS_WaterFX& o);
    ~QS_WaterFX() override { controls.Clear(); }

    void Write(IOF_WriteContext& context) override;
    void Read(IOF_ReadContext& context, unsigned version);
    QS_ABObj_Constructor* Clone() const override { return new QS_WaterFX(*this); }

    // The bump picture's texture from the document, then the base's.
    void LoadResources(ComPtr<IDirect3DTexture9>* maskHolder) override;
    // The phase clock, then the rotating bump transform.
    void Animate(float t) override;
    // "BumpMap", "BampTrans", "P1", "P2", "Time", "Direction1", "Direction2", "Shadows",
    // "Vhalf", "Color", then the whole picture.
    void DrawEffect(QS_ABRender& renderer) override;
    // Turned about Z by angle degrees (not 360 - angle, unlike the waves).
    void UpdateDirection();

    UINTSclaleTo<float> surfaceFactor{0.0001f, 0.0f, 20};
    UINTSclaleTo<float> bumpAmount{0.001f, 0.0f, 20};
    UINTSclaleTo<float> waveDrift{0.00025f, 0.0f, 20};
    UINTSclaleTo<float> waveLength{0.0005f, 0.001f, 20};
    MediaParamT<unsigned int> angle{40u};
    UINTSclaleTo<float> shadows{0.01f, 0.0f, 0};
    UINTSclaleTo<float> lightHeight{0.1f, 0.0f, 0};
    SmartCOLORREF color{0xFFFFFFu};
    QS_ImageFileLink bumpImage;
    ComPtr<IDirect3DTexture9> bumpTexture;
    float bumpTransform[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    D3DXVECTOR4 direction{1.0f, 0.0f, 0.0f, 0.0f};
    MediaControlList<QS_WaterFX> controls{this, false};

private:
    void ConnectCallbacks();
};

// "P2".y of the surface factor p: (sqrt(m) + m) / (m - 1) with m = 2 / p - 1. The
// factor is kept inside (0, 1), where that is finite, so that no stored value gives
// the shader an infinity or a NaN.
float WaterSurfaceCurve(float p);
