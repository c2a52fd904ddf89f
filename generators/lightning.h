// A lightning bolt between two points: a jagged polyline made by midpoint displacement
// and one corner-cutting pass, with up to three levels of branches, drawn as a core
// ribbon and a wider glow through the firework's two-target composite. The timeline
// reveals it from the start, flickers it while on and dims it while fading out; each
// activation makes a new bolt (the same one under a fixed seed).
#pragma once

#include <list>
#include <vector>

#include "generators/particle_generator.h"

// A textured generator with a start and an end point.
class QS_StringGenerator : public QS_TexParticleGenerator {
public:
    static constexpr DWORD kVersion = 1;

    QS_StringGenerator() = default;
    QS_StringGenerator(const QS_StringGenerator&) = default;

    void WriteBlock(IOF_WriteContext& context);
    void Read(IOF_ReadContext& context, unsigned version);

    MediaParamT<D3DXVECTOR3> startPoint{D3DXVECTOR3(0, 0, 0)};
    MediaParamT<D3DXVECTOR3> endPoint{D3DXVECTOR3(0, 0, 0)};
};

struct BoltNode {
    D3DXVECTOR3 position{0, 0, 0};
    float widthFactor = 1.0f;
    float brightness = 0.0f;
    std::list<BoltNode> branch;   // starts at this node; empty when none
};
using BoltPolyline = std::list<BoltNode>;

struct BranchSpec {
    int attachIndex = -1;
    std::vector<BranchSpec> subSpecs;
};

class QS_LightningGN : public QS_StringGenerator {
public:
    static constexpr DWORD kVersion = 2;
    // What a stored scene may ask for: branches per level, and nodes in one bolt with
    // all its branches (subdivision stops when a pass would pass it).
    static constexpr unsigned kMaxBranchSpecs = 1024;
    static constexpr size_t kMaxBoltNodes = 16384;

    QS_LightningGN();
    QS_LightningGN(const QS_LightningGN&) = default;

    void Write(IOF_WriteContext& context) override;
    void Read(IOF_ReadContext& context, unsigned version);
    QS_ABObj_Constructor* Clone() const override { return new QS_LightningGN(*this); }
    void Reset() override { rememberedTime = 0.0f; }

    void UpdateParticles(float t, QS_ParticlesObj& renderObj) override;
    void DrawParticles(QS_ABRender& renderer, QS_ParticlesObj& renderObj) override;
    void AttachRenderObj(QS_ParticlesObj& renderObj) override;
    // The composite lays the frame behind under the bolt whatever the blend mode says.
    bool NeedsBackgroundCopy() override { return true; }

    void Regenerate();
    void GenerateBolt(const D3DXVECTOR3& start, const D3DXVECTOR3& end, BoltPolyline& polyline, int steps,
                      float startWidth, std::vector<BranchSpec>& specs, float startBrightness);
    // Cores and caps into layer 0, glows into layer 1, end glows into layer 2.
    void FillLayers(QS_ParticlesObj& renderObj);
    // The brightness of a node of bolt brightness b under the timeline's state.
    float Brightness(float b) const;

    MediaParamT<unsigned int> coreWidth{0u};
    MediaParamT<unsigned int> subdivisionSteps{0u};
    UINTSclaleTo<float> jaggedness{0.004f, 0.0f, 0};
    MediaParamT<unsigned int> seed{0u};
    UINTSclaleTo<float> branchLength{0.01f, 0.0f, 0};
    UINTSclaleTo<float> branchAngle{0.015707964f, 0.0f, 0};
    UINTSclaleTo<float> endWidth{-0.01f, 1.0f, 0};
    MediaParamT<unsigned int> branches{0u};
    MediaParamT<unsigned int> subBranches{0u};
    MediaParamT<unsigned int> twigs{0u};
    UINTSclaleTo<float> flicker{0.01f, 0.0f, 0};
    MediaParamT<unsigned int> glowWidth{0u};
    MediaParamT<int> randomMode{0};

    BoltPolyline bolt;
    float rememberedTime = 0.0f;
    bool generated = false;

private:
    struct LayerCursor {
        unsigned index[3] = {0, 0, 0};
    };
    void FillPolyline(QS_ParticlesObj& renderObj, const BoltPolyline& polyline, float u0, LayerCursor& cursor);

    size_t nodeBudget_ = 0;   // nodes a generation may still make
};
