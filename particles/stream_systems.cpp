/*
 * Emits particles continuously, either across a quad or out of a turning centre. Both systems ask
 * a rate counter for births, scaled by the timeline's value, and cut the answer with Bounded to
 * the step limit and the room left. The stream places and advances its particles itself and
 * returns an empty list, while the vortex appends its births and also returns them. In the vortex,
 * each particle carries a routine that recomputes its velocity from its position and the system's
 * current settings. Reads follow the write order field by field, and the second smoke wraps a
 * complete stream block.
 */
#include "particles/stream_systems.h"

#include <cmath>

#include "core/stream/io_context.h"
#include "core/timing/timing.h"
#include "core/util/math_util.h"
#include "particles/particle_system_mech.h"
#include "particles/routines.h"
#include "platform/win/crt_rand.h"

ORV_REGISTER_CLASS(QS_ABObj_Constructor, QS_StreamPtclSys);
ORV_REGISTER_CLASS(QS_ABObj_Constructor, QS_PtclSmoke2);
ORV_REGISTER_CLASS(QS_ABObj_Constructor, KZI_VortexPtclSys);

namespace {

float TimelineValue(const KZI_SmartTiming& timing) {
    const KZI_Timing* timeline = timing.CurrentTimeline();
    return timeline ? timeline->GetValue() : 1.0f;
}

// n limited to one step's births and to the room left in the list.
int Bounded(int n, int maxBirths, size_t live, size_t maxLive) {
    if (n <= 0) return 0;
    if (n > maxBirths) n = maxBirths;
    // A list at or over the limit has no room, rather than an unsigned difference wrapped round to
    // a huge number.
    const size_t room = live < maxLive ? maxLive - live : 0;
    return size_t(n) > room ? int(room) : n;
}

}  // namespace

// --- Stream ----------------------------------------------------------------------

QS_StreamPtclSys::QS_StreamPtclSys() {
    flightSpeed.SetScale(2.0f);
    flightSpeed.Recompute();
}

void QS_StreamPtclSys::AttachMech(KZI_ParticleSystemMech* m) {
    AttachBase(m);
    m->ReserveLayer(0, 0);
}

ParticleList QS_StreamPtclSys::EmitParticles(float dt) {
    int n = Bounded(counter.Count(TimelineValue(timing) * dt), kMaxBirthsPerStep, particles.size(), kMaxLiveParticles);
    // A particle of no lifetime would still be drawn, whole, on the frame of its birth
    // before its first step ends it: none are released.
    if (lifetime.Get() == 0) n = 0;
    const D3DXVECTOR3 c0 = quad.corners[0].Get(), c1 = quad.corners[1].Get();
    const D3DXVECTOR3 c2 = quad.corners[2].Get(), c3 = quad.corners[3].Get();
    const float s = spread.Result();
    for (int i = 0; i < n; ++i) {
        // One fraction places the particle on the source edge, 0 at c2 and 1 at c0, and also sets
        // the matching point on the target edge, so without spread the paths join equal fractions
        // of the two edges.
        const float m = RandomFraction();
        const D3DXVECTOR3 source = c2 + (c0 - c2) * m;
        // Moves the aim by up to s either way. A raw spread of 100 gives s = 0.2, so a particle
        // starting at 0.5 aims between 0.3 and 0.7. The result is not held to 0..1, so particles
        // near an end may aim past the target edge's corner.
        const float across = m + (RandomFraction() * 2.0f * s - s);
        const D3DXVECTOR3 target = c3 + (c1 - c3) * across;
        D3DXVECTOR3 d = target - source;
        const float length = D3DXVec3Length(&d);
        // A source on its own target has no direction to fly in: it stays put.
        d = length > 0.0f ? d / length : D3DXVECTOR3(0, 0, 0);
        const ParticleHandle handle = SpawnParticle(particles, source);
        Particle& p = *handle;
        appearance.PrepareParticle(p, RoutineHandle(new IPR_ConstantAge(lifetime.Seconds())));
        p.AddRoutine(RoutineHandle(new IPR_Kinematic()), false);
        // The speed is drawn anew for each particle, so jitter can separate particles born in the
        // same step.
        p.velocity = d * flightSpeed.Draw();
        // Spreads the births over the step: with n = 4 and dt = 0.04 the particles are advanced by
        // 0, 0.01, 0.02 and 0.03 seconds, so they do not leave the edge in one visible row. The
        // routines and velocity must be in place first, since this step uses them.
        p.Step(float(i) * dt / float(n));
    }
    return {};
}

