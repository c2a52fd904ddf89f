/*
 * Moves a virtual camera over a background picture and hands its centre and zoom to the current
 * render context. Update advances the clock held by the speed parameter, calls PickNextTarget once
 * that clock reaches the end of the current segment, and blends from segment start to target.
 * PlacePicture has to come first, as it stores the picture size the other steps scale by. The
 * stream carries settings only; segment, cursor and direction travel through assignment but not
 * through Write.
 */
#include "scene/camera/camera.h"

#include <cmath>

#include "core/stream/io_context.h"
#include "platform/win/crt_rand.h"
#include "scene/render/render_context.h"
#include "scene/render/view_quad.h"
#include "scene/resources/resource_types.h"

namespace {

constexpr float kPi = 3.1415927f;

float Draw01() { return static_cast<float>(crt_rand()) / 32767.0f; }

// Truncation to unsigned that stays defined for huge, negative or NaN values.
UINT ToUnsigned(double v) {
    // The test is negated so that NaN, which fails any comparison, ends up here with zero and the
    // negatives.
    if (!(v > 0.0)) return 0;
    if (v >= 4294967295.0) return 0xFFFFFFFFu;
    return static_cast<UINT>(v);
}

}  // namespace

QSM_Camera::QSM_Camera() = default;

QSM_Camera::QSM_Camera(const QSM_Camera& other) : QS_IOF_Item() { *this = other; }

// The running segment is copied too, so a copy goes on from the same point instead of starting
// over. A new field has to be added here by hand.
QSM_Camera& QSM_Camera::operator=(const QSM_Camera& other) {
    if (this == &other) return *this;
    mode.Assign(other.mode.Get());
    zoom = other.zoom;     // notifies: the factor is recomputed
    speed = other.speed;   // the same, with the clock
    enabled.Load(other.enabled.Get());
    pictureLink = other.pictureLink;
    areaWidth.Assign(other.areaWidth.Get());
    areaHeight.Assign(other.areaHeight.Get());
    path = other.path;
    path.index = other.path.index;
    startCentre_ = other.startCentre_;
    targetCentre_ = other.targetCentre_;
    startZoom_ = other.startZoom_;
    targetZoom_ = other.targetZoom_;
    segmentStart_ = other.segmentStart_;
    segmentEnd_ = other.segmentEnd_;
    pictureWidth_ = other.pictureWidth_;
    pictureHeight_ = other.pictureHeight_;
    cursor_ = other.cursor_;
    forward_ = other.forward_;
    centre_ = other.centre_;
    currentZoom_ = other.currentZoom_;
    return *this;
}

void QSM_Camera::Write(IOF_WriteContext& context) {
    context.WriteBlockHeader("QSM_Camera", kVersion);
    WriteBody(context);
}

// ReadBody takes these fields back in exactly this order, so a change here needs a new kVersion
// and a matching branch there. The enabled flag is not stored.
bool QSM_Camera::WriteBody(IOF_WriteContext& context) {
    context.WriteInt(mode.Get());
    context.WriteUInt(areaWidth.Get());
    context.WriteUInt(areaHeight.Get());
    WriteCamPathPointVector(context, path.Points());
    context.WriteUInt(zoom.Get());
    context.WriteUInt(speed.Get());
    WriteImageFileLink(context, pictureLink);
    return true;
}

bool QSM_Camera::ReadBody(IOF_ReadContext& context, unsigned version) {
    if (version >= 3) {
        mode.Load(context.ReadInt());
        areaWidth.Load(context.ReadUInt());
        areaHeight.Load(context.ReadUInt());
        ReadCamPathPointVector(context, path.Points());
    } else {
        // Older streams hold a plain on/off value: 2 becomes kWander here, not kPath, since no
        // points follow it.
        mode.Assign(context.ReadInt() != 0 ? kWander : kOff);
    }
    zoom.Set(context.ReadUInt());
    speed.Ref() = context.ReadUInt();
    if (version >= 2) ReadImageFileLink(context, pictureLink);
    return true;
}

void QSM_Camera::SetAreaFromPicture(unsigned int width, unsigned int height) {
    areaWidth.Set(ToUnsigned(static_cast<double>(width) * 0.8));
    areaHeight.Set(ToUnsigned(static_cast<double>(height) * 0.8));
}

float QSM_Camera::WanderZoom() const {
    const float z = zoom.Result();
    return z > 0.0f && std::isfinite(z) ? z : 1.0f;
}

const DX_CamPathPnt* QSM_Camera::PointAt(int index) const {
    if (index < 0 || index >= path.PointCount()) return nullptr;
    return path.Point(index);
}

void QSM_Camera::PlacePicture(const ViewQuad& view, const TextureInfo& picture, int placement, bool pushed) {
    pictureWidth_ = picture.width;
    pictureHeight_ = picture.height;
    TextureInfo shown;
    shown.width = picture.width;
    shown.height = picture.height;
    if (enabled.Get() != 0 && placement != 3) {
        if (mode.Get() == kWander) {
            const float z = WanderZoom();
            shown.width = ToUnsigned(static_cast<float>(picture.width) / z);
            shown.height = ToUnsigned(static_cast<float>(picture.height) / z);
        } else if (mode.Get() == kPath && areaWidth.Get() != 0 && areaHeight.Get() != 0) {
            // An area of 0 (never set from a picture) would show nothing; the picture stays whole.
            shown.width = areaWidth.Get();
            shown.height = areaHeight.Get();
        }
    }
    if (RenderContext* context = GetRenderContext()) context->PlacePicture(view, picture, shown, placement, pushed);
}

