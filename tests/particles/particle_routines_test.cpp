// The particle step, the routine table, conditions and actions, the oscillation
// factories and the contact sweep.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

#include "particles/interaction.h"
#include "particles/routines.h"
#include "platform/win/crt_rand.h"

namespace {

// Records its calls and answers as told; multiplies channel 0 by 2 so a test sees
// whether the channels were reset before it ran.
struct Probe : InnerParticleRoutine {
    explicit Probe(bool answer, int* calls) : answer(answer), calls(calls) {}
    // Notes the channel before doubling it, so seenChannel0 is what the step handed over. The
    // counter lives in the test, which can thus count calls of probes it kept no pointer to.
    bool Apply(float, Particle& p) override {
        ++*calls;
        seenChannel0 = p.multipliers[0];
        p.multipliers[0] *= 2.0f;
        return answer;
    }
    bool answer;
    int* calls;
    float seenChannel0 = 0;
};

Particle& Fresh(Particle& p, D3DXVECTOR3 at = {0, 0, 0}) {
    p.Init(at);
    return p;
}

}  // namespace

TEST(ParticleStep, LifeFirstThenChainUntilTheFirstFalse) {
    Particle p;
    Fresh(p, {5, 6, 0});
    int first = 0, second = 0, third = 0;
    auto* probe = new Probe(true, &first);
    // This life allows 2: the first step reaches age 0.5 and goes on, the later one of 5 would
    // reach 5.5 and ends the particle.
    p.SetLifeRoutine(RoutineHandle(new IPR_ConstantAge(2.0f)));
    p.AddRoutine(RoutineHandle(probe), false);
    p.AddRoutine(RoutineHandle(new Probe(false, &second)), false);
    p.AddRoutine(RoutineHandle(new Probe(true, &third)), false);
    // Leftovers from an imagined earlier step. The channel must be back at 1 and the acceleration
    // at 0 by the time the probe runs, or forces and factors would pile up from step to step.
    p.multipliers[0] = 7.0f;
    p.stepAcceleration = {1, 1, 1};
    p.velocity = {0, -3, 0};

    EXPECT_FALSE(p.Step(0.5f));   // the second routine stops the chain
    EXPECT_EQ(first, 1);
    EXPECT_EQ(second, 1);
    EXPECT_EQ(third, 0);
    EXPECT_FLOAT_EQ(probe->seenChannel0, 1.0f);   // channels reset before the chain
    EXPECT_EQ(p.stepAcceleration, D3DXVECTOR3(0, 0, 0));
    EXPECT_FLOAT_EQ(p.age, 0.5f);
    // The direction follows the velocity even on a step that ends the particle.
    EXPECT_EQ(p.direction, D3DXVECTOR3(0, -1, 0));
    EXPECT_EQ(p.perpendicular, D3DXVECTOR3(1, 0, 0));

    // A life that has run out ends the step before anything else runs.
    p.multipliers[0] = 9.0f;
    // The 9 surviving shows that an expired life returns before the channels are reset, and the
    // count of 1 that the chain was not entered.
    EXPECT_FALSE(p.Step(5.0f));
    EXPECT_EQ(first, 1);
    EXPECT_FLOAT_EQ(p.multipliers[0], 9.0f);
}

TEST(ParticleStep, AtRestPointsDownTheScreen) {
    Particle p;
    Fresh(p);
    // A zero velocity cannot be normalised, so the direction falls back to (0, 1), +y being down
    // the screen. No life routine is set, and the step still answers true.
    EXPECT_TRUE(p.Step(0.0f));
    EXPECT_EQ(p.direction, D3DXVECTOR3(0, 1, 0));
    EXPECT_EQ(p.perpendicular, D3DXVECTOR3(-1, 0, 0));
}

TEST(ParticleStep, StepParticlesDropsTheEndedOnesAtOnce) {
    ParticleList list;
    // Just the middle life of 0.1 is shorter than the step of 0.5, so the removal happens between
    // two survivors and would show an iterator slip.
    for (float life : {1.0f, 0.1f, 1.0f}) SpawnParticle(list, {0, 0, 0})->SetLifeRoutine(RoutineHandle(new IPR_ConstantAge(life)));
    ParticleHandle kept = list.front();
    StepParticles(list, 0.5f);
    ASSERT_EQ(list.size(), 2u);
    EXPECT_TRUE(list.front().SharesWith(kept));
    // One count for the list and one for kept. A higher number would mean that the step had left a
    // handle behind.
    EXPECT_EQ(kept.UseCount(), 2);
}

