// Systems whose particles are born over an area (a box or a sector round a point) and
// fly off in random directions of a second sector: the splash releases its count once,
// spread over the rise of its timeline; the spray emits at a steady rate, and its
// descendants are presets (shimmer, bokeh lights, a third smoke) and a slow fog.
#pragma once

#include "core/params/compound_param.h"
#include "core/params/media_param.h"
#include "core/params/scaled_param.h"
#include "particles/emitters.h"
#include "particles/particle_system_ctrl.h"

class KZI_SplashPtclSys : public KZI_ParticleSystemCtrl {
public:
    static constexpr DWORD kVersion = 2;
    // The same bounds as the bursts': no more live particles than one quad layer draws,
    // and no more births in one step than a frame (or the pre-roll) can afford.
    static constexpr size_t kMaxLiveParticles = 16384;
    static constexpr int kMaxBirthsPerStep = 1024;

    KZI_SplashPtclSys() = default;
    KZI_SplashPtclSys(const KZI_SplashPtclSys& o) = default;

    void Write(IOF_WriteContext& context) override;
    void Read(IOF_ReadContext& context, unsigned version);
    KZI_SplashPtclSys* Clone() const override { return new KZI_SplashPtclSys(*this); }
    // Cleared and rearmed; a splash never pre-rolls.
    void Reset() override;
    // Offset oscillations on, the controller's steps, one empty layer.
    void AttachMech(KZI_ParticleSystemMech* mech) override;
    // The part of the count due by the timeline's value that was not released yet.
    ParticleList EmitParticles(float dt) override;

    // n new particles from the chosen emitter, each set up, appended to the particles.
    ParticleList EmitStep(int n);

    // Writes the splash block with its header (the spray's base block).
    void WriteSplashBlock(IOF_WriteContext& context);
    void ReadSplash(IOF_ReadContext& context, unsigned version);
    // The fade fields of blocks older than version 2: lifetime and profiles from three
    // durations, directions all round, no motion.
    void ReadOldFades(IOF_ReadContext& context);

    KZI_RectImitter area;
    KZI_SectorImitter around;
    MediaParamT<int> emitterChoice{0};   // 0 the area, else the sector round the point
    MediaParamT<unsigned int> count{0u};
    TimeParam lifetime;
    MediaSector directions;
    UINTSclaleTo<float> flightSpeed{1.0f, 0.0f, 0};   // pixels per second
    int emitted = 0;   // since the timeline was last off
};

class KZI_SprayPtclSys : public KZI_SplashPtclSys {
public:
    static constexpr DWORD kVersion = 2;

    KZI_SprayPtclSys() = default;
    KZI_SprayPtclSys(const KZI_SprayPtclSys& o) = default;

    void Write(IOF_WriteContext& context) override;
    void Read(IOF_ReadContext& context, unsigned version);
    KZI_SprayPtclSys* Clone() const override { return new KZI_SprayPtclSys(*this); }
    // The controller's: a pre-roll with a continuous timeline.
    void Reset() override { KZI_ParticleSystemCtrl::Reset(); }
    // The counter's share of the step scaled by the timeline's value.
    ParticleList EmitParticles(float dt) override;

    void WriteSprayBlock(IOF_WriteContext& context);
    void ReadSprayBlock(IOF_ReadContext& context);

    KZI_EvenImitter counter;
};

class QS_Shimmer : public KZI_SprayPtclSys {
public:
    static constexpr DWORD kVersion = 1;
    void Write(IOF_WriteContext& context) override;
    void Read(IOF_ReadContext& context, unsigned version);
    QS_Shimmer* Clone() const override { return new QS_Shimmer(*this); }
};

class QS_BokehLights : public KZI_SprayPtclSys {
public:
    static constexpr DWORD kVersion = 1;
    void Write(IOF_WriteContext& context) override;
    void Read(IOF_ReadContext& context, unsigned version);
    QS_BokehLights* Clone() const override { return new QS_BokehLights(*this); }

    MediaParamT<int> extra{0};   // kept and written back
};

class QS_PtclSmoke3 : public KZI_SprayPtclSys {
public:
    static constexpr DWORD kVersion = 1;
    void Write(IOF_WriteContext& context) override;
    void Read(IOF_ReadContext& context, unsigned version);
    QS_PtclSmoke3* Clone() const override { return new QS_PtclSmoke3(*this); }

    MediaParamT<unsigned int> extra{0u};   // kept and written back
};

// A spray slowed down: the spin clock, the flight speed and the rate all run at a
// hundredth of their usual scales (the raw values mean the same as stored), and its
// pre-roll is longer so that the slow flow is established on the first frame.
class QS_PtclFog : public KZI_SprayPtclSys {
public:
    static constexpr DWORD kVersion = 1;
    QS_PtclFog();
    QS_PtclFog(const QS_PtclFog& o) = default;
    void Write(IOF_WriteContext& context) override;
    void Read(IOF_ReadContext& context, unsigned version);
    QS_PtclFog* Clone() const override { return new QS_PtclFog(*this); }
    float PrerollSeconds() override { return 8.0f; }

    MediaParamT<unsigned int> extra{0u};   // kept and written back
};
