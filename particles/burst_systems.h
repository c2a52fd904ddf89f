// Systems that shoot particles out of one point: the burst releases its count once,
// spread over the rise of its timeline; the fountain emits the same particles at a
// steady rate, and its descendants are presets, flames that speed up along their
// direction, and smoke blown sideways by a wind.
#pragma once

#include "core/params/compound_param.h"
#include "core/params/media_param.h"
#include "core/params/scaled_param.h"
#include "particles/emitters.h"
#include "particles/particle_system_ctrl.h"

class KZI_BurstPtclSys : public KZI_ParticleSystemCtrl {
public:
    static constexpr DWORD kVersion = 4;
    // No system holds more live particles than one quad layer draws: a stored count or
    // rate beyond it would only allocate particles that are never shown.
    static constexpr size_t kMaxLiveParticles = 16384;
    // Nor does one step release more than this: a stored rate that would replace every
    // particle each step would stall the frame (and the pre-roll) making particles.
    static constexpr int kMaxBirthsPerStep = 1024;

    KZI_BurstPtclSys() = default;
    KZI_BurstPtclSys(const KZI_BurstPtclSys& o) = default;

    void Write(IOF_WriteContext& context) override;
    void Read(IOF_ReadContext& context, unsigned version);
    KZI_BurstPtclSys* Clone() const override { return new KZI_BurstPtclSys(*this); }
    // Cleared and rearmed; a burst never pre-rolls.
    void Reset() override;
    // Offset oscillations on, the controller's steps, one empty layer.
    void AttachMech(KZI_ParticleSystemMech* mech) override;
    // The part of the count due by the timeline's value that was not released yet.
    ParticleList EmitParticles(float dt) override;
    // Life, look, motion and start position of a new particle.
    virtual void InitParticle(const ParticleHandle& p);

    // Writes the burst block with its header (the fountain's base block).
    void WriteBurstBlock(IOF_WriteContext& context);
    void ReadBurst(IOF_ReadContext& context, unsigned version);
    // The old appearance settings a stored gravity direction stands for, and the fades
    // old blocks had.
    void UpgradeGravity(int storedDirection);
    void UpgradeProfiles();

    // n new particles from the point, each set up, appended to the particles.
    ParticleList EmitStep(int n);
    // The sector's direction as a screen vector (y down).
    D3DXVECTOR3 ScreenDirection() const;

    KZI_PointImitter emitter;
    MediaParamT<unsigned int> count{0u};
    UINTSclaleTo<float> launchSpeed{4.0f, 0.0f, 0};     // pixels per second
    MediaParamT<unsigned int> travel{0u};               // pixels over a particle's life
    MediaParamT<int> threeD{0};
    MediaSector sector;
    MediaParamT<int> aimMode{0};   // 0 within the sector, else through a focal point
    MediaParamT<unsigned int> radius{0u};
    int emitted = 0;   // since the timeline was last off
};

class KZI_FontainPtclSys : public KZI_BurstPtclSys {
public:
    static constexpr DWORD kVersion = 2;

    KZI_FontainPtclSys() = default;
    KZI_FontainPtclSys(const KZI_FontainPtclSys& o) = default;

    void Write(IOF_WriteContext& context) override;
    void Read(IOF_ReadContext& context, unsigned version);
    KZI_FontainPtclSys* Clone() const override { return new KZI_FontainPtclSys(*this); }
    // The controller's: a pre-roll with a continuous timeline.
    void Reset() override { KZI_ParticleSystemCtrl::Reset(); }
    // The counter's share of the step scaled by the timeline's value.
    ParticleList EmitParticles(float dt) override;

    void WriteFountainBlock(IOF_WriteContext& context);
    void ReadFountainBlock(IOF_ReadContext& context);

    KZI_EvenImitter counter;
};

class QS_WaterJet : public KZI_FontainPtclSys {
public:
    static constexpr DWORD kVersion = 0;
    void Write(IOF_WriteContext& context) override;
    void Read(IOF_ReadContext& context, unsigned version);
    QS_WaterJet* Clone() const override { return new QS_WaterJet(*this); }
};

class QS_LightBeams : public KZI_FontainPtclSys {
public:
    static constexpr DWORD kVersion = 1;
    void Write(IOF_WriteContext& context) override;
    void Read(IOF_ReadContext& context, unsigned version);
    QS_LightBeams* Clone() const override { return new QS_LightBeams(*this); }
};

class QS_PtclFire : public KZI_FontainPtclSys {
public:
    static constexpr DWORD kVersion = 1;
    void Write(IOF_WriteContext& context) override;
    void Read(IOF_ReadContext& context, unsigned version);
    QS_PtclFire* Clone() const override { return new QS_PtclFire(*this); }
    // The burst's set-up, then the appearance's gravity along the direction in place
    // of any other.
    void InitParticle(const ParticleHandle& p) override;

    // Kept and written back; nothing reads them.
    int extraInt = 0;
    MediaParamT<unsigned int> extra1{0u}, extra2{0u}, extra3{0u};
};

class QS_PtclSmoke : public KZI_FontainPtclSys {
public:
    static constexpr DWORD kVersion = 1;
    void Write(IOF_WriteContext& context) override;
    void Read(IOF_ReadContext& context, unsigned version);
    QS_PtclSmoke* Clone() const override { return new QS_PtclSmoke(*this); }
    // A wind pulling the velocity towards (wind, 0, 0) with the appearance's drag, in
    // place of its gravity and drag; then the burst's set-up.
    void InitParticle(const ParticleHandle& p) override;

    MediaParamT<unsigned int> extra{0u};   // kept and written back
    UINTSclaleTo<float> wind{10.0f, -500.0f, 0};   // pixels per second along x
};

class QS_PtclFireStream : public KZI_FontainPtclSys {
public:
    static constexpr DWORD kVersion = 1;
    void Write(IOF_WriteContext& context) override;
    void Read(IOF_ReadContext& context, unsigned version);
    QS_PtclFireStream* Clone() const override { return new QS_PtclFireStream(*this); }

    MediaParamT<unsigned int> extra{0u};   // kept and written back
};
