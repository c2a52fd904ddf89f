// Generator particles: a position, ten float channels and a chain of processes that
// the particle owns. Once per step every process of every particle runs in order; a
// particle stays only while all of them agree to keep it.
#pragma once

#include <list>
#include <memory>
#include <vector>

#include "platform/d3dx/d3dx_math.h"

class GeneratorParticle;
class MediaQuad;
template <class T>
class UINTSclaleTo;

// Indices of GeneratorParticle::attributes.
enum GeneratorAttribute : int {
    Life = 0,    // normalised life 0..1
    Size = 1,    // side factor of the quad
    Alpha = 2,   // opacity factor of the quad
    Age = 3,     // seconds
    Angle = 4,   // radians about Z
    Spare5 = 5,
    Spare6 = 6,
    Spare7 = 7,
    Spare8 = 8,
    Spare9 = 9,
};
constexpr int kGeneratorAttributeCount = 10;

class PProcess {
public:
    virtual ~PProcess() = default;
    // One step of dt seconds; false asks for the particle to be removed.
    virtual bool Process(float dt, GeneratorParticle& p) = 0;
    virtual PProcess* Clone() const = 0;
};

class GeneratorParticle {
public:
    GeneratorParticle();
    explicit GeneratorParticle(const D3DXVECTOR3& at);
    // Deep: the processes are cloned with their state, in order.
    GeneratorParticle(const GeneratorParticle& o);
    GeneratorParticle& operator=(const GeneratorParticle& o);
    GeneratorParticle(GeneratorParticle&&) noexcept = default;
    GeneratorParticle& operator=(GeneratorParticle&&) noexcept = default;
    ~GeneratorParticle() = default;

    void AddProcess(PProcess* process) { processes.emplace_back(process); }
    void StorePreviousPosition() { previousPosition = position; }
    void ClearProcesses() { processes.clear(); }

    float& operator[](int attribute) { return attributes[attribute]; }
    float operator[](int attribute) const { return attributes[attribute]; }

    D3DXVECTOR3 position;
    D3DXVECTOR3 previousPosition;
    float attributes[kGeneratorAttributeCount];
    std::vector<std::unique_ptr<PProcess>> processes;
};

using GeneratorParticleList = std::list<GeneratorParticle>;

// Runs every process of every particle (all of them, even after one declined) and
// removes the particles that any process declined; order is kept.
void StepParticles(GeneratorParticleList& list, float dt);

class PLifeConst : public PProcess {
public:
    explicit PLifeConst(float lifeRate) : lifeRate(lifeRate) {}
    bool Process(float dt, GeneratorParticle& p) override;
    PProcess* Clone() const override { return new PLifeConst(*this); }
    float lifeRate;
};

class PAgeConst : public PProcess {
public:
    explicit PAgeConst(float maxAge) : maxAge(maxAge) {}
    bool Process(float dt, GeneratorParticle& p) override;
    PProcess* Clone() const override { return new PAgeConst(*this); }
    float maxAge;
};

class PSpin : public PProcess {
public:
    explicit PSpin(float spinRate) : spinRate(spinRate) {}
    bool Process(float dt, GeneratorParticle& p) override;
    PProcess* Clone() const override { return new PSpin(*this); }
    float spinRate;
};

// Spreads a total change of one channel linearly over an age window.
class PFade : public PProcess {
public:
    PFade(int attribute, float fromAge, float toAge, float remainingChange)
        : attribute(attribute), fromAge(fromAge), toAge(toAge), remainingChange(remainingChange) {}
    bool Process(float dt, GeneratorParticle& p) override;
    PProcess* Clone() const override { return new PFade(*this); }
    int attribute;
    float fromAge, toAge, remainingChange;
};

// A constant rate on one channel while lifeLow < Life < lifeHigh.
class PSteady : public PProcess {
public:
    PSteady(int attribute, float lifeLow, float lifeHigh, float ratePerSecond)
        : attribute(attribute), lifeLow(lifeLow), lifeHigh(lifeHigh), ratePerSecond(ratePerSecond) {}
    bool Process(float dt, GeneratorParticle& p) override;
    PProcess* Clone() const override { return new PSteady(*this); }
    int attribute;
    float lifeLow, lifeHigh, ratePerSecond;
};

// Flickers one channel: short flashes above its base value, long rests at it.
class PTwinkle : public PProcess {
public:
    PTwinkle(int attribute, float timer, float baseValue, float interval)
        : attribute(attribute), timer(timer), baseValue(baseValue), interval(interval) {}
    bool Process(float dt, GeneratorParticle& p) override;
    PProcess* Clone() const override { return new PTwinkle(*this); }
    int attribute;
    float timer, baseValue, interval;
};

class PKinetic : public PProcess {
public:
    PKinetic(const D3DXVECTOR3& velocity, const D3DXVECTOR3& acceleration)
        : velocity(velocity), acceleration(acceleration) {}
    bool Process(float dt, GeneratorParticle& p) override;
    PProcess* Clone() const override { return new PKinetic(*this); }
    D3DXVECTOR3 velocity, acceleration;
};

// The owner's settings of its wandering particles; they must outlive the processes.
struct BrownianSettings {
    const MediaQuad& region;                     // corner 1 minimum, corner 4 maximum
    const UINTSclaleTo<float>& speedFactor;      // scales every displacement
    const UINTSclaleTo<float>& retargetInterval; // mean seconds between new velocities
    const UINTSclaleTo<float>& steerTime;        // seconds to reach a new velocity
};

// Random wandering kept inside a region.
class PBrownian : public PProcess {
public:
    explicit PBrownian(const BrownianSettings& settings);
    bool Process(float dt, GeneratorParticle& p) override;
    PProcess* Clone() const override { return new PBrownian(*this); }

    const BrownianSettings* settings;
    D3DXVECTOR3 velocity, acceleration;
    float accelerationTime = 0.0f;
    float retargetTimer = 0.0f;
    bool inside = true;
};

// Attribute indices come from code and from effect settings; one outside 0..9 addresses
// no channel and the process leaves the particle alone.
inline bool ValidAttribute(int attribute) { return attribute >= 0 && attribute < kGeneratorAttributeCount; }