namespace {

struct RoutineCase {
    std::string name;
    std::function<void(Particle&)> setup;
    // A factory rather than a ready object: the routine is made after setup has run, and the
    // RoutineHandle in the loop takes over the raw pointer.
    std::function<InnerParticleRoutine*()> make;
    std::vector<float> ages;                       // each applied in turn (age set, dt 0)
    std::function<float(const Particle&)> read;
    std::vector<float> expected;                   // after each age
    std::vector<bool> alive;                       // answers, when checked
};

// The colour routine is given a pointer to its settings, so they must outlive it. Eight static
// slots are handed out in turn, and a returned reference is overwritten by the eighth call after
// it; each table case makes one and is done with it before the next.
ColorListSettings& Colors(std::vector<COLORREF> list, int mode, bool randomFraction) {
    static ColorListSettings settings[8];
    static int next = 0;
    ColorListSettings& s = settings[next++ % 8];
    s.colors.Ref() = std::move(list);
    s.colorMode.Load(mode);
    s.randomFraction.Load(randomFraction ? 1 : 0);
    return s;
}

}  // namespace

TEST(Routines, Table) {
    auto none = [](Particle&) {};
    auto red = [](const Particle& p) { return float(p.color & 0xFF); };
    // A 24-bit colour fits a float exactly, so colours can share the float column of the table.
    auto colorWord = [](const Particle& p) { return float(p.color); };
    // Worked values: Increment gives 1 - 3 x 0.2 = 0.4, then stops at 0 instead of -0.2.
    // IncrementM at age 2 is (2 - 1) / (3 - 1) = 0.5. The blend at age 1 of life 2 is 127.5,
    // truncated to 127. A pick rounds the fraction times the last index: 0.5 x 3 = 1.5 goes to
    // index 2, the third colour, and 0.625 x 4 = 2.5 also goes to 2, because halves go to the even
    // number.
    const std::vector<RoutineCase> cases = {
        {"ConstantAge survives exactly 2 and dies after", none, [] { return new IPR_ConstantAge(2.0f); },
         {1.5f, 2.0f, 2.01f}, [](const Particle& p) { return p.age; }, {1.5f, 2.0f, 2.01f}, {true, true, false}},
        {"HeadAge never dies", none, [] { return new IPR_HeadAge(0.1f); }, {5.0f},
         [](const Particle& p) { return p.age; }, {5.0f}, {true}},
        {"Increment -3/s until 1 is used up (size)", none, [] { return new IPR_Increment(1, 1.0f, -3.0f); },
         {0.2f, 0.4f, 0.5f}, [](const Particle& p) { return p.size; }, {0.4f, 0.0f, 0.0f}, {}},
        {"Increment with an index past spin drives nothing", none, [] { return new IPR_Increment(4, 1.0f, 3.0f); },
         {1.0f}, [](const Particle& p) { return p.size + p.alpha + p.spin; }, {2.0f}, {}},
        {"IncrementM ramps from age 1 to 3", none, [] { return new IPR_IncrementM(1, 0.0f, 1.0f, 1.0f, 3.0f); },
         {0.5f, 1.0f, 2.0f, 3.5f}, [](const Particle& p) { return p.multipliers[1]; }, {0.0f, 0.0f, 0.5f, 1.0f}, {}},
        {"Harmonic", none, [] { return new IPR_Harmonic(2, 0.0f, 0.5f, 2.0f, 0.5f); },
         {0.0f, 3.14159265f / 4.0f}, [](const Particle& p) { return p.multipliers[2]; }, {1.0f, 0.5f}, {}},
        {"Colour mode 0: the first colour", none, [] { return new IPR_Color(&Colors({0x112233, 0x445566}, 0, false), 0.9f); },
         {0.5f}, colorWord, {float(0x112233)}, {}},
        {"Colour mode 1: blend at age / life, truncated",
         [](Particle& p) { p.SetLifeRoutine(RoutineHandle(new IPR_ConstantAge(2.0f))); },
         [] { return new IPR_Color(&Colors({0x000000, 0x0000FF}, 1, false), 0.0f); }, {1.0f}, red, {127.0f}, {}},
        {"Colour mode 1 without a life: age / 1, ends clamped", none,
         [] { return new IPR_Color(&Colors({0x000000, 0x0000FF}, 1, false), 0.0f); }, {0.25f, 7.0f}, red,
         {63.0f, 255.0f}, {}},
        {"Colour pick: round(1.5) = 2", none,
         [] { return new IPR_Color(&Colors({1, 2, 3, 4}, 2, true), 0.5f); }, {0.0f}, colorWord, {3.0f}, {}},
        {"Colour pick: halves to even, round(0.5) = 0", none,
         [] { return new IPR_Color(&Colors({1, 2, 3, 4}, 2, true), 1.0f / 6.0f); }, {0.0f}, colorWord, {1.0f}, {}},
        {"Colour pick: round(2.5) = 2", none,
         [] { return new IPR_Color(&Colors({1, 2, 3, 4, 5}, 2, true), 0.625f); }, {0.0f}, colorWord, {3.0f}, {}},
        {"Colour pick past the end of an unlimited life stays on the last", none,
         [] { return new IPR_Color(&Colors({1, 2, 3}, 2, false), 0.0f); }, {9.0f}, colorWord, {3.0f}, {}},
        {"Colour with an empty list keeps the colour", [](Particle& p) { p.color = 0xABCDEF; },
         [] { return new IPR_Color(&Colors({}, 0, false), 0.0f); }, {0.5f}, colorWord, {float(0xABCDEF)}, {}},
        {"Colour mode 1 with one colour keeps the colour", [](Particle& p) { p.color = 0x10; },
         [] { return new IPR_Color(&Colors({0xFF}, 1, false), 0.0f); }, {0.5f}, colorWord, {16.0f}, {}},
    };
    for (const RoutineCase& c : cases) {
        SCOPED_TRACE(c.name);
        Particle p;
        Fresh(p);
        c.setup(p);
        RoutineHandle r(c.make());
        for (size_t i = 0; i < c.ages.size(); ++i) {
            p.age = c.ages[i];
            // Routines such as IPR_Perlin multiply into their channel, so without this reset a
            // reading would be the product of the ages before it.
            for (float& m : p.multipliers) m = 1.0f;   // as every step does
            const bool alive = r->Apply(0.0f, p);
            // Cases that leave alive empty, or shorter than ages, have just their values checked.
            if (i < c.alive.size()) {
                EXPECT_EQ(alive, c.alive[i]) << "age " << c.ages[i];
            }
            EXPECT_NEAR(c.read(p), c.expected[i], 1e-4f) << "age " << c.ages[i];
        }
    }
}

