/*
 * Carries sprites across the item's rectangle along a direction vector, with a sideways sway, and
 * settles what happens at the sides. OnAngleChanged builds the two vectors; Flow moves a sprite by
 * them and then offers it to the four side controls in turn until one claims it. The claim is kept
 * in the sprite: EdgeState is -1 while it is free and otherwise holds the side's kind, so the
 * controls keep no state per sprite. Rain uses the same motion but lends the sides a separate
 * alpha.
 */
#include "sprites/flow_sprites.h"

#include <algorithm>
#include <cmath>

#include "core/stream/io_context.h"
#include "core/timing/timing.h"
#include "sprites/sprite_geometry.h"
#include "sprites/sprite_motion.h"

ORV_REGISTER_CLASS(QS_ABObj_Constructor, QS_FlowConstructor);
ORV_REGISTER_CLASS(QS_ABObj_Constructor, QS_RainConstructor);

using namespace sprite_motion;

namespace {

constexpr float kPi = 3.14159265358979f;

struct Rect {
    float L, R, T, B;
};

Rect FlowRect(const QS_BaseSpriteProp& c) {
    const float w = DocWidth(), h = DocHeight();
    return {w * c.LeftFraction, w * c.RightFraction, h * c.TopFraction, h * c.BottomFraction};
}

}  // namespace

// --- one side ---------------------------------------------------------------------------

bool QS_BoundControl::EdgeTest::operator()(const SpriteRecord& s) const {
    return test && flow && test(s, *flow);
}

// The copied tests still point at the source's flow. The new owner has to call SetEdge again, as
// the copy constructor of QS_FlowConstructor does through BindSides.
QS_BoundControl::QS_BoundControl(const QS_BoundControl& o)
    : QS_IOF_Item(o),
      EdgeKind(o.EdgeKind),
      OuterTest(o.OuterTest ? std::make_unique<EdgeTest>(*o.OuterTest) : nullptr),
      InnerTest(o.InnerTest ? std::make_unique<EdgeTest>(*o.InnerTest) : nullptr),
      EdgeMode(o.EdgeMode),
      FadeOutTime(o.FadeOutTime),
      FadeInTime(o.FadeInTime),
      MinWait(o.MinWait),
      MaxWait(o.MaxWait) {}

QS_BoundControl& QS_BoundControl::operator=(const QS_BoundControl& o) {
    if (this == &o) return *this;
    EdgeKind = o.EdgeKind;
    OuterTest = o.OuterTest ? std::make_unique<EdgeTest>(*o.OuterTest) : nullptr;
    InnerTest = o.InnerTest ? std::make_unique<EdgeTest>(*o.InnerTest) : nullptr;
    EdgeMode = o.EdgeMode;
    FadeOutTime = o.FadeOutTime;
    FadeInTime = o.FadeInTime;
    MinWait = o.MinWait;
    MaxWait = o.MaxWait;
    return *this;
}

void QS_BoundControl::Write(IOF_WriteContext& context) {
    context.WriteBlockHeader("QS_BoundControl", kVersion);
    context.WriteInt(EdgeMode.Get());
    context.WriteDword(FadeOutTime.Get());
    context.WriteDword(FadeInTime.Get());
    context.WriteDword(MinWait.Get());
    context.WriteDword(MaxWait.Get());
}

void QS_BoundControl::Read(IOF_ReadContext& context) {
    context.ReadBlockHeader();
    EdgeMode.Load(context.ReadInt());
    FadeOutTime.Load(context.ReadDword());
    FadeInTime.Load(context.ReadDword());
    MinWait.Load(context.ReadDword());
    MaxWait.Load(context.ReadDword());
}

void QS_BoundControl::SetEdge(int kind, const QS_FlowConstructor* flow) {
    using Test = bool (*)(const SpriteRecord&, const QS_BaseSpriteProp&);
    // Both tables are indexed by kind: 0 top, 1 bottom, 2 left, 3 right. Outer means wholly past
    // the side, inner that the sprite reaches over it. ReturnOpposite and the k >= 2 tests rely on
    // the same order.
    static const Test outer[4] = {IsBeyondTop, IsBeyondBottom, IsBeyondLeft, IsBeyondRight};
    static const Test inner[4] = {CrossesTop, CrossesBottom, CrossesLeft, CrossesRight};
    EdgeKind = kind;
    if (kind < 0 || kind > 3) return;
    OuterTest = std::make_unique<EdgeTest>(EdgeTest{outer[kind], flow});
    InnerTest = std::make_unique<EdgeTest>(EdgeTest{inner[kind], flow});
}

