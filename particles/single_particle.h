// Scene items of the particle engine that show exactly one textured quad instead of
// particles: the quad of four corners, and the static object that fades the quad with
// its timeline and spins it about its centre (the base of the older text items).
#pragma once

#include "core/params/compound_param.h"
#include "particles/particle_system_ctrl.h"

class KZI_SingleParticle : public KZI_ParticleSystemCtrl {
public:
    static constexpr DWORD kVersion = 1;

    KZI_SingleParticle() = default;
    KZI_SingleParticle(const KZI_SingleParticle& o) = default;

    // The controller's steps, one layer of one quad, and the quad written.
    void AttachMech(KZI_ParticleSystemMech* mech) override;
    // The corners as they are now become the quad: c1, c0, c3, c2 (bottom left, top
    // left, bottom right, top right), with the frame set's texture coordinates.
    virtual void WriteQuad();

    void WriteSingleBlock(IOF_WriteContext& context);
    void ReadSingle(IOF_ReadContext& context, unsigned version);

    MediaQuad corners;   // c0 top left, c1 bottom left, c2 top right, c3 bottom right
};

class KZI_StaticObject : public KZI_SingleParticle {
public:
    static constexpr DWORD kVersion = 1;

    KZI_StaticObject() = default;
    KZI_StaticObject(const KZI_StaticObject& o) = default;

    void Write(IOF_WriteContext& context) override;
    void Read(IOF_ReadContext& context, unsigned version);
    KZI_StaticObject* Clone() const override { return new KZI_StaticObject(*this); }
    ParticleList EmitParticles(float) override { return {}; }
    // The picture's frames, the quad's alpha from the timeline and the spin about the
    // middle of the c0-c3 diagonal; the item's speed does not apply.
    void UpdateParticles(float t) override;

    MediaSpeedParam rotation{0.4f, 1};   // degrees per second
    MediaParamT<int> rotationDirection{0};   // 0 the angle grows, else it shrinks
    float angle = 0.0f;   // degrees
};
