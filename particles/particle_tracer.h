// Short-lived trail particles dropped around every particle of another system: a
// circle emitter moved to each host particle and a steady counter.
#pragma once

#include "core/params/scaled_param.h"
#include "particles/appearance.h"
#include "particles/emitters.h"

class KZI_ParticleTracer {
public:
    static constexpr int kVersion = 4;
    static constexpr size_t kMaxTrailParticles = 16384;

    KZI_ParticleTracer() = default;
    KZI_ParticleTracer(const KZI_ParticleTracer& o) = default;
    virtual ~KZI_ParticleTracer() = default;

    // Motion, life and look of one trail particle born near origin.
    virtual void InitTracedParticle(Particle& q, const D3DXVECTOR3& origin, float size);
    // New trail particles around each host (while the lifetime is above 0), then every
    // trail particle steps.
    void Trace(const ParticleList& hosts, float size, float dt);

    // The block inside the owner's block, with its own sub-version first.
    void Read(IOF_ReadContext& context);
    void Write(IOF_WriteContext& context);

    KZI_CircleImitter circle;
    KZI_EvenImitter counter;
    ParticleAppearance appearance;
    UINTSclaleTo<float> lifetime{0.01f, 0.0f, 0};        // seconds
    UINTSclaleTo<float> spread{0.01f, 0.0f, 0};          // circle diameter per unit of host size
    UINTSclaleTo<float> launch{0.02f, -1.0f, 0};         // -1: back to the origin over the life
    ParticleList trail;
};