void QS_StreamPtclSys::WriteStreamBlock(IOF_WriteContext& context) {
    context.WriteBlockHeader("QS_StreamPtclSys", kVersion);
    context.WriteUInt(counter.rate.Get());
    WriteMediaQuad(context, quad);
    context.WriteUInt(lifetime.Get());
    // The speed pair goes twice, as stored streams hold it.
    for (int i = 0; i < 2; ++i) {
        context.WriteUInt(flightSpeed.Get());
        context.WriteUInt(flightSpeed.jitter.Get());
    }
    context.WriteUInt(spread.Get());
    WriteCtrlBlock(context);
}

// Starts after the header; ReadStreamBlock is the entry for callers whose stream still stands at
// the header.
void QS_StreamPtclSys::Read(IOF_ReadContext& context, unsigned) {
    counter.rate.Set(context.ReadUInt());
    ReadMediaQuad(context, quad);
    lifetime.Set(context.ReadUInt());
    // Stored twice; the second pair is the one that stays.
    for (int i = 0; i < 2; ++i) {
        flightSpeed.Set(context.ReadUInt());
        flightSpeed.jitter.Set(context.ReadUInt());
    }
    spread.Set(context.ReadUInt());
    ReadCtrlBlock(context);
}

void QS_StreamPtclSys::ReadStreamBlock(IOF_ReadContext& context) { Read(context, context.ReadBlockHeader()); }

void QS_StreamPtclSys::Write(IOF_WriteContext& context) { WriteStreamBlock(context); }

void QS_PtclSmoke2::Write(IOF_WriteContext& context) {
    context.WriteBlockHeader("QS_PtclSmoke2", kVersion);
    context.WriteUInt(extra1.Get());
    context.WriteUInt(extra2.Get());
    context.WriteInt(extra3.Get());
    WriteStreamBlock(context);
}

void QS_PtclSmoke2::Read(IOF_ReadContext& context, unsigned) {
    // The three extras come before the nested stream block and have to be consumed first to reach
    // its header.
    extra1.Load(context.ReadUInt());
    extra2.Load(context.ReadUInt());
    extra3.Load(context.ReadInt());
    ReadStreamBlock(context);
}

// --- Vortex ----------------------------------------------------------------------

void KZI_VortexPtclSys::AttachMech(KZI_ParticleSystemMech* m) {
    AttachBase(m);
    m->ReserveLayer(0, 0);
}

