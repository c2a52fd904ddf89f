#include "particles/rain_on_glass.h"

#include <algorithm>
#include <cmath>

#include "core/stream/io_context.h"
#include "core/util/math_util.h"
#include "particles/particle_system_mech.h"
#include "particles/routines.h"
#include "platform/win/crt_rand.h"

ORV_REGISTER_CLASS(QS_ABObj_Constructor, QS_RainOnGlass);

namespace {

// Cell (u scale, v scale, u offset, v offset) of a drop shape in the 2 x 2 atlas:
// shape 0 is the runner, 1 to 3 are beads.
void SetShapeCell(Particle& p, int shape) {
    p.atlasCell[0] = p.atlasCell[1] = 0.5f;
    p.atlasCell[2] = (shape & 1) ? 0.5f : 0.0f;
    p.atlasCell[3] = (shape & 2) ? 0.5f : 0.0f;
}

}  // namespace

// --- Routines ----------------------------------------------------------------------

bool IPR_RainFall::Apply(float dt, Particle& p) {
    if (dt >= remaining) {
        // The last step of the fall does not move the drop: it settles short of its
        // landing point by the part of the fall that step would have covered.
        remaining = 0.0f;
        p.flags &= ~kDropFalling;
        if (!(p.flags & kDropMerging)) p.alpha = 1.0f;
        return true;
    }
    const float x = 1.0f - dt / remaining;
    remaining -= dt;
    p.position = landing - (landing - p.position) * x;
    p.alpha = 1.0f - (1.0f - p.alpha) * x;
    return true;
}

IPR_RainDynamic::IPR_RainDynamic(const D3DXVECTOR3& gravity) : gravity(gravity) {
    drag = 1.0f + 19.0f * RandomFraction();
    interval = 0.1f + 0.9f * RandomFraction();
}

bool IPR_RainDynamic::Apply(float dt, Particle& p) {
    if ((p.flags & (kDropMerging | kDropFalling)) || !(p.flags & kDropRunning)) return true;
    const float s = p.size;
    if (s > 1.0f) {
        p.constantAcceleration = gravity;   // a big drop always slides
    } else if (D3DXVec3Dot(&p.velocity, &gravity) >= 0.0f) {
        p.constantAcceleration = gravity - p.velocity * (drag / (s * s * s));
    } else {
        // Pushed against gravity: the drop stops.
        p.constantAcceleration = D3DXVECTOR3(0, 0, 0);
        p.velocity = D3DXVECTOR3(0, 0, 0);
    }
    if (s > kSmallestRunner) {
        // A runner loses size with the distance it covers, down to the smallest runner:
        // a long step at a high speed would otherwise leave it with no size, or a
        // negative one whose drag then drives it on without bound.
        p.size = std::max(s - D3DXVec3Length(&p.velocity) * dt * 0.001f, kSmallestRunner);
    }
    if (elapsed > interval) {
        drag = 1.0f + 19.0f * RandomFraction();
        interval = 0.1f + 0.9f * RandomFraction();
        elapsed = 0.0f;
    } else {
        elapsed += dt;
    }
    return true;
}

bool IPR_RainMerge::Apply(float dt, Particle& p) {
    Particle* B = other.get();
    if (!B) return false;
    // A merge whose time is used up ends on any step, a still one (dt 0) included:
    // the fade below would divide 0 by 0.
    if (dt > remaining || !(remaining > 0.0f)) {
        const double volume = double(B->size) * B->size * B->size + double(p.size) * p.size * p.size;
        B->size = std::min(float(std::pow(volume, double(0.33333334f))), kLargestDrop);
        if (!(B->flags & kDropRunning)) {
            B->flags |= kDropRunning;
            SetShapeCell(*B, 0);
            D3DXMatrixIdentity(&B->transform);
        }
        return false;
    }
    const float x = 1.0f - dt / remaining;
    remaining -= dt;
    p.alpha *= x;
    p.position = B->position - (B->position - p.position) * x;
    return true;
}

IPR_RainInteractionRoutine::IPR_RainInteractionRoutine(const MediaQuad& pane)
    : IPR_InteractionRoutine(ConditionHandle(new PRC_CrossQuad(pane)), ActionHandle(new PRA_Die())) {}

bool IPR_RainInteractionRoutine::Apply(float dt, Particle& p) {
    if (p.flags & kDropFalling) return true;
    return IPR_InteractionRoutine::Apply(dt, p);
}

