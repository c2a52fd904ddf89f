// A star field seen while flying through space (stars born in a rectangle at a depth,
// moving in depth only, drawn scaled about a centre that the whole field turns about),
// and a field of particles kept on a fixed set of positions up to a density.
#pragma once

#include "core/params/compound_param.h"
#include "core/params/media_param.h"
#include "core/params/scaled_param.h"
#include "particles/emitters.h"
#include "particles/particle_system_ctrl.h"

class KZI_ThroughSpaceCtrl : public KZI_ParticleSystemCtrl {
public:
    static constexpr DWORD kVersion = 3;
    static constexpr float kStarLifetime = 5.0f;
    static constexpr float kDepthSpeed = 0.2f;   // depth units per second of flight
    // No more live stars than one quad layer draws.
    static constexpr size_t kMaxLiveParticles = 16384;

    KZI_ThroughSpaceCtrl() = default;
    KZI_ThroughSpaceCtrl(const KZI_ThroughSpaceCtrl& o) = default;

    void Write(IOF_WriteContext& context) override;
    void Read(IOF_ReadContext& context, unsigned version);
    KZI_ThroughSpaceCtrl* Clone() const override { return new KZI_ThroughSpaceCtrl(*this); }
    void AttachMech(KZI_ParticleSystemMech* mech) override;
    // Flight and turn clocks, the stars stepped (twice: once here, once in the
    // simulation that also emits), the turn, then one perspective-scaled quad a star.
    void UpdateParticles(float t) override;
    ParticleList EmitParticles(float dt) override;

    // The scaling about the centre a star at `depth` is drawn with; 0 for a star that
    // cannot be drawn (depth 0 or less, where the factor would be infinite or flip).
    float DepthScale(float depth) const;

    KZI_RectImitter area;
    KZI_EvenImitter counter;
    MediaSpeedParam rotation{0.4f, 1};   // degrees per second
    MediaParamT<int> rotationDirection{0};
    MediaParamT<D3DXVECTOR3> centre{D3DXVECTOR3(0, 0, 0)};
    bool receding = false;   // false: born at depth 1 towards 0; true: born at 0 towards 1
    MediaSpeedParam flightSpeed{0.01f, 1};
    float angle = 0.0f;   // degrees, not stored
};

class KZI_FieldPtclSys : public KZI_ParticleSystemCtrl {
public:
    static constexpr DWORD kVersion = 1;

    KZI_FieldPtclSys() = default;
    KZI_FieldPtclSys(const KZI_FieldPtclSys& o) = default;

    void Write(IOF_WriteContext& context) override;
    void Read(IOF_ReadContext& context, unsigned version);
    KZI_FieldPtclSys* Clone() const override { return new KZI_FieldPtclSys(*this); }
    // With a continuous timeline the field starts full, its particles at random points
    // of their lives; otherwise empty.
    void Reset() override;
    void AttachMech(KZI_ParticleSystemMech* mech) override;
    // New particles on free positions up to the density.
    ParticleList EmitParticles(float dt) override;

    void InitParticle(Particle& p, float startAge);
    // The particles the density asks for: int(positions x density), never more than
    // there are positions.
    int Wanted() const;

    TimeParam lifetime;
    UINTSclaleTo<float> density{0.01f, 0.0f, 0};
    KZI_PosArrImitter positions;
    MediaSector directions;
    UINTSclaleTo<float> speedValue{1.0f, 0.0f, 0};   // units per second
};
