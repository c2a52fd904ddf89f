// The engine's per-particle routines: lives, motion and forces, colour over life,
// increments and level ramps on the particle's values, and the oscillations.
#pragma once

#include "core/params/compound_param.h"
#include "core/params/scaled_param.h"
#include "core/util/math_util.h"
#include "particles/particle.h"
#include "scene/paths/smart_path.h"

// Lives while age <= lifetime.
class IPR_ConstantAge : public ParticleLifeRoutine {
public:
    explicit IPR_ConstantAge(float lifetime) : lifetime(lifetime) {}
    bool Apply(float dt, Particle& p) override {
        p.age += dt;
        return p.age <= LifeLimit();
    }
    float LifeLimit() const override { return lifetime; }

    float lifetime;
};

// The head of a line: ages, never dies.
class IPR_HeadAge : public IPR_ConstantAge {
public:
    using IPR_ConstantAge::IPR_ConstantAge;
    bool Apply(float dt, Particle& p) override {
        p.age += dt;
        return true;
    }
};

// Age is a distance: it grows by speed x dt.
class IPR_ConstDistance : public IPR_ConstantAge {
public:
    IPR_ConstDistance(float lifetime, const UINTSclaleTo<float>* speed) : IPR_ConstantAge(lifetime), speed(speed) {}
    bool Apply(float dt, Particle& p) override {
        p.age += (speed ? speed->Result() : 0.0f) * dt;
        return p.age <= LifeLimit();
    }

    const UINTSclaleTo<float>* speed;   // owned by the system
};

// A distance life whose limit is the length of the path the particle runs on.
class IPR_ConstPath : public IPR_ConstDistance {
public:
    IPR_ConstPath(const UINTSclaleTo<float>* speed, const SplinePath* path);
    float LifeLimit() const override;

    const SplinePath* path;   // owned by the system
};

// Walks its own cursor along the path; the position and velocity follow the path.
class IPR_PathTracker : public IPR_ConstantAge {
public:
    // u is drawn here: speed factor = 2 - (m + u (1 - m)).
    IPR_PathTracker(const SplinePath* path, const MediaParamTB<unsigned int>* width, const UINTSclaleTo<float>* rate,
                    float minimumFactor);
    bool Apply(float dt, Particle& p) override;
    // The cumulative distance of the last segment; 0 with fewer than 2 samples.
    float LifeLimit() const override { return lifetime; }

    const MediaParamTB<unsigned int>* width;
    const UINTSclaleTo<float>* rate;
    float speedFactor;
    PathCursor cursor;   // its own
};

// The point at distance p.age along the path, shifted sideways.
class IPR_PathPoint : public InnerParticleRoutine {
public:
    IPR_PathPoint(const MediaParamTB<unsigned int>* width, const PathCursor& cursor) : width(width), cursor(cursor) {}
    bool Apply(float dt, Particle& p) override;

    const MediaParamTB<unsigned int>* width;
    PathCursor cursor;   // shares its position with the system's cursor
};

// The point at the particle's segment index.
class IPR_IndexedPathPoint : public IPR_PathPoint {
public:
    using IPR_PathPoint::IPR_PathPoint;
    bool Apply(float dt, Particle& p) override;
};

class IPR_Kinematic : public InnerParticleRoutine {
public:
    bool Apply(float dt, Particle& p) override {
        const D3DXVECTOR3 a = p.constantAcceleration + p.stepAcceleration;
        p.position += p.velocity * dt + a * (dt * dt / 2.0f);
        p.velocity += a * dt;
        return true;
    }
};

class IPR_AirResist : public InnerParticleRoutine {
public:
    explicit IPR_AirResist(float k) : k(k) {}
    bool Apply(float, Particle& p) override {
        p.stepAcceleration -= p.velocity * k;
        return true;
    }
    float k;
};

class IPR_Wind : public InnerParticleRoutine {
public:
    IPR_Wind(const D3DXVECTOR3& wind, float k) : wind(wind), k(k) {}
    bool Apply(float, Particle& p) override {
        p.stepAcceleration += (wind - p.velocity) * k;
        return true;
    }
    D3DXVECTOR3 wind;
    float k;
};

// Colour over life from a colour list: mode 0 the first colour, 1 a blend of the first
// two, others a pick along the list.
class IPR_Color : public InnerParticleRoutine {
public:
    // fixedFraction is the one drawn for the particle at creation.
    IPR_Color(const ColorListSettings* settings, float fixedFraction) : settings(settings), f0(fixedFraction) {}
    bool Apply(float dt, Particle& p) override;

    const ColorListSettings* settings;   // the appearance's
    float f0;
};

// Drives one of the particle's values: an index 0..3 into age, size, alpha, spin, or a
// channel 0..6 of the multipliers.
class FloatParamRoutine : public InnerParticleRoutine {
public:
    explicit FloatParamRoutine(int index) : index(index) {}
    int index;
};

// Moves a scalar by rate per second of age until the amount is used up.
class IPR_Increment : public FloatParamRoutine {
public:
    // Indexes outside 0..3 drive nothing.
    IPR_Increment(int index, float amount, float rate, float startAge = 0.0f)
        : FloatParamRoutine(index), lastAge(startAge), remaining(amount), rate(rate) {}
    bool Apply(float dt, Particle& p) override;

    float lastAge;
    float remaining;
    float rate;
};

// A channel factor ramping from the start level at the start age to the end level at
// the end age.
class IPR_IncrementM : public FloatParamRoutine {
public:
    IPR_IncrementM(int channel, float startLevel, float endLevel, float startAge, float endAge)
        : FloatParamRoutine(channel), startLevel(startLevel), endLevel(endLevel), startAge(startAge), endAge(endAge) {}
    bool Apply(float dt, Particle& p) override;

    float startLevel, endLevel, startAge, endAge;
};

class OscilationRoutine : public FloatParamRoutine {
public:
    OscilationRoutine(int channel, float offset) : FloatParamRoutine(channel), offset(offset) {}
    float offset;
};

// channel x= cos(age f + phase) a + offset.
class IPR_Harmonic : public OscilationRoutine {
public:
    IPR_Harmonic(int channel, float phase, float offset, float frequency, float amplitude)
        : OscilationRoutine(channel, offset), phase(phase), frequency(frequency), amplitude(amplitude) {}
    bool Apply(float dt, Particle& p) override;

    float phase, frequency, amplitude;
};

// channel x= noise(t) x amplitude + offset, t the routine's own running time.
class IPR_Perlin : public OscilationRoutine {
public:
    // Draws the noise's coordinate offset (one rand()); does not apply itself.
    IPR_Perlin(int channel, float frequency, float amplitude, float offset);
    bool Apply(float dt, Particle& p) override;

    float t = 0.0f;
    QS_SafePtr<PerlinParams> params;
};

// The particle's channel factor, or null for a channel outside 0..6.
inline float* ChannelOf(Particle& p, int channel) {
    return channel >= 0 && channel < kChannelCount ? &p.multipliers[channel] : nullptr;
}

// The oscillation factories: mode 1 a harmonic, 2 a noise, others nothing. Each
// routine's first factor is applied at once, then it joins the chain.
void AddOscillationToParticle(const OscillationSettings& settings, int channel, Particle& p);
// The same without the offset 1 - a: a pure wave, for the offset channels.
void AddOscillationToParticleNoOffset(const OscillationSettings& settings, int channel, Particle& p);