ParticleList KZI_VortexPtclSys::EmitParticles(float dt) {
    rotationStep = rotation.Result() * dt;
    // Advanced before the births are limited, so the arms keep turning through steps that release
    // nothing.
    rotationTotal += rotationStep;
    int n = Bounded(counter.Count(TimelineValue(timing) * dt), kMaxBirthsPerStep, particles.size(), kMaxLiveParticles);
    const float v = outwardSpeed.Result();
    // Speed 0 would give particles that never leave the centre and never end (an
    // infinite or undefined lifetime): none are released; nor are particles of no
    // lifetime, which would be drawn whole on the frame of their birth.
    if (!(v > 0.0f) || travel.Get() == 0) n = 0;
    ParticleList born = emitter.Emit(n);
    // Lifetime follows from distance over speed: 300 pixels at 100 pixels per second last 3
    // seconds.
    const float lifetime = float(travel.Get()) / v;
    // Converted to float before subtracting, because a sector near zero may reach below it: angle
    // 10 with spread 40 gives -10 to 30, where unsigned arithmetic would wrap.
    float lo = float(sector.Get()) - float(sector.spread.Get()) * 0.5f;
    float hi = float(sector.Get()) + float(sector.spread.Get()) * 0.5f;
    // A raw rotation of zero puts new particles back on the unturned arms. The total is kept, so
    // turning on the rotation again continues from the angle reached before.
    if (rotation.Get() != 0) {
        const float turn = rotationDirection.Get() != 0 ? rotationTotal : -rotationTotal;
        lo += turn;
        hi += turn;
    }
    // No arms would make the arm choice divide by zero: one arm, as the least there is.
    const unsigned armCount = arms.Get() != 0 ? arms.Get() : 1u;
    for (const ParticleHandle& handle : born) {
        Particle& p = *handle;
        appearance.PrepareParticle(p, RoutineHandle(new IPR_ConstantAge(lifetime)));
        p.AddRoutine(RoutineHandle(new IPR_Kinematic()), false);
        // The routine holds pointers to this system's own members, so the system must outlive it.
        // It also means that a changed speed, swirl or centre bends particles already in flight,
        // not only new ones.
        p.AddRoutine(RoutineHandle(new IPR_VortexVel(&emitter.point, &outwardSpeed, &swirl, &reverse)), false);
        const unsigned k = unsigned(crt_rand()) % armCount;
        // Arms are spaced evenly round the circle. With three arms, k = 1 gives 120 degrees, and a
        // sector from 70 to 110 then sends the particle out between 190 and 230.
        const float arm = float(k) * (360.0f / float(armCount));
        p.velocity = RandomDirectionXY(v, arm + lo, arm + hi);
    }
    particles.insert(particles.end(), born.begin(), born.end());
    return born;
}

void KZI_VortexPtclSys::Write(IOF_WriteContext& context) {
    context.WriteBlockHeader("KZI_VortexPtclSys", kVersion);
    context.WriteUInt(counter.rate.Get());
    const D3DXVECTOR3 at = emitter.point.Get();
    context.WriteFloat(at.x);
    context.WriteFloat(at.y);
    context.WriteFloat(at.z);
    context.WriteUInt(outwardSpeed.Get());
    context.WriteUInt(swirl.Get());
    context.WriteInt(reverse.Get());
    context.WriteUInt(sector.Get());
    context.WriteUInt(sector.spread.Get());
    context.WriteUInt(arms.Get());
    context.WriteUInt(rotation.Get());
    context.WriteInt(rotationDirection.Get());
    context.WriteUInt(travel.Get());
    WriteCtrlBlock(context);
}

// The reads must match the order in Write, as the fields are stored without names or tags.
void KZI_VortexPtclSys::Read(IOF_ReadContext& context, unsigned) {
    counter.rate.Set(context.ReadUInt());
    D3DXVECTOR3 at;
    at.x = context.ReadFloat();
    at.y = context.ReadFloat();
    at.z = context.ReadFloat();
    emitter.point.Load(at);
    outwardSpeed.Set(context.ReadUInt());
    swirl.Set(context.ReadUInt());
    reverse.Load(context.ReadInt());
    sector.Load(context.ReadUInt());
    sector.spread.Load(context.ReadUInt());
    arms.Load(context.ReadUInt());
    // Stored straight: the running copy's construction recomputes the scaled value.
    rotation.Load(context.ReadUInt());
    rotationDirection.Load(context.ReadInt());
    travel.Load(context.ReadUInt());
    ReadCtrlBlock(context);
}

// --- Whirl -----------------------------------------------------------------------

bool IPR_VortexVel::Apply(float, Particle& p) {
    const D3DXVECTOR3 d = p.position - centre->Get();
    const float r = D3DXVec3Length(&d);
    // At the centre there is no outward direction and the division would be by zero. The particle
    // keeps the velocity given at birth, which carries it off the centre.
    if (!(r > 0.0f)) return true;
    const D3DXVECTOR3 outwards = d / r;
    D3DXVECTOR3 turn(d.y, -d.x, 0.0f);
    if (reverse->Get() != 0) turn = -turn;
    // For an offset of (10, 0, 0), speed 100 and swirl 0.5, turn is (0, -10, 0) and the velocity
    // becomes (100, 5, 0); with reverse set it is (100, -5, 0). The old velocity is replaced, not
    // added to, so other changes to it do not build up.
    p.velocity = outwards * speed->Result() - turn * swirl->Result();
    return true;
}
