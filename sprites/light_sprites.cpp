/*
 * Gives three kinds of sprite their starting state in InitSprite and their motion and brightness
 * in UpdateSprite, one record at a time. Rays and glints move by velocity times the frame step and
 * then have their alpha pulsed. Flashes stay in place and run a cycle of lit and dark that is held
 * in the record's Alpha, LastTime and Delay. The vertex color is made from the alpha, so it has to
 * follow the alpha's changes.
 */
#include "sprites/light_sprites.h"

#include <cmath>

#include "core/stream/io_context.h"
#include "platform/win/crt_rand.h"
#include "sprites/sprite_geometry.h"
#include "sprites/sprite_motion.h"

ORV_REGISTER_CLASS(QS_ABObj_Constructor, QS_GodRayConstructor);
ORV_REGISTER_CLASS(QS_ABObj_Constructor, QS_SparkleConstructor);
ORV_REGISTER_CLASS(QS_ABObj_Constructor, QS_LightingConstructor);

using namespace sprite_motion;

// --- god rays ---------------------------------------------------------------------------

void QS_GodRayConstructor::Write(IOF_WriteContext& context) {
    context.WriteBlockHeader("QS_GodRayConstructor", kVersion);
    context.WriteDword(RayAngle.Get());
    QS_BaseSpriteProp::WriteBlock(context);
}

// The item's own block header is not read here, so the caller must have read it already. The
// header read below belongs to the base block.
void QS_GodRayConstructor::Read(IOF_ReadContext& context, unsigned) {
    RayAngle.Load(context.ReadDword());
    const DWORD version = context.ReadBlockHeader();
    QS_BaseSpriteProp::Read(context, version);
}

void QS_GodRayConstructor::InitSprite(SpriteRecord& s) {
    const float w = DocWidth(), h = DocHeight();
    s.DirSign = D3DXVECTOR3(0.0f, 0.0f, 0.0f);
    const float x = Uniform() * (w * RightFraction - w * LeftFraction) + w * LeftFraction;
    s.Velocity = D3DXVECTOR3(Uniform() * 20.0f - 10.0f, 0.0f, 0.0f);
    // The middle of the rectangle (measured from its own top, not the document's).
    s.Position = D3DXVECTOR3(x, h * (TopFraction + BottomFraction) * 0.5f, 0.0f);
    s.HalfWidth = float(Size.Get()) * 0.5f;
    s.HalfHeight = h * 0.5f;
    const unsigned int angle = RayAngle.Get();
    // Opposite angles describe the same slanted line and fold together: 80 and 260 both give 100,
    // while the upright 90 stays 90.
    const float lean = angle < 180u ? 180.0f - float(angle) : 360.0f - float(angle);
    s.AxisY = D3DXVECTOR3(LeanShear(lean), 1.0f, 0.0f);
    s.Alpha = Uniform();
}

void QS_GodRayConstructor::UpdateSprite(SpriteRecord& s) {
    if (ViewTotal - s.LastTime > 0.25f) {
        // Stamped whether or not the velocity changes, so a new drift is drawn for at most about
        // four times a second, not on every later frame.
        s.LastTime = ViewTotal;
        if (RandIsOdd()) s.Velocity = D3DXVECTOR3(Uniform() * 20.0f - 10.0f, 0.0f, 0.0f);
    }
    s.Position.x += s.Velocity.x * ViewStep;
    s.Position.y += s.Velocity.y * ViewStep;
    PulseAlpha(s, *this, true);
    s.VertexColor = ComposeColor(s.Alpha);
}

// --- sparkles ---------------------------------------------------------------------------

void QS_SparkleConstructor::Write(IOF_WriteContext& context) {
    context.WriteBlockHeader("QS_SparkleConstructor", kVersion);
    QS_BaseSpriteProp::WriteBlock(context);
}

void QS_SparkleConstructor::Read(IOF_ReadContext& context, unsigned) {
    const DWORD version = context.ReadBlockHeader();
    QS_BaseSpriteProp::Read(context, version);
}

void QS_SparkleConstructor::InitSprite(SpriteRecord& s) {
    const float vx = Uniform() * 50.0f - 25.0f;
    const float vy = Uniform() * 50.0f - 25.0f;
    s.Position = RandomPointInView();
    s.DirSign = D3DXVECTOR3(0.0f, 0.0f, 0.0f);
    s.Velocity = D3DXVECTOR3(vx, vy, 0.0f);
    s.Alpha = Uniform();
}

