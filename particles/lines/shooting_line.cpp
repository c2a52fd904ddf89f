/*
 * Sends shots along a path, each a head particle followed by a ribbon tail that waves from side to
 * side. A shot's two ends are particles kept apart from the heads: the front moves by itself, and
 * the back is placed one tail length behind it on each update. For these ends age is a distance in
 * pixels along the path, not a time, so it is compared directly with the tail and path lengths.
 * UpdateParticles moves everything, drops shots whose tail has left the path, then rebuilds the
 * ribbon layer from the path samples between the two ends. The samples and cursor must be set up
 * by AttachMech before shots are created, as their routines take the cursor.
 */
#include "particles/lines/shooting_line.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "core/stream/io_context.h"
#include "core/timing/timing.h"
#include "core/util/math_util.h"
#include "particles/particle_system_mech.h"
#include "particles/routines.h"
#include "platform/win/crt_rand.h"
#include "scene/items/renderer.h"

ORV_REGISTER_CLASS(QS_ABObj_Constructor, KZI_ShootingLine);
ORV_REGISTER_CLASS(QS_ABObj_Constructor, KZI_Tears);

namespace {

// Shots live at once, at most. Far more than a path shows as separate streaks; a stored
// interval near 0 on a long path would otherwise pile up shots that every step and
// every pre-roll step must move.
constexpr size_t kMaxShots = 512;

D3DXVECTOR3 Unit(const D3DXVECTOR3& d) {
    D3DXVECTOR3 u;
    D3DXVec3Normalize(&u, &d);
    return u;
}

// rand() / 32767, as the shots draw their phases and offsets.
float RandUnit() { return float(crt_rand()) / 32767.0f; }

}  // namespace

KZI_ShootingLine::KZI_ShootingLine() = default;

// The cursor is not copied, because it refers to the source's samples; AttachMech gives the copy
// one over its own.
KZI_ShootingLine::KZI_ShootingLine(const KZI_ShootingLine& o)
    : KZI_ParticleSystemCtrl(o),
      path(o.path),
      ribbon(o.ribbon),
      timer(o.timer),
      shotSpeed(o.shotSpeed),
      waveAmplitude(o.waveAmplitude),
      tailLength(o.tailLength),
      width(o.width),
      waveFrequency(o.waveFrequency),
      showHead(o.showHead),
      headSideOffset(o.headSideOffset),
      headForwardOffset(o.headForwardOffset),
      samples(o.samples),
      shots(o.shots) {}

int KZI_ShootingLine::NeedsBackgroundCopy() {
    return RibbonBackgroundCopies(ribbon, showHead.Get() != 0, appearance);
}

void KZI_ShootingLine::AttachMech(KZI_ParticleSystemMech* m) {
    AttachBase(m);
    // Layer 0 holds the heads and layer 1 the ribbons, the opposite of KZI_LineCtrl. The building
    // and drawing code below relies on these numbers.
    m->ReserveLayer(0, 0);
    m->ReserveLayer(1, 0);
    ribbon.appearance.LoadTextures();
    ribbon.PrepareEffects();
    path.RebuildCurve();
    ResetCursor();
}

void KZI_ShootingLine::ResetCursor() {
    // The samples are replaced before the cursor is made, so the cursor starts on the new ones.
    samples = path.Sample(kStepsPerSegment, false);
    cursor = PathCursor(&samples);
}

float KZI_ShootingLine::PrerollSeconds() {
    const float v = shotSpeed.Result();
    // Without a speed no shot ever crosses: there is nothing to pre-roll.
    if (!(v > 0.0f)) return 0.0f;
    // The time one shot needs to cross the path: 600 pixels at a speed of 200 give 3 seconds,
    // subject to the upper limit below.
    const float seconds = path.TotalLength() / v;
    return seconds > 0.0f ? std::min(seconds, kMaxPrerollSeconds) : 0.0f;
}

void KZI_ShootingLine::Reset() {
    if (timing.Kind() != 0) {
        particles.clear();
        return;
    }
    const float seconds = PrerollSeconds();
    const float total = path.TotalLength(), tail = float(tailLength.Get());
    for (float elapsed = 0.0f; seconds > elapsed; elapsed += kPrerollStep) {
        Simulate(kPrerollStep);
        for (auto it = shots.begin(); it != shots.end();) {
            // Shots are not in the particle list, so their fronts are stepped separately here, as
            // in UpdateParticles. The backs can wait, since their age is derived from the front's
            // on the next update.
            it->front->Step(kPrerollStep);
            // A shot whose tail has left the path would only be removed by the next update.
            if (it->front->age - tail > total)
                it = shots.erase(it);
            else
                ++it;
        }
    }
}

