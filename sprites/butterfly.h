// Butterflies: each instance is a body with two flapping wings, flown about the item's
// rectangle by an animator that changes height, speed and heading at random, banks
// into turns and glides now and then. The body and the wings are two mesh batches.
#pragma once

#include "core/params/scaled_param.h"
#include "scene/render/frame.h"
#include "sprites/obj3d.h"

class QS_ButterflyConstructor;

// One wing: the matrix and winding its butterfly sets every frame.
class AC_ButterflyWing : public QS_AnimationBase {
public:
    AC_ButterflyWing() { D3DXMatrixIdentity(&Matrix); }

    // world = local x the wing's matrix; the node's winding follows the wing's flag.
    void Animate(QS_Frame& node) override;

    D3DXMATRIX Matrix;
    BYTE Flag = 1;
};

// A value steered toward its target at a signed rate per second.
struct SteeredValue {
    float value, target, rate;

    // The rate's sign points from the value to the target.
    void PointRate();
    // One step of dt toward the target, stopping on it.
    void Steer(float dt);
};

class AC_Butterfly : public QS_AnimationBase {
public:
    // Starts at a random point of the owner's rectangle with a random heading (draws in
    // that order).
    explicit AC_Butterfly(QS_ButterflyConstructor* owner);
    ~AC_Butterfly() override { Controls.Clear(); }

    void Animate(QS_Frame& node) override;
    static void OnSizeChanged(AC_Butterfly* self, unsigned int size);

    QS_ButterflyConstructor* Owner;
    AC_ButterflyWing* Wings[2] = {nullptr, nullptr};   // owned by the wing nodes
    float FlapAngle = 0.0f;   // degrees
    float FlapRate = 100.0f;
    float FlapUpper = 55.0f;
    float FlapLower = -55.0f;
    float X = 0.0f, Y = 0.0f, Z = 0.0f;
    SteeredValue VerticalSpeed{50.0f, 50.0f, 250.0f};   // pixels per second, positive downwards
    SteeredValue Heading{0.0f, 0.0f, 350.0f};           // degrees
    SteeredValue Bank{0.0f, 0.0f, 50.0f};               // degrees
    SteeredValue Speed{50.0f, 50.0f, 350.0f};           // pixels per second
    D3DXMATRIX Tilt, Mirror, Scale;
    int Mode = 0;            // 0 flapping, 1 gliding
    int RequestedMode = 0;
    float LastDecision = 0.0f;
    MediaControlList<AC_Butterfly> Controls{this, false};
};

class QS_ButterflyConstructor : public QS_3D_Obj_Ctrl {
public:
    static constexpr DWORD kVersion = 2;

    QS_ButterflyConstructor();
    QS_ButterflyConstructor(const QS_ButterflyConstructor& o) = default;

    void Write(IOF_WriteContext& context) override;
    void Read(IOF_ReadContext& context, unsigned version);
    QS_ABObj_Constructor* Clone() const override { return new QS_ButterflyConstructor(*this); }

    // Batch 0 the body, batch 1 the wings (both sides drawn).
    void LoadMeshBatches(std::vector<MeshBatch>& batches) override;
    // Every root's wings to batch 1, the root to batch 0.
    void AssignInstances(std::list<std::unique_ptr<QS_Frame>>& instances, std::vector<MeshBatch>& batches) override;
    // A body node with its flight animator and two wing nodes.
    std::unique_ptr<QS_Frame> CreateInstance() override;

    QS_ImageFileLink BodyImageLink;
    QS_MeshFile BodyMeshLink;
    UINTSclaleTo<float> StoredValueA{1.0f, 0.0f, 50u};   // carried, no effect in playback
    UINTSclaleTo<float> StoredValueB{1.0f, 0.0f, 50u};
    float WingScale = 1.0f;
};
