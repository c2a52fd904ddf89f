/*
 * Releases particles over an area or round a point and gives each a lifetime and a random flight
 * direction. The splash turns its timeline's value into a running total and emits the difference,
 * while the sprays ask a rate counter instead; both go through EmitStep, which applies the limits,
 * prepares the particles and appends them to the system's list. Saved blocks nest from the derived
 * class inwards, each under its own header, so reads must consume them in exactly the written
 * order. Older layouts are converted while reading.
 */
#include "particles/splash_systems.h"

#include "core/stream/io_context.h"
#include "core/timing/timing.h"
#include "particles/particle_system_mech.h"
#include "particles/routines.h"

ORV_REGISTER_CLASS(QS_ABObj_Constructor, KZI_SplashPtclSys);
ORV_REGISTER_CLASS(QS_ABObj_Constructor, KZI_SprayPtclSys);
ORV_REGISTER_CLASS(QS_ABObj_Constructor, QS_Shimmer);
ORV_REGISTER_CLASS(QS_ABObj_Constructor, QS_BokehLights);
ORV_REGISTER_CLASS(QS_ABObj_Constructor, QS_PtclSmoke3);
ORV_REGISTER_CLASS(QS_ABObj_Constructor, QS_PtclFog);

namespace {

// Without a current timeline the value is 1, so a spray then runs at its full rate.
float TimelineValue(const KZI_SmartTiming& timing) {
    const KZI_Timing* timeline = timing.CurrentTimeline();
    return timeline ? timeline->GetValue() : 1.0f;
}

}  // namespace

// --- Splash ----------------------------------------------------------------------

void KZI_SplashPtclSys::Reset() {
    particles.clear();
    // The released total has to go back with the list: if it stayed at the full count,
    // EmitParticles would find nothing due and the splash would not play again.
    emitted = 0;
}

void KZI_SplashPtclSys::AttachMech(KZI_ParticleSystemMech* m) {
    appearance.flags |= ParticleAppearance::kFlagOffsetWaves;
    AttachBase(m);
    m->ReserveLayer(0, 0);
}

ParticleList KZI_SplashPtclSys::EmitStep(int n) {
    // A particle of no lifetime would still be drawn, whole, on the frame of its birth
    // before its first step ends it: none are released.
    if (n <= 0 || lifetime.Get() == 0) return {};
    if (n > kMaxBirthsPerStep) n = kMaxBirthsPerStep;
    // The comparison keeps the unsigned subtraction from wrapping when the list is already full.
    // With 16000 particles alive there is room for 384, so a request for 1024 is cut to 384.
    const size_t room = particles.size() < kMaxLiveParticles ? kMaxLiveParticles - particles.size() : 0;
    if (size_t(n) > room) n = int(room);
    // The cast gives both branches the common base type; the two emitters are of different
    // classes, and the conditional needs one type to bind the reference.
    KZI_ImetterGeom& from = emitterChoice.Get() != 0 ? static_cast<KZI_ImetterGeom&>(around) : area;
    ParticleList born = from.Emit(n);
    // Read once for the whole batch: particles born in the same step share one speed and differ
    // only in direction.
    const float v = flightSpeed.Result();
    for (const ParticleHandle& handle : born) {
        Particle& p = *handle;
        appearance.PrepareParticle(p, RoutineHandle(new IPR_ConstantAge(lifetime.Seconds())));
        p.AddRoutine(RoutineHandle(new IPR_Kinematic()), false);
        p.velocity = directions.RandomDirection() * v;
    }
    particles.insert(particles.end(), born.begin(), born.end());
    return born;
}

