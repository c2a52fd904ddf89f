/*
 * Drives two kinds of particle field on one quad layer. For the star field, emission puts stars at
 * one end of a unit depth range with a velocity along depth; an update then advances the clocks,
 * moves the stars and writes their quads, enlarged about the centre by the inverse of depth. The
 * other field compares its live particles with the number its density asks for and emits the
 * difference. Both use the inherited particle list, and both store their own values ahead of the
 * common controller block, so Read must follow the order of Write.
 */
#include "particles/through_space.h"

#include <algorithm>
#include <cmath>

#include "core/stream/io_context.h"
#include "core/timing/timing.h"
#include "core/util/math_util.h"
#include "particles/particle_system_mech.h"
#include "particles/routines.h"
#include "scene/surfaces/surfaces.h"

ORV_REGISTER_CLASS(QS_ABObj_Constructor, KZI_ThroughSpaceCtrl);
ORV_REGISTER_CLASS(QS_ABObj_Constructor, KZI_FieldPtclSys);

namespace {

// Weight on the emission time: without a timeline the factor is 1, so the counter sees real time.
// A value of 0.5 makes a step of 0.04 count as 0.02.
float TimelineValue(const KZI_SmartTiming& timing) {
    const KZI_Timing* timeline = timing.CurrentTimeline();
    return timeline ? timeline->GetValue() : 1.0f;
}

}  // namespace

// --- Through space ------------------------------------------------------------------

void KZI_ThroughSpaceCtrl::AttachMech(KZI_ParticleSystemMech* m) {
    AttachBase(m);
    m->ReserveLayer(0, 0);
}

ParticleList KZI_ThroughSpaceCtrl::EmitParticles(float dt) {
    int n = counter.Count(dt * TimelineValue(timing));
    // The sizes are unsigned, so a list at or over the cap must be caught before subtracting, or
    // the room would wrap to a huge number. With 16380 live stars the room is 4.
    const size_t room = particles.size() < kMaxLiveParticles ? kMaxLiveParticles - particles.size() : 0;
    if (n <= 0 || room == 0) return {};
    if (size_t(n) > room) n = int(room);
    ParticleList born = area.Emit(n);
    for (const ParticleHandle& handle : born) {
        Particle& p = *handle;
        p.AddRoutine(RoutineHandle(new IPR_Kinematic()), false);
        appearance.PrepareParticle(p, RoutineHandle(new IPR_ConstantAge(kStarLifetime)));
        // The range is crossed in one lifetime: 0.2 depth units per second for 5 seconds is 1.
        p.position.z = receding ? 0.0f : 1.0f;
        p.velocity.z = receding ? kDepthSpeed : -kDepthSpeed;
    }
    // Nearer stars are drawn later.
    if (receding)
        particles.insert(particles.end(), born.begin(), born.end());
    else
        particles.insert(particles.begin(), born.begin(), born.end());
    // The handles were copied into the list, not spliced, because the caller receives the same
    // births.
    return born;
}

// Perspective factor: depth 1 gives 1, depth 0.5 gives 2 and depth 0.25 gives 4, so an approaching
// star grows and moves away from the centre.
float KZI_ThroughSpaceCtrl::DepthScale(float depth) const {
    // Written as a negation so that a NaN depth is refused too.
    if (!(depth > 0.0f)) return 0.0f;
    const float k = 1.0f / depth;
    // A tiny positive depth can overflow the division to infinity; it is then treated like depth
    // 0.
    return std::isfinite(k) ? k : 0.0f;
}