void QS_BoundControl::StartWait(SpriteRecord& s, const QS_FlowConstructor& flow) const {
    // The settings are milliseconds, the clock seconds: 500 and 1500 with a draw of 0.25 wait 0.5
    // + 0.25 x 1 = 0.75 s. Equal settings give a fixed wait.
    const float m = float(MinWait.Get()) * 0.001f, M = float(MaxWait.Get()) * 0.001f;
    s.WaitUntil = flow.ViewTotal + m + Uniform() * (M - m);
    s.WaitClock = flow.ViewTotal;
    s.Waiting = 1;
}

void QS_BoundControl::ReturnOpposite(SpriteRecord& s, const QS_FlowConstructor& flow) const {
    const Rect r = FlowRect(flow);
    const float hw = s.HalfWidth, hh = s.HalfHeight;
    // The sprite is put back with one pixel inside the far side, so that side does not find it
    // wholly outside: leaving at the top with B 600 and a half height of 20, it gets y 619 and its
    // upper edge is at 599.
    switch (EdgeKind) {
        case 0: s.Position.y = r.B + hh - 1.0f; break;
        case 1: s.Position.y = r.T - hh + 1.0f; break;
        case 2: s.Position.x = r.R + hw - 1.0f; break;
        default: s.Position.x = r.L - hw + 1.0f; break;
    }
    if (EdgeKind >= 2)
        s.Position.y = Uniform() * (r.B - r.T) + r.T;
    else
        s.Position.x = Uniform() * (r.R - r.L) + r.L;
    s.EdgeReturning = 1;
    s.EdgeState = EdgeKind;
}

// Flips one axis only, as a mirror would. The sway is not affected, for Flow applies DirSign to
// the flow vector alone.
void QS_BoundControl::Reverse(SpriteRecord& s) const {
    if (EdgeKind >= 2)
        s.DirSign.x = -s.DirSign.x;
    else
        s.DirSign.y = -s.DirSign.y;
}

