// The explosion: one square sprite at the item's centre that grows and becomes opaque
// while its timeline fades in, drawn by technique "Main" of the scene's effect with a
// colour gradient and a noise picture drifting by offsets that change every second.
#pragma once

#include "sprites/shader_sprite_ctrl.h"

class QS_ExplosionConstructor : public QS_StatBaseFXCtrl {
public:
    static constexpr DWORD kVersion = 3;

    QS_ExplosionConstructor();
    QS_ExplosionConstructor(const QS_ExplosionConstructor& o);

    void Write(IOF_WriteContext& context) override;
    void Read(IOF_ReadContext& context, unsigned version);
    QS_ABObj_Constructor* Clone() const override { return new QS_ExplosionConstructor(*this); }

    // Restarting clears the noise state; the item clock keeps running.
    void Reset() override;
    void UpdateSprite(SpriteRecord& s) override;
    void LoadEffect() override;
    bool SetupEffect(QS_ABRender& renderer, ParticleGeomArray& geometry) override;

    // The next noise offset of the sequence.
    void Reseed();

    UINTSclaleTo<float> NoiseParamX{-0.01f, 1.0f, 21u};
    UINTSclaleTo<float> NoiseParamY{0.01f, 0.0f, 15u};
    UINTSclaleTo<float> NoiseParamZ{0.01f, 0.0f, 42u};
    MediaDirection NoiseDirection{0u};
    MediaSpeedParam NoiseSpeed{0.005f, 50u};
    MediaParamT<unsigned int> Seed{0u};
    MediaParamT<int> FreeRandom{0};
    SmartCOLORREF Color2{0u};
    ComPtr<IDirect3DTexture9> GradientTexture;
    ComPtr<IDirect3DTexture9> NoiseTexture;
    D3DXVECTOR2 NoiseOffset{0.0f, 0.0f};
    D3DXVECTOR2 NextNoiseOffset{0.0f, 0.0f};
    float LastWholeSecond = 0.0f;
    int ReseedCount = 1;
    // The seeded sequence continued where the last reseed left it, so that each reseed
    // costs two draws however long the item runs (ReseedCount says how far it is).
    unsigned int SequenceState = 0;
};
