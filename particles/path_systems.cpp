/*
 * Runs two particle systems over a spline: a steady stream from its first point, and a trail laid
 * point by point while the timeline is on. Both sample the curve in AttachMech, and emission
 * depends on the length found there. Their EmitParticles methods put new particles straight into
 * the shared list and return an empty one. The stream also limits its pre-roll, births and live
 * particles, so that extreme settings keep a bounded cost.
 */
#include "particles/path_systems.h"

#include <algorithm>
#include <cmath>

#include "core/stream/io_context.h"
#include "core/timing/timing.h"
#include "core/util/math_util.h"
#include "particles/particle_system_mech.h"
#include "particles/routines.h"
#include "platform/win/crt_rand.h"

ORV_REGISTER_CLASS(QS_ABObj_Constructor, KZI_ParticlePath);
ORV_REGISTER_CLASS(QS_ABObj_Constructor, KZI_ParticleTrace);

namespace {

void ReadSplinePoints(IOF_ReadContext& context, SplinePath& path) {
    // Cleared first, so that reading into an object that already has points replaces them.
    path.Points().clear();
    ReadBSplinePointVector(context, path.Points());
}

}  // namespace

// --- Particle path ------------------------------------------------------------------

void KZI_ParticlePath::AttachMech(KZI_ParticleSystemMech* m) {
    AttachBase(m);
    // Zero quads make the layer without a vertex buffer.
    m->ReserveLayer(0, 0);
    path.RebuildCurve();
}

float KZI_ParticlePath::PrerollSeconds() {
    const float v = pathSpeed.Result();
    // Written as a negation so that NaN is turned away along with zero and negative speeds.
    if (!(v > 0.0f)) return 0.0f;
    // A length of 600 at 50 per second takes 12 s; 12000 would take 240 s and is cut to 120.
    const float seconds = path.TotalLength() / v;
    // A speed so small that the division overflows gives no pre-roll at all, not the longest one.
    return std::isfinite(seconds) ? std::min(seconds, kMaxPrerollSeconds) : 0.0f;
}

void KZI_ParticlePath::Reset() {
    if (timing.Kind() != 0) {
        particles.clear();
        return;
    }
    const float seconds = PrerollSeconds();
    size_t work = 0;
    for (float elapsed = 0.0f; elapsed < seconds && work < kPrerollBudget; elapsed += kPrerollStep) {
        Simulate(kPrerollStep);
        // The work is the sum of live particles over the steps: with a steady 5000 alive, the loop
        // ends after 100 steps, or 10 s. The budget is tested between steps, so the last one may
        // pass it.
        work += particles.size();
    }
}

ParticleList KZI_ParticlePath::EmitParticles(float dt) {
    if (path.PointCount() <= 1) return {};
    const KZI_Timing* timeline = timing.CurrentTimeline();
    // The timeline's value scales the birth rate: at 0.5, a step of 0.1 s counts as 0.05 s.
    // Without a timeline the rate is used in full.
    int n = emitter.Count((timeline ? timeline->GetValue() : 1.0f) * dt);
    const size_t room = particles.size() < kMaxLiveParticles ? kMaxLiveParticles - particles.size() : 0;
    n = std::min({n, kMaxBirthsPerStep, int(room)});
    const D3DXVECTOR3 start = path.Point(0)->Position();
    for (int i = 0; i < n; ++i) {
        ParticleHandle p(new Particle());
        p->Init(start);
        SetUpParticle(*p);
        // Four births in 0.1 s are advanced by 0, 0.025, 0.05 and 0.075 s, so they leave the start
        // as a stream and not as a clump. The routines must be in place before this step.
        p->Step(float(i) * dt / float(n));
        particles.push_back(p);
    }
    // Simulate advances the particles it is handed; these have had their share above, and
    // returning them would move them twice.
    return {};
}