// Returns true when this side has the sprite for this update, which ends Flow's round of the
// sides. A free sprite is tested and may be claimed; a claimed one is handled by its own side and
// refused by the others. Mode 0 fades it out and returns it opposite, mode 1 turns it back on
// contact, mode 2 turns it back once wholly outside and makes it wait.
bool QS_BoundControl::HandleEdge(SpriteRecord& s, QS_FlowConstructor& flow) {
    const int k = EdgeKind;
    const bool horizontal = k >= 2;   // left and right sides move x
    const Rect r = FlowRect(flow);
    const float hw = s.HalfWidth, hh = s.HalfHeight;
    const float step = flow.ViewStep;
    auto outer = [&] { return OuterTest && (*OuterTest)(s); };
    auto inner = [&] { return InnerTest && (*InnerTest)(s); };

    if (s.EdgeState == -1) {
        if (k < 0 || k > 3) return false;
        switch (EdgeMode.Get()) {
            case 0:
                if (!outer()) return false;
                // A visible sprite is only claimed here and fades from the next update on; an
                // invisible one has nothing to fade and goes to the opposite side at once, without
                // StartWait.
                if (s.Alpha > 0.0f) {
                    s.EdgeState = k;
                    return true;
                }
                ReturnOpposite(s, flow);
                return true;
            case 1:
                if (!inner()) return false;
                Reverse(s);
                s.EdgeState = k;
                return true;
            case 2:
                if (!outer()) return false;
                Reverse(s);
                StartWait(s, flow);
                s.EdgeState = k;
                return true;
            default: return false;
        }
    }
    if (s.EdgeState != k) return false;

    switch (EdgeMode.Get()) {
        case 0:
            if (s.EdgeReturning == 0) {
                if (s.Alpha > 0.0f) {
                    const unsigned int fade = FadeOutTime.Get();
                    // A fade of 500 ms with a step of 0.02 s takes off 1000 / 500 x 0.02 = 0.04
                    // per update, about 25 updates from full. Zero is handled apart to avoid
                    // dividing by it.
                    s.Alpha = fade == 0u ? 0.0f : std::max(0.0f, s.Alpha - 1000.0f / float(fade) * step);
                }
                if (s.Alpha <= 0.0f) {
                    // Faded: held for its wait and brought back at the opposite side now,
                    // not once a later frame finds it still outside. A sprite that swayed
                    // back over the side while fading would otherwise be left free and
                    // waiting, which no side ever ends: it would stay hidden for good.
                    StartWait(s, flow);
                    ReturnOpposite(s, flow);
                }
            } else {
                // On its way back: held until the wait is over, then free to move while it fades
                // in. The claim ends on an update after alpha has reached 1, so no side can start
                // a new fade before that.
                s.WaitClock += step;
                if (s.WaitClock > s.WaitUntil) {
                    s.Waiting = 0;
                    if (s.Alpha < 1.0f) {
                        const unsigned int fade = FadeInTime.Get();
                        s.Alpha = fade == 0u ? 1.0f : std::min(1.0f, s.Alpha + 1000.0f / float(fade) * step);
                    } else {
                        s.EdgeState = -1;
                        s.EdgeReturning = 0;
                    }
                }
            }
            return true;
        case 1: {
            float& p = horizontal ? s.Position.x : s.Position.y;
            const float half = horizontal ? hw : hh;
            const float lo = horizontal ? r.L : r.T, hi = horizontal ? r.R : r.B;
            // Moved one pixel clear of the side: hi 800, half 20 and p 785 give 779. While the
            // sprite still crosses, the claim stays, which keeps its direction from being flipped
            // a second time.
            if (p > hi - half) p = hi - half - 1.0f;
            if (lo + half > p) p = lo + half + 1.0f;
            if (!inner()) s.EdgeState = -1;
            return true;
        }
        case 2: {
            float& p = horizontal ? s.Position.x : s.Position.y;
            const float half = horizontal ? hw : hh;
            const float lo = horizontal ? r.L : r.T, hi = horizontal ? r.R : r.B;
            // Brought back to overlap the side by one pixel, so that the outer test below no
            // longer holds and the sprite can be freed after the wait: hi 800, half 20 and p 830
            // give 819.
            if (p > hi + half) p = hi + half - 1.0f;
            if (lo - half > p) p = lo - half + 1.0f;
            s.WaitClock += step;
            if (s.WaitClock > s.WaitUntil) {
                s.Waiting = 0;
                if (!outer()) s.EdgeState = -1;
            }
            return true;
        }
        default: return true;
    }
}

// --- flow -------------------------------------------------------------------------------

QS_FlowConstructor::QS_FlowConstructor() {
    D3DXMatrixIdentity(&FlowRotation);
    FlowControls.AddFunCtrl<unsigned int>(FlowAngle, &QS_FlowConstructor::OnAngleChanged);
    BindSides();
    ExportFlag = false;
}

QS_FlowConstructor::QS_FlowConstructor(const QS_FlowConstructor& o)
    : QS_ParticleSystemCtrl(o),
      FlowAngle(o.FlowAngle),
      SwaySpeed(o.SwaySpeed),
      SwayRate(o.SwayRate),
      FlowLength(o.FlowLength),
      Orientation(o.Orientation),
      TopEdge(o.TopEdge),
      BottomEdge(o.BottomEdge),
      LeftEdge(o.LeftEdge),
      RightEdge(o.RightEdge) {
    D3DXMatrixIdentity(&FlowRotation);
    FlowControls.SetTarget(this, false);
    FlowControls.AddFunCtrl<unsigned int>(FlowAngle, &QS_FlowConstructor::OnAngleChanged);
    BindSides();
}

void QS_FlowConstructor::BindSides() {
    TopEdge.SetEdge(0, this);
    BottomEdge.SetEdge(1, this);
    LeftEdge.SetEdge(2, this);
    RightEdge.SetEdge(3, this);
}

