/*
 * Steps generator particles through their chains of processes and copies them together with those
 * chains. StepParticles hands a particle to its processes in order; they change its position and
 * channels, and a false result removes it. Processes meet through the channels: PFade follows Age
 * and PSteady follows Life, so another process must advance these, and its place in the chain
 * decides whether they see the new or the previous value. Velocities, timers and remaining fades
 * live in the processes, which is why copies clone them.
 */
#include "generators/generator_particle.h"

#include "core/params/compound_param.h"
#include "core/params/scaled_param.h"
#include "core/util/math_util.h"
#include "platform/win/crt_rand.h"

namespace {

// Size and Alpha are factors, so 1 is neutral; life, age and angle count up from 0.
void StartAttributes(float* a) {
    for (int i = 0; i < kGeneratorAttributeCount; ++i) a[i] = 1.0f;
    a[Life] = 0.0f;
    a[Age] = 0.0f;
    a[Angle] = 0.0f;
}

}  // namespace

GeneratorParticle::GeneratorParticle() : position(0, 0, 0), previousPosition(0, 0, 0) { StartAttributes(attributes); }

GeneratorParticle::GeneratorParticle(const D3DXVECTOR3& at) : position(at), previousPosition(at) {
    StartAttributes(attributes);
}

GeneratorParticle::GeneratorParticle(const GeneratorParticle& o)
    : position(o.position), previousPosition(o.previousPosition) {
    for (int i = 0; i < kGeneratorAttributeCount; ++i) attributes[i] = o.attributes[i];
    processes.reserve(o.processes.size());
    for (const auto& process : o.processes) processes.emplace_back(process->Clone());
}

GeneratorParticle& GeneratorParticle::operator=(const GeneratorParticle& o) {
    if (this != &o) {
        // Cloning finishes before the target is touched, so an exception during it leaves the old
        // particle whole. The assignment from the temporary then picks the move operator, not this
        // one again.
        GeneratorParticle copy(o);
        *this = std::move(copy);
    }
    return *this;
}

void StepParticles(GeneratorParticleList& list, float dt) {
    for (auto it = list.begin(); it != list.end();) {
        bool keep = true;
        // The call stands left of && so that it runs even when keep is already false. A particle
        // without processes is kept.
        for (auto& process : it->processes) keep = process->Process(dt, *it) && keep;
        if (keep)
            ++it;
        else
            it = list.erase(it);
    }
}

// lifeRate is the inverse of the lifetime: 0.5 per second takes Life from 0 to 1 in two seconds.
bool PLifeConst::Process(float dt, GeneratorParticle& p) {
    p[Life] += lifeRate * dt;
    return p[Life] < 1.0f;
}

bool PAgeConst::Process(float dt, GeneratorParticle& p) {
    p[Age] += dt;
    return p[Age] < maxAge;
}

bool PSpin::Process(float dt, GeneratorParticle& p) {
    p[Angle] += spinRate * dt;
    return true;
}

// Adds the part of the change due for the time since the last call, then shrinks the window and
// the remainder. A change of -1 over ages 1 to 3 gives -0.5 at age 2 and the remaining -0.5 at age
// 3, so the total does not depend on step sizes.
bool PFade::Process(float, GeneratorParticle& p) {
    if (remainingChange == 0.0f || !ValidAttribute(attribute)) return true;
    const float age = p[Age];
    if (fromAge > age) return true;
    // Also takes windows of no length, so the division below has toAge greater than fromAge.
    if (age >= toAge) {
        p[attribute] += remainingChange;
        remainingChange = 0.0f;
        return true;
    }
    const float share = (age - fromAge) / (toAge - fromAge) * remainingChange;
    p[attribute] += share;
    remainingChange -= share;
    fromAge = age;
    return true;
}

bool PSteady::Process(float dt, GeneratorParticle& p) {
    if (ValidAttribute(attribute) && lifeLow < p[Life] && p[Life] < lifeHigh) p[attribute] += ratePerSecond * dt;
    return true;
}

