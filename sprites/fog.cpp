#include "sprites/fog.h"

#include <cmath>

#include "core/stream/io_context.h"
#include "sprites/sprite_geometry.h"
#include "sprites/sprite_motion.h"

ORV_REGISTER_CLASS(QS_ABObj_Constructor, QS_FogConstructor);

using namespace sprite_motion;

QS_FogConstructor::QS_FogConstructor() {
    AlphaMin = 0.2f;
    AlphaMax = 1.0f;
    Transparency.Set(50u);
    timing.timeMode.Load(1);
}

void QS_FogConstructor::Write(IOF_WriteContext& context) {
    context.WriteBlockHeader("QS_FogConstructor", kVersion);
    context.WriteFloat(DriftX);
    context.WriteFloat(DriftY);
    QS_BaseSpriteProp::WriteBlock(context);
}

void QS_FogConstructor::Read(IOF_ReadContext& context, unsigned) {
    DriftX = context.ReadFloat();
    DriftY = context.ReadFloat();
    const DWORD version = context.ReadBlockHeader();
    QS_BaseSpriteProp::Read(context, version);
}

void QS_FogConstructor::InitSprite(SpriteRecord& s) {
    s.Position = RandomPointInView();
    s.Velocity.x = Uniform() * 2.0f * DriftX - DriftX;
    s.Velocity.y = Uniform() * 2.0f * DriftY - DriftY;
    s.Alpha = Uniform();
    D3DXMatrixRotationZ(&s.SpinMatrix, Uniform() * 0.008f - 0.004f);
}

void QS_FogConstructor::UpdateSprite(SpriteRecord& s) {
    const float w = DocWidth(), h = DocHeight();
    s.Position.x += s.Velocity.x * ViewStep;
    s.Position.y += s.Velocity.y * ViewStep;
    PulseAlpha(s, *this, false);
    // The centre only: half a sprite may hang outside the rectangle.
    if (s.Position.y > h * BottomFraction) s.Velocity.y = -std::fabs(s.Velocity.y);
    if (s.Position.y < h * TopFraction) s.Velocity.y = std::fabs(s.Velocity.y);
    if (s.Position.x < w * LeftFraction) s.Velocity.x = std::fabs(s.Velocity.x);
    if (s.Position.x > w * RightFraction) s.Velocity.x = -std::fabs(s.Velocity.x);
    // Turned once per frame for as long as the show runs: kept at unit length, or the
    // rounding of every turn would slowly grow or shrink the sprites.
    s.AxisX = Turned(s.AxisX, s.SpinMatrix);
    s.AxisY = Turned(s.AxisY, s.SpinMatrix);
    D3DXVec3Normalize(&s.AxisX, &s.AxisX);
    D3DXVec3Normalize(&s.AxisY, &s.AxisY);
    s.VertexColor = ComposeColor(s.Alpha);
}
