/*
 * Places an item in a rectangle of the current document and gives it a clock, random positions and
 * storage. Both constructors fill the pixel edges from the fractions, then register a handler for
 * each edge that turns a pixel value back into a fraction. Geometry and random points are worked
 * out from the fractions and the document size at the time of the call, not from the stored pixel
 * edges.
 */
#include "sprites/view_obj_ctrl.h"

#include <cmath>
#include "platform/win/crt_rand.h"

#include "core/params/scaled_param.h"
#include "core/stream/io_context.h"
#include "scene/document/doc_view_info.h"

namespace {

void DocSize(int& w, int& h) {
    const DocViewInfo& info = GetDocViewInfo();
    w = info.pictureWidth;
    h = info.pictureHeight;
}

// A draw of 32767 gives exactly 1, so the far end of a range can be reached.
float Uniform() { return float(crt_rand()) / 32767.0f; }

}  // namespace

QS_ViewObjCtrl::QS_ViewObjCtrl() { AttachEdgeControls(); }

// The clock fields are not copied: a clone starts with step, total and last time at zero.
QS_ViewObjCtrl::QS_ViewObjCtrl(const QS_ViewObjCtrl& o)
    : QS_ABObj_Constructor(o),
      ViewSpeed(o.ViewSpeed),
      ViewFlag(o.ViewFlag),
      LeftFraction(o.LeftFraction),
      RightFraction(o.RightFraction),
      TopFraction(o.TopFraction),
      BottomFraction(o.BottomFraction) {
    AttachEdgeControls();
}

void QS_ViewObjCtrl::AttachEdgeControls() {
    // On a new object the edges are filled before the handlers exist, so truncation cannot reach
    // the fractions: half of 1001 is stored as 500, which would come back as about 0.4995.
    SyncPixelRect();
    EdgeControls.SetTarget(this, false);
    EdgeControls.AddFunCtrl<int>(PixelRect.left, &QS_ViewObjCtrl::OnLeftEdgeChanged);
    EdgeControls.AddFunCtrl<int>(PixelRect.right, &QS_ViewObjCtrl::OnRightEdgeChanged);
    EdgeControls.AddFunCtrl<int>(PixelRect.top, &QS_ViewObjCtrl::OnTopEdgeChanged);
    EdgeControls.AddFunCtrl<int>(PixelRect.bottom, &QS_ViewObjCtrl::OnBottomEdgeChanged);
}

void QS_ViewObjCtrl::SyncPixelRect() {
    int w, h;
    DocSize(w, h);
    // All four values are taken before the first Set, so a fraction changed during the loop cannot
    // alter a later edge.
    const int values[4] = {TruncateToInt32(float(w) * LeftFraction), TruncateToInt32(float(w) * RightFraction),
                           TruncateToInt32(float(h) * TopFraction), TruncateToInt32(float(h) * BottomFraction)};
    MediaParamT<int>* edges[4] = {&PixelRect.left, &PixelRect.right, &PixelRect.top, &PixelRect.bottom};
    for (int i = 0; i < 4; ++i) edges[i]->Set(values[i]);
}

// Without a document there is no size: the fraction stays as it was.
void QS_ViewObjCtrl::OnLeftEdgeChanged(QS_ViewObjCtrl* self, int value) {
    int w, h;
    DocSize(w, h);
    // Pixel 200 in a document 800 wide gives 0.25.
    if (w != 0) self->LeftFraction = float(value) / float(w);
}
void QS_ViewObjCtrl::OnRightEdgeChanged(QS_ViewObjCtrl* self, int value) {
    int w, h;
    DocSize(w, h);
    if (w != 0) self->RightFraction = float(value) / float(w);
}
void QS_ViewObjCtrl::OnTopEdgeChanged(QS_ViewObjCtrl* self, int value) {
    int w, h;
    DocSize(w, h);
    if (h != 0) self->TopFraction = float(value) / float(h);
}
void QS_ViewObjCtrl::OnBottomEdgeChanged(QS_ViewObjCtrl* self, int value) {
    int w, h;
    DocSize(w, h);
    if (h != 0) self->BottomFraction = float(value) / float(h);
}

