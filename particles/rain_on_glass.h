// Raindrops on a window pane: drops land on the glass in a fraction of a second, stay
// as beads or run down under gravity in fits and starts, merge with the drops they
// touch (the upper flows into the lower, which grows and starts to run) and vanish
// when they leave the pane. The behaviour lives in routines on each drop; the state
// of a drop is kept in its flags.
#pragma once

#include "core/params/compound_param.h"
#include "core/params/scaled_param.h"
#include "particles/emitters.h"
#include "particles/interaction.h"
#include "particles/particle_system_ctrl.h"

// Drop states in Particle::flags. A drop that is none of them is a bead: it stays put.
constexpr std::int32_t kDropMerging = 1;
constexpr std::int32_t kDropFalling = 2;
constexpr std::int32_t kDropRunning = 4;

// The fall onto the glass: the drop closes in on its landing point and fades in.
class IPR_RainFall : public InnerParticleRoutine {
public:
    static constexpr float kFallSeconds = 0.15f;
    explicit IPR_RainFall(const D3DXVECTOR3& landing) : landing(landing) {}
    bool Apply(float dt, Particle& p) override;

    D3DXVECTOR3 landing;
    float remaining = kFallSeconds;
};

// A running drop's acceleration under gravity and a drag it picks anew at random
// intervals; it shrinks with the distance it runs.
class IPR_RainDynamic : public InnerParticleRoutine {
public:
    // Draws the first drag, then the first interval.
    explicit IPR_RainDynamic(const D3DXVECTOR3& gravity);
    bool Apply(float dt, Particle& p) override;

    static constexpr float kSmallestRunner = 0.7f;   // runners shrink no further

    D3DXVECTOR3 gravity;
    float drag;       // 1 to 20
    float interval;   // 0.1 to 1 s
    float elapsed = 0.0f;
};

// The upper drop of a touching pair flowing into the lower one, which grows by volume.
class IPR_RainMerge : public InnerParticleRoutine {
public:
    static constexpr float kMergeSeconds = 0.1f;
    static constexpr float kLargestDrop = 1.3f;
    explicit IPR_RainMerge(const ParticleHandle& other) : other(other) {}
    bool Apply(float dt, Particle& p) override;

    ParticleHandle other;
    float remaining = kMergeSeconds;
};

// Ends drops that left the pane; a falling drop is not tested.
class IPR_RainInteractionRoutine : public IPR_InteractionRoutine {
public:
    explicit IPR_RainInteractionRoutine(const MediaQuad& pane);
    bool Apply(float dt, Particle& p) override;
};

// Starts the merge of a touching pair (the upper drop first) when both are free.
class PRA_RainMerge : public RoutineAction {
public:
    bool Perform(Particle& upper, const ParticleHandle& lower) override;
    // The one instance every rain system uses.
    static PRA_RainMerge& Shared();
};

class QS_RainOnGlass : public KZI_ParticleSystemCtrl {
public:
    static constexpr DWORD kVersion = 1;
    // A stored rate beyond these would only stall the frame and the pre-roll making
    // drops that cover the pane many times over.
    static constexpr size_t kMaxDrops = 4096;
    static constexpr int kMaxDropsPerStep = 256;

    QS_RainOnGlass() = default;
    // Shares the interaction routine; the direction's vectors follow the copied angle.
    QS_RainOnGlass(const QS_RainOnGlass& o) = default;

    void Write(IOF_WriteContext& context) override;
    void Read(IOF_ReadContext& context, unsigned version);
    QS_RainOnGlass* Clone() const override { return new QS_RainOnGlass(*this); }
    // Fixed size and alpha, the controller's steps with one layer, and a new
    // interaction routine for the pane as it is now.
    void AttachMech(KZI_ParticleSystemMech* mech) override;
    // Touching drops start to merge, then the drops due land; none is advanced further.
    ParticleList EmitParticles(float dt) override;
    float PrerollSeconds() override { return 15.0f; }

    // The gravity's direction on the screen (y down).
    D3DXVECTOR3 ScreenDirection() const;
    // Shape, fall, routines, size and rotation of a drop new at its landing point.
    void SetUpDrop(Particle& p);

    KZI_RectImitter emitter;   // the pane
    KZI_EvenImitter counter;   // drops per second
    UINTSclaleTo<float> gravity{1.0f, 0.0f, 0};   // pixels per second squared
    MediaDirection direction;                      // degrees, 270 down the screen
    RoutineHandle interaction;                     // an IPR_RainInteractionRoutine, shared
};