void KZI_ThroughSpaceCtrl::UpdateParticles(float t) {
    flightSpeed.Advance(t);
    rotation.Advance(t);
    const float f = flightSpeed.Step(), r = rotation.Step();
    appearance.Tick(t);
    // Movement uses the flight clock's step, while the appearance above ticks with the unscaled t.
    StepParticles(particles, f);
    Simulate(f);
    angle += rotationDirection.Get() != 0 ? -r : r;
    // Without a mech the clocks, stars and angle have still advanced; what is skipped is the
    // drawing.
    if (!mech) return;
    const D3DXVECTOR3 c = centre.Get();
    D3DXMATRIX turn;
    MatrixRotationAboutPoint(&turn, c, D3DXVECTOR3(0, 0, 1), angle);
    const UINT n = mech->ReserveLayer(0, UINT(std::min<size_t>(particles.size(), kMaxQuadsPerBatch)));
    // The turn about the centre goes into the layer's world matrix, so the vertices below are
    // written unturned.
    if (!mech->layers.layers.empty()) mech->layers.layers[0].UpdateWorld(&turn);
    DX_V::PCT* v = mech->LockLayer(0);
    if (!v) return;
    static const FrameSet kNoFrames;
    const FrameSet& frames = appearance.frameSets.empty() ? kNoFrames : appearance.frameSets[0];
    const float w = float(appearance.baseSize.Get());
    float uL = 0.0f, uR = frames.uScale, vT = 0.0f, vB = frames.vScale;
    if (appearance.horizontalMirror.Get() != 0) std::swap(uL, uR);
    if (appearance.verticalMirror.Get() != 0) std::swap(vT, vB);
    // Corner order is left-bottom, left-top, right-bottom, right-top in texture terms, and must
    // match the order of corners[] below.
    const float us[4] = {uL, uL, uR, uR}, vs[4] = {vB, vT, vB, vT};
    const int orientation = appearance.orientation.Get();
    const float spinTotal = appearance.spin.Total();
    const COLORREF first = appearance.color.colors.Get().empty() ? 0u : appearance.color.colors.Get()[0];
    const float alphaByte = float(appearance.color.transparency.Result());
    UINT q = 0;
    // Counts written quads, not visited stars, so a skipped star does not use up room in the
    // layer.
    for (auto it = particles.begin(); it != particles.end() && q < n; ++it) {
        const Particle& p = **it;
        const float k = DepthScale(p.position.z);
        // A star at depth 0 would be scaled without bound: it is not drawn this frame.
        if (k == 0.0f) continue;
        D3DXMATRIX M = p.transform;
        // Orientation 2 turns a star by its own share of the total spin; orientation 1 turns it
        // according to its direction from the centre.
        if (orientation == 2) {
            D3DXMATRIX R;
            D3DXMatrixRotationZ(&R, p.spin * spinTotal);
            D3DXMatrixMultiply(&M, &p.transform, &R);
        } else if (orientation == 1) {
            D3DXMATRIX R;
            MatrixRotationBetween(&R, D3DXVECTOR3(p.position.x - c.x, p.position.y - c.y, 0.0f), D3DXVECTOR3(1, 0, 0));
            D3DXMatrixMultiply(&M, &p.transform, &R);
        }
        D3DXVECTOR3 X(w, 0, 0), Y(0, w * frames.aspect, 0);
        // Transformed as directions, so a translation in M has no effect; the position is added
        // with the corners.
        D3DXVec3TransformNormal(&X, &X, &M);
        D3DXVec3TransformNormal(&Y, &Y, &M);
        const D3DXVECTOR3 hx = X * 0.5f, hy = Y * 0.5f;
        const D3DXVECTOR3 corners[4] = {p.position - hx + hy, p.position - hx - hy, p.position + hx + hy,
                                        p.position + hx - hy};
        for (int i = 0; i < 4; ++i) {
            // Scaling the corner rather than the star's position alone enlarges size and distance
            // together: with the centre at 0 and k = 2, a corner at 3 lands at 6.
            const D3DXVECTOR3 s = c + (corners[i] - c) * k;
            v[i].x = s.x;
            v[i].y = s.y;
            v[i].z = s.z;
            // Maps the frame's texture range into the particle's atlas cell, scale first and then
            // offset: 1 * 0.25 + 0.5 = 0.75.
            v[i].u = us[i] * p.atlasCell[0] + p.atlasCell[2];
            v[i].v = vs[i] * p.atlasCell[1] + p.atlasCell[3];
        }
        ::SetQuadColor(v, first, alphaByte * appearance.AlphaAtAge(p));
        v += 4;
        ++q;
    }
    mech->UnlockLayer(0);
    // May be less than n, since stars at depth 0 wrote nothing.
    mech->layers.counts[0] = q;
}

void KZI_ThroughSpaceCtrl::Write(IOF_WriteContext& context) {
    context.WriteBlockHeader("KZI_ThroughSpaceCtrl", kVersion);
    context.WriteUInt(counter.rate.Get());
    WriteMediaQuad(context, area.quad);
    context.WriteUInt(rotation.Get());
    context.WriteInt(rotationDirection.Get());
    const D3DXVECTOR3 c = centre.Get();
    context.WriteFloat(c.x);
    context.WriteFloat(c.y);
    context.WriteFloat(c.z);
    context.WriteBool(receding);
    context.WriteUInt(flightSpeed.Get());
    WriteCtrlBlock(context);
}

