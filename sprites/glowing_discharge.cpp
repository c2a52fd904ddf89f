/*
 * Keeps two jagged paths with the same number of segments and places every sprite on a blend of
 * the matching segments. InitSprite sizes and fills the paths, PrepareGlowFrame rewinds the
 * segment counter and renews the target path when it is due, and UpdateSprite takes one segment
 * per call. These methods share the counter, the paths and LastRegen, so PrepareGlowFrame has to
 * run before each round of UpdateSprite calls.
 */
#include "sprites/glowing_discharge.h"

#include <algorithm>

#include "core/stream/io_context.h"
#include "scene/document/doc_view_info.h"
#include "scene/render/meshes.h"
#include "sprites/sprite_geometry.h"
#include "sprites/sprite_motion.h"

ORV_REGISTER_CLASS(QS_ABObj_Constructor, QS_DischargeFXConstructor);

using namespace sprite_motion;

namespace {

const WString kLibrary = u"Parvenna.dll";
constexpr std::int64_t kEffectId = 97;
constexpr std::int64_t kPictureA = 95;
constexpr std::int64_t kPictureB = 98;

}  // namespace

QS_DischargeFXConstructor::QS_DischargeFXConstructor() {
    EffectFile.AssignValue(kLibrary, kEffectId);
    Size.Set(50u);
    BlendMode.Set(1);
    Color.Set(0xFFFFCCu);
    GlowColor.Set(0xFF9900u);
}

// Clone goes through this list, so a field added to the class must be added here too, or the copy
// starts with its default.
QS_DischargeFXConstructor::QS_DischargeFXConstructor(const QS_DischargeFXConstructor& o)
    : QS_GlowEffectCtrl(o),
      StartPoint(o.StartPoint),
      EndPoint(o.EndPoint),
      Jitter(o.Jitter),
      ImageChoice(o.ImageChoice),
      FlipInterval(o.FlipInterval),
      BlendSpeed(o.BlendSpeed),
      CurrentBolt(o.CurrentBolt),
      NextBolt(o.NextBolt),
      SegmentIndex(o.SegmentIndex),
      LastRegen(o.LastRegen) {}

void QS_DischargeFXConstructor::Write(IOF_WriteContext& context) {
    context.WriteBlockHeader("QS_DischargeFXConstructor", kVersion);
    for (const D3DXVECTOR3& p : {StartPoint.Get(), EndPoint.Get()}) {
        context.WriteFloat(p.x);
        context.WriteFloat(p.y);
        context.WriteFloat(p.z);
    }
    context.WriteDword(Jitter.Get());
    context.WriteInt(ImageChoice.Get());
    context.WriteDword(FlipInterval.Get());
    context.WriteDword(BlendSpeed.Get());
    QS_GlowEffectCtrl::WriteBlock(context);
}

void QS_DischargeFXConstructor::Read(IOF_ReadContext& context, unsigned) {
    for (MediaParamT<D3DXVECTOR3>* point : {&StartPoint, &EndPoint}) {
        D3DXVECTOR3 p;
        p.x = context.ReadFloat();
        p.y = context.ReadFloat();
        p.z = context.ReadFloat();
        point->Load(p);
    }
    Jitter.Set(context.ReadDword());
    ImageChoice.Load(context.ReadInt());
    FlipInterval.Set(context.ReadDword());
    BlendSpeed.Set(context.ReadDword());
    const DWORD version = context.ReadBlockHeader();
    QS_GlowEffectCtrl::Read(context, version);
}

void QS_DischargeFXConstructor::Reset() {
    QS_GlowEffectCtrl::Reset();
    // UpdateSprite and PrepareGlowFrame subtract this from the item clock; a stale, larger value
    // would make the difference negative and hold back new paths.
    LastRegen = 0.0f;
}

size_t QS_DischargeFXConstructor::SegmentCount() { return std::min(Count.Get(), kMaxQuadsPerBatch); }