void KZI_ParticlePath::SetUpParticle(Particle& p) {
    const float L = path.TotalLength(), f = frequency.Result();
    if (noiseMode.Get() == 0) {
        // Offset, phase and running direction are drawn anew for each particle, so that particles
        // born together do not weave in step.
        p.pathOffset = RandomFraction() - 0.5f;
        const float sign = crt_rand() % 2 != 0 ? -1.0f : 1.0f;
        const float phase = RandomFraction() * 2.0f * kMathPi;
        p.AddRoutine(RoutineHandle(new IPR_Harmonic(kChannelPathSide, phase, 0.0f, sign * f, 1.0f)), true);
    } else {
        p.pathOffset = 1.0f;
        p.AddRoutine(RoutineHandle(new IPR_Perlin(kChannelPathSide, f, 1.0f, 0.0f)), true);
    }
    float a = 0.0f, b = 0.0f;
    // The stored levels count only if the ramps do not meet; otherwise the sideways motion starts
    // from 0 and ends at 0. Both limits have the same scale, so the raw values can be compared.
    if (rampOutStart.Get() > rampInEnd.Get()) {
        a = startLevel.Result();
        b = endLevel.Result();
    }
    // With L = 1000, a ramp-in end of 20 and a start level of 50, the factor rises from 0.5 to 1
    // over the first 200 pixels. A ramp-out start of 80 takes it from 1 to the end level between
    // 800 and 1000.
    p.AddRoutine(RoutineHandle(new IPR_IncrementM(kChannelPathSide, a, 1.0f, 0.0f, rampInEnd.Result() * L)), false);
    p.AddRoutine(RoutineHandle(new IPR_IncrementM(kChannelPathSide, 1.0f, b, rampOutStart.Result() * L, L)), false);
    // The tracker gets the addresses of this object's members, not copies, so they must stay in
    // place while the particle uses them. A stored variation of 30 makes the slowest speed factor
    // 1 - 0.3 = 0.7.
    RoutineHandle life(new IPR_PathTracker(&path, &width, &pathSpeed, speedVariation.Result()));
    appearance.PrepareParticle(p, life);
}

void KZI_ParticlePath::Write(IOF_WriteContext& context) {
    context.WriteBlockHeader("KZI_ParticlePath", kVersion);
    WriteBSplinePointVector(context, path.Points());
    context.WriteUInt(emitter.rate.Get());
    context.WriteUInt(pathSpeed.Get());
    context.WriteUInt(speedVariation.Get());
    context.WriteUInt(width.Get());
    context.WriteInt(noiseMode.Get());
    for (const UINTSclaleTo<float>* v : {&frequency, &startLevel, &endLevel, &rampInEnd, &rampOutStart})
        context.WriteUInt(v->Get());
    WriteCtrlBlock(context);
}

void KZI_ParticlePath::Read(IOF_ReadContext& context, unsigned) {
    ReadSplinePoints(context, path);
    emitter.rate.Set(context.ReadUInt());
    pathSpeed.Ref() = context.ReadUInt();
    pathSpeed.Recompute();
    speedVariation.Set(context.ReadUInt());
    width.Load(context.ReadUInt());
    noiseMode.Load(context.ReadInt());
    // The five values are stored without tags, so this list must keep the order of the one in
    // Write.
    for (UINTSclaleTo<float>* v : {&frequency, &startLevel, &endLevel, &rampInEnd, &rampOutStart})
        v->Set(context.ReadUInt());
    ReadCtrlBlock(context);
}

// --- Particle trace -----------------------------------------------------------------

KZI_ParticleTrace::KZI_ParticleTrace(const KZI_ParticleTrace& o)
    : KZI_ParticleSystemCtrl(o),
      path(o.path),
      count(o.count),
      lifetime(o.lifetime),
      radius(o.radius),
      drift(o.drift),
      travelled(o.travelled) {}

void KZI_ParticleTrace::AttachMech(KZI_ParticleSystemMech* m) {
    AttachBase(m);
    m->ReserveLayer(0, 0);
    path.RebuildCurve();
    // The cursor walks the curve's samples, so it is made only after they have been rebuilt.
    cursor = path.MakeCursor();
    travelled = 0.0f;
    started = finished = false;
}

