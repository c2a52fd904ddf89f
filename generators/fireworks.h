// Fireworks: sparks fly out of the generator's centre and leave trails of fading,
// growing particles; the cores and a larger glow are drawn into two targets and
// composited over the picture. A burst follows each switch of the timeline out of its
// off phase; under an always-on timeline the sparks come as a steady stream.
#pragma once

#include "generators/generator_kinds.h"

class QS_Firework : public QS_ParticleOriginGenerator {
public:
    QS_Firework();
    QS_Firework(const QS_Firework&) = default;

    // A new spark: attributes and processes for a life of `lifetime` seconds.
    virtual void InitSpark(GeneratorParticle& particle, float lifetime) = 0;

    void UpdateParticles(float t, QS_ParticlesObj& renderObj) override;
    void DrawParticles(QS_ABRender& renderer, QS_ParticlesObj& renderObj) override;
    void AttachRenderObj(QS_ParticlesObj& renderObj) override;
    // The composite lays the frame behind under the sparks whatever the blend mode says.
    bool NeedsBackgroundCopy() override { return true; }

    // The cores (layer 0) and glows (layer 1) of every spark, then every trail particle.
    void FillLayers(QS_ParticlesObj& renderObj);
    // Layer 0 into one target, layer 1 into the other, then both over the picture
    // through "Main". Shared by every generator drawn as cores and glows.
    static void DrawCoresAndGlows(QS_TexParticleGenerator& generator, QS_ABRender& renderer,
                                  QS_ParticlesObj& renderObj);

    MediaParamT<unsigned int> sparkCount{0u};
    MediaParamT<unsigned int> sparkSize{0u};
    UINTSclaleTo<float> sparkSpeed{4.0f, 0.0f, 0};
    UINTSclaleTo<float> glowFactor{0.04f, 1.0f, 0};
    UINTSclaleTo<float> sparkFall{4.0f, 0.0f, 0};   // not stored: 0 in every scene read
    bool burstPending = true;
    float nextSparkTime = 0.0f;

protected:
    void LaunchSpark();
};

class QS_FireworkSimple : public QS_Firework {
public:
    static constexpr DWORD kVersion = 1;

    QS_FireworkSimple() = default;
    QS_FireworkSimple(const QS_FireworkSimple&) = default;

    void Write(IOF_WriteContext& context) override;
    void Read(IOF_ReadContext& context, unsigned version);
    QS_ABObj_Constructor* Clone() const override { return new QS_FireworkSimple(*this); }

    void InitSpark(GeneratorParticle& particle, float lifetime) override;
    void InitParticle(GeneratorParticle& particle, const GeneratorParticle& origin) override;
};

// 1 / seconds for a life process; a life of no length ends at the first step that has
// any time in it instead of turning the life into NaN.
float LifeRate(float seconds);
