/*
 * Bends a strip of quads into a swinging curve, cuts it where its length reaches the straight
 * distance between the two end points, and puts one long-lived particle on the cut. PointAt and
 * DirectionAt read the length, direction and perpendicular that UpdateFrame stores, so AttachMech
 * runs it before any step. speed.Total() is the wave's clock and moves once per update, so all
 * points of one ribbon belong to the same moment. UpdateParticles fills layers 0 and 1, which
 * DrawParticles then reads.
 */
#include "particles/lines/waving_line.h"

#include <cmath>
#include <limits>

#include "core/stream/io_context.h"
#include "core/util/math_util.h"
#include "particles/particle_system_mech.h"
#include "particles/routines.h"
#include "scene/items/renderer.h"

ORV_REGISTER_CLASS(QS_ABObj_Constructor, KZI_WavingLine);

// --- QS_StraightLine ---------------------------------------------------------------

void QS_StraightLine::WriteStraightBlock(IOF_WriteContext& context) {
    context.WriteBlockHeader("QS_StraightLine", kVersion);
    // A goes before B; ReadStraightBlock relies on this order and on the controller's block coming
    // last.
    for (const D3DXVECTOR3& p : {pointA.Get(), pointB.Get()}) {
        context.WriteFloat(p.x);
        context.WriteFloat(p.y);
        context.WriteFloat(p.z);
    }
    WriteCtrlBlock(context);
}

void QS_StraightLine::ReadStraightBlock(IOF_ReadContext& context) {
    // The version in the header is not used, but the header must be taken off the stream before
    // the floats.
    context.ReadBlockHeader();
    for (MediaParamT<D3DXVECTOR3>* p : {&pointA, &pointB}) {
        D3DXVECTOR3 v;
        v.x = context.ReadFloat();
        v.y = context.ReadFloat();
        v.z = context.ReadFloat();
        p->Load(v);
    }
    ReadCtrlBlock(context);
}

// --- KZI_WavingLine ----------------------------------------------------------------

KZI_WavingLine::KZI_WavingLine(const KZI_WavingLine& o)
    : QS_StraightLine(o),
      width(o.width),
      ribbon(o.ribbon),
      amplitude(o.amplitude),
      secondWave(o.secondWave),
      showHead(o.showHead),
      headSideOffset(o.headSideOffset),
      headForwardOffset(o.headForwardOffset),
      steps(o.steps),
      length(o.length),
      direction(o.direction),
      perpendicular(o.perpendicular) {}

int KZI_WavingLine::NeedsBackgroundCopy() { return RibbonBackgroundCopies(ribbon, showHead.Get() != 0, appearance); }

void KZI_WavingLine::UpdateFrame() {
    direction = pointB.Get() - pointA.Get();
    length = D3DXVec3Length(&direction);
    // With A and B at the same point the division is skipped and direction stays zero, so PointAt
    // answers A for every step.
    if (length > 0.0f) direction /= length;
    perpendicular = D3DXVECTOR3(-direction.y, direction.x, 0);
}

D3DXVECTOR3 KZI_WavingLine::PointAt(int k) const {
    const float g = steps > 0 ? float(k) / float(steps) : 0.0f;
    const float a = float(amplitude.Get()), k2 = secondWave.Result(), t = speed.Total();
    // The two cosines cancel at g = 0, which keeps the start on A. At g = 1 they give -1 - 1 = -2,
    // so with a = 40 and k2 = 0.5 the free end swings up to 20 pixels from this term.
    const double second = 0.5 * double(a) * double(k2) * (std::cos(double(g) * kMathPi) - std::cos(2.0 * g * kMathPi)) *
                          std::cos(1.7 * double(t));
    // The main wave is a quarter sine along the line: at g = 1/3 it has half its full swing, at g
    // = 1 all of it.
    const float side = a * std::sin(g * kMathPi / 2.0f) * std::sin(t) + float(second);
    return pointA.Get() + direction * (length * g) + perpendicular * side;
}

D3DXVECTOR3 KZI_WavingLine::DirectionAt(int k) const {
    const float g = steps > 0 ? float(k) / float(steps) : 0.0f;
    const float a = float(amplitude.Get()), k2 = secondWave.Result(), t = speed.Total();
    const float pi = kMathPi;
    // This is the derivative by g of the sideways offset in PointAt; a change to either formula
    // has to be made in both, or the ribbon's edges no longer stand square to its path.
    const float side = a * (pi / 2.0f) * std::cos(g * pi / 2.0f) * std::sin(t) -
                       0.5f * a * k2 * (pi * std::sin(g * pi) - 2.0f * pi * std::sin(2.0f * g * pi)) * std::cos(1.7f * t);
    const D3DXVECTOR3 tangent = direction * length + perpendicular * side;
    D3DXVECTOR3 u;
    D3DXVec3Normalize(&u, &tangent);
    return u;
}

float KZI_WavingLine::WidthAtFraction(float s) const {
    // A line of length 0 has no fractions along it: the profile stays at its full level.
    const float level = length > 0.0f ? ProfileLevel(width.profile, s) : 1.0f;
    return width.width.Result() * level;
}

float KZI_WavingLine::AlphaAtFraction(float s) const {
    const float level = length > 0.0f ? ProfileLevel(ribbon.appearance.alphaProfile, s) : 1.0f;
    // The byte and the level become one fraction: 128 at level 0.5 gives about 0.25.
    return ribbon.AlphaByte() * level / 255.0f;
}

