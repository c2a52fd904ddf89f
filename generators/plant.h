// One picture of a plant on a fixed quad, swayed by the vertex shader of its effect,
// which the plant hands a running time and three numbers every frame.
#pragma once

#include "generators/generator_kinds.h"

class QS_Plant : public QS_SingleRectGN {
public:
    static constexpr DWORD kVersion = 1;

    QS_Plant() = default;
    QS_Plant(const QS_Plant&) = default;

    void Write(IOF_WriteContext& context) override;
    void Read(IOF_ReadContext& context, unsigned version);
    QS_ABObj_Constructor* Clone() const override { return new QS_Plant(*this); }

    void UpdateParticles(float t, QS_ParticlesObj&) override { timeClock.Advance(t); }
    void DrawParticles(QS_ABRender& renderer, QS_ParticlesObj& renderObj) override;

    MediaSpeedParam timeClock{0.02f, 1};
    UINTSclaleTo<float> frequency{0.1f, 0.0f, 0};
    UINTSclaleTo<float> wMagnitude{0.002f, 0.0f, 0};
    UINTSclaleTo<float> bMagnitude{0.002f, 0.0f, 0};
};