void QS_FlowConstructor::OnAngleChanged(QS_FlowConstructor* self, unsigned int angle) {
    // Y grows downwards, so taking the angle from 360 makes it count counter-clockwise from the
    // right: 270 gives a turn of 90 and the vector (0, FlowLength), straight down.
    const int turn = int(360u - angle);
    D3DXMatrixRotationZ(&self->FlowRotation, float(turn) * kPi / 180.0f);
    const D3DXVECTOR4 along(self->FlowLength, 0.0f, 0.0f, 0.0f), across(0.0f, 1.0f, 0.0f, 0.0f);
    D3DXVec4Transform(&self->FlowVector, &along, &self->FlowRotation);
    D3DXVec4Transform(&self->FlowNormal, &across, &self->FlowRotation);
}

void QS_FlowConstructor::WriteBlock(IOF_WriteContext& context) {
    context.WriteBlockHeader("QS_FlowConstructor", kVersion);
    context.WriteDword(FlowAngle.Get());
    context.WriteDword(SwaySpeed.Get());
    context.WriteDword(SwayRate.Get());
    context.WriteFloat(FlowLength);
    context.WriteInt(Orientation.Get());
    for (QS_BoundControl* side : {&TopEdge, &BottomEdge, &LeftEdge, &RightEdge}) side->Write(context);
    QS_BaseSpriteProp::WriteBlock(context);
}

void QS_FlowConstructor::Read(IOF_ReadContext& context, unsigned version) {
    FlowAngle.Load(context.ReadDword());
    SwaySpeed.Load(context.ReadDword());
    SwayRate.Load(context.ReadDword());
    FlowLength = context.ReadFloat();
    // Version 2 holds a plain flag, higher versions the full number, and the sides are stored from
    // version 4 on. What a block lacks keeps the value it had.
    if (version == 2) Orientation.Load(context.ReadInt() != 0 ? 1 : 0);
    if (version > 2) Orientation.Load(context.ReadInt());
    if (version > 3)
        for (QS_BoundControl* side : {&TopEdge, &BottomEdge, &LeftEdge, &RightEdge}) side->Read(context);
    const DWORD baseVersion = context.ReadBlockHeader();
    QS_BaseSpriteProp::Read(context, baseVersion);
}

unsigned int QS_FlowConstructor::SpriteCount() {
    const unsigned int n = Count.Get();
    if (n <= 1u) return n;
    const KZI_Timing* timeline = timing.CurrentTimeline();
    const float v = timeline ? timeline->GetValue() : 1.0f;
    // 25 sprites at a timeline value of 0.5 give 12.5, cut to 12. The negated test below also
    // turns a value that is not a number into 0.
    const float shown = v * float(n);
    if (!(shown > 0.0f)) return 0u;
    return shown >= float(n) ? n : unsigned(shown);
}

void QS_FlowConstructor::InitSprite(SpriteRecord& s) {
    const float lateral = Uniform() * 2.0f - 1.0f;
    s.Position = RandomPointInView();
    s.DirSign = D3DXVECTOR3(1.0f, 1.0f, 0.0f);
    s.Velocity = D3DXVECTOR3(0.0f, 0.0f, lateral);
    SetupFlowSprite(s);
}

void QS_FlowConstructor::SetupFlowSprite(SpriteRecord& s) {
    SetHalfExtents(s, float(Size.Get()) * s.SizeScale * 0.5f);
    s.VertexColor = ComposeColor(s.Alpha);
    if (Orientation.Get() == 1) {
        s.AxisX = Turned(D3DXVECTOR3(1.0f, 0.0f, 0.0f), FlowRotation);
        s.AxisY = Turned(D3DXVECTOR3(0.0f, 1.0f, 0.0f), FlowRotation);
    } else if (Orientation.Get() == 0) {
        s.AxisX = D3DXVECTOR3(1.0f, 0.0f, 0.0f);
        s.AxisY = D3DXVECTOR3(0.0f, 1.0f, 0.0f);
    }
}