ParticleList KZI_ShootingLine::EmitParticles(float dt) {
    // Shots without a speed would never move nor end.
    if (path.PointCount() < 2 || !(shotSpeed.Result() > 0.0f)) return {};
    const KZI_Timing* timeline = timing.CurrentTimeline();
    const float value = timeline ? timeline->GetValue() : 1.0f;
    // The timeline's value scales the time the timer sees: at 0.5 it counts half of dt. Without a
    // timeline all of dt counts.
    const int n = timer.Count(value * dt);
    const D3DXVECTOR3 first = path.Point(0)->Position();
    // Once the limit is reached, the rest of the n shots are dropped, not kept for a later step.
    for (int i = 0; i < n && shots.size() < kMaxShots; ++i) {
        ParticleHandle head(new Particle());
        head->Init(first);
        InitShot(head, RandUnit() * 2.0f * kMathPi);
        head->Step(dt);
        // Heads join the particle list directly, which is why the list returned below is empty.
        particles.push_back(head);
    }
    return {};
}

// Gives a particle its sideways wave as a function of distance along the path. The multiplier is
// set at once for the present age, and the routine gets the same phase and frequency. With phase
// 0, frequency 0.01 and age 100 the factor is cos(1), about 0.54. Head, ends and in-between points
// of a shot share one phase, so they lie on the same curve.
void KZI_ShootingLine::AddWave(float phase, Particle& p) {
    const float f = waveFrequency.Result();
    p.multipliers[kChannelPathSide] *= std::cos(p.age * f + phase);
    p.AddRoutine(RoutineHandle(new IPR_Harmonic(kChannelPathSide, phase, 0.0f, f, 1.0f)), false);
}

void KZI_ShootingLine::InitShot(const ParticleHandle& head, float phase) {
    // A random side offset from -1 to 1. It must be chosen before CreateShot, which copies it to
    // both ends of the tail.
    head->pathOffset = RandUnit() * 2.0f - 1.0f;
    appearance.PrepareParticle(*head, RoutineHandle(new IPR_ConstPath(&shotSpeed, &path)));
    AddWave(phase, *head);
    head->AddRoutine(RoutineHandle(new IPR_PathPoint(&waveAmplitude, cursor)), false);
    shots.push_back(CreateShot(*head, phase));
}

KZI_ShootingLine::Shot KZI_ShootingLine::CreateShot(const Particle& head, float phase) {
    Shot shot;
    shot.front = ParticleHandle(new Particle());
    shot.back = ParticleHandle(new Particle());
    shot.phase = phase;
    // The list holds copies of the handles, but they refer to the same particles, so the shot's
    // own ends are set up.
    for (const ParticleHandle& end : {shot.front, shot.back}) {
        end->Init(D3DXVECTOR3(0, 0, 0));
        end->pathOffset = head.pathOffset;
    }
    // Only the front gets a life routine, and its distance is infinite: it must outlive the path's
    // end while the tail is still leaving. The back has none because UpdateParticles assigns its
    // age.
    shot.front->SetLifeRoutine(
        RoutineHandle(new IPR_ConstDistance(std::numeric_limits<float>::infinity(), &shotSpeed)));
    AddWave(phase, *shot.front);
    AddWave(phase, *shot.back);
    shot.front->AddRoutine(RoutineHandle(new IPR_PathPoint(&waveAmplitude, cursor)), false);
    shot.back->AddRoutine(RoutineHandle(new IPR_PathPoint(&waveAmplitude, cursor)), false);
    return shot;
}

float KZI_ShootingLine::TailAlpha(const Particle& p, const Shot& shot) const {
    const float tail = float(tailLength.Get());
    // 1 at the front, 0 one tail length behind it. With a tail of 100 and the front at 250, a
    // point at 200 gets 0.5. A tail of 0 counts as the front everywhere, which avoids the
    // division.
    const float t = tail > 0.0f ? 1.0f - (shot.front->age - p.age) / tail : 1.0f;
    return ribbon.AlphaByte() * ProfileLevel(ribbon.appearance.alphaProfile, t);
}

