/*
 * Releases particles from a point and stores their settings in nested, versioned blocks.
 * EmitParticles works out how many are due. EmitStep limits that number, has the emitter create
 * the particles and hands each to the virtual InitParticle, which is where fire and smoke add
 * their own motion. A descendant's block holds its own header and fields, then the fountain's
 * block, which holds the rate and then the burst's block. Readers take the fields in the order the
 * writers put them, so a change to one side needs the same change on the other.
 */
#include "particles/burst_systems.h"

#include <cmath>

#include "core/stream/io_context.h"
#include "core/timing/timing.h"
#include "core/util/math_util.h"
#include "particles/particle_system_mech.h"
#include "particles/routines.h"

ORV_REGISTER_CLASS(QS_ABObj_Constructor, KZI_BurstPtclSys);
ORV_REGISTER_CLASS(QS_ABObj_Constructor, KZI_FontainPtclSys);
ORV_REGISTER_CLASS(QS_ABObj_Constructor, QS_WaterJet);
ORV_REGISTER_CLASS(QS_ABObj_Constructor, QS_LightBeams);
ORV_REGISTER_CLASS(QS_ABObj_Constructor, QS_PtclFire);
ORV_REGISTER_CLASS(QS_ABObj_Constructor, QS_PtclSmoke);
ORV_REGISTER_CLASS(QS_ABObj_Constructor, QS_PtclFireStream);

// --- Burst -----------------------------------------------------------------------

void KZI_BurstPtclSys::Reset() {
    particles.clear();
    // With nothing counted as released, the whole share due at the timeline's current value is due
    // again.
    emitted = 0;
}

void KZI_BurstPtclSys::AttachMech(KZI_ParticleSystemMech* m) {
    appearance.flags |= ParticleAppearance::kFlagOffsetWaves;
    AttachBase(m);
    m->ReserveLayer(0, 0);
}

// Only y changes sign: (0, 1, 0) comes out as (0, -1, 0), which is up where y grows downwards.
D3DXVECTOR3 KZI_BurstPtclSys::ScreenDirection() const {
    const D3DXVECTOR4& d = sector.Direction();
    return D3DXVECTOR3(d.x, -d.y, d.z);
}

// May return fewer than n, or none. With 16000 particles live, a request for 1024 finds room for
// 384 and makes 384. The burst has already added n to emitted by then, so whatever is cut here
// counts as released.
ParticleList KZI_BurstPtclSys::EmitStep(int n) {
    if (n <= 0) return {};
    if (n > kMaxBirthsPerStep) n = kMaxBirthsPerStep;
    // Speed 0 would give particles that never move and never end (an infinite or
    // undefined lifetime): none are released.
    if (!(launchSpeed.Result() > 0.0f)) return {};
    // The size is compared before subtracting because the difference is unsigned: a list longer
    // than the limit would wrap round to a huge room.
    const size_t room = particles.size() < kMaxLiveParticles ? kMaxLiveParticles - particles.size() : 0;
    if (size_t(n) > room) n = int(room);
    ParticleList born = emitter.Emit(n);
    for (const ParticleHandle& p : born) InitParticle(p);
    particles.insert(particles.end(), born.begin(), born.end());
    return born;
}

// Works from a running total, not from dt. With a count of 200, a value of 0.25 and 30 released,
// 50 are due and 20 come out. The fraction cut off by int stays due, since emitted grows by whole
// particles only. A falling value makes the difference negative and releases nothing. Without a
// timeline the value is 1, so a count of 2500 leaves in steps of 1024, 1024 and 452.
ParticleList KZI_BurstPtclSys::EmitParticles(float) {
    const KZI_Timing* timeline = timing.CurrentTimeline();
    const float value = timeline ? timeline->GetValue() : 1.0f;
    // Timeline state 1 rearms the burst. It has to come before due is computed, or the old total
    // would still be subtracted in this step.
    if (timeline && timeline->GetState() == 1) emitted = 0;
    const float due = value * float(count.Get()) - float(emitted);
    // A large count is released over several steps; the cap also keeps the conversion
    // inside int.
    const int n = !(due > 0.0f) ? 0 : due >= float(kMaxBirthsPerStep) ? kMaxBirthsPerStep : int(due);
    if (n > 0) emitted += n;
    return EmitStep(n);
}

