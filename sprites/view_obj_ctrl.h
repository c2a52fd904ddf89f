// Scene items placed in a rectangle of the document. The rectangle is kept both in
// whole pixels and as fractions of the document size; the fractions are what a clone
// copies, and the pixel edges follow them for the document shown. The item clock
// turns scene time into a clamped, speed-scaled step.
#pragma once

#include "core/params/compound_param.h"
#include "core/params/media_controls.h"
#include "scene/items/scene_item.h"
#include "scene/render/view_quad.h"

class QS_ViewObjCtrl : public QS_ABObj_Constructor {
public:
    static constexpr DWORD kVersion = 2;
    static constexpr float kMaxStep = 0.2f;

    QS_ViewObjCtrl();
    // The pixel edges are rebuilt from the copied fractions.
    QS_ViewObjCtrl(const QS_ViewObjCtrl& o);
    ~QS_ViewObjCtrl() override { EdgeControls.Clear(); }

    // "QS_ViewObjCtrl" v2: rectangle, fractions, flag, raw speed, then the base block.
    void Write(IOF_WriteContext& context) override { WriteBlock(context); }
    void WriteBlock(IOF_WriteContext& context);
    void Read(IOF_ReadContext& context, unsigned version);

    void Reset() override;

    virtual ViewQuad GetPixelRect();
    virtual bool HitTest(float x, float y) { return false; }

    void AttachEdgeControls();
    void SyncPixelRect();
    // step = |t - last|, at most 0.2 s, times raw speed x 0.02.
    void AdvanceViewClock(float t);
    D3DXVECTOR3 RandomPointInView();
    // A point at which a sprite of the half size lies wholly inside the rectangle.
    D3DXVECTOR3 RandomPointInsetInView(float halfWidth, float halfHeight);

    static void OnLeftEdgeChanged(QS_ViewObjCtrl* self, int value);
    static void OnRightEdgeChanged(QS_ViewObjCtrl* self, int value);
    static void OnTopEdgeChanged(QS_ViewObjCtrl* self, int value);
    static void OnBottomEdgeChanged(QS_ViewObjCtrl* self, int value);

    MediaRectangle PixelRect;
    MediaParamT<unsigned int> ViewSpeed{50u};
    bool ViewFlag = false;
    float LeftFraction = 0.0f;
    float RightFraction = 1.0f;
    float TopFraction = 0.0f;
    float BottomFraction = 1.0f;
    float ViewStep = 0.0f;
    float ViewTotal = 0.0f;
    float ViewLastTime = 0.0f;
    MediaControlList<QS_ViewObjCtrl> EdgeControls{this, false};
};