TEST(Routines, MotionAndForces) {
    Particle p;
    Fresh(p);
    p.velocity = {10, 0, 0};
    // The two accelerations add up to 4: y moves by 4 x 0.25 / 2 = 0.5 and the velocity gains 4 x
    // 0.5 = 2. Had the velocity been updated first, y would come out larger.
    p.constantAcceleration = {0, 2, 0};
    p.stepAcceleration = {0, 2, 0};
    IPR_Kinematic().Apply(0.5f, p);
    EXPECT_EQ(p.position, D3DXVECTOR3(5.0f, 0.5f, 0.0f));   // v dt + a dt^2 / 2, position first
    EXPECT_EQ(p.velocity, D3DXVECTOR3(10.0f, 2.0f, 0.0f));

    p.velocity = {4, 0, 0};
    p.stepAcceleration = {0, 0, 0};
    // Drag is -0.5 x 4 = -2. Wind then adds 0.1 x (10 - 4) = 0.6 to it, which leaves -1.4: forces
    // accumulate in stepAcceleration, and the dt of 0.1 does not enter until the motion is
    // integrated.
    IPR_AirResist(0.5f).Apply(0.1f, p);
    EXPECT_EQ(p.stepAcceleration, D3DXVECTOR3(-2, 0, 0));
    IPR_Wind({10, 0, 0}, 0.1f).Apply(0.1f, p);
    EXPECT_NEAR(p.stepAcceleration.x, -1.4f, 1e-6f);
}