// Relies on EmitStep having turned away speeds of 0 or less, because the speed divides the travel
// distance: 300 pixels at 150 pixels per second give a life of 2 seconds.
void KZI_BurstPtclSys::InitParticle(const ParticleHandle& handle) {
    Particle& p = *handle;
    const float v = launchSpeed.Result();
    const float lifetime = float(travel.Get()) / v;
    appearance.PrepareParticle(p, RoutineHandle(new IPR_ConstantAge(lifetime)));
    p.AddRoutine(RoutineHandle(new IPR_Kinematic()), false);
    const bool solid = threeD.Get() != 0;
    const float r = float(radius.Get());
    D3DXVECTOR3 velocity;
    if (aimMode.Get() == 0) {
        const float angle = float(sector.Get()), spread = float(sector.spread.Get());
        // The spread lies half on each side of the direction: 90 with a spread of 40 draws angles
        // from 70 to 110.
        const float lo = angle - spread * 0.5f, hi = angle + spread * 0.5f;
        const D3DXVECTOR3 d = solid ? RandomDirection3D(1.0f, lo, hi) : RandomDirectionXY(1.0f, lo, hi);
        velocity = d;
        const float u = RandomFraction();
        // The offset reuses the direction of flight, so the particle starts up to r along its own
        // path instead of beside it.
        p.position += d * (u * r);
    } else {
        // Here the fraction is drawn before the direction, the reverse of the branch above.
        // Swapping the two would give different particles for the same random sequence.
        const float u = RandomFraction();
        const D3DXVECTOR3 d = solid ? RandomDirection3D(1.0f, 0.0f, 360.0f) : RandomDirectionXY(1.0f, 0.0f, 360.0f);
        p.position += d * (u * r);
        const unsigned spread = sector.spread.Get();
        // A spread of whole turns puts the focal point at infinity (sin of half the
        // spread is 0): the particles fly parallel, as with no spread.
        if (spread % 360u != 0 && radius.Get() != 0) {
            // Seen from the focal point, the circle of start positions fills the spread. A radius
            // of 50 and a spread of 60 give 50 / sin(30 degrees) = 100, so the paths cross 100
            // pixels along the direction.
            const float f = r / std::sin(float(spread) * (kMathPi / 2.0f) / 180.0f);
            const D3DXVECTOR3 focus = emitter.point.Get() + ScreenDirection() * f;
            D3DXVECTOR3 towards = focus - p.position;
            D3DXVec3Normalize(&velocity, &towards);
        } else {
            velocity = ScreenDirection();
        }
    }
    // Until here velocity holds a direction only; the launch speed enters once, for both aim
    // modes.
    p.velocity = velocity * v;
    // No random alpha variation for burst particles. With fixed alpha the particle's
    // own alpha is drawn as it stands, so there it stays opaque: 0 would hide it.
    p.alpha = (appearance.flags & ParticleAppearance::kFlagFixedAlpha) ? 1.0f : 0.0f;
}

// Both callers read the old gravity strength just before this and call ReadCtrlBlock afterwards.
// Zero becomes direction 1, any other stored value 2.
void KZI_BurstPtclSys::UpgradeGravity(int storedDirection) {
    appearance.gravityDirection.Assign(storedDirection != 0 ? 2 : 1);
    appearance.flags |= ParticleAppearance::kFlagGravity;
}

// Applied to burst blocks up to version 2 and to fountain blocks of version 1; newer ones skip it.
void KZI_BurstPtclSys::UpgradeProfiles() {
    appearance.sizeProfile.fadeInEnd.Set(0);
    appearance.sizeProfile.fadeOutStart.Set(100);
    appearance.alphaProfile.fadeInEnd.Set(10);
    appearance.alphaProfile.fadeOutStart.Set(60);
}

