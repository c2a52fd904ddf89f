/*
 * Moves the sprites of three kinds of creature and reads and writes their settings. InitFish draws
 * a velocity and a place; SwimFish then moves the sprite, turns it at the sides and now and then
 * draws a new velocity. Ghosts and birds run SwimFish first and adjust its result: ghosts take
 * their alpha from the item's timeline, birds lift slow speeds. A negative HalfWidth means a
 * mirrored picture, so its sign has to follow that of Velocity.x.
 */
#include "sprites/creature_sprites.h"

#include <cmath>

#include "core/stream/class_registry.h"
#include "core/stream/io_context.h"
#include "core/timing/timing.h"
#include "sprites/sprite_geometry.h"
#include "sprites/sprite_motion.h"

ORV_REGISTER_CLASS(QS_ABObj_Constructor, QS_FishConstructor);
ORV_REGISTER_CLASS(QS_ABObj_Constructor, QS_GhostConstructor);
ORV_REGISTER_CLASS(QS_ABObj_Constructor, QS_BirdConstructor);

using namespace sprite_motion;

namespace {

// The magnitude of a with the sign of b.
float WithSignOf(float a, float b) { return std::copysign(std::fabs(a), b); }

}  // namespace

// --- fish -------------------------------------------------------------------------------

void QS_FishConstructor::WriteBlock(IOF_WriteContext& context) {
    context.WriteBlockHeader("QS_FishConstructor", kVersion);
    context.WriteFloat(MaxSpeedX);
    context.WriteFloat(MaxSpeedY);
    QS_BaseSpriteProp::WriteBlock(context);
}

void QS_FishConstructor::Read(IOF_ReadContext& context, unsigned) {
    MaxSpeedX = context.ReadFloat();
    MaxSpeedY = context.ReadFloat();
    const DWORD version = context.ReadBlockHeader();
    QS_BaseSpriteProp::Read(context, version);
}

void QS_FishConstructor::InitFish(SpriteRecord& s) {
    // A draw of 0.25 with MaxSpeedX 80 gives 0.25 x 160 - 80 = -40, a fish swimming left.
    const float vx = Uniform() * 2.0f * MaxSpeedX - MaxSpeedX;
    const float vy = Uniform() * 2.0f * MaxSpeedY - MaxSpeedY;
    s.Position = RandomPointInView();
    s.DirSign = D3DXVECTOR3(0.0f, 0.0f, 0.0f);
    s.Velocity = D3DXVECTOR3(vx, vy, 0.0f);
    SetHalfExtents(s, float(Size.Get()) * s.SizeScale * 0.5f);
    s.VertexColor = ComposeColor(s.Alpha);
    // Pictures face right: a fish swimming left is drawn mirrored.
    if (vx < 0.0f) s.HalfWidth = -s.HalfWidth;
}

void QS_FishConstructor::SwimFish(SpriteRecord& s) {
    const float w = DocWidth(), h = DocHeight();
    s.Position.x += s.Velocity.x * ViewStep;
    s.Position.y += s.Velocity.y * ViewStep;
    const float x = s.Position.x, y = s.Position.y, hw = std::fabs(s.HalfWidth);
    // The sign is set, not flipped, so a fish still outside on the next update keeps heading in.
    // With w 1000, LeftFraction 0.1 and a half width of 20, it turns once x is below 80.
    if (w * LeftFraction > x + hw) {
        s.Velocity.x = std::fabs(s.Velocity.x);
        s.HalfWidth = hw;
        ExportFlag = true;
    } else if (x - hw > w * RightFraction) {
        s.Velocity.x = -std::fabs(s.Velocity.x);
        s.HalfWidth = -hw;
        ExportFlag = true;
    }
    // Here reaching over the side is enough: the sprite's near edge is tested, not its far one.
    if (h * TopFraction > y - s.HalfHeight) {
        s.Velocity.y = std::fabs(s.Velocity.y);
        ExportFlag = true;
    } else if (y + s.HalfHeight > h * BottomFraction) {
        s.Velocity.y = -std::fabs(s.Velocity.y);
        ExportFlag = true;
    }
    // The time is renewed whether or not the draw is odd, so a change gets one chance in each
    // interval of just over a second.
    if (ViewLastTime - s.LastTime > 1.0f) {
        s.LastTime = ViewLastTime;
        if (RandIsOdd()) {
            // The horizontal direction is kept, or the fish would swim backwards; the vertical one
            // may change.
            s.Velocity.x = WithSignOf(Uniform() * 2.0f * MaxSpeedX - MaxSpeedX, s.Velocity.x);
            s.Velocity.y = Uniform() * 2.0f * MaxSpeedY - MaxSpeedY;
            s.Velocity.z = 0.0f;
            ExportFlag = true;
        }
    }
}

