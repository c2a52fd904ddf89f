// One small 3D model copied all over the picture: every copy drifts in one shared
// direction with its own speed and sway, tumbles, swings on a short arm and comes
// back in at the opposite edge. The copies are child nodes of one mesh batch, each
// moved by a leaf-fall animator that reads the shared settings and DriftClock.
#pragma once

#include <memory>
#include <vector>

#include "core/stream/embedded_file.h"
#include "scene/light/draw_types.h"
#include "sprites/obj3d.h"

struct DriftDirection {
    int DirectionAngle = 0;
    D3DXVECTOR4 Forward{1.0f, 0.0f, 0.0f, 0.0f};
    D3DXVECTOR4 Across{0.0f, -1.0f, 0.0f, 0.0f};

    // Forward = (cos a, -sin a), Across = (-sin a, -cos a): y grows downwards.
    void SetAngle(int a);
};

struct DriftSettings {
    MediaParamT<unsigned int> ModelSize{0u};
    DriftDirection Direction;
    MediaParamT<unsigned int> Speed{50u};
    MediaParamT<unsigned int> Sway{0u};
    MediaParamT<unsigned int> ChangeRate{0u};
    MediaParamT<unsigned int> Spin{100u};
};

// The local time of the array being updated; the animators read it.
float& DriftClock();

class QS_SreamAnim : public QS_AnimationBase {
public:
    explicit QS_SreamAnim(const DriftSettings* settings);

    // The drift step; writes no matrix.
    void Animate(QS_Frame& node) override;

    D3DXMATRIX PositionMatrix;
    float SwayFactor = 0.0f;
    float LastChangeTime = 0.0f;
    float SpeedFactor = 0.0f;
    float LastTime = 0.0f;
    float TimeStep = 0.0f;
    const DriftSettings* Settings;
};

struct DriftRotation {
    float rate = 0.0f;
    float angle = 0.0f;   // degrees
};

class QS_LeafFallAnim : public QS_SreamAnim {
public:
    explicit QS_LeafFallAnim(const DriftSettings* settings);

    void Animate(QS_Frame& node) override;

    DriftRotation TumbleX, TumbleY, TumbleZ, SwingY, SwingX;
};

class QS_3D_in_2D_array_Constructor : public QS_ABObj_Constructor {
public:
    static constexpr DWORD kVersion = 1;

    QS_3D_in_2D_array_Constructor() = default;
    QS_3D_in_2D_array_Constructor(const QS_3D_in_2D_array_Constructor& o) = default;

    void Write(IOF_WriteContext& context) override;
    void Read(IOF_ReadContext& context, unsigned version);
    QS_ABObj* CreateRenderObj() override;
    QS_ABObj_Constructor* Clone() const override { return new QS_3D_in_2D_array_Constructor(*this); }

    EmbeddedFileRecord MeshFile;
    EmbeddedFileRecord TextureFile;
    MediaParamT<unsigned int> InstanceCount{0u};
    DriftSettings Drift;
};

class QS_3D_in_2D_array : public QS_ABObj {
public:
    explicit QS_3D_in_2D_array(QS_3D_in_2D_array_Constructor* copy);
    ~QS_3D_in_2D_array() override;

    void Update(float t) override;
    void Draw(QS_ABRender& renderer) override;
    void ForwardHook(int, int) override {}
    void SyncToView() override {}

    void SyncInstances();

    MeshBatch Batch;

private:
    QS_3D_in_2D_array_Constructor* copy_;
};