void KZI_BurstPtclSys::WriteBurstBlock(IOF_WriteContext& context) {
    // kVersion is the burst's own 4 here, even when a fountain or a descendant is being written,
    // because the name is looked up in this class.
    context.WriteBlockHeader("KZI_BurstPtclSys", kVersion);
    const D3DXVECTOR3 at = emitter.point.Get();
    context.WriteFloat(at.x);
    context.WriteFloat(at.y);
    context.WriteFloat(at.z);
    context.WriteUInt(count.Get());
    context.WriteUInt(launchSpeed.Get());
    context.WriteUInt(travel.Get());
    context.WriteInt(threeD.Get());
    context.WriteUInt(sector.Get());
    context.WriteUInt(sector.spread.Get());
    context.WriteInt(aimMode.Get());
    context.WriteUInt(radius.Get());
    WriteCtrlBlock(context);
}

// Version 1 has the gravity pair but no aim mode or radius, version 2 has both, and versions 3 and
// 4 have aim mode and radius, with the gravity pair only in 3. The gravity pair comes before the
// aim mode, so the order of these tests is part of the format.
void KZI_BurstPtclSys::ReadBurst(IOF_ReadContext& context, unsigned version) {
    D3DXVECTOR3 at;
    at.x = context.ReadFloat();
    at.y = context.ReadFloat();
    at.z = context.ReadFloat();
    emitter.point.Load(at);
    count.Load(context.ReadUInt());
    launchSpeed.Set(context.ReadUInt());
    travel.Load(context.ReadUInt());
    threeD.Load(context.ReadInt());
    sector.Load(context.ReadUInt());
    sector.spread.Load(context.ReadUInt());
    if (version <= 3) {
        appearance.gravity.Set(context.ReadUInt());
        UpgradeGravity(context.ReadInt());
    }
    if (version <= 2) UpgradeProfiles();
    // For a version 1 block both fields keep the values they had; on a new object that is 0, which
    // means aiming within the sector and starting at the point itself.
    if (version >= 2) {
        aimMode.Load(context.ReadInt());
        radius.Load(context.ReadUInt());
    }
    ReadCtrlBlock(context);
}

void KZI_BurstPtclSys::Write(IOF_WriteContext& context) { WriteBurstBlock(context); }

void KZI_BurstPtclSys::Read(IOF_ReadContext& context, unsigned version) { ReadBurst(context, version); }

// --- Fountain --------------------------------------------------------------------

ParticleList KZI_FontainPtclSys::EmitParticles(float dt) {
    // The value scales time, not the rate. At 0.5, a step of half a second counts as 0.25 seconds,
    // so 100 per second yields 25. At 0 no time builds up, and no backlog bursts out later.
    const KZI_Timing* timeline = timing.CurrentTimeline();
    const float value = timeline ? timeline->GetValue() : 1.0f;
    return EmitStep(counter.Count(value * dt));
}

void KZI_FontainPtclSys::WriteFountainBlock(IOF_WriteContext& context) {
    context.WriteBlockHeader("KZI_FontainPtclSys", kVersion);
    context.WriteUInt(counter.rate.Get());
    WriteBurstBlock(context);
}

void KZI_FontainPtclSys::Read(IOF_ReadContext& context, unsigned version) {
    counter.rate.Set(context.ReadUInt());
    // Version 1 alone has the flat layout below. In the others a burst header follows the rate,
    // and its version, not the fountain's, decides how the rest is read.
    if (version != 1) {
        ReadBurst(context, context.ReadBlockHeader());
        return;
    }
    // The layout from before the burst had a block of its own.
    D3DXVECTOR3 at;
    at.x = context.ReadFloat();
    at.y = context.ReadFloat();
    at.z = context.ReadFloat();
    emitter.point.Load(at);
    launchSpeed.Set(context.ReadUInt());
    travel.Load(context.ReadUInt());
    threeD.Load(context.ReadInt());
    sector.Load(context.ReadUInt());
    sector.spread.Load(context.ReadUInt());
    appearance.gravity.Set(context.ReadUInt());
    UpgradeGravity(context.ReadInt());
    UpgradeProfiles();
    ReadCtrlBlock(context);
}