void QS_SparkleConstructor::UpdateSprite(SpriteRecord& s) {
    s.Position.x += s.Velocity.x * ViewStep;
    s.Position.y += s.Velocity.y * ViewStep;
    PulseAlpha(s, *this, true);
    s.VertexColor = ComposeColor(s.Alpha);
    // Uses the alpha just pulsed. With Size 40 and scale 1, d is 10: alpha 0 gives half extents 10
    // and 10, alpha 0.5 gives 15 and 13.75, alpha 1 gives 20 and 20.
    const float d = float(Size.Get()) * s.SizeScale * 0.25f;
    const float a = s.Alpha;
    s.HalfWidth = d * (1.0f + a);
    s.HalfHeight = d + s.HalfWidth * a * 0.5f;
}

// --- flashing lights --------------------------------------------------------------------

QS_LightingConstructor::QS_LightingConstructor() {
    BlendMode.Load(1);
    ViewFlag = true;
}

void QS_LightingConstructor::Write(IOF_WriteContext& context) {
    context.WriteBlockHeader("QS_LightingConstructor", kVersion);
    context.WriteDword(MinDelay.Get());
    context.WriteDword(MaxDelay.Get());
    QS_BaseSpriteProp::WriteBlock(context);
}

void QS_LightingConstructor::Read(IOF_ReadContext& context, unsigned version) {
    // Blocks of version 1 hold no delays; the item then keeps the values it has.
    if (version > 1) {
        MinDelay.Load(context.ReadDword());
        MaxDelay.Load(context.ReadDword());
    }
    const DWORD baseVersion = context.ReadBlockHeader();
    QS_BaseSpriteProp::Read(context, baseVersion);
    // Told, so that the timing switches to its random timeline.
    if (timing.Get() != 1) timing.Set(1);
}

// Both ends can be drawn, and a minimum at or above the maximum is used as it stands. Delays 100
// and 500 make a span of 401; a draw of 1000 leaves 198, so the result is 2.98 s.
float QS_LightingConstructor::NextDelay() const {
    const unsigned int lo = MinDelay.Get(), hi = MaxDelay.Get();
    unsigned int d = lo;
    if (lo < hi) {
        // The span of the whole unsigned range wraps to 0: any draw is then in range.
        const unsigned int span = hi - lo + 1u;
        const unsigned int r = unsigned(crt_rand());
        d = (span == 0u ? r : r % span) + lo;
    }
    return float(d) * 0.01f;
}

void QS_LightingConstructor::InitSprite(SpriteRecord& s) {
    // The extents come first because the position is inset by them.
    SetHalfExtents(s, float(Size.Get()) * s.SizeScale * 0.5f);
    s.Position = RandomPointInsetInView(s.HalfWidth, s.HalfHeight);
    D3DXMATRIX r;
    D3DXMatrixRotationZ(&r, Uniform() * 0.7853982f - 0.3926991f);
    const float m = RandIsOdd() ? -1.0f : 1.0f;
    s.AxisX = Turned(D3DXVECTOR3(m, 0.0f, 0.0f), r);
    s.AxisY = Turned(D3DXVECTOR3(0.0f, 1.0f, 0.0f), r);
    s.Alpha = 0.0f;
}

void QS_LightingConstructor::UpdateSprite(SpriteRecord& s) {
    // Alpha 0 marks a dark sprite. Fading by 6 per second, a flash lasts about 0.167 s; the draw
    // to light it again comes after 0.15 s, when about 0.1 is left.
    if (s.Alpha != 0.0f) {
        s.Alpha -= ViewStep * 6.0f;
        if (ViewTotal - s.LastTime > 0.15f) {
            s.LastTime = ViewTotal;
            if (RandIsOdd()) s.Alpha = 1.0f;
        }
    } else if (s.Delay < ViewLastTime - s.LastTime) {
        InitSprite(s);
        // InitSprite leaves alpha at 0, so the flash must be lit after it.
        s.Alpha = 1.0f;
        s.LastTime = ViewTotal;
    }
    // Tested after the draw above, so a flash lit again goes on. Otherwise the dark time starts
    // here, with alpha at exactly 0 so that the next update takes the dark branch.
    if (s.Alpha < 0.0f) {
        s.Alpha = 0.0f;
        s.LastTime = ViewLastTime;
        s.Delay = NextDelay();
    }
    s.VertexColor = ComposeColor(s.Alpha);
}
