// Shafts of light falling through a trapezoid: a fixed number of soft rays, each a
// band from the top edge to the bottom edge that widens downwards, fades in below the
// top and out above the bottom, drifts sideways, brightens and dims over a random
// life and fades out near the sides. One particle is one ray (its place across the
// area, drift, width and brightness); the system writes three quads per ray itself.
#pragma once

#include <array>

#include "core/params/compound_param.h"
#include "core/params/media_param.h"
#include "core/params/scaled_param.h"
#include "particles/particle_system_ctrl.h"
#include "scene/render/meshes.h"

class QS_RayOfLight : public KZI_ParticleSystemCtrl {
public:
    static constexpr DWORD kVersion = 1;
    // Three quads a ray, all in one layer: a stored count beyond what one layer holds
    // would only allocate rays that are never drawn.
    static constexpr unsigned kMaxRays = kMaxQuadsPerBatch / 3;

    QS_RayOfLight();
    QS_RayOfLight(const QS_RayOfLight& o) = default;

    void Write(IOF_WriteContext& context) override;
    void Read(IOF_ReadContext& context, unsigned version);
    QS_RayOfLight* Clone() const override { return new QS_RayOfLight(*this); }
    // The controller's steps with one layer.
    void AttachMech(KZI_ParticleSystemMech* mech) override;
    // One simulation step on the speed clock, then every ray's three quads.
    void UpdateParticles(float t) override;
    // New rays until the list holds the ray count; none is advanced in this step.
    ParticleList EmitParticles(float dt) override;

    // The rays kept alive: the count, at most one layer's worth.
    unsigned RayCount() const;
    // The quads of one ray, middle, top, bottom (12 vertices); (U, V) is the part of
    // the texture the picture covers.
    void WriteRay(const Particle& ray, float U, float V, DX_V::PCT* v) const;

    MediaQuad area;   // c0 top left, c1 bottom left, c2 top right, c3 bottom right
    MediaParamT<unsigned int> rayCount{0u};
    KZI_JitterParam lifetime;   // seconds = raw x 0.1
    KZI_JitterParam width;      // pixels at the top edge
    KZI_JitterParam drift;      // fractions of the area per second = raw x 0.0002
    UINTSclaleTo<float> widening{0.05f, 1.0f, 0};    // bottom width over top width
    UINTSclaleTo<float> topFade{0.01f, 0.0f, 0};     // fraction of the length
    UINTSclaleTo<float> bottomFade{0.01f, 0.0f, 0};
    UINTSclaleTo<float> sideFade{0.005f, 0.0f, 0};   // fraction of the area at each side
    MediaParamT<int> extra{0};   // kept and written back

private:
    // The scaled values of the stored block, in their order (all notified when read).
    std::array<UINTSclaleTo<float>*, 10> StoredValues();
};
