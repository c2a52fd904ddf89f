// An analogue clock: a face and an hour and a minute hand that follow the computer's
// local time, drawn as two mesh batches (face, hands) of one clock mesh.
#pragma once

#include <ctime>

#include "core/params/compound_param.h"
#include "scene/render/frame.h"
#include "sprites/obj3d.h"

// Where the hands read the local time: false when it cannot be had. Tests put a fixed
// time here; null restores the computer's clock.
using LocalTimeSource = bool (*)(std::tm& out);
void SetClockTimeSource(LocalTimeSource source);

class QS_ClockConstructor;

// The face: scaled to the clock's size and moved to its centre.
class AC_Static : public QS_AnimationBase {
public:
    explicit AC_Static(QS_ClockConstructor* owner);
    ~AC_Static() override { Controls.Clear(); }

    // world = scale x local x translation.
    void Animate(QS_Frame& node) override;
    static void OnSizeChanged(AC_Static* self, unsigned int size);
    void OnRectChanged();

    QS_ClockConstructor* Owner;
    MediaControlList<AC_Static> Controls{this, false};
    D3DXMATRIX Scale;
    D3DXMATRIX Translation;
};

class AC_ClockArrow : public QS_AnimationBase {
public:
    explicit AC_ClockArrow(BYTE hand) : Hand(hand) {}

    // world = local x the hand's turn about Y; unchanged when the time cannot be read.
    void Animate(QS_Frame& node) override;
    // Degrees clockwise from twelve o'clock.
    static float MinuteAngle(const std::tm& t);
    static float HourAngle(const std::tm& t);

    BYTE Hand;   // 0 minute hand, 1 hour hand
};

class QS_ClockConstructor : public QS_3D_Obj_Ctrl {
public:
    static constexpr DWORD kVersion = 1;

    QS_ClockConstructor();
    QS_ClockConstructor(const QS_ClockConstructor& o);
    ~QS_ClockConstructor() override { Controls.Clear(); }

    void Write(IOF_WriteContext& context) override;
    void Read(IOF_ReadContext& context, unsigned version);
    QS_ABObj_Constructor* Clone() const override { return new QS_ClockConstructor(*this); }

    // Batch 0 the face, batch 1 the hands, both sides drawn; the vector is remembered.
    void LoadMeshBatches(std::vector<MeshBatch>& batches) override;
    void AssignInstances(std::list<std::unique_ptr<QS_Frame>>& instances, std::vector<MeshBatch>& batches) override;
    // The face node with the hour hand, then the minute hand.
    std::unique_ptr<QS_Frame> CreateInstance() override;
    bool ReservedFlag26() override { return true; }
    // The clock square's corners: (left, bottom), (left, top), (right, bottom), (right, top).
    ViewQuad GetPixelRect() override;
    bool HitTest(float x, float y) override { return ClockRect.ContainsPoint(x, y); }
    // A new face picture goes to the face batch.
    void OnImageChanged();

    MediaRectangle ClockRect;   // edges in document pixels; extraA, extraB the centre
    QS_ImageFileLink HandsImageLink{72, u"Parvenna.dll"};
    std::vector<MeshBatch>* Batches = nullptr;   // the run-time object's, not owned
    MediaControlList<QS_ClockConstructor> Controls{this, false};

private:
    void BindControls();
};
