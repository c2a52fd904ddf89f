/*
 * Places, turns and sways sprites that keep their spot in the document, and stores their settings.
 * InitSprite sets a record up once, and UpdateSprite then recomputes the lean from the running
 * time, so no error builds up from frame to frame. The static object's SpinRotation is filled in
 * InitSprite and reused by the flower's sway, so InitSprite has to run first. In the stream each
 * class writes its own header and fields and then its parent's complete block, and Read takes them
 * in the same order.
 */
#include "sprites/static_sprites.h"

#include <cmath>

#include "core/stream/io_context.h"
#include "platform/win/crt_rand.h"
#include "scene/document/doc_view_info.h"
#include "sprites/sprite_array_obj.h"
#include "sprites/sprite_geometry.h"
#include "sprites/sprite_motion.h"

ORV_REGISTER_CLASS(QS_ABObj_Constructor, QS_StatObjConstructor);
ORV_REGISTER_CLASS(QS_ABObj_Constructor, QS_DischargeConstructor);
ORV_REGISTER_CLASS(QS_ABObj_Constructor, QS_FlowerConstructor);
ORV_REGISTER_CLASS(QS_ABObj_Constructor, QS_GrassConstructor);

using namespace sprite_motion;

namespace {

constexpr float kPi = 3.14159265358979f;

// The shear that tilts an upright picture about its foot by a x amplitude degrees.
float SwayShear(float a, float amplitude) { return LeanShear(180.0f - (a * amplitude + 90.0f)); }

}  // namespace

// --- static object ----------------------------------------------------------------------

void QS_StatObjConstructor::WriteBlock(IOF_WriteContext& context) {
    context.WriteBlockHeader("QS_StatObjConstructor", kVersion);
    WriteMediaRectangle(context, PlaceRect);
    context.WriteDword(SpinAngle.Get());
    QS_BaseSpriteProp::WriteBlock(context);
}

// This block's own header is already consumed and arrives as version; the nested base header is
// read here, after the fields, because the base block needs its own version number.
void QS_StatObjConstructor::Read(IOF_ReadContext& context, unsigned version) {
    ReadMediaRectangle(context, PlaceRect);
    SpinAngle.Load(context.ReadDword());
    if (version < 2) {
        // A base block of version 5 or later brings its own mirroring.
        MirrorX.Load(context.ReadInt());
        MirrorY.Load(context.ReadInt());
    }
    const DWORD baseVersion = context.ReadBlockHeader();
    QS_BaseSpriteProp::Read(context, baseVersion);
}

ViewQuad QS_StatObjConstructor::GetPixelRect() {
    ViewQuad q;
    q.Reset();
    const float l = float(PlaceRect.left.Get()), r = float(PlaceRect.right.Get());
    const float t = float(PlaceRect.top.Get()), b = float(PlaceRect.bottom.Get());
    q.v[0].x = l, q.v[0].y = b;
    q.v[1].x = l, q.v[1].y = t;
    q.v[2].x = r, q.v[2].y = b;
    q.v[3].x = r, q.v[3].y = t;
    return q;
}

// Works out the record's size, colour and turned axes from the anchor, then stores the box around
// the turned quad in PlaceRect, which HitTest and GetPixelRect use.
void QS_StatObjConstructor::InitSprite(SpriteRecord& s) {
    s.Position = D3DXVECTOR3(float(AnchorX().Get()), float(AnchorY().Get()), s.Position.z);
    SetHalfExtents(s, float(Size.Get()) * s.SizeScale * 0.5f);
    s.VertexColor = ComposeColor(s.Alpha);
    // With y pointing down, a negative angle turns counter-clockwise on screen: at 90 degrees
    // AxisX becomes (0, -1), which points up.
    D3DXMatrixRotationZ(&SpinRotation, float(SpinAngle.Get()) * (-kPi / 180.0f));
    s.AxisX = Turned(D3DXVECTOR3(1.0f, 0.0f, 0.0f), SpinRotation);
    s.AxisY = Turned(D3DXVECTOR3(0.0f, 1.0f, 0.0f), SpinRotation);
    const float x = s.Position.x, y = s.Position.y;
    // Each half extent adds its projection on both screen axes. Half sizes 50 by 20 turned by 90
    // degrees reach about 20 to either side of the centre and 50 above and below.
    const float wx = std::fabs(s.HalfWidth * s.AxisX.x), hx = std::fabs(s.HalfHeight * s.AxisY.x);
    const float wy = std::fabs(s.HalfWidth * s.AxisX.y), hy = std::fabs(s.HalfHeight * s.AxisY.y);
    PlaceRect.left.Load(TruncateToInt32(x - wx - hx));
    PlaceRect.right.Load(TruncateToInt32(x + wx + hx));
    PlaceRect.top.Load(TruncateToInt32(y - hy - wy));
    PlaceRect.bottom.Load(TruncateToInt32(y + hy + wy));
}

QS_ABObj* QS_StatObjConstructor::CreateRenderObj() {
    // keepId 0 marks an item that has no anchor yet. Setting it to 1 keeps a later call from
    // moving the anchor back to the middle, and doing so before Clone lets the copy carry the
    // anchor.
    if (keepId == 0) {
        const DocViewInfo& info = GetDocViewInfo();
        AnchorX().Load(info.pictureWidth / 2);
        AnchorY().Load(info.pictureHeight / 2);
        keepId = 1;
    }
    ConvertLegacyImages();
    return new QS_SpriteArrayObj(static_cast<QS_BaseSpriteProp*>(Clone()));
}