// When the interval has run out, about one draw in three starts a 0.2 second flash; otherwise the
// channel rests at its base. The value is set, not added, so it overwrites what other processes
// did to that channel.
bool PTwinkle::Process(float dt, GeneratorParticle& p) {
    timer += dt;
    if (timer > interval) {
        if (crt_rand() % 3 == 0) {
            const float flash = baseValue * (1.0f + 0.5f * RandomFraction());
            if (ValidAttribute(attribute)) p[attribute] = flash;
            interval = 0.2f;
        } else {
            if (ValidAttribute(attribute)) p[attribute] = baseValue;
            interval = 0.2f + 2.3f * RandomFraction();
        }
        timer = 0.0f;
    }
    return true;
}

bool PKinetic::Process(float dt, GeneratorParticle& p) {
    p.position += acceleration * (0.5f * dt * dt) + velocity * dt;
    velocity += acceleration * dt;
    return true;
}

PBrownian::PBrownian(const BrownianSettings& s) : settings(&s), acceleration(0, 0, 0) {
    // Named locals fix the order of the two random draws, y before x.
    const float ry = RandomFraction();
    const float rx = RandomFraction();
    velocity = D3DXVECTOR3(rx * 200.0f - 100.0f, ry * 200.0f - 100.0f, 0.0f);
    retargetTimer = 1.0f + 4.0f * RandomFraction();
}

namespace {

// The acceleration that reaches `target` from `velocity` in `time` seconds. A steer time
// of 0 (a stored setting) would divide by zero and fill the particle with NaNs: the
// velocity is then taken at once.
void Steer(D3DXVECTOR3& velocity, D3DXVECTOR3& acceleration, float& accelerationTime, const D3DXVECTOR3& target,
           float time) {
    if (time > 0.0f) {
        // Going from 20 to 100 in 2 seconds takes an acceleration of 40.
        acceleration = (target - velocity) / time;
        accelerationTime = time;
    } else {
        velocity = target;
        acceleration = D3DXVECTOR3(0, 0, 0);
        accelerationTime = 0.0f;
    }
}

}  // namespace

bool PBrownian::Process(float dt, GeneratorParticle& p) {
    const D3DXVECTOR3 mn = settings->region.corners[0].Get();
    const D3DXVECTOR3 mx = settings->region.corners[3].Get();
    const float K = settings->speedFactor.Result();
    const float I = settings->retargetInterval.Result();
    const float T = settings->steerTime.Result();
    const D3DXVECTOR3& at = p.position;
    const bool outside = at.y > mx.y || at.y < mn.y || at.x < mn.x || at.x > mx.x;
    if (!outside) {
        inside = true;
    } else {
        const bool still = acceleration.x == 0.0f && acceleration.y == 0.0f && acceleration.z == 0.0f;
        // Turns towards the centre on leaving the region, and again once an earlier acceleration
        // has ended. Doing so at each step outside would keep restarting the steering.
        if (inside || still) {
            D3DXVECTOR3 d((mn.x + mx.x) / 2 - at.x, (mn.y + mx.y) / 2 - at.y, 0.0f - at.z);
            D3DXVec3Normalize(&d, &d);
            Steer(velocity, acceleration, accelerationTime, d * 100.0f, T);
        }
        inside = false;
    }
    retargetTimer -= dt;
    if (retargetTimer < 0.0f) {
        retargetTimer = 0.5f * I + RandomFraction() * (1.5f * I - 0.5f * I);
        if (inside) {
            const float ty = RandomFraction() * 200.0f - 100.0f;
            const float tx = RandomFraction() * 200.0f - 100.0f;
            Steer(velocity, acceleration, accelerationTime, D3DXVECTOR3(tx, ty, 0.0f), T);
        }
    }
    accelerationTime -= dt;
    // Without this stop the velocity would run on past its target.
    if (accelerationTime < 0.0f) {
        acceleration = D3DXVECTOR3(0, 0, 0);
        accelerationTime = 0.0f;
    }
    // K scales the displacement and not the velocity, so steering works in unscaled units.
    p.position += (acceleration * (0.5f * dt * dt) + velocity * dt) * K;
    velocity += acceleration * dt;
    return true;
}
