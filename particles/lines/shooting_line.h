// Shots along a B-spline path at random intervals: each shot is a head particle
// running along the path at a set speed while weaving sideways on a cosine wave,
// followed by a fading tail (a ribbon that follows the same weaving track). The head
// ends at the path's end; its tail drains out after it. Tears are the same effect
// under another name.
#pragma once

#include "core/params/media_param.h"
#include "core/params/scaled_param.h"
#include "particles/emitters.h"
#include "particles/lines/ribbon.h"
#include "particles/particle_system_ctrl.h"
#include "scene/paths/smart_path.h"

class KZI_ShootingLine : public KZI_ParticleSystemCtrl {
public:
    static constexpr DWORD kVersion = 2;
    static constexpr int kStepsPerSegment = 100;
    // A pre-roll fills the path with shots; past this it would only stall the start.
    static constexpr float kMaxPrerollSeconds = 60.0f;

    // One shot: its tail runs from back to front; both ride the shot's wave.
    struct Shot {
        ParticleHandle front;
        ParticleHandle back;
        float phase = 0.0f;   // radians
    };

    KZI_ShootingLine();
    KZI_ShootingLine(const KZI_ShootingLine& o);

    void Write(IOF_WriteContext& context) override { WriteShootingBlock(context); }
    void Read(IOF_ReadContext& context, unsigned version);
    KZI_ShootingLine* Clone() const override { return new KZI_ShootingLine(*this); }
    // Heads cleared unless the timeline is continuous; then the path is filled.
    void Reset() override;
    int NeedsBackgroundCopy() override;
    // Two layers (heads, tails), the ribbon's look, the path sampled finely.
    void AttachMech(KZI_ParticleSystemMech* mech) override;
    // Heads step and are built into layer 0; every shot's tail into layer 1.
    void UpdateParticles(float t) override;
    // The tails from layer 1, then the heads from layer 0 when they are shown.
    void DrawParticles(QS_ABRender& renderer, int* backgroundCopies) override;
    // New shots due by the timer (slowed by the timeline's value); none without a
    // path or a speed. Answers an empty list: the shots set themselves up.
    ParticleList EmitParticles(float dt) override;
    // The time one shot takes to cross the path (0 without a speed), bounded.
    float PrerollSeconds() override;

    // A new shared cursor on new fine samples.
    void ResetCursor();
    void InitShot(const ParticleHandle& head, float phase);
    Shot CreateShot(const Particle& head, float phase);
    // Multiplies the particle's path-side channel once, then adds the wave to its chain.
    void AddWave(float phase, Particle& p);
    // The ribbon point of a particle of the shot's tail; its edges are left to the caller.
    RibbonPoint TailPoint(const Particle& p, const Shot& shot) const;
    // The tail's alpha (0..255) at a particle of it: full at the front, faded one tail
    // length behind.
    float TailAlpha(const Particle& p, const Shot& shot) const;

    void WriteShootingBlock(IOF_WriteContext& context);
    void ReadShootingBlock(IOF_ReadContext& context);

    SplinePath path;
    RibbonLook ribbon;
    KZI_RndImitter timer;
    UINTSclaleTo<float> shotSpeed{1.0f, 0.0f, 0};        // pixels per second along the path
    MediaParamT<unsigned int> waveAmplitude{0u};         // pixels
    MediaParamT<unsigned int> tailLength{0u};            // pixels
    RibbonWidth width;
    UINTSclaleTo<float> waveFrequency{0.0002f, 0.0f, 0};   // radians per pixel of travel
    MediaParamT<int> showHead{0};
    KZI_MediaFloat headSideOffset;      // stored, unused
    KZI_MediaFloat headForwardOffset;   // stored, unused
    std::vector<PathSample> samples;
    PathCursor cursor{&samples};        // shared by every shot's path routines
    std::list<Shot> shots;

private:
    // The distance of sample k from the first.
    float SampleDistance(int k) const;
    // The quads a shot's tail takes: one per sample after its back up to its front, and
    // one to the front.
    static UINT TailQuads(const Shot& shot);
};

class KZI_Tears : public KZI_ShootingLine {
public:
    static constexpr DWORD kVersion = 1;

    KZI_Tears() = default;
    KZI_Tears(const KZI_Tears& o) = default;

    void Write(IOF_WriteContext& context) override;
    void Read(IOF_ReadContext& context, unsigned version);
    KZI_Tears* Clone() const override { return new KZI_Tears(*this); }
};