// --- ghosts -----------------------------------------------------------------------------

QS_GhostConstructor::QS_GhostConstructor() {
    MaxSpeedX = 50.0f;
    MaxSpeedY = 50.0f;
    PulseRate = 0.66f;
    Transparency.Set(50u);
    timing.timeMode.Load(1);
}

void QS_GhostConstructor::Write(IOF_WriteContext& context) {
    context.WriteBlockHeader("QS_GhostConstructor", kVersion);
    QS_FishConstructor::WriteBlock(context);
}

void QS_GhostConstructor::Read(IOF_ReadContext& context, unsigned version) {
    const DWORD fishVersion = context.ReadBlockHeader();
    QS_FishConstructor::Read(context, fishVersion);
    // The timing read with the old block is replaced. Ranges of zero leave no pause between the
    // fades of 150 hundredths of a second.
    if (version >= 2) return;
    KZI_Timing* created = CreateTimeLineByName(u"KZI_RandomTimeLine");
    auto* random = dynamic_cast<KZI_RandomTimeLine*>(created);
    if (!random) {
        delete created;
        return;
    }
    random->settings.rangeA.minimum.Assign(0u);
    random->settings.rangeA.maximum.Assign(0u);
    random->settings.rangeB.minimum.Assign(0u);
    random->settings.rangeB.maximum.Assign(0u);
    random->settings.fadeIn.Set(150u);
    random->settings.fadeOut.Set(150u);
    timing.Ref() = 1;
    timing.SetTimeLine(random);
}

void QS_GhostConstructor::InitSprite(SpriteRecord& s) {
    InitFish(s);
    s.Alpha = Uniform();
}

void QS_GhostConstructor::UpdateSprite(SpriteRecord& s) {
    SwimFish(s);
    const KZI_Timing* timeline = timing.CurrentTimeline();
    const int state = timeline ? timeline->GetState() : kTimingOn;
    if (state == kTimingOff) {
        WasOff = true;
    } else if (WasOff) {
        InitFish(s);
        s.Alpha = Uniform();
        ExportFlag = true;
        WasOff = false;
    }
    // Overrides the random alpha drawn when the ghost was placed; with no timeline it is fully
    // opaque.
    s.Alpha = timeline ? timeline->GetValue() : 1.0f;
    s.VertexColor = ComposeColor(s.Alpha);
}

// --- birds ------------------------------------------------------------------------------

void QS_BirdConstructor::Write(IOF_WriteContext& context) {
    context.WriteBlockHeader("QS_BirdConstructor", kVersion);
    QS_FishConstructor::WriteBlock(context);
}

void QS_BirdConstructor::Read(IOF_ReadContext& context, unsigned) {
    const DWORD fishVersion = context.ReadBlockHeader();
    QS_FishConstructor::Read(context, fishVersion);
}

void QS_BirdConstructor::UpdateSprite(SpriteRecord& s) {
    SwimFish(s);
    float& vx = s.Velocity.x;
    float& vy = s.Velocity.y;
    // Slow vertical speeds are mapped evenly from 0..0.7 of the maximum onto 0.7..1 of it: with
    // MaxSpeedY 50, a speed of 14 becomes 14 x 3/7 + 35 = 41. The result is no longer below the
    // limit, so later updates leave its size alone until SwimFish draws again.
    if (std::fabs(vy) < 0.7f * MaxSpeedY) vy = std::copysign(std::fabs(vy) * 0.3f / 0.7f + 0.7f * MaxSpeedY, vy);
    // The horizontal speed is drawn afresh instead, its sign kept for the mirrored picture: a draw
    // of 0.5 with MaxSpeedX 80 gives 0.5 x 24 + 56 = 68.
    if (std::fabs(vx) < 0.7f * MaxSpeedX)
        vx = WithSignOf(Uniform() * (MaxSpeedX - 0.7f * MaxSpeedX) + 0.7f * MaxSpeedX, vx);
}