ViewQuad QS_ViewObjCtrl::GetPixelRect() {
    int wi, hi;
    DocSize(wi, hi);
    const float w = float(wi), h = float(hi);
    ViewQuad q;
    q.Reset();
    const float l = w * LeftFraction, r = w * RightFraction, t = h * TopFraction, b = h * BottomFraction;
    // The corners zigzag from the left edge to the right, bottom before top, as a triangle strip
    // needs.
    q.v[0].x = l, q.v[0].y = b;
    q.v[1].x = l, q.v[1].y = t;
    q.v[2].x = r, q.v[2].y = b;
    q.v[3].x = r, q.v[3].y = t;
    return q;
}

void QS_ViewObjCtrl::Reset() {
    ViewStep = 0.0f;
    ViewTotal = 0.0f;
    ViewLastTime = 0.0f;
}

void QS_ViewObjCtrl::AdvanceViewClock(float t) {
    float dt = std::fabs(t - ViewLastTime);
    // The cap comes before the speed factor: a 3 s jump at speed 100 becomes 0.2, then 0.2 x 2 =
    // 0.4.
    if (dt > kMaxStep) dt = kMaxStep;
    ViewLastTime = t;
    dt *= float(ViewSpeed.Get()) * 0.02f;
    ViewStep = dt;
    ViewTotal += dt;
}

D3DXVECTOR3 QS_ViewObjCtrl::RandomPointInView() {
    int wi, hi;
    DocSize(wi, hi);
    const float w = float(wi), h = float(hi);
    const float u1 = Uniform();
    const float u2 = Uniform();
    return {u1 * (w * RightFraction - w * LeftFraction) + w * LeftFraction,
            u2 * (h * BottomFraction - h * TopFraction) + h * TopFraction, 0.0f};
}

D3DXVECTOR3 QS_ViewObjCtrl::RandomPointInsetInView(float hw, float hh) {
    int wi, hi;
    DocSize(wi, hi);
    const float w = float(wi), h = float(hi);
    // The rectangle must be at least twice the half size: for edges 0 and 100 and a half width of
    // 20, x falls in 20..80.
    const float x0 = w * LeftFraction + hw, x1 = w * RightFraction - hw;
    const float y0 = h * TopFraction + hh, y1 = h * BottomFraction - hh;
    const float u1 = Uniform();
    const float u2 = Uniform();
    return {x0 + u1 * (x1 - x0), y0 + u2 * (y1 - y0), 0.0f};
}

void QS_ViewObjCtrl::WriteBlock(IOF_WriteContext& context) {
    // The field order must match Read, which starts after this header and takes the version as an
    // argument.
    context.WriteBlockHeader("QS_ViewObjCtrl", kVersion);
    WriteMediaRectangle(context, PixelRect);
    context.WriteFloat(LeftFraction);
    context.WriteFloat(RightFraction);
    context.WriteFloat(TopFraction);
    context.WriteFloat(BottomFraction);
    context.WriteBool(ViewFlag);
    context.WriteDword(ViewSpeed.Get());
    QS_ABObj_Constructor::WriteBlock(context);
}

void QS_ViewObjCtrl::Read(IOF_ReadContext& context, unsigned version) {
    ReadMediaRectangle(context, PixelRect);
    // Read after the rectangle, so the stored fractions replace whatever the edge handlers may
    // have derived from it.
    LeftFraction = context.ReadFloat();
    RightFraction = context.ReadFloat();
    TopFraction = context.ReadFloat();
    BottomFraction = context.ReadFloat();
    ViewFlag = context.ReadBool();
    // Version 1 data holds no speed, so the object keeps the one it has.
    if (version > 1) ViewSpeed.Load(context.ReadDword());
    ReadBaseBlock(context);
}
