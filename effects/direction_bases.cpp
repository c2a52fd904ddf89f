/*
 * Gives effects a direction, a centre or a line through a centre, and stores each in a block that
 * ends with the common base's block. The direction is a vector derived from an angle and refreshed
 * by a callback. The line is kept as two sets of coefficients in screen fractions, computed on
 * loading and again at drawing time if the screen size has changed.
 */
#include "effects/direction_bases.h"

#include <cmath>

#include "core/stream/io_context.h"
#include "scene/document/doc_view_info.h"
#include "scene/render/render_context.h"

// --- direction ------------------------------------------------------------------------

QS_DirectionBased::QS_DirectionBased() {
    ConnectAngleCallback();
    UpdateDirection();
}

QS_DirectionBased::QS_DirectionBased(const QS_DirectionBased& o)
    : QS_FX_Constructor(o), strength(o.strength), angle(o.angle), direction(o.direction) {
    ConnectAngleCallback();
    UpdateDirection();
}

void QS_DirectionBased::ConnectAngleCallback() {
    // The callback holds the addresses of this object and its angle, so a copy must connect its
    // own; one taken from the source would update the source.
    controls.Add(new SmartCalbackCtrl<QS_DirectionBased>(this, &QS_DirectionBased::UpdateDirection, &angle));
}

// Angle 0 gives (1, 0) and angle 90 gives (0, -1), a turn of 270 degrees. An angle of 400 gives
// -40 rather than a huge unsigned number.
void QS_DirectionBased::UpdateDirection() {
    // The difference is taken in integers first, as stored angles are unsigned.
    const float r = float(int(360 - angle.Get())) * 3.14159265f / 180.0f;
    D3DXMATRIX rotation;
    D3DXMatrixRotationZ(&rotation, r);
    const D3DXVECTOR4 x(1.0f, 0.0f, 0.0f, 0.0f);
    D3DXVec4Transform(&direction, &x, &rotation);
}

void QS_DirectionBased::WriteBlock(IOF_WriteContext& context) {
    context.WriteBlockHeader("QS_DirectionBased", kVersion);
    context.WriteDword(strength.Get());
    context.WriteDword(angle.Get());
    QS_FX_Constructor::WriteBlock(context);
}

void QS_DirectionBased::Read(IOF_ReadContext& context) {
    SetRaw(strength, context.ReadDword());
    angle.Load(context.ReadDword());
    const DWORD version = context.ReadBlockHeader();
    QS_FX_Constructor::Read(context, version);
}

// --- centre ---------------------------------------------------------------------------

void QS_CentralBased::WriteCenterAndBase(IOF_WriteContext& context) {
    const D3DXVECTOR3& c = center.Get();
    context.WriteFloat(c.x);
    context.WriteFloat(c.y);
    context.WriteFloat(c.z);
    QS_FX_Constructor::WriteBlock(context);
}

void QS_CentralBased::ReadCenterAndBase(IOF_ReadContext& context) {
    D3DXVECTOR3& c = center.Ref();
    c.x = context.ReadFloat();
    c.y = context.ReadFloat();
    c.z = context.ReadFloat();
    const DWORD version = context.ReadBlockHeader();
    QS_FX_Constructor::Read(context, version);
}

void QS_CentralBased::WriteBlock(IOF_WriteContext& context) {
    context.WriteBlockHeader("QS_CentralBased", kVersion);
    WriteCenterAndBase(context);
}

void QS_CentralBased::Read(IOF_ReadContext& context) { ReadCenterAndBase(context); }

void QS_CentralBased::LoadResources(ComPtr<IDirect3DTexture9>* maskHolder) {
    // A keepId of 0 marks a centre not yet placed. It goes to the middle once, (400, 300) for 800
    // x 600, and later loads leave it alone. Writing through Ref is followed by an explicit
    // notification.
    if (keepId == 0) {
        const DocViewInfo& info = GetDocViewInfo();
        center.Ref() = D3DXVECTOR3(float(info.pictureWidth) * 0.5f, float(info.pictureHeight) * 0.5f, 0.0f);
        keepId = 1;
        center.NotifyChanged(nullptr);
    }
    QS_FX_Constructor::LoadResources(maskHolder);
}

// --- line -----------------------------------------------------------------------------

void QS_LineBased::WriteBlock(IOF_WriteContext& context) {
    context.WriteBlockHeader("QS_LineBased", kVersion);
    context.WriteDword(lineDirection.Get());
    WriteCenterAndBase(context);
}