TEST(Routines, PathRoutinesFollowTheSampledPath) {
    SplinePath path;
    path.AddPoint(DX_SmartPnt(D3DXVECTOR3(0, 0, 0)), nullptr);
    path.AddPoint(DX_SmartPnt(D3DXVECTOR3(100, 0, 0)), nullptr);
    path.RebuildCurve();
    MediaParamT<unsigned int> width(10u);
    UINTSclaleTo<float> rate(1.0f, 0.0f, 20);   // 20 units a second

    IPR_PathTracker tracker(&path, &width, &rate, 1.0f);   // minimum 1: speed factor 1
    EXPECT_FLOAT_EQ(tracker.speedFactor, 1.0f);
    EXPECT_NEAR(tracker.LifeLimit(), path.TotalLength(), 1e-4f);
    Particle p;
    Fresh(p);
    // With the side channel at 0 the particle stays on the path itself, whatever its random
    // offset.
    p.multipliers[kChannelPathSide] = 0.0f;
    EXPECT_TRUE(tracker.Apply(1.0f, p));
    // The tracker turns time into distance, 1 s x 20, and keeps it in age. The later step of 10 s
    // would reach 220 on a path of 100.
    EXPECT_NEAR(p.age, 20.0f, 1e-5f);
    EXPECT_NEAR(p.position.x, 20.0f, 0.5f);
    EXPECT_GT(p.velocity.x, 0.0f);   // the segment vector
    EXPECT_FALSE(tracker.Apply(10.0f, p));   // past the end

    IPR_ConstPath life(&rate, &path);
    EXPECT_FLOAT_EQ(life.LifeLimit(), path.TotalLength());
    Particle q;
    Fresh(q);
    // IPR_PathPoint reads the distance from age and does not advance it, so the test sets it by
    // hand.
    q.age = 40.0f;
    q.pathOffset = 1.0f;   // channel 6 is 1: the offset is the whole width
    IPR_PathPoint point(&width, path.MakeCursor());
    EXPECT_TRUE(point.Apply(0.0f, q));
    EXPECT_NEAR(q.position.x, 40.0f, 0.5f);
    // Offset 1 x channel 1 x width 10. The absolute value leaves open which side of the path
    // counts as positive.
    EXPECT_NEAR(std::fabs(q.position.y), 10.0f, 1e-3f);
    IPR_IndexedPathPoint indexed(&width, path.MakeCursor());
    EXPECT_TRUE(indexed.Apply(0.0f, q));   // at the segment the seek reached

    SplinePath empty;   // fewer than two samples: the particle ends, the limit is 0
    IPR_PathTracker none(&empty, &width, &rate, 0.5f);
    EXPECT_EQ(none.LifeLimit(), 0.0f);
    EXPECT_FALSE(none.Apply(0.1f, q));
    EXPECT_FALSE(IPR_PathPoint(&width, empty.MakeCursor()).Apply(0.0f, q));
    EXPECT_FALSE(IPR_IndexedPathPoint(&width, empty.MakeCursor()).Apply(0.0f, q));
}

TEST(Routines, PerlinFollowsTheNoiseOfItsOwnTime) {
    crt_srand(7);
    Particle p;
    Fresh(p);
    IPR_Perlin noise(kChannelAlpha, 3.0f, 2.0f, 0.25f);
    EXPECT_DOUBLE_EQ(noise.params->amplitude, 1.0);
    EXPECT_EQ(noise.params->octaves, 3);
    // The constructor took one number from rand; seeding again with 7 yields the same one. The
    // remainder is at most 32766, whose square plus 2 still fits an int.
    crt_srand(7);
    const int r = crt_rand() % 32767;
    EXPECT_EQ(noise.params->offset, r * r + 2);
    // The routine sums its own time from the steps, 0.3 and then 0.5, and does not look at the
    // particle's age. As nothing resets the channel between the two calls, it holds the product of
    // both noise values.
    noise.Apply(0.3f, p);
    noise.Apply(0.2f, p);
    EXPECT_FLOAT_EQ(noise.t, 0.5f);
    const double expected = PerlinNoise2D(*noise.params, 0.3, 0.0) * 1.0 + 0.25;
    const double second = PerlinNoise2D(*noise.params, 0.5, 0.0) * 1.0 + 0.25;
    EXPECT_NEAR(p.multipliers[kChannelAlpha], float(expected * second), 1e-5);
}