ParticleList KZI_SplashPtclSys::EmitParticles(float) {
    const KZI_Timing* timeline = timing.CurrentTimeline();
    const float value = timeline ? timeline->GetValue() : 1.0f;
    // State 1 rearms the splash, so the next rise of the timeline releases the whole count again.
    if (timeline && timeline->GetState() == 1) emitted = 0;
    // A count of 200 at value 0.25 makes 50 due in total; with 30 already released, 20 remain.
    // When the value falls the difference turns negative and nothing is born, and the total
    // released stays as it was.
    const float due = value * float(count.Get()) - float(emitted);
    // A large count is released over several steps; the cap also keeps the conversion
    // inside int.
    const int n = !(due > 0.0f) ? 0 : due >= float(kMaxBirthsPerStep) ? kMaxBirthsPerStep : int(due);
    // Only whole particles are added to the total, so a fraction is not lost: with 2.7 due, 2 are
    // released and the other 0.7 is still due at the next step.
    if (n > 0) emitted += n;
    return EmitStep(n);
}

void KZI_SplashPtclSys::ReadOldFades(IOF_ReadContext& context) {
    appearance.sizeVariation.Set(context.ReadUInt());
    // The value has no use here but must still be read, or each later field would be taken from
    // the wrong place.
    context.ReadInt();   // dropped
    // Initialisers in one declaration run from left to right, so the three durations are read in
    // their stored order.
    const unsigned t1 = context.ReadUInt(), t2 = context.ReadUInt(), t3 = context.ReadUInt();
    const bool bySize = context.ReadInt() != 0;
    const unsigned total = t1 + t2 + t3;
    lifetime.Set(total);
    // Three zero durations leave no fades to place: both profiles stay full over the
    // whole life instead of dividing by zero.
    unsigned a = 0, b = 100;
    if (total != 0) {
        // Turns durations into whole percentages of the life. Durations 500, 1000 and 500 add up
        // to 2000 and give a = 25 and b = 75: fading in ends at a quarter, and fading out starts
        // at three quarters.
        a = t1 * 100u / total;
        b = (t1 + t2) * 100u / total;
    }
    // The old flag sends the fades to one profile only; the other gets 0 and 100, which keeps it
    // full for the whole life.
    appearance.sizeProfile.fadeInEnd.Set(bySize ? a : 0u);
    appearance.sizeProfile.fadeOutStart.Set(bySize ? b : 100u);
    appearance.alphaProfile.fadeInEnd.Set(bySize ? 0u : a);
    appearance.alphaProfile.fadeOutStart.Set(bySize ? 100u : b);
    directions.spread.Assign(360);
    flightSpeed.Set(0);   // old splashes stand where they are born
}

void KZI_SplashPtclSys::WriteSplashBlock(IOF_WriteContext& context) {
    context.WriteBlockHeader("KZI_SplashPtclSys", kVersion);
    WriteMediaQuad(context, area.quad);
    const D3DXVECTOR3 at = around.point.Get();
    context.WriteFloat(at.x);
    context.WriteFloat(at.y);
    context.WriteFloat(at.z);
    context.WriteUInt(around.length.Get());
    context.WriteUInt(around.sector.Get());
    context.WriteUInt(around.sector.spread.Get());
    context.WriteInt(emitterChoice.Get());
    context.WriteUInt(count.Get());
    context.WriteUInt(lifetime.Get());
    context.WriteUInt(directions.Get());
    context.WriteUInt(directions.spread.Get());
    context.WriteUInt(flightSpeed.Get());
    WriteCtrlBlock(context);
}

// Expects the splash header to have been read already, with its version passed in; that version
// alone decides how the middle of the block is laid out.
void KZI_SplashPtclSys::ReadSplash(IOF_ReadContext& context, unsigned version) {
    ReadMediaQuad(context, area.quad);
    D3DXVECTOR3 at;
    at.x = context.ReadFloat();
    at.y = context.ReadFloat();
    at.z = context.ReadFloat();
    around.point.Load(at);
    around.length.Load(context.ReadUInt());
    around.sector.Load(context.ReadUInt());
    around.sector.spread.Load(context.ReadUInt());
    emitterChoice.Load(context.ReadInt());
    count.Load(context.ReadUInt());
    // Both branches must leave the stream exactly at the controller's block, which follows in
    // either layout.
    if (version >= 2) {
        lifetime.Set(context.ReadUInt());
        directions.Load(context.ReadUInt());
        directions.spread.Load(context.ReadUInt());
        flightSpeed.Set(context.ReadUInt());
    } else {
        ReadOldFades(context);
    }
    ReadCtrlBlock(context);
}