void QSM_Camera::Update(float t) {
    // A time that is not a number would stop the clock for good.
    if (!std::isfinite(t)) t = speed.LastTime();
    speed.Advance(t);
    const float cameraTime = speed.Total();
    float z = 1.0f;
    bool active = false;
    D3DXVECTOR3 centre(pictureWidth_ * 0.5f, pictureHeight_ * 0.5f, 0.0f);
    if (mode.Get() != kOff && enabled.Get() == 1) {
        active = true;
        // At most one segment is picked per call. After a long gap the new one starts at the
        // present time; missed segments are not caught up.
        if (cameraTime >= segmentEnd_) PickNextTarget(cameraTime);
        const float span = segmentEnd_ - segmentStart_;
        // A segment of no length (a travel time of 0) is over as soon as it starts.
        float k = 1.0f;
        if (span > 0.0f) {
            // Half a cosine wave eases the move in and out: a quarter of the way through the
            // segment k is about 0.15, halfway 0.5, at the end 1.
            const float u = (cameraTime - segmentStart_) * kPi / span;
            k = static_cast<float>((1.0 - std::cos(static_cast<double>(u))) * 0.5);
        }
        centre = startCentre_ + (targetCentre_ - startCentre_) * k;
        if (mode.Get() == kPath && path.PointCount() > 1) z = startZoom_ + (targetZoom_ - startZoom_) * k;
    }
    centre_ = centre;
    currentZoom_ = z;
    if (RenderContext* context = GetRenderContext())
        context->SetCamera(pictureWidth_, pictureHeight_, centre, z, active);
}

void QSM_Camera::PickNextTarget(float T) {
    startCentre_ = targetCentre_;
    startZoom_ = targetZoom_;
    segmentStart_ = T;
    const int m = mode.Get();
    if (m == kWander) {
        if (crt_rand() % 2 == 0) {
            segmentEnd_ = segmentStart_ + 0.5f;   // a pause where the camera is
            return;
        }
        const float z = WanderZoom();
        const float r2 = Draw01();
        const float r3 = Draw01();
        // At zoom 2 and width 1920 this gives a centre from 480 to 1440. The shown part is then
        // 960 wide, so it stays within the picture's edges.
        targetCentre_.x = ((1.0f - z) * (r2 * 2.0f - 1.0f) / z + 1.0f) * pictureWidth_ * 0.5f;
        targetCentre_.y = ((r3 * 2.0f - 1.0f) * (1.0f - z) / z + 1.0f) * pictureHeight_ * 0.5f;
        segmentEnd_ = Draw01() * 2.0f + 5.0f + segmentStart_;
    } else if (m == kPath) {
        const int count = path.PointCount();
        // The segment end keeps its old value, which is not after T when Update calls, so the span
        // is not positive and the camera rests on its target.
        if (cursor_ >= count || count <= 1) return;
        if (forward_) {
            // The leg between points i and i+1 takes the travel time of point i in both
            // directions, which is why the backward branch steps first and reads second.
            segmentEnd_ = T + path.Point(cursor_)->travelTime.Get();
            ++cursor_;
        } else {
            --cursor_;
            segmentEnd_ = path.Point(cursor_)->travelTime.Get() + segmentStart_;
        }
        // With three points the targets run 1, 2, 1, 0, 1. The turn replaces the end time just set
        // from the last point, so that point's travel time goes unused. With two points the cursor
        // lands on 0 and the direction flips back at once.
        if (cursor_ >= count) {
            forward_ = false;
            cursor_ = count - 2;
            segmentEnd_ = path.Point(cursor_)->travelTime.Get() + segmentStart_;
        }
        if (cursor_ == 0) forward_ = true;
        const DX_CamPathPnt* p = path.Point(cursor_);
        targetCentre_ = p->Position();
        targetZoom_ = static_cast<float>(p->zoom.Get()) * 0.01f;
    }
}

// Sets an empty segment ending at 0, so the next Update with a clock of 0 or more picks a target
// at once. The clock itself runs on. On a path of several points the camera stands on point 0 and
// heads for point 1.
void QSM_Camera::RestartPath() {
    segmentEnd_ = segmentStart_ = 0.0f;
    startZoom_ = targetZoom_ = 1.0f;
    startCentre_ = targetCentre_ = D3DXVECTOR3(pictureWidth_ * 0.5f, pictureHeight_ * 0.5f, 0.0f);
    cursor_ = 0;
    if (mode.Get() == kPath && path.PointCount() >= 1) {
        const DX_CamPathPnt* p = path.Point(0);
        startCentre_ = targetCentre_ = p->Position();
        startZoom_ = targetZoom_ = static_cast<float>(p->zoom.Get()) * 0.01f;
    }
    forward_ = true;
}
