// Generator particles: the step of a list with its removal rule, and the process kinds
// with the numbers their behaviour turns on.
#include <gtest/gtest.h>

#include <vector>

#include "core/params/compound_param.h"
#include "core/params/scaled_param.h"
#include "generators/generator_particle.h"
#include "platform/win/crt_rand.h"

namespace {

// Records the order processes ran in and answers as told.
class Probe : public PProcess {
public:
    Probe(std::vector<int>* log, int id, bool keep) : log_(log), id_(id), keep_(keep) {}
    bool Process(float, GeneratorParticle&) override {
        // Logs before answering, so a refusing process still shows up in the order.
        log_->push_back(id_);
        return keep_;
    }
    // The copy shares the log pointer, so clones write to the same vector, which must outlive them
    // all.
    PProcess* Clone() const override { return new Probe(*this); }

private:
    std::vector<int>* log_;
    int id_;
    bool keep_;
};

}  // namespace

TEST(GeneratorParticle, StartsWithTheChannelDefaults) {
    GeneratorParticle p(D3DXVECTOR3(3, 4, 0));
    const float expected[10] = {0, 1, 1, 0, 0, 1, 1, 1, 1, 1};
    for (int i = 0; i < 10; ++i) EXPECT_EQ(p[i], expected[i]) << i;
    EXPECT_EQ(p.previousPosition.x, 3.0f);
    EXPECT_EQ(p.previousPosition.y, 4.0f);
}

TEST(StepParticles, EveryProcessRunsAndOneRefusalRemovesTheParticle) {
    std::vector<int> log;
    // Three default particles: one whose process keeps it, one with a keeping and a refusing
    // process, and one with none.
    GeneratorParticleList list(3);
    auto it = list.begin();
    it->AddProcess(new Probe(&log, 1, true));
    ++it;
    it->AddProcess(new Probe(&log, 2, false));   // refuses first ...
    it->AddProcess(new Probe(&log, 3, true));    // ... and the later one still runs
    // The third particle has no processes and stays.
    StepParticles(list, 0.1f);
    // The 3 after the refusing 2 shows that a refusal doesn't cut the particle's own process list
    // short; the removal waits until all of them have run.
    EXPECT_EQ(log, (std::vector<int>{1, 2, 3}));
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list.front().processes.size(), 1u);
    EXPECT_TRUE(list.back().processes.empty());
}

// Notes the alpha it sees, after the processes before it in the same step.
class AlphaProbe : public PProcess {
public:
    explicit AlphaProbe(float* seen) : seen_(seen) {}
    bool Process(float, GeneratorParticle& p) override {
        *seen_ = p[Alpha];
        return true;
    }
    PProcess* Clone() const override { return new AlphaProbe(*this); }

private:
    float* seen_;
};

TEST(PFade, AppliesExactlyTheTotalOverTheWindowWhateverTheSteps) {
    // Three ways past 2 s: landing exactly on it, overshooting in uneven steps (2.15 s in total),
    // and one step longer than the whole window.
    const std::vector<std::vector<float>> runs = {{0.5f, 0.5f, 0.5f, 0.5f}, {0.3f, 0.05f, 1.1f, 0.7f}, {2.5f}};
    for (const auto& steps : runs) {
        float seen = -1.0f;
        GeneratorParticleList list(1);
        // Order matters: the age advances first, the fade then works from the new age, and the
        // probe comes last to see the faded alpha. With the fade first, the alpha would lag one
        // step behind the expected value.
        list.front().AddProcess(new PAgeConst(2.0f));
        list.front().AddProcess(new PFade(Alpha, 0.0f, 2.0f, -1.0f));
        list.front().AddProcess(new AlphaProbe(&seen));
        float age = 0.0f;
        for (float dt : steps) {
            ASSERT_EQ(list.size(), 1u);
            StepParticles(list, dt);
            age += dt;
            // After a first step of 0.3 s the alpha is 1 - 0.3 / 2 = 0.85. The probe still reports
            // in the step that removes the particle, which is how the final 0 can be checked.
            EXPECT_NEAR(seen, age >= 2.0f ? 0.0f : 1.0f - age / 2.0f, 1e-5f);
            // Removed in the very step its age reaches 2 s.
            EXPECT_EQ(list.empty(), age >= 2.0f);
        }
    }
}

TEST(PFade, StopsOnceTheChangeIsSpentAndIgnoresAZeroChange) {
    GeneratorParticle p;
    PFade fade(Size, 0.0f, 0.0f, 0.5f);
    fade.Process(0.1f, p);   // a window of no width applies all at once
    EXPECT_FLOAT_EQ(p[Size], 1.5f);
    EXPECT_EQ(fade.remainingChange, 0.0f);
    fade.Process(0.1f, p);
    EXPECT_FLOAT_EQ(p[Size], 1.5f);

    PFade none(Size, 0.0f, 1.0f, 0.0f);
    // Puts the age in the middle of the 0..1 window, so the size stays put because of the zero
    // change and not because the window is closed.
    p[Age] = 0.5f;
    none.Process(0.1f, p);
    EXPECT_FLOAT_EQ(p[Size], 1.5f);
}

