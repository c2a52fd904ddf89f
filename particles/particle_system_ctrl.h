// The settings-and-behaviour half shared by every particle system and line effect: a
// scene item with a look, a speed with its own clock, the live particles and the
// run-time object that serves it. Concrete systems say how many particles are born in
// a step and how each is set up (EmitParticles).
#pragma once

#include "core/params/media_controls.h"
#include "core/params/scaled_param.h"
#include "particles/appearance.h"
#include "particles/particle.h"
#include "scene/items/scene_item.h"

class KZI_ParticleSystemMech;

class KZI_ParticleSystemCtrl : public QS_ABObj_Constructor {
public:
    static constexpr DWORD kVersion = 5;
    static constexpr float kPrerollStep = 0.1f;

    KZI_ParticleSystemCtrl();
    // Shares the particles of the source; the copy observes its own appearance once
    // attached.
    KZI_ParticleSystemCtrl(const KZI_ParticleSystemCtrl& o);
    ~KZI_ParticleSystemCtrl() override;

    // Pre-roll with a continuous timeline, else the particles are cleared.
    void Reset() override;
    int GetKind() override { return 8; }
    QS_ABObj* CreateRenderObj() override;

    virtual int NeedsBackgroundCopy() { return appearance.glowMode.Get() == 2 ? 1 : 0; }
    virtual void AttachMech(KZI_ParticleSystemMech* mech);
    virtual void UpdateParticles(float t);
    virtual void DrawParticles(QS_ABRender& renderer, int* backgroundCopies);
    virtual bool ReservedPtclQuery() { return false; }
    KZI_ParticleSystemCtrl* Clone() const override = 0;
    // Creates the particles due in this step, appended to `particles`; returns handles
    // to the same new particles.
    virtual ParticleList EmitParticles(float dt) = 0;
    virtual float PrerollSeconds() { return 5.0f; }

    // The stored block with its header, as every concrete class's block ends.
    void WriteCtrlBlock(IOF_WriteContext& context);
    void ReadCtrlBlock(IOF_ReadContext& context);
    void ReadCtrl(IOF_ReadContext& context, unsigned version);

    // One simulation step: the live particles step, then the new ones are born and the
    // k-th of n is advanced by k dt / n.
    void Simulate(float dt);
    // The texture set changed: pictures reloaded, every particle a new atlas cell.
    void OnTextureChanged();
    // AttachMech's steps without layers, for the overrides that make their own.
    void AttachBase(KZI_ParticleSystemMech* mech);
    // The steps of a pre-roll of `seconds`, 0.1 s each, summed in single precision.
    static int PrerollSteps(float seconds);

    ParticleAppearance appearance;
    MediaSpeedParam speed{0.01f, 100};
    ParticleList particles;
    KZI_ParticleSystemMech* mech = nullptr;   // not owned
    // Holds the texture-change observer. It never owns its target: a controller read
    // from a scene and destroyed unattached must not delete itself through it.
    MediaControlList<KZI_ParticleSystemCtrl> controls{this, false};
};

// The preset names of the legacy shape index 0..5.
const char16_t* LegacyShapeName(int index);
