// Particle systems on a B-spline path: a stream from the path's start to its end, each
// particle at its own speed, weaving sideways on a wave or on smooth noise that can
// ramp in and out along the path; and a trace laid along the path once per "on" phase
// of the timeline, its particles born around evenly spaced points and drifting aside.
#pragma once

#include <optional>

#include "core/params/media_param.h"
#include "core/params/scaled_param.h"
#include "particles/emitters.h"
#include "particles/particle_system_ctrl.h"
#include "scene/paths/smart_path.h"

class KZI_ParticlePath : public KZI_ParticleSystemCtrl {
public:
    static constexpr DWORD kVersion = 1;
    // No more live particles than one quad layer draws, nor more births in one step
    // than would let a pre-roll keep up.
    static constexpr size_t kMaxLiveParticles = 16384;
    static constexpr int kMaxBirthsPerStep = 1024;
    // The pre-roll fills the path in the time a particle crosses it, but never runs
    // longer than this, nor steps more particles in all than the budget: a crawl
    // along a long path, or a dense stream, would stall the start.
    static constexpr float kMaxPrerollSeconds = 120.0f;
    static constexpr size_t kPrerollBudget = 500000;

    KZI_ParticlePath() = default;
    KZI_ParticlePath(const KZI_ParticlePath& o) = default;

    void Write(IOF_WriteContext& context) override;
    void Read(IOF_ReadContext& context, unsigned version);
    KZI_ParticlePath* Clone() const override { return new KZI_ParticlePath(*this); }
    // The controller's steps, one layer, the path sampled.
    void AttachMech(KZI_ParticleSystemMech* mech) override;
    // With a continuous timeline the stream is pre-run to fill the path (within the
    // budget); otherwise cleared.
    void Reset() override;
    // New particles at the path's first point, staggered over the step.
    ParticleList EmitParticles(float dt) override;
    // The time a particle of speed factor 1 takes along the path; none for a speed
    // that never gets there.
    float PrerollSeconds() override;

    // The wave or noise, the two ramps and the walk along the path.
    void SetUpParticle(Particle& p);

    SplinePath path;
    KZI_EvenImitter emitter;
    MediaSpeedParam pathSpeed{1.0f, 1};   // pixels per second along the path
    UINTSclaleTo<float> speedVariation{-0.01f, 1.0f, 0};   // the slowest factor's complement
    MediaParamT<unsigned int> width{0u};   // sideways excursion, pixels
    MediaParamT<int> noiseMode{0};         // 0 a cosine wave, else smooth noise
    UINTSclaleTo<float> frequency{0.0004f, 0.0f, 0};   // radians per pixel of travel
    UINTSclaleTo<float> startLevel{0.01f, 0.0f, 0};
    UINTSclaleTo<float> endLevel{0.01f, 0.0f, 0};
    UINTSclaleTo<float> rampInEnd{0.01f, 0.0f, 0};     // fractions of the path length
    UINTSclaleTo<float> rampOutStart{0.01f, 0.0f, 0};
};

class KZI_ParticleTrace : public KZI_ParticleSystemCtrl {
public:
    static constexpr DWORD kVersion = 1;
    static constexpr size_t kMaxLiveParticles = 16384;
    static constexpr int kMaxPointsPerStep = 1024;

    KZI_ParticleTrace() = default;
    // The cursor walks this object's own samples: the copy makes its own at attach.
    KZI_ParticleTrace(const KZI_ParticleTrace& o);

    void Write(IOF_WriteContext& context) override;
    void Read(IOF_ReadContext& context, unsigned version);
    KZI_ParticleTrace* Clone() const override { return new KZI_ParticleTrace(*this); }
    void AttachMech(KZI_ParticleSystemMech* mech) override;
    // While the timeline is on, the trail points due in this step; otherwise back to
    // the path's start.
    ParticleList EmitParticles(float dt) override;
    float PrerollSeconds() override { return 0.0f; }

    // One trail particle near the point; the direction is the path's there.
    void EmitTraceParticle(const D3DXVECTOR3& point, const D3DXVECTOR3& direction);

    SplinePath path;
    MediaParamT<unsigned int> count{0u};   // trail points along the whole path
    TimeParam lifetime;
    MediaParamT<unsigned int> radius{0u};   // pixels from the path point
    UINTSclaleTo<float> drift{1.0f, 0.0f, 0};   // pixels per second, sideways
    float travelled = 0.0f;
    bool started = false;    // the phase's first point is laid
    bool finished = false;   // the cursor reached the path's end in this phase
    std::optional<PathCursor> cursor;   // made by AttachMech
};
