/*
 * Sets up particles, gives them routines and moves whole lists of them on by one step. Step lets
 * the life routine decide first, resets the per-step values, runs the chain over them, then
 * derives direction and perpendicular from the resulting velocity; StepParticles drops the
 * particles whose step answers false.
 */
#include "particles/particle.h"

#include <cmath>

void Particle::Init(const D3DXVECTOR3& point) {
    D3DXMatrixIdentity(&transform);
    position = point;
    velocity = constantAcceleration = stepAcceleration = direction = perpendicular = D3DXVECTOR3(0, 0, 0);
    age = 0.0f;
    size = alpha = 1.0f;
    spin = 0.0f;
    for (float& m : multipliers) m = 1.0f;
    segmentIndex = 0;
    atlasCell[0] = atlasCell[1] = 1.0f;
    atlasCell[2] = atlasCell[3] = 0.0f;
    flags = 0;
    routines.clear();
    SetLifeRoutine(RoutineHandle());
}

void Particle::AddRoutine(const RoutineHandle& routine, bool applyNow) {
    routines.push_back(routine);
    if (applyNow && routine) routine->Apply(0.0f, *this);
}

void Particle::SetLifeRoutine(const RoutineHandle& routine) {
    lifeRoutine_ = routine;
    // life_ borrows what lifeRoutine_ owns, so the two must be set together; it is null for a
    // routine without a limit, which Step still runs.
    life_ = dynamic_cast<const ParticleLifeRoutine*>(routine.get());
}

bool Particle::Step(float dt) {
    if (InnerParticleRoutine* life = lifeRoutine_.get())
        if (!life->Apply(dt, *this)) return false;
    // Routines multiply into these, so a factor left from the last step would compound: 0.5 would
    // become 0.25.
    for (float& m : multipliers) m = 1.0f;
    stepAcceleration = D3DXVECTOR3(0, 0, 0);
    bool alive = true;
    for (const RoutineHandle& r : routines) {
        if (r && !r->Apply(dt, *this)) {
            alive = false;
            break;
        }
    }
    // The direction follows the velocity even on the step that ends the particle: its
    // last quad is still drawn with it.
    const float length = std::sqrt(velocity.x * velocity.x + velocity.y * velocity.y + velocity.z * velocity.z);
    if (length > 0.0f)
        direction = velocity / length;
    else
        direction = D3DXVECTOR3(0, 1, 0);
    // A velocity of (3, 4, 0) gives direction (0.6, 0.8, 0) and perpendicular (-0.8, 0.6, 0).
    perpendicular = D3DXVECTOR3(-direction.y, direction.x, 0);
    return alive;
}

ParticleHandle SpawnParticle(ParticleList& list, const D3DXVECTOR3& point) {
    ParticleHandle p(new Particle());
    p->Init(point);
    list.push_back(p);
    return p;
}

void StepParticles(ParticleList& list, float dt) {
    for (auto it = list.begin(); it != list.end();) {
        PrefetchAhead(it, list.end());
        if ((*it)->Step(dt))
            ++it;
        else
            it = list.erase(it);
    }
}

void ClearRoutineList(Particle& p) { p.routines.clear(); }
