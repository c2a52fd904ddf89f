// The particle record and its behaviour chain. A particle has no behaviour of its own:
// the system that makes it attaches small routines (motion, life, colour, wobble), and
// each step runs the life routine, then the chain; the first routine that answers false
// ends the particle.
#pragma once

#include <cstddef>
#include <cstdint>
#include <list>
#include <vector>

#include "core/params/safe_ptr.h"
#include "platform/d3dx/d3dx_math.h"
#include "platform/win/types.h"

struct Particle;

class InnerParticleRoutine {
public:
    virtual ~InnerParticleRoutine() = default;
    // True keeps the particle alive.
    virtual bool Apply(float dt, Particle& p) = 0;
};

// Life routines (IPR_ConstantAge and its descendants) also tell the span they allow.
class ParticleLifeRoutine : public InnerParticleRoutine {
public:
    virtual float LifeLimit() const = 0;
};

using RoutineHandle = QS_SafePtr<InnerParticleRoutine>;

// Indexes into Particle::multipliers.
enum ParticleChannel : int {
    kChannelFree0 = 0,
    kChannelSize = 1,        // read by the size curve
    kChannelAlpha = 2,       // read by the alpha curve
    kChannelFree3 = 3,
    kChannelAlong = 4,       // offset along direction, in units
    kChannelSideways = 5,    // offset along perpendicular, in units
    kChannelPathSide = 6,    // sideways factor of the path routines
    kChannelCount = 7,
};

struct Particle {
private:
    // First, so that the head of the record holds what every step and quad reads first.
    const ParticleLifeRoutine* life_ = nullptr;   // lifeRoutine_, when it is a life routine
    RoutineHandle lifeRoutine_;                   // may hold nothing

public:
    D3DXMATRIX transform;                 // own orientation (the appearance's start rotation)
    D3DXVECTOR3 position{0, 0, 0};        // picture pixels; z is depth
    D3DXVECTOR3 velocity{0, 0, 0};        // units per second
    D3DXVECTOR3 constantAcceleration{0, 0, 0};
    D3DXVECTOR3 stepAcceleration{0, 0, 0};   // rebuilt every step by the force routines
    D3DXVECTOR3 direction{0, 0, 0};       // unit velocity, (0, 1, 0) at rest
    D3DXVECTOR3 perpendicular{0, 0, 0};   // (-direction.y, direction.x, 0)
    // The four scalars the increment routine addresses by index 0..3, in this order.
    float age = 0.0f;                     // seconds, or distance for distance-driven lives
    float size = 1.0f;                    // size variation fraction, or the size itself
    float alpha = 1.0f;                   // alpha variation fraction, or the alpha itself
    float spin = 0.0f;                    // signed spin factor
    float pathOffset = 0.0f;              // sideways factor of the path routines
    float multipliers[kChannelCount] = {1, 1, 1, 1, 1, 1, 1};   // reset to 1 every step
    std::int32_t segmentIndex = 0;        // last path segment reached
    float atlasCell[4] = {1, 1, 0, 0};    // u scale, v scale, u offset, v offset
    COLORREF color = 0;                   // 0x00BBGGRR
    std::int32_t flags = 0;               // free bits for the concrete systems
    std::vector<RoutineHandle> routines;  // in order of addition

    static constexpr size_t kTypicalChain = 4;

    // Room for a typical chain from the start: growing it one routine at a time would
    // leave the chain's storage apart from the routines made with it.
    Particle() {
        D3DXMatrixIdentity(&transform);
        routines.reserve(kTypicalChain);
    }
    Particle(const Particle&) = delete;
    Particle& operator=(const Particle&) = delete;

    // Every field to its start value, at the point (colour and path offset stay).
    void Init(const D3DXVECTOR3& point);
    // Appends the routine; applyNow runs it once at once with dt 0 (its answer is ignored).
    void AddRoutine(const RoutineHandle& routine, bool applyNow);
    // Replaces the life routine (the old one is released).
    void SetLifeRoutine(const RoutineHandle& routine);
    const RoutineHandle& LifeRoutine() const { return lifeRoutine_; }
    // The life routine as one that has a limit; null without one.
    const ParticleLifeRoutine* Life() const { return life_; }
    // One simulation step; false ends the particle.
    bool Step(float dt);

    // Where the particle is drawn: position plus the along and sideways offsets.
    D3DXVECTOR3 DrawnPoint() const {
        return position + direction * multipliers[kChannelAlong] + perpendicular * multipliers[kChannelSideways];
    }
    // Asks the cache for the record, and (once the record is there) for its life
    // routine and chain. Loops over many particles call them some particles early:
    // particles and routines are separate heap blocks.
    void Prefetch() const {
        const char* self = reinterpret_cast<const char*>(this);
        for (size_t at = 0; at < sizeof(Particle); at += 64) __builtin_prefetch(self + at);
    }
    void PrefetchRoutines() const {
        __builtin_prefetch(life_);
        if (!routines.empty()) __builtin_prefetch(routines.data());
    }
    // age, size, alpha, spin by index 0..3; null for any other index.
    float* Scalar(int index) {
        switch (index) {
            case 0: return &age;
            case 1: return &size;
            case 2: return &alpha;
            case 3: return &spin;
            default: return nullptr;
        }
    }
};

using ParticleHandle = QS_SafePtr<Particle>;
using ParticleList = std::list<ParticleHandle>;

// A new particle at the point, appended to the list.
ParticleHandle SpawnParticle(ParticleList& list, const D3DXVECTOR3& point);
// Every particle steps in order; one whose step answers false leaves the list at once.
void StepParticles(ParticleList& list, float dt);
// Prefetches the record of the particle 8 places after it and the routines of the one
// 4 places after it (none past the end).
inline void PrefetchAhead(ParticleList::const_iterator it, ParticleList::const_iterator end) {
    int i = 0;
    for (; i < 4 && it != end; ++i) ++it;
    if (it == end) return;
    (*it)->PrefetchRoutines();
    for (; i < 8 && it != end; ++i) ++it;
    if (it != end) (*it)->Prefetch();
}
void ClearRoutineList(Particle& p);