void KZI_WavingLine::AttachMech(KZI_ParticleSystemMech* m) {
    AttachBase(m);
    m->ReserveLayer(0, 0);
    m->ReserveLayer(1, 0);
    ribbon.appearance.LoadTextures();
    ribbon.PrepareEffects();
    UpdateFrame();
    // EmitParticles adds nothing, so this is the particle HeadParticle finds later; the infinite
    // age limit keeps its life routine from ending it.
    const ParticleHandle head = SpawnParticle(particles, pointB.Get());
    appearance.PrepareParticle(*head, RoutineHandle(new IPR_ConstantAge(std::numeric_limits<float>::infinity())));
}

void KZI_WavingLine::Reset() {
    // With any other timing the base would clear the list, and the head is made only in
    // AttachMech.
    if (timing.Kind() == 0) KZI_ParticleSystemCtrl::Reset();
}

void KZI_WavingLine::UpdateParticles(float t) {
    speed.Advance(t);
    const ParticleHandle head = HeadParticle();
    const UINT n = mech && steps > 0 ? mech->ReserveLayer(0, UINT(steps)) : 0u;
    DX_V::PCT* v = n ? mech->LockLayer(0) : nullptr;
    if (n && !v) mech->layers.counts[0] = 0;   // the buffer's old contents must not show
    if (v) {
        const float R = ribbon.RepeatLength(width.width.Get());
        const COLORREF color = ribbon.FirstColor();
        const float L = length;
        RibbonPoint p0;
        p0.position = PointAt(0);
        p0.direction = DirectionAt(0);
        p0.SetColor(color, AlphaAtFraction(0.0f));
        p0.v = 0.0f;
        p0.SetEdges(WidthAtFraction(0.0f) * 0.5f);
        float arc = 0.0f;
        for (UINT k = 0; k < n; ++k) {
            // The tangent is taken at the segment's start, step k, while the position is that of
            // step k + 1.
            const D3DXVECTOR3 velocity = DirectionAt(int(k));
            if (head) head->velocity = velocity;
            RibbonPoint cur;
            cur.position = PointAt(int(k) + 1);
            cur.direction = velocity;
            const D3DXVECTOR3 segment = cur.position - p0.position;
            arc += D3DXVec3Length(&segment);
            // The bent path is at least as long as the straight line, so arc normally passes L
            // before the steps run out. On a flat line it may not, and then all n quads stay in
            // use.
            if (arc <= L) {
                const float s = L > 0.0f ? arc / L : 0.0f;
                cur.v = R > 0.0f ? arc / R : 0.0f;
                cur.SetColor(color, AlphaAtFraction(s));
                BuildRibbonQuad(v, p0, WidthAtFraction(s), cur);
                if (head) head->position = cur.position;
                v += 4;
                p0 = cur;
                continue;
            }
            // The last point moves back by the excess: with L = 200 and arc = 203 it goes back 3
            // pixels, and its v and profiles are taken at exactly L.
            cur.position -= cur.direction * (arc - L);
            cur.v = R > 0.0f ? L / R : 0.0f;
            cur.SetColor(color, AlphaAtFraction(1.0f));
            BuildRibbonQuad(v, p0, WidthAtFraction(1.0f), cur);
            // The quads after the cut were not written in this update, so the layer's count must
            // leave them out.
            mech->layers.counts[0] = k + 1;
            if (head) head->position = cur.position;
            break;
        }
        mech->UnlockLayer(0);
    }
    appearance.Tick(t);
    // The ribbon's own pictures animate with its own clock.
    ribbon.appearance.Tick(t);
    // This must follow the ribbon loop: the particle's step derives direction and perpendicular
    // from the velocity set there.
    Simulate(speed.Step());
    if (!head) return;
    D3DXMatrixRotationZ(&head->transform, -float(appearance.startAngle.Get()) * kMathPi / 180.0f);
    head->spin = appearance.spinDirection.Get() != 0 ? -1.0f : 1.0f;
    const D3DXVECTOR3 vel = head->velocity;
    // The offsets are pixels along and across the unit tangent. Building the ribbon rewrites the
    // position, so they do not add up from one built ribbon to the next.
    head->position += vel * headForwardOffset.Get() + D3DXVECTOR3(-vel.y, vel.x, 0) * headSideOffset.Get();
    if (mech) appearance.BuildQuads(particles, *mech, appearance.baseSize.Get(), 1);
}

void KZI_WavingLine::DrawParticles(QS_ABRender& renderer, int* backgroundCopies) {
    if (!mech) return;
    ribbon.Draw(*mech, 0, renderer, backgroundCopies);
    if (showHead.Get() == 0) return;
    if (appearance.glowMode.Get() == 2) renderer.AdvanceBackgroundTarget(backgroundCopies);
    appearance.Draw(*mech, 1, renderer);
}

void KZI_WavingLine::Write(IOF_WriteContext& context) {
    context.WriteBlockHeader("KZI_WavingLine", kVersion);
    width.Write(context);
    context.WriteInt(ParticleAppearance::kVersion);
    context.WriteWideString(ribbon.appearance.name.Get());
    ribbon.appearance.Write(context);
    context.WriteUInt(amplitude.Get());
    context.WriteUInt(secondWave.Get());
    context.WriteInt(showHead.Get());
    context.WriteFloat(headSideOffset.Get());
    context.WriteFloat(headForwardOffset.Get());
    WriteStraightBlock(context);
}

// The block header is not read here, so the caller must have consumed it; from there the order is
// that of Write.
void KZI_WavingLine::Read(IOF_ReadContext& context, unsigned) {
    width.Read(context);
    const int appearanceVersion = context.ReadInt();
    ribbon.appearance.name.Ref() = context.ReadWideString();
    ribbon.appearance.Read(context, appearanceVersion);
    amplitude.Load(context.ReadUInt());
    secondWave.Set(context.ReadUInt());
    showHead.Load(context.ReadInt());
    headSideOffset.Load(context.ReadFloat());
    headForwardOffset.Load(context.ReadFloat());
    ReadStraightBlock(context);
}