// Consumes the header written by WriteFountainBlock and passes its version on. Descendants call
// this after reading their own fields.
void KZI_FontainPtclSys::ReadFountainBlock(IOF_ReadContext& context) { Read(context, context.ReadBlockHeader()); }

void KZI_FontainPtclSys::Write(IOF_WriteContext& context) { WriteFountainBlock(context); }

// --- Fountain descendants ----------------------------------------------------------

void QS_WaterJet::Write(IOF_WriteContext& context) {
    context.WriteBlockHeader("QS_WaterJet", kVersion);
    WriteFountainBlock(context);
}

// The version is not needed: this block adds no fields between its header and the fountain's
// block.
void QS_WaterJet::Read(IOF_ReadContext& context, unsigned) { ReadFountainBlock(context); }

void QS_LightBeams::Write(IOF_WriteContext& context) {
    context.WriteBlockHeader("QS_LightBeams", kVersion);
    WriteFountainBlock(context);
}

void QS_LightBeams::Read(IOF_ReadContext& context, unsigned) { ReadFountainBlock(context); }

void QS_PtclFire::Write(IOF_WriteContext& context) {
    context.WriteBlockHeader("QS_PtclFire", kVersion);
    context.WriteInt(extraInt);
    context.WriteUInt(extra1.Get());
    context.WriteUInt(extra2.Get());
    context.WriteUInt(extra3.Get());
    WriteFountainBlock(context);
}

// All four values must be consumed although nothing uses them; otherwise the next read would take
// one of them for the fountain's header.
void QS_PtclFire::Read(IOF_ReadContext& context, unsigned) {
    extraInt = context.ReadInt();
    extra1.Load(context.ReadUInt());
    extra2.Load(context.ReadUInt());
    extra3.Load(context.ReadUInt());
    ReadFountainBlock(context);
}

void QS_PtclFire::InitParticle(const ParticleHandle& p) {
    KZI_BurstPtclSys::InitParticle(p);
    // Assigned after the base set-up, so it replaces the acceleration left there instead of adding
    // to it.
    p->constantAcceleration = ScreenDirection() * appearance.gravity.Result();
}

void QS_PtclSmoke::Write(IOF_WriteContext& context) {
    context.WriteBlockHeader("QS_PtclSmoke", kVersion);
    context.WriteUInt(extra.Get());
    context.WriteUInt(wind.Get());
    WriteFountainBlock(context);
}

void QS_PtclSmoke::Read(IOF_ReadContext& context, unsigned) {
    extra.Load(context.ReadUInt());
    wind.Set(context.ReadUInt());
    ReadFountainBlock(context);
}

void QS_PtclSmoke::InitParticle(const ParticleHandle& p) {
    p->AddRoutine(RoutineHandle(new IPR_Wind(D3DXVECTOR3(wind.Result(), 0, 0), appearance.drag.Result())), false);
    // The flag belongs to the appearance shared by the whole system and must be down before the
    // base set-up passes that appearance to PrepareParticle. Reading an old block raises it
    // through UpgradeGravity, so it is cleared at each birth.
    appearance.flags &= ~ParticleAppearance::kFlagGravity;
    KZI_BurstPtclSys::InitParticle(p);
}

void QS_PtclFireStream::Write(IOF_WriteContext& context) {
    context.WriteBlockHeader("QS_PtclFireStream", kVersion);
    context.WriteUInt(extra.Get());
    WriteFountainBlock(context);
}

void QS_PtclFireStream::Read(IOF_ReadContext& context, unsigned) {
    extra.Load(context.ReadUInt());
    ReadFountainBlock(context);
}
