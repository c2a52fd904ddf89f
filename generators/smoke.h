// Rising puffs of smoke: origins launched from the centre that drift with the wind,
// turn, grow, fade in quickly and out slowly, each drawn as one textured quad. A new
// plume starts five seconds old.
#pragma once

#include "generators/generator_kinds.h"

class QS_Smoke : public QS_ParticleOriginGenerator {
public:
    static constexpr DWORD kVersion = 1;
    // The plume a scene starts with: this many origin steps of this length at attach.
    static constexpr int kWarmUpSteps = 100;
    static constexpr float kWarmUpStep = 0.05f;

    QS_Smoke() = default;
    QS_Smoke(const QS_Smoke&) = default;

    void Write(IOF_WriteContext& context) override;
    void Read(IOF_ReadContext& context, unsigned version);
    QS_ABObj_Constructor* Clone() const override { return new QS_Smoke(*this); }

    OriginParticle NewOrigin() override;
    void UpdateParticles(float t, QS_ParticlesObj& renderObj) override;
    void DrawParticles(QS_ABRender& renderer, QS_ParticlesObj& renderObj) override;
    void AttachRenderObj(QS_ParticlesObj& renderObj) override;

    UINTSclaleTo<float> wind{2.0f, -100.0f, 0};
};
