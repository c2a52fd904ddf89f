// Shooting stars: stars appear at random in a region, fade in, fly one way spinning,
// fade out and leave trails of small drifting particles; cores and glows are drawn
// into the two targets and combined with the frame behind.
#pragma once

#include "generators/generator_kinds.h"

class QS_FallingStars : public QS_ParticleRctRgnGenerator {
public:
    static constexpr DWORD kVersion = 1;

    QS_FallingStars();
    QS_FallingStars(const QS_FallingStars&) = default;

    void Write(IOF_WriteContext& context) override;
    void Read(IOF_ReadContext& context, unsigned version);
    QS_ABObj_Constructor* Clone() const override { return new QS_FallingStars(*this); }

    void UpdateParticles(float t, QS_ParticlesObj& renderObj) override;
    void DrawParticles(QS_ABRender& renderer, QS_ParticlesObj& renderObj) override;
    void AttachRenderObj(QS_ParticlesObj& renderObj) override;
    bool NeedsBackgroundCopy() override { return true; }

    // Trails from the stars, then new stars at the rate.
    void SpawnStars();
    // Star cores (0) and glows (2), trail cores (1) and glows (3).
    void FillLayers(QS_ParticlesObj& renderObj);

    UINTSclaleTo<float> starSpeed{8.0f, 0.0f, 0};
    PerSecondCounterRnd starRate;
    MediaDirection starDirection;
    MediaParamT<unsigned int> starSize{0u};
    UINTSclaleTo<float> glowFactor{0.04f, 1.0f, 0};
    TimeParam holdTime;
    TimeParam fadeInTime;
    TimeParam fadeOutTime;
};