void QS_DischargeFXConstructor::BuildBolt(std::vector<BoltSegment>& bolt) {
    const D3DXVECTOR3 S = StartPoint.Get(), E = EndPoint.Get();
    D3DXVECTOR3 P = S;
    // The line from start to end turned by a quarter in the plane: from (0,0) to (30,40) it is
    // (40,-30), then normalized to (0.8,-0.6).
    D3DXVECTOR3 N(E.y - S.y, -(E.x - S.x), 0.0f);
    // A bolt whose ends meet has no direction: its normal and segments stay zero.
    D3DXVec3Normalize(&N, &N);
    const float J = Jitter.Result();
    const size_t n = bolt.size();
    for (size_t i = 0; i < n; ++i) {
        const D3DXVECTOR3 R = E - P;
        // The remaining distance is split over the remaining segments, so later ones make up for a
        // detour. With 400 left and 4 segments to go, the step is 100.
        const float step = D3DXVec3Length(&R) / float(n - i);
        D3DXVECTOR3 D = R;
        // The last segment gets no jitter: it runs straight over the whole remaining distance,
        // which makes the path finish at EndPoint.
        if (i + 1 < n) {
            const float j1 = Uniform() * 2.0f * J - J;
            const float j2 = Uniform() * 2.0f * J - J;
            D = D3DXVECTOR3(R.x + j1 * R.y, R.y + j2 * R.x, 2.0f * R.z);
        }
        BoltSegment& g = bolt[i];
        D3DXVec3Normalize(&g.Direction, &D);
        g.Normal = N;
        const D3DXVECTOR3 next = P + g.Direction * step;
        g.Center = (P + next) * 0.5f;
        g.Length = step;
        P = next;
    }
}

void QS_DischargeFXConstructor::PrepareGlowFrame() {
    SegmentIndex = 0;
    // The old target becomes the start of the next glide and the blend restarts at 0. The copy
    // must come before BuildBolt overwrites NextBolt.
    if (ViewTotal - LastRegen > kRegenInterval) {
        LastRegen = ViewTotal;
        CurrentBolt = NextBolt;
        BuildBolt(NextBolt);
    }
}

void QS_DischargeFXConstructor::InitSprite(SpriteRecord&) {
    // Every new record asks for both paths; they are made again only when the number of
    // segments changed, so that setting up n sprites costs n segments, not n x n.
    const size_t n = SegmentCount();
    if (CurrentBolt.size() == n && NextBolt.size() == n) return;
    CurrentBolt.resize(n);
    NextBolt.resize(n);
    BuildBolt(CurrentBolt);
    BuildBolt(NextBolt);
}

void QS_DischargeFXConstructor::UpdateSprite(SpriteRecord& s) {
    const size_t k = SegmentIndex;
    if (k >= CurrentBolt.size() || k >= NextBolt.size()) return;
    // With a blend result of 5, 0.04 s after a new path gives t = 0.2, a fifth of the way to it.
    const float t = (ViewTotal - LastRegen) * BlendSpeed.Result();
    const BoltSegment &a = CurrentBolt[k], &b = NextBolt[k];
    s.AxisX = a.Direction + (b.Direction - a.Direction) * t;
    s.AxisY = a.Normal + (b.Normal - a.Normal) * t;
    s.HalfWidth = (a.Length + (b.Length - a.Length) * t) * 0.5f;
    s.HalfHeight = float(Size.Get()) * 0.5f;
    s.DirSign = D3DXVECTOR3(0.0f, 0.0f, 0.0f);
    s.Velocity = D3DXVECTOR3(0.0f, 0.0f, 0.0f);
    s.Position = a.Center + (b.Center - a.Center) * t;
    if (ViewLastTime - s.LastTime > FlipInterval.Result()) {
        s.LastTime = ViewLastTime;
        // The first draw picks a half of the picture, the second turns it upside down, so a
        // segment has four looks.
        if (RandIsOdd())
            s.V0 = 0.0f, s.V1 = 0.5f;
        else
            s.V0 = 0.5f, s.V1 = 1.0f;
        if (RandIsOdd()) std::swap(s.V0, s.V1);
    }
    // With three segments the ranges are 0 to 0.805, 0.195 to 0.805 and 0.195 to 1; a single
    // segment shows 0 to 1.
    s.U0 = k == 0 ? 0.0f : 0.195f;
    s.U1 = k + 1 == CurrentBolt.size() ? 1.0f : 0.805f;
    SegmentIndex += 1;
    s.VertexColor = ComposeColor(s.Alpha);
}

void QS_DischargeFXConstructor::LoadEffect() {
    QS_FXParticleSystemCtrl::LoadEffect();
    Image.AssignValue(kLibrary, ImageChoice.Get() != 0 ? kPictureA : kPictureB);
    HoldTexture(OverlayTexture, CurrentFrameOf(OverlayImage));
    HoldTexture(SpriteTexture, CurrentFrameOf(Image));
    // Setting keepId keeps a later load from overwriting the points. With a picture 800 wide and
    // RightFraction 1, the bolt ends at x = 700.
    if (keepId == 0) {
        const DocViewInfo& info = GetDocViewInfo();
        const float w = float(info.pictureWidth), h = float(info.pictureHeight);
        StartPoint.Load(D3DXVECTOR3(100.0f, 100.0f, 0.0f));
        EndPoint.Load(D3DXVECTOR3(w * RightFraction - 100.0f, h * BottomFraction - 100.0f, 0.0f));
        keepId = 1;
    }
}
