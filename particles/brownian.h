// A fixed number of particles wandering inside a rectangle, each picking a new random
// velocity now and then and steered home when it strays; and the fireflies, wanderers
// with glowing trails of short-lived particles, drawn in two layers.
#pragma once

#include <algorithm>

#include "core/params/compound_param.h"
#include "core/params/media_param.h"
#include "core/params/scaled_param.h"
#include "particles/emitters.h"
#include "particles/particle_system_ctrl.h"
#include "particles/particle_tracer.h"

// The wandering: a velocity of its own blended into a new random one over the
// transition at random intervals, and home towards the box's middle when outside.
class IPR_Brownian : public InnerParticleRoutine {
public:
    static constexpr float kHomeSpeed = 100.0f;

    // Draws the first velocity and the first interval.
    IPR_Brownian(const MediaQuad* box, const UINTSclaleTo<float>* speedFactor, const UINTSclaleTo<float>* frequency,
                 const UINTSclaleTo<float>* transition);
    bool Apply(float dt, Particle& p) override;

    // A random velocity of length 75 to 100 in any direction.
    static D3DXVECTOR3 RandomVelocity();
    // Uniform in [0.5 T, 1.5 T], T = 1 / frequency.
    float RandomInterval() const;

    const MediaQuad* box;   // the owner's
    const UINTSclaleTo<float>* speedFactor;
    const UINTSclaleTo<float>* frequency;
    const UINTSclaleTo<float>* transition;
    D3DXVECTOR3 ownVelocity{0, 0, 0};
    D3DXVECTOR3 acceleration{0, 0, 0};
    float remaining = 0.0f;
    float nextChange = 0.0f;
    bool inside = true;
};

class KZI_BrownAnimation : public KZI_ParticleSystemCtrl {
public:
    static constexpr DWORD kVersion = 1;
    // No more wanderers than one quad layer draws.
    static constexpr unsigned kMaxWanderers = 16384;

    KZI_BrownAnimation() = default;
    // The wanderers walk in their own system's box: a copy makes its own at attach.
    KZI_BrownAnimation(const KZI_BrownAnimation& o);

    void Write(IOF_WriteContext& context) override;
    void Read(IOF_ReadContext& context, unsigned version);
    KZI_BrownAnimation* Clone() const override { return new KZI_BrownAnimation(*this); }
    // With a continuous timeline the walk is pre-rolled; with any other the wanderers
    // start afresh, so that they show once the timeline lets them.
    void Reset() override;
    void AttachMech(KZI_ParticleSystemMech* mech) override;
    // The walk clock, the wanderers stepped, one box-sized quad each.
    void UpdateParticles(float t) override;
    ParticleList EmitParticles(float) override { return {}; }

    // The list filled up to the count from the area, or cut to it from its end.
    void Populate();
    unsigned Count() const { return std::min(count.Get(), kMaxWanderers); }

    void WriteBrownBlock(IOF_WriteContext& context);
    void ReadBrown(IOF_ReadContext& context);

    MediaParamT<unsigned int> count{0u};
    UINTSclaleTo<float> speedFactor{0.04f, 0.0f, 0};
    UINTSclaleTo<float> frequency{0.02f, 0.1f, 0};    // velocity changes per second
    UINTSclaleTo<float> transition{0.02f, 0.02f, 0};  // seconds
    KZI_RectImitter area;
    MediaSpeedParam walkSpeed{0.01f, 100};
};

class KZI_Firefly : public KZI_BrownAnimation {
public:
    static constexpr DWORD kVersion = 2;

    KZI_Firefly() = default;
    KZI_Firefly(const KZI_Firefly& o);

    void Write(IOF_WriteContext& context) override;
    void Read(IOF_ReadContext& context, unsigned version);
    KZI_Firefly* Clone() const override { return new KZI_Firefly(*this); }
    // The appearances in screen glow, trails and wanderers.
    int NeedsBackgroundCopy() override;
    void AttachMech(KZI_ParticleSystemMech* mech) override;
    // The wanderers in layer 1, their trails in layer 0.
    void UpdateParticles(float t) override;
    // Trails first, then the wanderers.
    void DrawParticles(QS_ABRender& renderer, int* backgroundCopies) override;

    KZI_ParticleTracer trails;
};
