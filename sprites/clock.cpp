/*
 * Draws an analogue clock from node matrices that follow the document's settings and the local
 * time. The settings object builds a face node with two hand nodes under it and loads one mesh
 * batch for the face and one for the hands. Centre and size are the leading values: the face's
 * animator listens for changes and derives the square's edges, the scale and the translation from
 * them. The hands ask the shared time source on each animation call and keep no time between
 * frames.
 */
#include "sprites/clock.h"

#include <cmath>

#include "core/stream/io_context.h"
#include "scene/document/doc_view_info.h"

ORV_REGISTER_CLASS(QS_ABObj_Constructor, QS_ClockConstructor);

namespace {

constexpr float kPi = 3.14159265f;
constexpr float kRad = kPi / 180.0f;

bool ComputerLocalTime(std::tm& out) {
    const std::time_t now = std::time(nullptr);
    return localtime_r(&now, &out) != nullptr;
}

LocalTimeSource& TimeSource() {
    static LocalTimeSource source = &ComputerLocalTime;
    return source;
}

// The clock square about the centre, as new baselines that nobody hears of.
void PlaceSquare(MediaRectangle& rect, unsigned int size) {
    // Halving drops the remainder, so an odd size gives a square one pixel smaller: 401 about a
    // centre of 500 yields 300 and 700.
    const int h = int(size / 2u);
    const int cx = rect.extraA.Get(), cy = rect.extraB.Get();
    rect.left.Assign(cx - h);
    rect.right.Assign(cx + h);
    rect.top.Assign(cy - h);
    rect.bottom.Assign(cy + h);
}

}  // namespace

void SetClockTimeSource(LocalTimeSource source) { TimeSource() = source ? source : &ComputerLocalTime; }

// --- face and hands ---------------------------------------------------------------------

AC_Static::AC_Static(QS_ClockConstructor* owner) : Owner(owner) {
    D3DXMatrixIdentity(&Scale);
    const MediaRectangle& r = owner->ClockRect;
    D3DXMatrixTranslation(&Translation, float(r.extraA.Get()), float(r.extraB.Get()), 0.0f);
    Controls.AddFunCtrl<unsigned int>(owner->ObjectSize, &AC_Static::OnSizeChanged);
    Controls.Add(new SmartCalbackCtrl<AC_Static>(this, &AC_Static::OnRectChanged, &owner->ClockRect));
}

void AC_Static::OnSizeChanged(AC_Static* self, unsigned int size) {
    PlaceSquare(self->Owner->ClockRect, size);
    const float s = float(self->Owner->ObjectSize.Get());
    D3DXMatrixScaling(&self->Scale, s, s, s);
}

// Whatever the edges held is replaced by the square about the present centre, so moving the clock
// means changing extraA and extraB, not the edges.
void AC_Static::OnRectChanged() {
    MediaRectangle& r = Owner->ClockRect;
    PlaceSquare(r, Owner->ObjectSize.Get());
    D3DXMatrixTranslation(&Translation, float(r.extraA.Get()), float(r.extraB.Get()), 0.0f);
}

void AC_Static::Animate(QS_Frame& node) {
    D3DXMATRIX m;
    // D3DX works on row vectors, so the leftmost matrix acts first: the size is applied about the
    // mesh's own origin, and the move to the centre comes last, unscaled.
    D3DXMatrixMultiply(&m, &Scale, &node.local);
    D3DXMatrixMultiply(&node.world, &m, &Translation);
}

// Seconds count as part of the minute: 15 min 30 s is 15.5 x 6 = 93 degrees.
float AC_ClockArrow::MinuteAngle(const std::tm& t) { return (float(t.tm_sec) / 60.0f + float(t.tm_min)) * 6.0f; }

float AC_ClockArrow::HourAngle(const std::tm& t) {
    // Afternoon hours fold onto the dial and minutes carry the hand on: 15:30 gives 3.5 x 30 = 105
    // degrees.
    return (float(t.tm_hour % 12) + float(t.tm_min) / 60.0f) * 30.0f;
}

void AC_ClockArrow::Animate(QS_Frame& node) {
    std::tm now{};
    if (!TimeSource()(now)) return;
    const float angle = Hand == 0 ? MinuteAngle(now) : HourAngle(now);
    D3DXMATRIX r;
    D3DXMatrixRotationY(&r, angle * kRad);
    // The turn comes after local, which has already pushed the hand out from the centre, so the
    // hand swings round the centre and not about itself.
    D3DXMatrixMultiply(&node.world, &node.local, &r);
}

// --- settings ---------------------------------------------------------------------------

