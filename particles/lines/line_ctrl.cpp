/*
 * Builds and draws the textured ribbon that a line effect lays over a window of its path, with a
 * head particle at the window's end. Attaching samples the path, prepares the ribbon's look,
 * reserves one layer each for ribbon and head, and spawns the head. UpdateParticles only advances
 * clocks, so a derived line has to call BuildRibbon afterwards with the window it wants; that
 * fills both layers, which DrawParticles then draws. The stored blocks are nested, and each reader
 * takes its fields in exactly the order the matching writer put them.
 */
#include "particles/lines/line_ctrl.h"

#include <algorithm>
#include <cmath>

#include "core/stream/io_context.h"
#include "particles/particle_system_mech.h"
#include "particles/routines.h"
#include "scene/items/renderer.h"

namespace {

D3DXVECTOR3 Unit(const D3DXVECTOR3& d) {
    D3DXVECTOR3 u;
    D3DXVec3Normalize(&u, &d);
    return u;
}

}  // namespace

// --- KZI_LineCtrl ------------------------------------------------------------------

KZI_LineCtrl::KZI_LineCtrl(const KZI_LineCtrl& o)
    : KZI_ParticleSystemCtrl(o),
      path(o.path),
      showHead(o.showHead),
      ribbon(o.ribbon),
      headSideOffset(o.headSideOffset),
      headForwardOffset(o.headForwardOffset),
      reversed(o.reversed),
      samples(o.samples) {}

int KZI_LineCtrl::NeedsBackgroundCopy() { return RibbonBackgroundCopies(ribbon, showHead.Get() != 0, appearance); }

void KZI_LineCtrl::AttachMech(KZI_ParticleSystemMech* m) {
    AttachBase(m);
    Resample();
}

// The samples are a snapshot: a change to the path or to the reversed flag has no effect on the
// ribbon until this runs again.
void KZI_LineCtrl::Resample() { samples = path.Sample(kStepsPerSegment, reversed); }

void KZI_LineCtrl::DrawParticles(QS_ABRender& renderer, int* backgroundCopies) {
    if (!mech) return;
    ribbon.Draw(*mech, 0, renderer, backgroundCopies);
    if (showHead.Get() == 0) return;
    // This extra advance is the one RibbonBackgroundCopies counts for a shown head, so the two
    // conditions must stay the same.
    if (appearance.glowMode.Get() == 2) renderer.AdvanceBackgroundTarget(backgroundCopies);
    appearance.Draw(*mech, 1, renderer);
}

void KZI_LineCtrl::WriteLineBlock(IOF_WriteContext& context) {
    context.WriteBlockHeader("KZI_LineCtrl", kVersion);
    WriteBSplinePointVector(context, path.Points());
    context.WriteInt(showHead.Get());
    // The look is stored here without a block header, so its version goes in front of it for
    // ReadLine to hand to the look's reader.
    context.WriteInt(ParticleAppearance::kVersion);
    context.WriteWideString(ribbon.appearance.name.Get());
    ribbon.appearance.Write(context);
    context.WriteFloat(headSideOffset.Get());
    context.WriteFloat(headForwardOffset.Get());
    WriteCtrlBlock(context);
}

void KZI_LineCtrl::ReadLineBlock(IOF_ReadContext& context) { ReadLine(context, context.ReadBlockHeader()); }

void KZI_LineCtrl::ReadLine(IOF_ReadContext& context, unsigned version) {
    path.Points().clear();
    ReadBSplinePointVector(context, path.Points());
    showHead.Load(context.ReadInt());
    const int appearanceVersion = context.ReadInt();
    ribbon.appearance.name.Ref() = context.ReadWideString();
    ribbon.appearance.Read(context, appearanceVersion);
    headSideOffset.Load(context.ReadFloat());
    headForwardOffset.Load(context.ReadFloat());
    // Blocks before version 2 hold one more integer here. It is read and dropped so that the
    // controller block starts at the right place.
    if (version < 2) context.ReadInt();
    ReadCtrlBlock(context);
    // The exchange comes last, once the ribbon's look and the controller block have both been
    // read; done earlier, later reads could overwrite a swapped look.
    if (version < 2) ExchangeAppearances(ribbon.appearance, appearance);
}

// --- KZI_StaticLineCtrl --------------------------------------------------------------

KZI_StaticLineCtrl::KZI_StaticLineCtrl(const KZI_StaticLineCtrl& o)
    : KZI_LineCtrl(o), width(o.width), heads(o.heads) {
    alphaProfile.Assign(o.alphaProfile);
}

void KZI_StaticLineCtrl::AttachMech(KZI_ParticleSystemMech* m) {
    ribbon.appearance.flags |= ParticleAppearance::kFlagFiltered;
    KZI_LineCtrl::AttachMech(m);
    ribbon.appearance.LoadTextures();
    ribbon.PrepareEffects();
    m->ReserveLayer(0, 0);
    m->ReserveLayer(1, 0);
    // The position is only a start value: BuildRibbon moves the first head to the window's end
    // whenever it builds a ribbon.
    SpawnParticle(heads, D3DXVECTOR3(500, 500, 0));
}