TEST(PSteady, ActsOnlyStrictlyInsideItsLifeRangeAndAddsUp) {
    struct Case {
        float life;
        float expected;   // Spare5 after one second with rates 1 (0.2..0.6) and 2 (0.4..0.8)
    };
    // Spare5 starts at 1. At life 0.5 both ranges apply, giving 1 + 1 + 2 = 4; at 0.6 the first
    // has just ended, giving 1 + 2 = 3; at 0.2 and 0.8 the bounds themselves are excluded and the
    // 1 remains.
    const Case cases[] = {{0.2f, 1.0f}, {0.3f, 2.0f}, {0.5f, 4.0f}, {0.6f, 3.0f}, {0.8f, 1.0f}};
    for (const Case& c : cases) {
        GeneratorParticle p;
        p[Life] = c.life;
        PSteady(Spare5, 0.2f, 0.6f, 1.0f).Process(1.0f, p);
        PSteady(Spare5, 0.4f, 0.8f, 2.0f).Process(1.0f, p);
        EXPECT_FLOAT_EQ(p[Spare5], c.expected) << c.life;
    }
}

TEST(PLifeAndAge, KeepTheParticleUntilTheirLimit) {
    GeneratorParticle p;
    // The argument is a rate: 0.5 per second takes Life from 0 to 0.5 and then to 1, where the
    // process refuses.
    PLifeConst life(0.5f);
    EXPECT_TRUE(life.Process(1.0f, p));
    EXPECT_FALSE(life.Process(1.0f, p));   // Life reached 1
    PAgeConst age(1.0f);
    EXPECT_TRUE(age.Process(0.5f, p));
    EXPECT_FALSE(age.Process(0.5f, p));
    PSpin spin(2.0f);
    EXPECT_TRUE(spin.Process(0.25f, p));
    EXPECT_FLOAT_EQ(p[Angle], 0.5f);
}

TEST(PTwinkle, ChoosesOnTheFirstRealStepAndFollowsTheDraws) {
    GeneratorParticle p;
    p[Spare6] = 7.0f;
    // The arguments after the channel are the starting timer, the base value and the current
    // interval.
    PTwinkle twinkle(Spare6, 0.0f, 2.0f, 0.0f);
    twinkle.Process(0.0f, p);   // timer 0 is not above interval 0
    EXPECT_EQ(p[Spare6], 7.0f);

    // Peeks at the two draws the process will make, then seeds again so that it gets the same
    // ones. The first draw picks the branch and the second gives the fraction, so swapping them in
    // the process breaks the test.
    crt_srand(5);
    const int first = crt_rand();
    const float fraction = float(crt_rand()) / 32767.0f;
    crt_srand(5);
    twinkle.Process(0.01f, p);
    // A draw divisible by 3 gives a flash of 1 to 1.5 times the base value for 0.2 s; otherwise
    // the base value holds for 0.2 to 2.5 s.
    if (first % 3 == 0) {
        EXPECT_FLOAT_EQ(p[Spare6], 2.0f * (1.0f + 0.5f * fraction));
        EXPECT_FLOAT_EQ(twinkle.interval, 0.2f);
    } else {
        EXPECT_FLOAT_EQ(p[Spare6], 2.0f);
        EXPECT_FLOAT_EQ(twinkle.interval, 0.2f + 2.3f * fraction);
    }
    EXPECT_EQ(twinkle.timer, 0.0f);
}

TEST(GeneratorParticle, CopyCarriesIndependentProcessesInTheirState) {
    GeneratorParticle p;
    p.AddProcess(new PAgeConst(4.0f));
    p.AddProcess(new PFade(Alpha, 0.0f, 4.0f, -1.0f));
    p.AddProcess(new PTwinkle(Spare7, 0.3f, 1.0f, 5.0f));
    GeneratorParticleList list{p};
    StepParticles(list, 1.0f);
    const GeneratorParticle copy = list.front();
    const auto* fade = dynamic_cast<const PFade*>(copy.processes[1].get());
    const auto* twinkle = dynamic_cast<const PTwinkle*>(copy.processes[2].get());
    ASSERT_TRUE(fade && twinkle);
    // One second of a four second window spends a quarter of the -1 change, leaving -0.75.
    EXPECT_FLOAT_EQ(fade->remainingChange, -0.75f);
    EXPECT_FLOAT_EQ(twinkle->timer, 1.3f);
    EXPECT_NE(copy.processes[1].get(), list.front().processes[1].get());
    StepParticles(list, 1.0f);   // the original moves on, the copy does not
    EXPECT_FLOAT_EQ(fade->remainingChange, -0.75f);
}