void KZI_ThroughSpaceCtrl::Read(IOF_ReadContext& context, unsigned version) {
    counter.rate.Set(context.ReadUInt());
    ReadMediaQuad(context, area.quad);
    rotation.Ref() = context.ReadUInt();
    rotation.Recompute();
    rotationDirection.Load(context.ReadInt());
    D3DXVECTOR3 c;
    c.x = context.ReadFloat();
    c.y = context.ReadFloat();
    c.z = context.ReadFloat();
    centre.Load(c);
    receding = context.ReadBool();
    // Version 1 data holds no flight speed, and reading one would shift the values after it; the
    // speed is derived at the end instead.
    if (version >= 2) {
        flightSpeed.Ref() = context.ReadUInt();
        flightSpeed.Recompute();
    }
    if (version < 3) {
        // Older fields faded their stars by these profiles; a newer appearance block
        // read below replaces them.
        FadeProfile& size = appearance.sizeProfile;
        if (size.fadeInEnd.Get() != 0) size.fadeInEnd.Set(0);
        size.fadeOutStart.Set(100);
        appearance.alphaProfile.fadeInEnd.Set(receding ? 0 : 10);
        appearance.alphaProfile.fadeOutStart.Set(receding ? 90 : 100);
    }
    ReadCtrlBlock(context);
    if (version == 1) {
        // The first fields flew at the appearance clock's speed.
        flightSpeed = appearance.clock;
        // Must follow the copy, or the flight speed would become 100 as well.
        appearance.clock.Set(100);
    }
}

// --- Field ----------------------------------------------------------------------

void KZI_FieldPtclSys::AttachMech(KZI_ParticleSystemMech* m) {
    AttachBase(m);
    m->ReserveLayer(0, 0);
}

// Rounds down: 3 positions at density 0.5 give 1. Zero, negative and NaN products give 0, a
// density above 1 gives the position count, and the 2^30 limit keeps the result within int.
int KZI_FieldPtclSys::Wanted() const {
    const size_t count = positions.Entries().size();
    const double wanted = double(count) * double(density.Result());
    if (!(wanted > 0.0)) return 0;
    return wanted >= double(count) ? int(std::min<size_t>(count, 1u << 30)) : int(wanted);
}

void KZI_FieldPtclSys::InitParticle(Particle& p, float startAge) {
    appearance.PrepareParticle(p, RoutineHandle(new IPR_ConstantAge(lifetime.Seconds())));
    p.age = startAge;
    p.AddRoutine(RoutineHandle(new IPR_Kinematic()), false);
    p.velocity = directions.RandomDirection() * speedValue.Result();
}

// Elapsed time plays no part: with 125 wanted and 120 alive, 5 are born, so particles that have
// died are replaced at the next call.
ParticleList KZI_FieldPtclSys::EmitParticles(float) {
    const int n = Wanted() - int(std::min<size_t>(particles.size(), 1u << 30));
    if (n <= 0) return {};
    ParticleList born = positions.Emit(n);
    for (const ParticleHandle& p : born) InitParticle(*p, 0.0f);
    particles.insert(particles.end(), born.begin(), born.end());
    return born;
}

void KZI_FieldPtclSys::Reset() {
    particles.clear();
    if (timing.Kind() != 0) return;
    ParticleList born = positions.Emit(Wanted());
    // Random ages spread the deaths out; with equal ages the whole starting field would expire
    // together.
    for (const ParticleHandle& p : born) InitParticle(*p, RandomFraction() * lifetime.Seconds());
    particles.splice(particles.end(), born);
}

void KZI_FieldPtclSys::Write(IOF_WriteContext& context) {
    context.WriteBlockHeader("KZI_FieldPtclSys", kVersion);
    context.WriteUInt(lifetime.Get());
    context.WriteUInt(density.Get());
    positions.Write(context);
    context.WriteUInt(directions.Get());
    context.WriteUInt(directions.spread.Get());
    context.WriteUInt(speedValue.Get());
    WriteCtrlBlock(context);
}

void KZI_FieldPtclSys::Read(IOF_ReadContext& context, unsigned) {
    lifetime.Set(context.ReadUInt());
    lifetime.NotifyChanged(nullptr);
    density.Set(context.ReadUInt());
    positions.Read(context);
    directions.Load(context.ReadUInt());
    directions.spread.Load(context.ReadUInt());
    speedValue.Set(context.ReadUInt());
    ReadCtrlBlock(context);
}