void KZI_StaticLineCtrl::UpdateParticles(float t) {
    speed.Advance(t);
    appearance.Tick(t);
    // The ribbon's own pictures animate with its own clock.
    ribbon.appearance.Tick(t);
}

// At this level the width is the same at every distance; a derived line overrides this to shape
// the ribbon.
float KZI_StaticLineCtrl::WidthAt(float) { return width.width.Result(); }

float KZI_StaticLineCtrl::AlphaAt(float) { return float(appearance.color.transparency.Result()); }

void KZI_StaticLineCtrl::RestartHead(float lifetime) {
    const ParticleHandle h = HeadParticle();
    if (!h) return;
    // The old routines go first, otherwise they would keep acting on the head beside those of its
    // new life.
    ClearRoutineList(*h);
    appearance.PrepareParticle(*h, RoutineHandle(new IPR_HeadAge(lifetime)));
    h->age = 0.0f;
}

// Walks the samples from start to end and writes one quad per step. The variable remaining falls
// from L at the tail to 0 at the head, and width, alpha and texture coordinate are all asked for
// by that distance. The texture is therefore anchored at the head: with a repeat length of 40, the
// point 100 pixels behind it gets v = 2.5.
void KZI_StaticLineCtrl::BuildRibbon(float start, float end) {
    if (!mech) return;
    const float L = end - start;
    PathCursor cursor(&samples);
    const float R = ribbon.RepeatLength(width.width.Get());
    // A ribbon of width 0 has no texture length: its texture stays at its anchor.
    auto vAt = [R](float d) { return R > 0.0f ? d / R : 0.0f; };
    const COLORREF color = ribbon.FirstColor();

    D3DXVECTOR3 p(0, 0, 0), d(0, 0, 0);
    cursor.Locate(start, &p, &d);
    RibbonPoint p0;
    p0.position = p;
    p0.direction = Unit(d);
    // The first point has no segment before it, so its edges are set straight across the path's
    // direction, with no miter correction.
    p0.SetEdges(WidthAt(L) * 0.5f);
    p0.SetColor(color, AlphaAt(L) / 255.0f);
    p0.v = vAt(L);

    // An empty or reversed window (or one that is no number) has no quads.
    const int crossings = L > 0.0f ? cursor.CountCrossings(L) : 0;
    const UINT n = mech->ReserveLayer(0, crossings > 0 ? UINT(crossings) : 0u);
    if (n == 0) return;
    DX_V::PCT* v = mech->LockLayer(0);
    if (!v) {
        // Nothing new to draw: the buffer's old contents must not show with the new count.
        mech->layers.counts[0] = 0;
        return;
    }
    float remaining = L;
    UINT written = 0;
    D3DXVECTOR3 lastPosition = p0.position, lastDirection = p0.direction;
    // The second condition keeps the walk inside the locked buffer should the steps outnumber the
    // quads reserved.
    while (remaining > 0.0f && written < n) {
        RibbonPoint p1;
        cursor.Step(&remaining, &p1.position, &p1.direction);
        p1.SetColor(color, AlphaAt(remaining) / 255.0f);
        p1.v = vAt(remaining);
        p1.edgesValid = 0.0f;
        BuildRibbonQuad(v, p0, WidthAt(remaining), p1);
        v += 4;
        ++written;
        lastPosition = p1.position;
        lastDirection = p1.direction;
        // The finished point, edges included, starts the next quad, so neighbouring quads share an
        // edge and leave no gap.
        p0 = p1;
    }
    // The walk may end before n quads are filled, so the count is what was written; the rest of
    // the buffer holds no valid vertices.
    mech->layers.counts[0] = written;
    mech->UnlockLayer(0);

    // The heads are stepped before the first one is placed, so whatever its routines do to its
    // position is overridden by the window's end.
    StepParticles(heads, speed.Step());
    if (const ParticleHandle h = HeadParticle()) {
        // This is the direction turned by a quarter, as in RibbonPoint::SetEdges, so a positive
        // side offset moves the head towards the left edge. With direction (1, 0), end (100, 50),
        // side offset 5 and forward offset 10, the head lands at (110, 55).
        const D3DXVECTOR3 across(-lastDirection.y, lastDirection.x, 0);
        h->position = lastPosition + across * headSideOffset.Get() + lastDirection * headForwardOffset.Get();
        h->velocity = lastDirection;
    }
    appearance.BuildQuads(heads, *mech, appearance.baseSize.Get(), 1);
}

void KZI_StaticLineCtrl::WriteStaticLineBlock(IOF_WriteContext& context) {
    context.WriteBlockHeader("KZI_StaticLineCtrl", kVersion);
    width.Write(context);
    WriteFadeProfile(context, alphaProfile);
    WriteLineBlock(context);
}

void KZI_StaticLineCtrl::ReadStaticLineBlock(IOF_ReadContext& context) {
    ReadStaticLine(context, context.ReadBlockHeader());
}

void KZI_StaticLineCtrl::ReadStaticLine(IOF_ReadContext& context, unsigned) {
    width.Read(context);
    ReadFadeProfile(context, alphaProfile);
    ReadLineBlock(context);
}