RibbonPoint KZI_ShootingLine::TailPoint(const Particle& p, const Shot& shot) const {
    RibbonPoint r;
    r.position = p.position;
    r.direction = Unit(p.velocity);
    r.SetColor(ribbon.FirstColor(), TailAlpha(p, shot) / 255.0f);
    const float R = ribbon.RepeatLength(width.width.Get());
    // The texture coordinate follows the distance from the path's start, so the picture stays
    // fixed to the path while the shot moves over it.
    r.v = R > 0.0f ? p.age / R : 0.0f;
    r.edgesValid = 0.0f;
    return r;
}

// The distance of sample k is held by the entry before it, hence the index i - 1. A k beyond the
// last sample is held to the last one.
float KZI_ShootingLine::SampleDistance(int k) const {
    if (k <= 0 || samples.size() < 2) return 0.0f;
    const size_t i = std::min(size_t(k), samples.size() - 1);
    return samples[i - 1].cumulative;
}

// One quad for each sample between back and front, plus one that ends at the front. With the front
// in segment 12 and the back in 9 that is 4: samples 10, 11 and 12, then the end. The building
// loop in UpdateParticles must write exactly this many.
UINT KZI_ShootingLine::TailQuads(const Shot& shot) {
    const int apart = shot.front->segmentIndex - shot.back->segmentIndex;
    return (apart > 0 ? UINT(apart) : 0u) + 1u;
}

void KZI_ShootingLine::UpdateParticles(float t) {
    speed.Advance(t);
    appearance.Tick(t);
    ribbon.appearance.Tick(t);
    const float step = speed.Step();
    Simulate(step);
    if (mech) appearance.BuildQuads(particles, *mech, appearance.baseSize.Get(), 0);

    const float total = path.TotalLength(), tail = float(tailLength.Get());
    UINT q = 0;
    for (auto it = shots.begin(); it != shots.end();) {
        it->front->Step(step);
        // Until the front has travelled a full tail length, the back waits at the path's start and
        // the tail grows out of it.
        it->back->age = std::max(it->front->age - tail, 0.0f);
        if (it->back->age > total) {
            it = shots.erase(it);
            continue;
        }
        // A step of 0 updates the back's position for the age just assigned without moving it
        // further.
        it->back->Step(0.0f);
        q = std::min(q + TailQuads(*it), kMaxQuadsPerBatch);
        ++it;
    }
    // This comes after the movement, so shots advance and expire even while there is no mech to
    // build for.
    if (!mech) return;
    const UINT n = mech->ReserveLayer(1, q);
    if (n == 0) return;
    DX_V::PCT* v = mech->LockLayer(1);
    if (!v) {
        mech->layers.counts[1] = 0;
        return;
    }
    const int lastSample = int(samples.size()) - 1;
    UINT written = 0;
    for (const Shot& shot : shots) {
        const UINT quads = TailQuads(shot);
        // A shot is written whole or not at all; the first one that does not fit ends the
        // building, and the shots after it are left out too.
        if (written + quads > n) break;
        const Particle& front = *shot.front;
        const Particle& back = *shot.back;
        // The fraction depends on how much of the tail is out: with a tail of 100 it is 0.7 when
        // the front is at 30, and 0 once the full tail shows. One width therefore serves the whole
        // shot, while alpha is worked out point by point.
        const float fraction = tail > 0.0f ? 1.0f - (front.age - back.age) / tail : 1.0f;
        const float w = width.width.Result() * ProfileLevel(width.profile, fraction);
        auto completeEdges = [w](RibbonPoint& prev, const RibbonPoint& cur) {
            // Only the back point gets past this test, as the quad builders mark the edges of
            // every later point valid. It needs a next point to take its direction from, so its
            // edges cannot be set when it is made.
            if (prev.edgesValid != 0.0f) return;
            prev.direction = Unit(cur.position - prev.position);
            prev.SetEdges(w * 0.5f);
        };

        // A temporary particle that visits the samples between back and front. It takes the shot's
        // side offset and phase so that its points fall on the same wave as the two ends.
        Particle T;
        T.Init(D3DXVECTOR3(0, 0, 0));
        T.segmentIndex = back.segmentIndex + 1;
        T.pathOffset = back.pathOffset;
        AddWave(shot.phase, T);
        T.AddRoutine(RoutineHandle(new IPR_IndexedPathPoint(&waveAmplitude, cursor)), false);

        RibbonPoint prev = TailPoint(back, shot);
        while (front.segmentIndex >= T.segmentIndex) {
            // The age must be set before the step, and TailPoint then uses it again for alpha and
            // texture.
            T.age = SampleDistance(T.segmentIndex);
            T.Step(0.0f);
            RibbonPoint cur = TailPoint(T, shot);
            completeEdges(prev, cur);
            BuildRibbonQuadAlongSegment(v, prev, w, cur);
            v += 4;
            prev = cur;
            ++T.segmentIndex;
        }
        const Particle* end = &front;
        // A front at or past the path's end has no place on the path, so the ribbon is closed at
        // the last sample, with the whole path length as its age.
        if (!(total > front.age)) {
            T.segmentIndex = lastSample;
            T.age = total;
            T.Step(0.0f);
            end = &T;
        }
        RibbonPoint cur = TailPoint(*end, shot);
        completeEdges(prev, cur);
        // The last piece can be very short or empty, so its own direction would be unreliable; the
        // previous point's direction is kept and the end edge stays parallel to the one before.
        cur.direction = prev.direction;
        BuildRibbonQuadAlongDirection(v, prev, w, cur);
        v += 4;
        written += quads;
    }
    mech->layers.counts[1] = written;
    mech->UnlockLayer(1);
}

