// Line effects on a B-spline path: a textured ribbon along a window of the path, led
// by a head particle. KZI_LineCtrl holds the path, its fine samples, the ribbon's look
// and the head's offsets; KZI_StaticLineCtrl adds the width and alpha profiles and
// the head particle, and builds the ribbon over any window of the path for the
// growing and sliding lines, which only choose the window.
#pragma once

#include "core/params/media_param.h"
#include "particles/lines/ribbon.h"
#include "particles/particle_system_ctrl.h"
#include "scene/paths/smart_path.h"

class KZI_LineCtrl : public KZI_ParticleSystemCtrl {
public:
    static constexpr DWORD kVersion = 2;
    static constexpr int kStepsPerSegment = 100;

    KZI_LineCtrl() = default;
    KZI_LineCtrl(const KZI_LineCtrl& o);

    int GetKind() override { return 9; }
    int NeedsBackgroundCopy() override;
    // The controller's steps, then the path sampled finely. No layers are made here.
    void AttachMech(KZI_ParticleSystemMech* mech) override;
    // The ribbon from layer 0, then the head from layer 1 when it is shown.
    void DrawParticles(QS_ABRender& renderer, int* backgroundCopies) override;
    KZI_LineCtrl* Clone() const override = 0;

    // The fine samples again, in the present direction.
    void Resample();
    // The path's length along the fine samples.
    float PathLength() const { return path.TotalLength(); }

    void WriteLineBlock(IOF_WriteContext& context);
    void ReadLineBlock(IOF_ReadContext& context);
    void ReadLine(IOF_ReadContext& context, unsigned version);

    SplinePath path;
    MediaParamT<int> showHead{0};
    RibbonLook ribbon;
    KZI_MediaFloat headSideOffset;      // pixels across the ribbon's end
    KZI_MediaFloat headForwardOffset;   // pixels along it
    bool reversed = false;              // samples run from the last point to the first
    std::vector<PathSample> samples;
};

class KZI_StaticLineCtrl : public KZI_LineCtrl {
public:
    static constexpr DWORD kVersion = 1;

    KZI_StaticLineCtrl() = default;
    KZI_StaticLineCtrl(const KZI_StaticLineCtrl& o);

    void Write(IOF_WriteContext& context) override { WriteStaticLineBlock(context); }
    // Two layers (ribbon, head), the ribbon's pictures and surface, one head particle.
    void AttachMech(KZI_ParticleSystemMech* mech) override;
    // The clocks and looks advance; the static level builds nothing of its own.
    void UpdateParticles(float t) override;
    KZI_StaticLineCtrl* Clone() const override { return new KZI_StaticLineCtrl(*this); }
    ParticleList EmitParticles(float) override { return {}; }
    // Width (pixels) and alpha (0..255) of the point `distance` pixels before the
    // window's end.
    virtual float WidthAt(float distance);
    virtual float AlphaAt(float distance);

    // The ribbon over the fine samples between the distances start and end from the
    // first sample, into layer 0; the head moved to the window's end into layer 1.
    void BuildRibbon(float start, float end);
    // The first head particle; empty when there is none.
    ParticleHandle HeadParticle() const { return heads.empty() ? ParticleHandle() : heads.front(); }
    // The head gets a new look and an ageing life of `lifetime` seconds, age 0.
    void RestartHead(float lifetime);

    void WriteStaticLineBlock(IOF_WriteContext& context);
    void ReadStaticLineBlock(IOF_ReadContext& context);
    void ReadStaticLine(IOF_ReadContext& context, unsigned version);

    RibbonWidth width;
    FadeProfile alphaProfile;
    ParticleList heads;
};
