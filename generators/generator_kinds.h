// The placement kinds between the textured generator base and the concrete effects:
// a centre point, a rectangular region, moving emitter origins launched from a centre,
// one textured quad, and a path. None of them draws; their subclasses do.
#pragma once

#include <list>
#include <vector>

#include "generators/particle_generator.h"
#include "scene/paths/smart_path.h"

class QS_StaticGenerator : public QS_TexParticleGenerator {
public:
    static constexpr DWORD kVersion = 1;

    QS_StaticGenerator() = default;
    QS_StaticGenerator(const QS_StaticGenerator&) = default;

    void WriteBlock(IOF_WriteContext& context);
    void Read(IOF_ReadContext& context, unsigned version);
    // Centred on the screen on first attach only (keep-id flag clear).
    void AttachRenderObj(QS_ParticlesObj& renderObj) override;

    MediaParamT<D3DXVECTOR3> centre{D3DXVECTOR3(0, 0, 0)};
};

class QS_ParticleRctRgnGenerator : public QS_TexParticleGenerator {
public:
    static constexpr DWORD kVersion = 1;

    QS_ParticleRctRgnGenerator() = default;
    QS_ParticleRctRgnGenerator(const QS_ParticleRctRgnGenerator&) = default;

    void WriteBlock(IOF_WriteContext& context);
    void Read(IOF_ReadContext& context, unsigned version);
    // The whole document on first attach only (keep-id flag clear).
    void AttachRenderObj(QS_ParticlesObj& renderObj) override;

    MediaQuad region;   // corner 1 top-left, corner 4 bottom-right
};

struct OriginParticle;
using OriginRoutineFn = void (*)(OriginParticle& origin, float dt, const std::vector<float>& parameters);
struct OriginRoutine {
    std::vector<float> parameters;
    OriginRoutineFn routine = nullptr;
};

// A moving emitter origin of QS_ParticleOriginGenerator.
struct OriginParticle {
    float life = -1.0f;
    D3DXVECTOR3 position{0, 0, 0};
    D3DXVECTOR3 velocity{0, -200, 0};
    D3DXVECTOR3 acceleration{0, 0, 0};
    D3DXVECTOR3 axisU{0, 0, 0};
    D3DXVECTOR3 axisV{0, 0, 0};
    float size = 100.0f;
    float alpha = 1.0f;
    std::list<OriginRoutine> routines;

    void AddRoutine(OriginRoutineFn fn, std::vector<float> parameters = {}) {
        routines.push_back({std::move(parameters), fn});
    }
};

void OriginKinetic(OriginParticle& o, float dt, const std::vector<float>& p);
void OriginGrowSize(OriginParticle& o, float dt, const std::vector<float>& p);
void OriginFadeIn(OriginParticle& o, float dt, const std::vector<float>& p);
void OriginFadeOut(OriginParticle& o, float dt, const std::vector<float>& p);
void OriginRotate(OriginParticle& o, float dt, const std::vector<float>& p);

// Origins live a bounded number per generator: a stored rate launches at most this many
// at once in one step, and no more live together.
constexpr size_t kMaxLaunchesPerStep = 1024;
constexpr size_t kMaxLiveOrigins = 65536;

class QS_ParticleOriginGenerator : public QS_StaticGenerator {
public:
    static constexpr DWORD kVersion = 2;

    QS_ParticleOriginGenerator() = default;
    QS_ParticleOriginGenerator(const QS_ParticleOriginGenerator&) = default;

    void WriteBlock(IOF_WriteContext& context);
    void Read(IOF_ReadContext& context, unsigned version);
    // Steps the origins and launches new ones; not the base step.
    void UpdateParticles(float t, QS_ParticlesObj& renderObj) override;
    // One origin step of dt: age and run the records, drop the dead, launch new ones.
    void StepOrigins(float dt);
    // Life, a speed of 100 within the launch sector, at the centre; no routines.
    virtual OriginParticle NewOrigin();

    UINTSclaleTo<float> originLife{0.04f, 0.0f, 0};
    MediaParamT<unsigned int> originRate{0u};
    MediaParamT<unsigned int> originSize{0u};
    MediaSector launchDirection;
    MediaSpeedParam originClock{0.02f, 1};
    std::list<OriginParticle> originRecords;
    float spawnAccumulator = 0.0f;
};

class QS_SingleRectGN : public QS_StaticGenerator {
public:
    static constexpr DWORD kVersion = 2;

    QS_SingleRectGN() = default;
    QS_SingleRectGN(const QS_SingleRectGN&) = default;

    void WriteBlock(IOF_WriteContext& context);
    void Read(IOF_ReadContext& context, unsigned version);
    // One layer with one quad, written at once.
    void AttachRenderObj(QS_ParticlesObj& renderObj) override;
    // Quad 0 of layer 0 from rect, flipped as set, in the primary colour.
    void WriteRectQuad();

    MediaQuad rect;
};

class QS_PathGenerator : public QS_TexParticleGenerator {
public:
    static constexpr DWORD kVersion = 1;

    QS_PathGenerator() = default;
    QS_PathGenerator(const QS_PathGenerator&) = default;

    void WriteBlock(IOF_WriteContext& context);
    void Read(IOF_ReadContext& context, unsigned version);

    SmartPath<DX_SmartPnt> path;
};