void QS_LineBased::Read(IOF_ReadContext& context) {
    // The line takes its own header here, whereas the direction and centre bases expect their
    // caller to have done so.
    context.ReadBlockHeader();
    lineDirection.Load(context.ReadDword());
    ReadCenterAndBase(context);
}

void QS_LineBased::LoadResources(ComPtr<IDirect3DTexture9>* maskHolder) {
    QS_CentralBased::LoadResources(maskHolder);
    // The lines pass through the centre, so it has to be placed first.
    UpdateLineVectors();
}

namespace {

void ScreenSize(float& w, float& h) {
    const RenderContext* rc = GetRenderContext();
    w = rc ? rc->viewWidth : 0.0f;
    h = rc ? rc->viewHeight : 0.0f;
}

// (a, b, c) / |(a, b)|, left as it is when (a, b) has no length.
void Normalised(float out[3], float a, float b, float c, float length) {
    if (!(length > 0.0f)) length = 1.0f;
    out[0] = a / length;
    out[1] = b / length;
    out[2] = c / length;
}

}  // namespace

// Each result (A, B, C) makes A x + B y + C zero on a line through the centre, and lineN gives the
// signed distance from it. On a 100 x 100 screen, centre (50, 50) and direction (1, 0) give lineN
// = (0, 1, -0.5), so y = 0.75 lies 0.25 away. The y parts are subtracted because directions point
// up while screen y grows downwards.
void QS_LineBased::ComputeLines(bool rawT) {
    float w, h;
    ScreenSize(w, h);
    // No screen yet: nothing to take fractions of.
    if (!(w > 0.0f) || !(h > 0.0f)) return;
    lineScreen[0] = w;
    lineScreen[1] = h;
    lineRawT = rawT;
    const D3DXVECTOR3& c = center.Get();
    const D3DXVECTOR4& d = lineDirection.Direction();
    const D3DXVECTOR4& p = lineDirection.Perpendicular();
    const float ax = c.x / w, ay = c.y / h;
    const float bx = (c.x + d.x) / w, by = (c.y - d.y) / h;
    const float cx = (c.x + p.x) / w, cy = (c.y - p.y) / h;
    const float na = ay - by, nb = bx - ax;
    Normalised(lineN, na, nb, by * ax - bx * ay, std::sqrt(na * na + nb * nb));
    const float ta = ay - cy, tb = cx - ax;
    // With rawT the divisor is the length of the already normalised lineN, normally 1, so lineT
    // keeps its own scale. lineN must therefore be computed first.
    const float tLength = rawT ? std::sqrt(lineN[0] * lineN[0] + lineN[1] * lineN[1]) : std::sqrt(ta * ta + tb * tb);
    Normalised(lineT, ta, tb, cy * ax - cx * ay, tLength);
}

void QS_LineBased::UpdateLineVectors() { ComputeLines(false); }
void QS_LineBased::UpdateLineVectorsRawT() { ComputeLines(true); }

void QS_LineBased::SetLineConstants(QS_ABRender& renderer) {
    SetCommonConstants(renderer);
    ID3DXEffect* e = effect.Get();
    float w, h;
    ScreenSize(w, h);
    if (!(w > 0.0f) || !(h > 0.0f)) return;
    // Only a new screen size is noticed here, and the last chosen rawT is kept. After a change of
    // centre or direction an update method must be called.
    if (w != lineScreen[0] || h != lineScreen[1]) ComputeLines(lineRawT);
    const D3DXVECTOR3& c = center.Get();
    const float centre[2] = {c.x / w, c.y / h};
    SetEffectFloats(e, "Center", centre, 2);
    SetEffectFloats(e, "Ln", lineN, 3);
    SetEffectFloats(e, "Lt", lineT, 3);
    const D3DXVECTOR4& d = lineDirection.Direction();
    const D3DXVECTOR4& p = lineDirection.Perpendicular();
    auto unit = [](float x, float y, float out[2]) {
        const float l = std::sqrt(x * x + y * y);
        out[0] = l > 0.0f ? x / l : 0.0f;
        out[1] = l > 0.0f ? y / l : 0.0f;
    };
    float t[2], n[2];
    // Dividing by unequal sides changes the length, so it is made 1 again: (0.8, 0.6) on 400 x 300
    // becomes (0.002, -0.002), then about (0.71, -0.71).
    unit(p.x / w, -p.y / h, t);
    unit(d.x / w, -d.y / h, n);
    SetEffectFloats(e, "t", t, 2);
    SetEffectFloats(e, "n", n, 2);
}