QS_ClockConstructor::QS_ClockConstructor() {
    const DocViewInfo& info = GetDocViewInfo();
    ClockRect.extraA.Load(info.pictureWidth / 2);
    ClockRect.extraB.Load(info.pictureHeight / 2);
    MeshLink.AssignValue(u"Parvenna.dll", 70);
    ImageLink.AssignValue(u"Parvenna.dll", 71);
    ObjectSize.Assign(400u);
    BindControls();
}

// Batches stays null in the copy: the source's pointer belongs to another run-time object, and the
// copy gets its own in LoadMeshBatches. The callback is bound anew, to the copy.
QS_ClockConstructor::QS_ClockConstructor(const QS_ClockConstructor& o)
    : QS_3D_Obj_Ctrl(o), HandsImageLink(o.HandsImageLink) {
    ClockRect.left.Assign(o.ClockRect.left.Get());
    ClockRect.right.Assign(o.ClockRect.right.Get());
    ClockRect.top.Assign(o.ClockRect.top.Get());
    ClockRect.bottom.Assign(o.ClockRect.bottom.Get());
    ClockRect.extraA.Load(o.ClockRect.extraA.Get());
    ClockRect.extraB.Load(o.ClockRect.extraB.Get());
    BindControls();
}

void QS_ClockConstructor::BindControls() {
    Controls.Add(new SmartCalbackCtrl<QS_ClockConstructor>(this, &QS_ClockConstructor::OnImageChanged, &ImageLink));
}

void QS_ClockConstructor::OnImageChanged() {
    if (Batches && !Batches->empty()) SetTextureAndMesh(Batches->front(), MeshLink, ImageLink);
}

void QS_ClockConstructor::Write(IOF_WriteContext& context) {
    context.WriteBlockHeader("QS_ClockConstructor", kVersion);
    WriteMediaRectangle(context, ClockRect);
    WriteImageFileLink(context, HandsImageLink);
    WriteBlock(context);
}

void QS_ClockConstructor::Read(IOF_ReadContext& context, unsigned) {
    ReadMediaRectangle(context, ClockRect);
    ReadImageFileLink(context, HandsImageLink);
    const DWORD baseVersion = context.ReadBlockHeader();
    QS_3D_Obj_Ctrl::Read(context, baseVersion);
}

void QS_ClockConstructor::LoadMeshBatches(std::vector<MeshBatch>& batches) {
    batches.clear();
    batches.resize(2);
    SetTextureAndMesh(batches[0], MeshLink, ImageLink);
    SetTextureAndMesh(batches[1], MeshLink, HandsImageLink);
    batches[0].twoSided = batches[1].twoSided = true;
    // Kept for OnImageChanged, so the caller's vector has to live as long as face pictures can
    // change.
    Batches = &batches;
}

void QS_ClockConstructor::AssignInstances(std::list<std::unique_ptr<QS_Frame>>& instances,
                                          std::vector<MeshBatch>& batches) {
    AssignRootsAndChildren(instances, batches);
}

std::unique_ptr<QS_Frame> QS_ClockConstructor::CreateInstance() {
    D3DXMATRIX s, r;
    auto root = std::make_unique<QS_Frame>();
    D3DXMatrixScaling(&s, 0.01f, 0.01f, 0.01f);
    D3DXMatrixRotationX(&r, kPi / 2.0f);
    D3DXMatrixMultiply(&root->local, &s, &r);
    root->SetAnimator(std::make_unique<AC_Static>(this));

    // Both hands are the one mesh squeezed in x. The thickness factor scales z, the axis that
    // reach then moves along; scaling first keeps the reach itself unscaled.
    auto hand = [](float thickness, float reach, BYTE which) {
        auto* node = new QS_Frame();
        D3DXMATRIX hs, ht;
        D3DXMatrixScaling(&hs, 0.01f, 1.0f, thickness);
        D3DXMatrixTranslation(&ht, 0.0f, 0.0f, reach);
        D3DXMatrixMultiply(&node->local, &hs, &ht);
        node->SetAnimator(std::make_unique<AC_ClockArrow>(which));
        return node;
    };
    root->AddChild(hand(0.3f, 10.0f, 1));
    root->AddChild(hand(0.38f, 13.0f, 0));
    return root;
}

ViewQuad QS_ClockConstructor::GetPixelRect() {
    ViewQuad q;
    const float l = float(ClockRect.left.Get()), r = float(ClockRect.right.Get());
    const float t = float(ClockRect.top.Get()), b = float(ClockRect.bottom.Get());
    q.v[0].x = l, q.v[0].y = b;
    q.v[1].x = l, q.v[1].y = t;
    q.v[2].x = r, q.v[2].y = b;
    q.v[3].x = r, q.v[3].y = t;
    return q;
}