bool PRA_RainMerge::Perform(Particle& A, const ParticleHandle& lower) {
    if (A.flags & (kDropMerging | kDropFalling)) return false;
    if (!lower || (lower->flags & (kDropMerging | kDropFalling))) return true;
    A.AddRoutine(RoutineHandle(new IPR_RainMerge(lower)), false);
    A.flags |= kDropMerging;
    A.velocity = D3DXVECTOR3(0, 0, 0);
    A.constantAcceleration = D3DXVECTOR3(0, 0, 0);
    return false;
}

PRA_RainMerge& PRA_RainMerge::Shared() {
    static PRA_RainMerge* const shared = new PRA_RainMerge();   // kept to the end of the program
    return *shared;
}

// --- System ------------------------------------------------------------------------

void QS_RainOnGlass::AttachMech(KZI_ParticleSystemMech* m) {
    appearance.flags |= ParticleAppearance::kFlagFixedSize | ParticleAppearance::kFlagFixedAlpha;
    AttachBase(m);
    m->ReserveLayer(0, 0);
    interaction = RoutineHandle(new IPR_RainInteractionRoutine(emitter.quad));
}

D3DXVECTOR3 QS_RainOnGlass::ScreenDirection() const {
    const D3DXVECTOR4& d = direction.Direction();
    return D3DXVECTOR3(d.x, -d.y, d.z);
}

void QS_RainOnGlass::SetUpDrop(Particle& p) {
    const int shape = crt_rand() % 4;
    const D3DXVECTOR3 landing = p.position;
    const D3DXVECTOR3 D = ScreenDirection();
    RoutineHandle fall(new IPR_RainFall(landing));
    p.flags |= kDropFalling;
    p.alpha = 0.0f;
    p.position = landing - D * (float(appearance.baseSize.Get()) * 10.0f * p.size);
    p.AddRoutine(fall, false);
    p.AddRoutine(RoutineHandle(new IPR_RainDynamic(D * gravity.Result())), false);
    p.AddRoutine(RoutineHandle(new IPR_Kinematic()), false);
    p.AddRoutine(interaction, false);
    // Drops get no colour routine: they take the first colour as it would in mode 0.
    const std::vector<COLORREF>& colours = appearance.color.colors.Get();
    p.color = colours.empty() ? 0xFFFFFFu : colours[0];
    float angle = float(appearance.startAngle.Get());
    if (shape == 0) {
        p.flags |= kDropRunning;
    } else {
        p.size = 0.5f + 0.3f * RandomFraction();
        const int spread = int(std::min(appearance.angleSpread.Get(), 360u));
        angle += float(crt_rand() % (2 * spread + 1) - spread);
    }
    SetShapeCell(p, shape);
    D3DXMatrixRotationZ(&p.transform, angle * kMathPi / 180.0f);
}

ParticleList QS_RainOnGlass::EmitParticles(float dt) {
    // The controller's step has already moved every drop by dt: the drops step once
    // a frame, so their fall, merge and drag times run at the clock's rate.
    MergeTouchingParticles(particles, float(appearance.baseSize.Get()) * 0.9f, PRA_RainMerge::Shared());
    int n = std::min(counter.Count(dt), kMaxDropsPerStep);
    const size_t room = particles.size() < kMaxDrops ? kMaxDrops - particles.size() : 0;
    if (size_t(n) > room) n = int(room);
    if (n <= 0) return {};
    ParticleList born = emitter.Emit(n);
    for (const ParticleHandle& p : born) SetUpDrop(*p);
    particles.insert(particles.end(), born.begin(), born.end());
    return {};
}

// --- Stored block ------------------------------------------------------------------

void QS_RainOnGlass::Write(IOF_WriteContext& context) {
    context.WriteBlockHeader("QS_RainOnGlass", kVersion);
    context.WriteUInt(counter.rate.Get());
    WriteMediaQuad(context, emitter.quad);
    context.WriteUInt(gravity.Get());
    context.WriteUInt(direction.Get());
    WriteCtrlBlock(context);
}

void QS_RainOnGlass::Read(IOF_ReadContext& context, unsigned) {
    counter.rate.Set(context.ReadUInt());
    ReadMediaQuad(context, emitter.quad);
    gravity.Set(context.ReadUInt());
    direction.Load(context.ReadUInt());
    ReadCtrlBlock(context);
}