void KZI_SplashPtclSys::Write(IOF_WriteContext& context) { WriteSplashBlock(context); }

void KZI_SplashPtclSys::Read(IOF_ReadContext& context, unsigned version) { ReadSplash(context, version); }

// --- Spray -----------------------------------------------------------------------

ParticleList KZI_SprayPtclSys::EmitParticles(float dt) { return EmitStep(counter.Count(TimelineValue(timing) * dt)); }

void KZI_SprayPtclSys::WriteSprayBlock(IOF_WriteContext& context) {
    context.WriteBlockHeader("KZI_SprayPtclSys", kVersion);
    context.WriteUInt(counter.rate.Get());
    WriteSplashBlock(context);
}

void KZI_SprayPtclSys::Read(IOF_ReadContext& context, unsigned version) {
    counter.rate.Set(context.ReadUInt());
    // The nested splash block brings its own version, so a newer spray can still contain a splash
    // with the old fades.
    if (version != 1) {
        ReadSplash(context, context.ReadBlockHeader());
        return;
    }
    // The layout from before the splash had a block of its own: the area and the old
    // fades, no sector, choice or count.
    ReadMediaQuad(context, area.quad);
    ReadOldFades(context);
    ReadCtrlBlock(context);
}

void KZI_SprayPtclSys::ReadSprayBlock(IOF_ReadContext& context) { Read(context, context.ReadBlockHeader()); }

void KZI_SprayPtclSys::Write(IOF_WriteContext& context) { WriteSprayBlock(context); }

// --- Spray descendants -------------------------------------------------------------

void QS_Shimmer::Write(IOF_WriteContext& context) {
    context.WriteBlockHeader("QS_Shimmer", kVersion);
    WriteSprayBlock(context);
}

// Adds no fields of its own, so the next thing in the stream is already the spray's header.
void QS_Shimmer::Read(IOF_ReadContext& context, unsigned) { ReadSprayBlock(context); }

void QS_BokehLights::Write(IOF_WriteContext& context) {
    context.WriteBlockHeader("QS_BokehLights", kVersion);
    context.WriteInt(extra.Get());
    WriteSprayBlock(context);
}

void QS_BokehLights::Read(IOF_ReadContext& context, unsigned) {
    // The extra value lies between this block's header and the spray's, so it has to be read
    // before the nested block.
    extra.Load(context.ReadInt());
    ReadSprayBlock(context);
}

void QS_PtclSmoke3::Write(IOF_WriteContext& context) {
    context.WriteBlockHeader("QS_PtclSmoke3", kVersion);
    context.WriteUInt(extra.Get());
    WriteSprayBlock(context);
}

void QS_PtclSmoke3::Read(IOF_ReadContext& context, unsigned) {
    extra.Load(context.ReadUInt());
    ReadSprayBlock(context);
}

QS_PtclFog::QS_PtclFog() {
    // Scales are not part of the saved data, so they are set at construction, before a read
    // supplies raw values. Each change of scale is followed by Recompute to bring the scaled
    // result into line with it. At 0.01, a raw flight speed of 50 means half a pixel per second.
    appearance.spin.SetScale(0.0005f);
    appearance.spin.Recompute();
    flightSpeed.SetScale(0.01f);
    flightSpeed.Recompute();
    counter.rate.SetScale(0.01f);
    counter.rate.Recompute();
}

void QS_PtclFog::Write(IOF_WriteContext& context) {
    context.WriteBlockHeader("QS_PtclFog", kVersion);
    context.WriteUInt(extra.Get());
    WriteSprayBlock(context);
}

void QS_PtclFog::Read(IOF_ReadContext& context, unsigned) {
    extra.Load(context.ReadUInt());
    ReadSprayBlock(context);
}