void KZI_ShootingLine::DrawParticles(QS_ABRender& renderer, int* backgroundCopies) {
    if (!mech) return;
    // The ribbon goes first, so the head is drawn over its own tail.
    ribbon.Draw(*mech, 1, renderer, backgroundCopies);
    if (showHead.Get() == 0) return;
    if (appearance.glowMode.Get() == 2) renderer.AdvanceBackgroundTarget(backgroundCopies);
    appearance.Draw(*mech, 0, renderer);
}

// --- Stored blocks -------------------------------------------------------------------

void KZI_ShootingLine::WriteShootingBlock(IOF_WriteContext& context) {
    context.WriteBlockHeader("KZI_ShootingLine", kVersion);
    WriteBSplinePointVector(context, path.Points());
    context.WriteInt(ParticleAppearance::kVersion);
    context.WriteWideString(ribbon.appearance.name.Get());
    ribbon.appearance.Write(context);
    context.WriteFloat(timer.minimum.Get());
    context.WriteFloat(timer.maximum.Get());
    context.WriteUInt(shotSpeed.Get());
    context.WriteUInt(waveAmplitude.Get());
    context.WriteUInt(tailLength.Get());
    width.Write(context);
    context.WriteUInt(waveFrequency.Get());
    context.WriteInt(showHead.Get());
    context.WriteFloat(headSideOffset.Get());
    context.WriteFloat(headForwardOffset.Get());
    WriteCtrlBlock(context);
}

void KZI_ShootingLine::ReadShootingBlock(IOF_ReadContext& context) { Read(context, context.ReadBlockHeader()); }

void KZI_ShootingLine::Read(IOF_ReadContext& context, unsigned version) {
    path.Points().clear();
    ReadBSplinePointVector(context, path.Points());
    const int appearanceVersion = context.ReadInt();
    ribbon.appearance.name.Ref() = context.ReadWideString();
    ribbon.appearance.Read(context, appearanceVersion);
    timer.minimum.Load(context.ReadFloat());
    timer.maximum.Load(context.ReadFloat());
    shotSpeed.Set(context.ReadUInt());
    waveAmplitude.Load(context.ReadUInt());
    tailLength.Load(context.ReadUInt());
    width.Read(context);
    waveFrequency.Set(context.ReadUInt());
    showHead.Load(context.ReadInt());
    headSideOffset.Load(context.ReadFloat());
    headForwardOffset.Load(context.ReadFloat());
    ReadCtrlBlock(context);
    // Only after both looks have been read can they change places, so this has to stay behind the
    // controller block.
    if (version < 2) ExchangeAppearances(ribbon.appearance, appearance);
}

void KZI_Tears::Write(IOF_WriteContext& context) {
    // The block is just this header around a complete shooting block. The inner header carries its
    // own version, and that is the one that decides on the exchange of looks.
    context.WriteBlockHeader("KZI_Tears", kVersion);
    WriteShootingBlock(context);
}

void KZI_Tears::Read(IOF_ReadContext& context, unsigned) { ReadShootingBlock(context); }