// --- discharge --------------------------------------------------------------------------

void QS_DischargeConstructor::Write(IOF_WriteContext& context) {
    context.WriteBlockHeader("QS_DischargeConstructor", kVersion);
    QS_StatObjConstructor::WriteBlock(context);
}

void QS_DischargeConstructor::Read(IOF_ReadContext& context, unsigned) {
    const DWORD version = context.ReadBlockHeader();
    QS_StatObjConstructor::Read(context, version);
}

int QS_DischargeConstructor::NextFrame(int index) {
    if (FrameCount < 2u) return 0;
    int next;
    // Draws again until the frame differs from index. The loop can end only because at least two
    // frames exist; with exactly two it alternates between them.
    do next = int(unsigned(crt_rand()) % FrameCount);
    while (next == index);
    return next;
}

// --- flower -----------------------------------------------------------------------------

void QS_FlowerConstructor::Write(IOF_WriteContext& context) {
    context.WriteBlockHeader("QS_FlowerConstructor", kVersion);
    context.WriteFloat(SwayAmplitude);
    QS_StatObjConstructor::WriteBlock(context);
}

void QS_FlowerConstructor::Read(IOF_ReadContext& context, unsigned) {
    SwayAmplitude = context.ReadFloat();
    const DWORD version = context.ReadBlockHeader();
    QS_StatObjConstructor::Read(context, version);
}

DWORD QS_FlowerConstructor::ApplyTimelineAlpha(DWORD argb) {
    return timing.timeMode.Get() == 1 ? QS_BaseSpriteProp::ApplyTimelineAlpha(argb) : argb;
}

// The shear c is the tangent of the sway angle: at a = 1 and an amplitude of 1.5 degrees it is
// about 0.026. PlaceRect is not touched, so hit tests keep using the unswayed box.
void QS_FlowerConstructor::UpdateSprite(SpriteRecord& s) {
    const float a = std::sin(AnimSpeed.Total() + s.Velocity.y);
    const float c = SwayShear(a, SwayAmplitude);
    s.AxisY = Turned(D3DXVECTOR3(c, 1.0f, 0.0f), SpinRotation);
    // The foot of the picture stays at the anchor.
    s.Position.x = float(AnchorX().Get()) - s.AxisX.x * s.HalfHeight * c;
    // Shearing moves the foot by HalfHeight * c along AxisX, so the centre moves back by as much.
    // With a half height of 100 and c = 0.026 the centre shifts 2.6 pixels and the top 5.2.
    s.Position.y = float(AnchorY().Get()) - s.AxisX.y * s.HalfHeight * c;
}

// --- grass ------------------------------------------------------------------------------

void QS_GrassConstructor::Write(IOF_WriteContext& context) {
    context.WriteBlockHeader("QS_GrassConstructor", kVersion);
    context.WriteFloat(SwayAmplitude);
    QS_BaseSpriteProp::WriteBlock(context);
}

void QS_GrassConstructor::Read(IOF_ReadContext& context, unsigned) {
    SwayAmplitude = context.ReadFloat();
    const DWORD version = context.ReadBlockHeader();
    QS_BaseSpriteProp::Read(context, version);
}

DWORD QS_GrassConstructor::ApplyTimelineAlpha(DWORD argb) {
    return timing.timeMode.Get() == 1 ? QS_BaseSpriteProp::ApplyTimelineAlpha(argb) : argb;
}

// Plants a blade at a random x between the left and right fractions, with its foot on the bottom
// fraction. For a width of 1000, fractions 0.2 and 0.8 and a draw of 0.5, x is 500. HalfHeight is
// read here, so it must be set beforehand.
void QS_GrassConstructor::InitSprite(SpriteRecord& s) {
    const float w = DocWidth(), h = DocHeight();
    const float x = Uniform() * (w * RightFraction - w * LeftFraction) + w * LeftFraction;
    s.Position = D3DXVECTOR3(x, h * BottomFraction - s.HalfHeight, s.Position.z);
    s.Velocity.z = x;   // the root
    s.Velocity.y = Uniform() * 1.5707964f;   // the sway phase
    // A negative AxisX mirrors the picture, so about half of the blades face the other way.
    s.AxisX = D3DXVECTOR3(RandIsOdd() ? -1.0f : 1.0f, 0.0f, 0.0f);
}

void QS_GrassConstructor::UpdateSprite(SpriteRecord& s) {
    // The phase advances by a full turn across the document; a document without a
    // width gives every blade the same phase.
    const float w = DocWidth();
    const float across = w > 0.0f ? s.Position.x / w * 2.0f * kPi : 0.0f;
    const float a = std::sin(ViewTotal + s.Velocity.y + across);
    const float c = SwayShear(a, SwayAmplitude);
    s.AxisY = D3DXVECTOR3(c, 1.0f, 0.0f);
    // Measured from the stored root rather than from the last position, so the blade cannot drift;
    // the offset cancels the shear at the foot.
    s.Position.x = s.Velocity.z - s.HalfHeight * c;
}