TEST(Oscillations, FactoriesByMode) {
    OscillationSettings s;   // frequency 5, amplitude 0.5
    Particle p;
    Fresh(p);
    AddOscillationToParticle(s, kChannelAlpha, p);
    EXPECT_TRUE(p.routines.empty());   // mode 0

    s.mode.Load(1);
    crt_srand(3);
    AddOscillationToParticle(s, kChannelAlpha, p);
    ASSERT_EQ(p.routines.size(), 1u);
    auto* h = dynamic_cast<IPR_Harmonic*>(p.routines[0].get());
    ASSERT_NE(h, nullptr);
    // The same seed gives back the draw behind the phase, a fraction of a full turn.
    crt_srand(3);
    EXPECT_FLOAT_EQ(h->phase, float(crt_rand()) / 32767.0f * 2.0f * 3.1415927f);
    // The offset is 1 - amplitude, here 0.5, so the factor peaks at 1 and swings down from there.
    EXPECT_FLOAT_EQ(h->offset, 0.5f);
    // Applied once at once: age 0, so cos(phase) a + 1 - a.
    EXPECT_FLOAT_EQ(p.multipliers[kChannelAlpha], std::cos(h->phase) * 0.5f + 0.5f);

    s.mode.Load(2);
    // The same particle is used again, so the new routine is the second in its chain. Without the
    // offset the noise swings about 0 instead of being lifted.
    AddOscillationToParticleNoOffset(s, kChannelAlong, p);
    ASSERT_EQ(p.routines.size(), 2u);
    auto* n = dynamic_cast<IPR_Perlin*>(p.routines[1].get());
    ASSERT_NE(n, nullptr);
    EXPECT_FLOAT_EQ(n->offset, 0.0f);
    EXPECT_DOUBLE_EQ(n->params->amplitude, 1.0);   // 4a x 0.5
    EXPECT_DOUBLE_EQ(n->params->frequency, 5.0);
}

TEST(Interaction, CrossQuadTellsALeavingParticle) {
    MediaQuad quad;
    // x runs from 150 to 250, so the rows at 149 and 251 are one pixel outside.
    quad.SetCentered(100, 50, D3DXVECTOR3(200, 200, 0));   // y from 175 to 225
    auto* die = new PRA_Die();
    IPR_InteractionRoutine routine(ConditionHandle(new PRC_CrossQuad(quad)), ActionHandle(die));
    struct Case {
        D3DXVECTOR3 at;
        float along;   // channel 4, along the direction (0, 1, 0) at rest
        bool inside;
    };
    // The offset moves the tested point: 210 + 20 = 230 is below the quad though the particle is
    // inside, and 174 + 2 = 176 is inside though the particle is above it.
    const Case cases[] = {{{200, 200, 0}, 0, true},   {{200, 174, 0}, 0, false}, {{149, 200, 0}, 0, false},
                          {{251, 200, 0}, 0, false},  {{200, 226, 0}, 0, false}, {{200, 210, 0}, 20, false},
                          {{200, 176, 0}, 0, true},   {{200, 174, 0}, 2, true}};
    for (const Case& c : cases) {
        Particle p;
        Fresh(p, c.at);
        p.Step(0);   // direction (0, 1, 0); both offset channels reset to 1
        // Set after the step, which would otherwise put both channels back to 1 and shift the
        // tested point.
        p.multipliers[kChannelAlong] = c.along;
        p.multipliers[kChannelSideways] = 0.0f;
        EXPECT_EQ(routine.Apply(0.1f, p), c.inside) << c.at.x << "," << c.at.y << " along " << c.along;
    }
    ParticleList one;
    EXPECT_FALSE(PRC_OR().Test(0, *SpawnParticle(one, {0, 0, 0})));   // no conditions: false
}

namespace {

struct PairLog : RoutineAction {
    bool Perform(Particle& a, const ParticleHandle& b) override {
        // Recording x alone is enough, since the positions in the test differ in x.
        pairs.push_back({a.position.x, b->position.x});
        return answer;
    }
    std::vector<std::pair<float, float>> pairs;
    bool answer = true;
};

}  // namespace

TEST(Interaction, MergeTouchingParticlesPairsTheTouchingBoxes) {
    ParticleList list;
    // size x extent/2 = 5: boxes of 10 x 10 about each position.
    for (D3DXVECTOR3 at : {D3DXVECTOR3(1, 30, 0), D3DXVECTOR3(0, 0, 0), D3DXVECTOR3(8, 6, 0), D3DXVECTOR3(40, 4, 0)})
        SpawnParticle(list, at);
    PairLog log;
    MergeTouchingParticles(list, 10.0f, log);
    ASSERT_EQ(log.pairs.size(), 1u);   // only (0,0) and (8,6) touch
    EXPECT_EQ(log.pairs[0], std::make_pair(0.0f, 8.0f));
    // The sweep reorders the caller's list: (1, 30) went in first and comes out last. The upper
    // particle is the first of the pair, hence (0, 8) and not (8, 0).
    EXPECT_EQ(list.front()->position.y, 0.0f);   // sorted by top edge
    EXPECT_EQ(list.back()->position.y, 30.0f);
}