ParticleList KZI_ParticleTrace::EmitParticles(float dt) {
    const KZI_Timing* timeline = timing.CurrentTimeline();
    const float L = path.TotalLength();
    const float c = timeline ? timeline->GetCycleLength() : 0.0f;
    const bool on = timeline ? timeline->GetState() == kTimingOn : true;
    if (!cursor) return {};
    // Being off, or having nothing to lay, rewinds everything, which readies the next phase. The
    // test also keeps the divisions by c and by count - 1 below away from zero; a missing timeline
    // ends here too, as its cycle length is 0.
    if (!on || !(L > 0.0f) || !(c > 0.0f) || count.Get() <= 1) {
        *cursor = path.MakeCursor();
        travelled = 0.0f;
        started = false;
        finished = false;
        return {};
    }
    D3DXVECTOR3 point, vector;
    // The first point once per phase, however many steps of no time come first.
    if (!started) {
        started = true;
        // An advance of zero reads the start point and its direction without moving the cursor.
        cursor->AdvanceOffset(0.0f, 0.0f, &point, &vector);
        EmitTraceParticle(point, vector);
    }
    if (finished) return {};
    // The whole path is laid in one cycle: with L = 900, a cycle of 3 s and 10 points, a step of
    // 0.1 s adds 30 and the spacing is 900 / 9 = 100. After four steps 120 is due, so one point is
    // laid and 20 carried over.
    travelled += L * dt / c;
    const float spacing = L / float(count.Get() - 1);
    // Once the cursor is at the path's end the trail is laid until the next phase; a
    // step lays a bounded number of points and drops the rest of a backlog.
    for (int laid = 0; travelled > spacing; ++laid) {
        // An infinite distance would stay above the spacing however often that is subtracted, so
        // it is dropped as well.
        if (laid == kMaxPointsPerStep || !std::isfinite(travelled)) {
            travelled = 0.0f;
            break;
        }
        if (!cursor->AdvanceOffset(spacing, 0.0f, &point, &vector)) {
            finished = true;
            break;
        }
        EmitTraceParticle(point, vector);
        travelled -= spacing;
    }
    return {};
}

void KZI_ParticleTrace::EmitTraceParticle(const D3DXVECTOR3& point, const D3DXVECTOR3& direction) {
    if (particles.size() >= kMaxLiveParticles) return;
    const D3DXVECTOR3 at = point + RandomDirectionXY(float(radius.Get()), 0.0f, 360.0f);
    ParticleHandle handle = SpawnParticle(particles, at);
    Particle& p = *handle;
    appearance.PrepareParticle(p, RoutineHandle(new IPR_ConstantAge(lifetime.Seconds())));
    // The turn is multiplied onto the transform, so it comes after PrepareParticle has set up the
    // look.
    if (appearance.orientation.Get() == 1) {
        D3DXMATRIX R;
        MatrixRotationBetween(&R, direction, D3DXVECTOR3(1, 0, 0));
        D3DXMatrixMultiply(&p.transform, &p.transform, &R);
    }
    const float angle = RandomFraction() * 360.0f * kMathPi / 180.0f;
    D3DXVECTOR3 axis;
    D3DXVec3Normalize(&axis, &direction);
    D3DXMATRIX R;
    D3DXMatrixRotationAxis(&R, &axis, angle);
    // A Z vector of length drift is turned by a random angle about the path's direction. For a
    // path in the XY plane it stays at right angles to the path: drift 20 along X gives pure Z
    // motion at 0 degrees and pure Y motion at 90.
    const D3DXVECTOR3 up(0, 0, drift.Result());
    D3DXVec3TransformNormal(&p.velocity, &up, &R);
    p.AddRoutine(RoutineHandle(new IPR_Kinematic()), false);
}

// The cursor, the distance travelled and the phase flags are left out: AttachMech sets them
// afresh.
void KZI_ParticleTrace::Write(IOF_WriteContext& context) {
    context.WriteBlockHeader("KZI_ParticleTrace", kVersion);
    WriteBSplinePointVector(context, path.Points());
    context.WriteUInt(count.Get());
    context.WriteUInt(lifetime.Get());
    context.WriteUInt(radius.Get());
    context.WriteUInt(drift.Get());
    WriteCtrlBlock(context);
}

void KZI_ParticleTrace::Read(IOF_ReadContext& context, unsigned) {
    ReadSplinePoints(context, path);
    count.Load(context.ReadUInt());
    lifetime.Set(context.ReadUInt());
    lifetime.Recompute();
    radius.Load(context.ReadUInt());
    drift.Set(context.ReadUInt());
    ReadCtrlBlock(context);
}