void QS_FlowConstructor::Flow(SpriteRecord& s) {
    const float sway = SwaySpeed.Result();
    // SizeScale multiplies the whole step, so smaller sprites move more slowly. At angle 0 with
    // FlowLength 100, a sway of 20, a Velocity.z of 0.5 and SizeScale 0.8, dx is 80 and dy is 8.
    const float dx = (FlowVector.x * s.DirSign.x + FlowNormal.x * s.Velocity.z * sway) * s.SizeScale;
    const float dy = (FlowVector.y * s.DirSign.y + FlowNormal.y * s.Velocity.z * sway) * s.SizeScale;
    // A waiting sprite stands still but is still offered to the sides, since it is they that end
    // the wait.
    if (!s.Waiting) {
        s.Position.x += ViewStep * dx;
        s.Position.y += ViewStep * dy;
    }
    for (QS_BoundControl* side : {&TopEdge, &BottomEdge, &LeftEdge, &RightEdge})
        if (side->HandleEdge(s, *this)) break;
    ExportFlag = ExportFlag || s.Waiting;
    if (Orientation.Get() == 2) {
        s.AxisX = D3DXVECTOR3(std::copysign(1.0f, dx), 0.0f, 0.0f);
        s.AxisY = D3DXVECTOR3(0.0f, 1.0f, 0.0f);
    } else if (Orientation.Get() == 3) {
        s.AxisX = D3DXVECTOR3(1.0f, 0.0f, 0.0f);
        s.AxisY = D3DXVECTOR3(0.0f, std::copysign(1.0f, dy), 0.0f);
    }
    // Changes per second; with no rate the sway never changes.
    const float rate = SwayRate.Result();
    if (rate > 0.0f && (ViewTotal - s.LastTime) * rate > 1.0f) {
        s.LastTime = ViewTotal;
        if (RandIsOdd()) s.Velocity.z = Uniform() * 2.0f - 1.0f;
    }
    s.VertexColor = ComposeColor(s.Alpha);
}

// --- rain -------------------------------------------------------------------------------

QS_RainConstructor::QS_RainConstructor() {
    D3DXMatrixRotationZ(&RainTurn, 4.712389f);
    SwaySpeed.Set(0u);
    FlowLength = 2000.0f;
    FlowAngle.Set(270u);   // after the length: the flow vector is made from both
    SizeMin = 0.5f;
    SizeMax = 1.0f;
    Orientation.Load(1);
}

void QS_RainConstructor::Write(IOF_WriteContext& context) {
    context.WriteBlockHeader("QS_RainConstructor", kVersion);
    QS_FlowConstructor::WriteBlock(context);
}

void QS_RainConstructor::Read(IOF_ReadContext& context, unsigned) {
    const DWORD flowVersion = context.ReadBlockHeader();
    QS_FlowConstructor::Read(context, flowVersion);
}

void QS_RainConstructor::InitSprite(SpriteRecord& s) {
    QS_FlowConstructor::InitSprite(s);
    s.Alpha = Uniform();
    // The base set the colour from the former alpha. This second setup takes the new one and, for
    // orientation 1, starts the axes afresh, so RainTurn is applied just once.
    SetupFlowSprite(s);
    if (Orientation.Get() == 1) {
        // The flow's turn and RainTurn add up: at FlowAngle 270 they make 90 + 270 = 360 degrees,
        // so the picture stands upright while the drop falls.
        s.AxisX = Turned(s.AxisX, RainTurn);
        s.AxisY = Turned(s.AxisY, RainTurn);
    }
    // A drop placed anew starts free of the sides and fully there for them.
    s.EdgeAlpha = 1.0f;
    s.EdgeState = -1;
    s.EdgeReturning = 0;
    s.Waiting = 0;
}

void QS_RainConstructor::UpdateSprite(SpriteRecord& s) {
    // The sides fade and bring back the drop by an alpha of their own: the drop's Alpha
    // pulses, and edge fades do not show on rain. (Forcing Alpha to 1 for the sides
    // instead left a drop that had left the rectangle waiting outside for ever.)
    const float pulse = s.Alpha;
    s.Alpha = s.EdgeAlpha;
    Flow(s);
    s.EdgeAlpha = s.Alpha;
    s.Alpha = pulse;
    // Works on the drop's own Alpha, so it has to follow the swap back. The colour is composed
    // again because Flow made it from the edge alpha.
    PulseAlpha(s, *this, true);
    s.VertexColor = ComposeColor(s.Alpha);
}