TEST(PKinetic, MovesUniformlyAccelerated) {
    GeneratorParticle p;
    PKinetic k(D3DXVECTOR3(10, 0, 0), D3DXVECTOR3(0, 4, 0));
    // The position includes the half a t² term: y = 0.5 * 4 * 0.25 = 0.5, where a plain Euler step
    // would give 0 or 1.
    k.Process(0.5f, p);
    EXPECT_FLOAT_EQ(p.position.x, 5.0f);
    EXPECT_FLOAT_EQ(p.position.y, 0.5f);
    EXPECT_FLOAT_EQ(k.velocity.y, 2.0f);
}

namespace {

struct BrownianOwner {
    MediaQuad region;
    UINTSclaleTo<float> speedFactor{1.0f, 0.0f, 1};
    UINTSclaleTo<float> retargetInterval{1.0f, 0.0f, 2};
    UINTSclaleTo<float> steerTime{1.0f, 0.0f, 1};
    // Must stay the last member: members are initialised in declaration order and this one is
    // built from the four above. It also has to reflect later changes to them, such as a steer
    // time set to zero after construction.
    BrownianSettings settings{region, speedFactor, retargetInterval, steerTime};
    BrownianOwner() {
        // The two opposite corners span a 100 by 100 square with its centre at (50, 50).
        region.corners[0].Load(D3DXVECTOR3(0, 0, 0));
        region.corners[3].Load(D3DXVECTOR3(100, 100, 0));
    }
};

}  // namespace

TEST(PBrownian, SteersBackOnceWhenItLeavesAndAgainWhenTheSteerRunsOut) {
    BrownianOwner owner;
    crt_srand(1);
    PBrownian b(owner.settings);
    b.retargetTimer = 100.0f;   // no retarget in this test
    // Moving outwards, so the steering has to cancel this velocity as well as turn the particle
    // round.
    b.velocity = D3DXVECTOR3(50, 0, 0);
    GeneratorParticle p(D3DXVECTOR3(150, 50, 0));   // just gone out
    b.Process(0.1f, p);
    EXPECT_FALSE(b.inside);
    // Towards the centre at 100 per second, reached after 1 s: (-100 - 50) / 1.
    EXPECT_FLOAT_EQ(b.acceleration.x, -150.0f);
    // The step that starts the steering already uses up its own 0.1 s of the 1 s.
    EXPECT_NEAR(b.accelerationTime, 0.9f, 1e-6f);
    const D3DXVECTOR3 before = b.acceleration;
    // Each step moves the particle, so it is put back to keep every step starting from the same
    // point outside.
    p.position = D3DXVECTOR3(150, 50, 0);
    b.Process(0.1f, p);   // still outside: no new steering
    EXPECT_EQ(b.acceleration.x, before.x);
    // Shorter than the 0.1 s step, so the steering ends within it.
    b.accelerationTime = 0.05f;
    p.position = D3DXVECTOR3(150, 50, 0);
    b.Process(0.1f, p);   // steer time runs out: acceleration cleared
    EXPECT_EQ(b.acceleration.x, 0.0f);
    p.position = D3DXVECTOR3(150, 50, 0);
    b.Process(0.1f, p);   // outside without acceleration: steers again
    EXPECT_LT(b.acceleration.x, 0.0f);
}

TEST(PBrownian, OutsideItsRegionItGetsNoRandomTarget) {
    BrownianOwner owner;
    PBrownian b(owner.settings);
    // Already marked as outside and still accelerating, so neither leaving the region nor a spent
    // steer starts new steering; only the retarget timer, due within this step, could change the
    // acceleration.
    b.inside = false;
    b.acceleration = D3DXVECTOR3(1, 0, 0);
    b.accelerationTime = 10.0f;
    b.retargetTimer = 0.01f;
    GeneratorParticle p(D3DXVECTOR3(-10, 50, 0));
    b.Process(0.1f, p);
    EXPECT_EQ(b.acceleration.x, 1.0f);
    EXPECT_GE(b.retargetTimer, 1.0f);   // restarted in [0.5 I, 1.5 I]
    EXPECT_LE(b.retargetTimer, 3.0f);
}

TEST(PBrownian, AZeroSteerTimeTakesTheNewVelocityAtOnce) {
    BrownianOwner owner;
    // Dividing the velocity change by this time would be a division by zero, so the process needs
    // a separate path here.
    owner.steerTime.Set(0u);
    PBrownian b(owner.settings);
    b.retargetTimer = 100.0f;
    GeneratorParticle p(D3DXVECTOR3(150, 50, 0));
    b.Process(0.1f, p);
    EXPECT_FLOAT_EQ(b.velocity.x, -100.0f);
    EXPECT_EQ(b.acceleration.x, 0.0f);
    // The new velocity already moves the particle in the same step: 150 - 100 * 0.1 = 140.
    EXPECT_FLOAT_EQ(p.position.x, 140.0f);
}
