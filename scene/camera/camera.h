// The pan-and-zoom camera of a slide's background: off, a random wander over the
// zoomed picture, or a walk back and forth along authored camera points. It draws
// nothing; every frame it hands centre, zoom and state to the current render
// context, and it tells the context what part of the picture is shown.
#pragma once

#include "core/params/media_param.h"
#include "core/params/scaled_param.h"
#include "core/stream/class_registry.h"
#include "scene/links/file_link.h"
#include "scene/paths/smart_path.h"

struct TextureInfo;
struct ViewQuad;

class QSM_Camera : public QS_IOF_Item {
public:
    static constexpr DWORD kVersion = 3;
    enum Mode : int { kOff = 0, kWander = 1, kPath = 2 };

    QSM_Camera();
    QSM_Camera(const QSM_Camera& other);
    QSM_Camera& operator=(const QSM_Camera& other);
    ~QSM_Camera() override = default;

    // Header "QSM_Camera" version 3, then the body.
    void Write(IOF_WriteContext& context) override;
    bool WriteBody(IOF_WriteContext& context);
    bool ReadBody(IOF_ReadContext& context, unsigned version);

    // 80 % of the picture, the part shown in path mode.
    void SetAreaFromPicture(unsigned int width, unsigned int height);
    void PlacePicture(const ViewQuad& view, const TextureInfo& picture, int mode, bool pushed);
    void Update(float t);
    void RestartPath();
    void PickNextTarget(float cameraTime);

    float ZoomFactor() const { return zoom.Result(); }
    float CameraTime() const { return speed.Total(); }
    const D3DXVECTOR3& Centre() const { return centre_; }
    float CurrentZoom() const { return currentZoom_; }
    float SegmentStart() const { return segmentStart_; }
    float SegmentEnd() const { return segmentEnd_; }
    const D3DXVECTOR3& TargetCentre() const { return targetCentre_; }
    float TargetZoom() const { return targetZoom_; }
    int Cursor() const { return cursor_; }
    bool Forward() const { return forward_; }
    UINT PictureWidth() const { return pictureWidth_; }
    UINT PictureHeight() const { return pictureHeight_; }

    MediaParamT<int> mode{0};
    UINTSclaleTo<float> zoom{0.01f, 0.0f, 120};
    MediaSpeedParam speed{0.02f, 50};
    MediaParamTB<int> enabled{0};
    QS_ImageFileLink pictureLink{6, u"Parvenna.dll"};
    MediaParamT<unsigned int> areaWidth{0u};
    MediaParamT<unsigned int> areaHeight{0u};
    CameraPath path;

private:
    // The zoom of the wander: a factor of 0 (or less) would divide by zero, so it shows
    // the whole picture instead.
    float WanderZoom() const;
    const DX_CamPathPnt* PointAt(int index) const;

    D3DXVECTOR3 startCentre_{0, 0, 0};
    D3DXVECTOR3 targetCentre_{0, 0, 0};
    float startZoom_ = 1.0f;
    float targetZoom_ = 1.0f;
    float segmentStart_ = 0.0f;
    float segmentEnd_ = 0.0f;
    UINT pictureWidth_ = 0;
    UINT pictureHeight_ = 0;
    int cursor_ = 0;   // index into the path's points; PointCount() is the end
    bool forward_ = true;

    // What the last Update handed to the context.
    D3DXVECTOR3 centre_{0, 0, 0};
    float currentZoom_ = 1.0f;
};
