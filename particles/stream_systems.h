// Continuous systems with geometry of their own: the stream sends particles from one
// edge of a quad towards the opposite edge (the second smoke is a stream with three
// more stored values), and the vortex throws particles out of a centre along rotating
// arms and bends them into a whirl.
#pragma once

#include "core/params/compound_param.h"
#include "core/params/media_param.h"
#include "core/params/scaled_param.h"
#include "particles/emitters.h"
#include "particles/particle_system_ctrl.h"

class QS_StreamPtclSys : public KZI_ParticleSystemCtrl {
public:
    static constexpr DWORD kVersion = 1;
    // No more live particles than one quad layer draws, and no more births in one step
    // than a frame (or the pre-roll) can afford.
    static constexpr size_t kMaxLiveParticles = 16384;
    static constexpr int kMaxBirthsPerStep = 1024;

    QS_StreamPtclSys();
    QS_StreamPtclSys(const QS_StreamPtclSys& o) = default;

    void Write(IOF_WriteContext& context) override;
    void Read(IOF_ReadContext& context, unsigned version);
    QS_StreamPtclSys* Clone() const override { return new QS_StreamPtclSys(*this); }
    // The controller's steps, one empty layer.
    void AttachMech(KZI_ParticleSystemMech* mech) override;
    // Each particle born on the source edge (c2 to c0), aimed across at the target edge
    // (c3 to c1), put straight into the list and advanced by its share of the step:
    // the returned list is empty.
    ParticleList EmitParticles(float dt) override;

    void WriteStreamBlock(IOF_WriteContext& context);
    void ReadStreamBlock(IOF_ReadContext& context);

    KZI_EvenImitter counter;
    MediaQuad quad;
    TimeParam lifetime;
    KZI_JitterParam flightSpeed;   // value: pixels per second = raw x 2; jitter: percent slower
    UINTSclaleTo<float> spread{0.002f, 0.0f, 0};   // fraction of the edge the aim may stray
};

class QS_PtclSmoke2 : public QS_StreamPtclSys {
public:
    static constexpr DWORD kVersion = 1;
    void Write(IOF_WriteContext& context) override;
    void Read(IOF_ReadContext& context, unsigned version);
    QS_PtclSmoke2* Clone() const override { return new QS_PtclSmoke2(*this); }

    // Kept and written back; nothing reads them.
    MediaParamT<unsigned int> extra1{0u}, extra2{0u};
    MediaParamT<int> extra3{0};
};

class KZI_VortexPtclSys : public KZI_ParticleSystemCtrl {
public:
    static constexpr DWORD kVersion = 1;
    static constexpr size_t kMaxLiveParticles = 16384;
    static constexpr int kMaxBirthsPerStep = 1024;

    KZI_VortexPtclSys() = default;
    KZI_VortexPtclSys(const KZI_VortexPtclSys& o) = default;

    void Write(IOF_WriteContext& context) override;
    void Read(IOF_ReadContext& context, unsigned version);
    KZI_VortexPtclSys* Clone() const override { return new KZI_VortexPtclSys(*this); }
    // The controller's steps, one empty layer.
    void AttachMech(KZI_ParticleSystemMech* mech) override;
    // The arms turn by the step; the counter's particles leave the centre along one arm
    // each, with the whirl routine after their motion.
    ParticleList EmitParticles(float dt) override;

    KZI_PointImitter emitter;
    KZI_EvenImitter counter;
    UINTSclaleTo<float> outwardSpeed{2.0f, 0.0f, 0};   // pixels per second
    UINTSclaleTo<float> swirl{0.01f, 0.0f, 0};         // radians per second
    MediaParamT<int> reverse{0};                       // non-zero: counter-clockwise
    MediaSector sector;                                // each arm's angle and spread
    MediaParamT<unsigned int> arms{0u};
    MediaSpeedParam rotation{2.0f, 1};                 // degrees per second the arms turn
    MediaParamT<int> rotationDirection{0};             // 0: by minus the turning, else plus
    MediaParamT<unsigned int> travel{0u};              // pixels over a particle's life
    // The arms' turning: the last step's and the total, degrees; never reset.
    float rotationStep = 0.0f;
    float rotationTotal = 0.0f;
};

// The whirl: a velocity pointing out of the vortex's centre at its speed, minus the
// swirl times the position's offset turned a quarter (so the tangential part grows
// with the distance). Reads the vortex's settings at every step; owns none of them.
class IPR_VortexVel : public InnerParticleRoutine {
public:
    IPR_VortexVel(const MediaParamTB<D3DXVECTOR3>* centre, const UINTSclaleTo<float>* speed,
                  const UINTSclaleTo<float>* swirl, const MediaParamTB<int>* reverse)
        : centre(centre), speed(speed), swirl(swirl), reverse(reverse) {}
    bool Apply(float dt, Particle& p) override;

    const MediaParamTB<D3DXVECTOR3>* centre;
    const UINTSclaleTo<float>* speed;
    const UINTSclaleTo<float>* swirl;
    const MediaParamTB<int>* reverse;
};
