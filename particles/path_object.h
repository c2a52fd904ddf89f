// A picture walking back and forth along a path of control points, optionally turned
// along its heading or mirrored to face the way it goes: one quad, no particles.
#pragma once

#include "core/params/media_param.h"
#include "core/params/scaled_param.h"
#include "particles/particle_system_ctrl.h"
#include "scene/paths/smart_path.h"

// The controller with a path of plain points (a polyline through them).
class KZI_ParticlePathCtrl : public KZI_ParticleSystemCtrl {
public:
    static constexpr DWORD kVersion = 1;

    KZI_ParticlePathCtrl() = default;
    KZI_ParticlePathCtrl(const KZI_ParticlePathCtrl& o) = default;

    // The controller's steps without layers; the polyline made from the points.
    void AttachMech(KZI_ParticleSystemMech* mech) override;

    void WritePathBlock(IOF_WriteContext& context);
    void ReadPath(IOF_ReadContext& context);

    SmartPath<DX_SmartPnt> path;
};

class KZI_SigleObjectPath : public KZI_ParticlePathCtrl {
public:
    static constexpr DWORD kVersion = 1;
    // The stored speed is a distance per frame at this frame rate: the walk covers it
    // per 1/60 s of item time, whatever the real frame rate.
    static constexpr float kFramesPerSecond = 60.0f;

    KZI_SigleObjectPath() = default;
    KZI_SigleObjectPath(const KZI_SigleObjectPath& o) = default;

    void Write(IOF_WriteContext& context) override;
    void Read(IOF_ReadContext& context, unsigned version);
    KZI_SigleObjectPath* Clone() const override { return new KZI_SigleObjectPath(*this); }
    // The walk restarts at the first point; nothing is pre-rolled.
    void Reset() override { path.ResetWalk(); }
    void AttachMech(KZI_ParticleSystemMech* mech) override;
    // The walk moves on by the item's clock; the quad is placed, sized and turned.
    void UpdateParticles(float t) override;
    ParticleList EmitParticles(float) override { return {}; }

    MediaSpeedParam pathSpeed{0.1f, 1};   // pixels per frame at 60 frames a second
    MediaParamT<int> orientation{0};      // 0 upright, 1 along the path, 2 mirrored heading left, 3 heading down
};
