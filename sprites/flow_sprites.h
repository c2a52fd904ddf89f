// Sprites that all flow one way at one speed with a small sideways sway. Each side of
// the item rectangle settles what a sprite does there: fade out and come back at the
// opposite side, bounce inside, or pause outside and come back. Rain is a flow preset
// falling straight down with drops turned along the fall.
#pragma once

#include <memory>

#include "sprites/sprite_base.h"

struct SpriteRecord;
class QS_FlowConstructor;

// One side of a flow's rectangle.
class QS_BoundControl : public QS_IOF_Item {
public:
    static constexpr DWORD kVersion = 1;

    // Whether a sprite lies beyond the side (wholly for the outer test, partly for the inner).
    struct EdgeTest {
        bool (*test)(const SpriteRecord&, const QS_BaseSpriteProp&) = nullptr;
        const QS_FlowConstructor* flow = nullptr;
        bool operator()(const SpriteRecord& s) const;
    };

    QS_BoundControl() = default;
    // The owner binds the copied tests to itself again with SetEdge.
    QS_BoundControl(const QS_BoundControl& o);
    QS_BoundControl& operator=(const QS_BoundControl& o);

    void Write(IOF_WriteContext& context) override;
    // Header (ignored) and the five values.
    void Read(IOF_ReadContext& context);

    // Kinds 0 top, 1 bottom, 2 left, 3 right; other kinds leave the tests unset.
    void SetEdge(int kind, const QS_FlowConstructor* flow);
    // True when this side took care of the sprite in this frame.
    bool HandleEdge(SpriteRecord& s, QS_FlowConstructor& flow);

    int EdgeKind = -1;
    std::unique_ptr<EdgeTest> OuterTest;
    std::unique_ptr<EdgeTest> InnerTest;
    // 0 fade and wrap, 1 bounce inside, 2 bounce with a pause outside.
    MediaParamT<int> EdgeMode{0};
    // Milliseconds.
    MediaParamT<unsigned int> FadeOutTime{0u};
    MediaParamT<unsigned int> FadeInTime{0u};
    MediaParamT<unsigned int> MinWait{0u};
    MediaParamT<unsigned int> MaxWait{0u};

private:
    void StartWait(SpriteRecord& s, const QS_FlowConstructor& flow) const;
    void Reverse(SpriteRecord& s) const;
    // One pixel inside the opposite side at a random place along it, returning.
    void ReturnOpposite(SpriteRecord& s, const QS_FlowConstructor& flow) const;
};

class QS_FlowConstructor : public QS_ParticleSystemCtrl {
public:
    static constexpr DWORD kVersion = 4;

    QS_FlowConstructor();
    QS_FlowConstructor(const QS_FlowConstructor& o);
    ~QS_FlowConstructor() override { FlowControls.Clear(); }

    void Write(IOF_WriteContext& context) override { WriteBlock(context); }
    // "QS_FlowConstructor" v4: angle, sway, length, orientation, the four sides, then
    // the sprite block.
    void WriteBlock(IOF_WriteContext& context);
    void Read(IOF_ReadContext& context, unsigned version);
    QS_ABObj_Constructor* Clone() const override { return new QS_FlowConstructor(*this); }

    bool EndsExportRun(int*) override { return ExportFlag; }
    // Follows the timeline's value when there is more than one sprite.
    unsigned int SpriteCount() override;
    void InitSprite(SpriteRecord& s) override;
    void UpdateSprite(SpriteRecord& s) override { Flow(s); }

    void SetupFlowSprite(SpriteRecord& s);
    void Flow(SpriteRecord& s);
    static void OnAngleChanged(QS_FlowConstructor* self, unsigned int angle);

    // Degrees counter-clockwise on screen: 0 right, 90 up, 270 down.
    MediaParamT<unsigned int> FlowAngle{0u};
    // Sideways speed amplitude (pixels per second) and sway changes per second.
    MediaFloat<unsigned int> SwaySpeed{3.0f, 0.0f, 0u};
    MediaFloat<unsigned int> SwayRate{0.25f, 0.0f, 0u};
    // Pixels per second.
    float FlowLength = 0.0f;
    // 0 upright, 1 turned along the flow, 2 mirrored left-right and 3 up-down by the
    // direction of travel.
    MediaParamT<int> Orientation{0};
    QS_BoundControl TopEdge, BottomEdge, LeftEdge, RightEdge;
    MediaControlList<QS_FlowConstructor> FlowControls{this, false};
    D3DXVECTOR4 FlowVector{0.0f, 0.0f, 0.0f, 0.0f};
    D3DXVECTOR4 FlowNormal{0.0f, 0.0f, 0.0f, 0.0f};
    D3DXMATRIX FlowRotation;

private:
    void BindSides();
};

class QS_RainConstructor : public QS_FlowConstructor {
public:
    static constexpr DWORD kVersion = 1;

    QS_RainConstructor();
    QS_RainConstructor(const QS_RainConstructor& o) : QS_FlowConstructor(o), RainTurn(o.RainTurn) {}

    void Write(IOF_WriteContext& context) override;
    void Read(IOF_ReadContext& context, unsigned version);
    QS_ABObj_Constructor* Clone() const override { return new QS_RainConstructor(*this); }

    bool EndsExportRun(int* counter) override { return *counter > 1; }
    void InitSprite(SpriteRecord& s) override;
    void UpdateSprite(SpriteRecord& s) override;

    // The drop picture, drawn upright, turned to lie along the fall.
    D3DXMATRIX RainTurn;
};
