// A wheel of light rays from the generator's centre: evenly spread strips, or strips of
// seeded random length and spacing, turning, turning back or swinging as one.
#pragma once

#include "generators/generator_kinds.h"

class QS_RadialRays : public QS_StaticGenerator {
public:
    static constexpr DWORD kVersion = 1;

    QS_RadialRays();
    QS_RadialRays(const QS_RadialRays&) = default;

    void Write(IOF_WriteContext& context) override;
    void Read(IOF_ReadContext& context, unsigned version);
    QS_ABObj_Constructor* Clone() const override { return new QS_RadialRays(*this); }

    void UpdateParticles(float t, QS_ParticlesObj& renderObj) override;
    void DrawParticles(QS_ABRender& renderer, QS_ParticlesObj& renderObj) override;
    void AttachRenderObj(QS_ParticlesObj& renderObj) override;
    // The ray quads of layer 0 from the settings, the wheel's angle and the timeline.
    void BuildRays(QS_ParticlesObj& renderObj);

    MediaParamT<unsigned int> rayLength{0u};
    MediaParamT<unsigned int> rayWidth{0u};
    MediaParamT<unsigned int> rayCount{0u};
    MediaParamT<int> imageIndex{0};
    MediaParamT<int> randomRays{0};
    MediaParamT<unsigned int> randomSeed{0u};
    UINTSclaleTo<float> randomMin{-0.01f, 1.0f, 0};
    MediaSpeedParam rotationClock{0.02f, 1};
    MediaParamT<int> rotationMode{0};
    UINTSclaleTo<float> timelineWeight{-0.01f, 1.0f, 0};
    UINTSclaleTo<float> swingAmplitude{0.02f, 0.0f, 0};
    D3DXMATRIX wheelRotation;
};
