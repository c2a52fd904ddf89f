// The controller's stored block in every version (inside a static object read through
// the scene-item registry), the recode of a scene holding one, the speed clock,
// staggered emission and the pre-roll.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "core/stream/memory_writer.h"
#include "particles/particle_system_ctrl.h"
#include "particles/routines.h"
#include "particles/single_particle.h"
#include "particles_fixtures.h"
#include "recode.h"
#include "scene/document/doc_res_manager.h"
#include "scene/slides/slide_show.h"
#include "support/stream_fixture.h"
#include "scene/loader/scene_loader.h"
#include "support/one_slide_scene.h"

using namespace particles_test;
using test_support::Reader;

namespace {

// Stored controllers are tested inside a static object, which is read polymorphically by its
// registered name and then cast to the concrete class. Those tests compare fields across versions,
// then write, reread and recode the result to show that the bytes settle in the current layout.
// The timing tests use TestSystem, whose births are fixed by perStep, so ages and call counts
// depend only on how the controller steps it. Reset runs the pre-roll, Simulate advances by a
// given step, and UpdateParticles works out the step from absolute times.
std::unique_ptr<KZI_StaticObject> ReadStatic(const ByteBuilder& b, size_t* left = nullptr) {
    Reader r(b.data());
    std::unique_ptr<QS_ABObj_Constructor> item(r.context().ReadPolymorphicObject<QS_ABObj_Constructor>());
    if (left) *left = r.remaining();
    return std::unique_ptr<KZI_StaticObject>(dynamic_cast<KZI_StaticObject*>(item.release()));
}

// Emits `perStep` particles a step, each with a long life and motion.
class TestSystem : public KZI_ParticleSystemCtrl {
public:
    TestSystem* Clone() const override { return new TestSystem(*this); }
    // SpawnParticle puts each particle into the system's live list, and the returned list shares
    // the same handles, so the controller can tell the newborn from the rest. The step length is
    // ignored here; spreading the births over it is the controller's job.
    ParticleList EmitParticles(float dt) override {
        ++emitCalls;
        ParticleList born;
        for (int i = 0; i < perStep; ++i) {
            ParticleHandle p = SpawnParticle(particles, {0, 0, 0});
            p->SetLifeRoutine(RoutineHandle(new IPR_ConstantAge(life)));
            born.push_back(p);
        }
        return born;
    }
    float PrerollSeconds() override { return preroll; }
    void Write(IOF_WriteContext& context) override { WriteCtrlBlock(context); }

    int perStep = 0;
    int emitCalls = 0;
    // Long enough that no particle expires in these tests, so list sizes equal births.
    float life = 100.0f;
    float preroll = 5.0f;
};

}  // namespace

TEST(ControllerBlock, EveryStoredVersion) {
    for (unsigned version = 0; version <= 5; ++version) {
        SCOPED_TRACE("controller version " + std::to_string(version));
        size_t left = 1;
        auto item = ReadStatic(StaticObjectBlock(version), &left);
        ASSERT_TRUE(item);
        EXPECT_EQ(left, 0u);
        const ParticleAppearance& a = item->appearance;
        // Version 5 stores the name itself. Older blocks store a shape index that is turned into a
        // preset name, and Bubble is index 4 in the table of the next test.
        EXPECT_EQ(a.name.Get(), version >= 5 ? u"Embers" : u"Bubble");
        ASSERT_EQ(a.textureSet.Get().links.size(), 1u);
        EXPECT_EQ(a.textureSet.Get().stamp, 301);
        EXPECT_EQ(a.effect.Stamp(), 300);
        EXPECT_EQ(a.baseSize.Get(), 24u);
        EXPECT_FLOAT_EQ(a.clock.Factor(), 1.5f);
        EXPECT_EQ(a.color.colors.Get()[0], 0x0000FFu);
        EXPECT_EQ(a.color.transparency.Result(), 204);
        EXPECT_EQ(a.horizontalMirror.Get(), version >= 2 ? 1 : 0);
        // A speed is stored from version 4 on. Older controllers must run at the neutral factor 1.
        EXPECT_FLOAT_EQ(item->speed.Factor(), version >= 4 ? 2.5f : 1.0f);
        EXPECT_EQ(item->name, u"embers");
        EXPECT_EQ(item->rotation.Get(), 100u);
        EXPECT_EQ(item->rotationDirection.Get(), 1);
        EXPECT_EQ(item->corners.corners[1].Get(), D3DXVECTOR3(10, 60, 0));
        EXPECT_EQ(item->corners.corners[2].Get(), D3DXVECTOR3(90, 20, 0));
    }
}

TEST(ControllerBlock, LegacyShapeIndexNamesThePreset) {
    // The position in this table is the stored shape index. Names are compared character by
    // character, so their spelling must stay as it is.
    const char16_t* names[] = {u"Particle shape 1", u"Particle shape 2", u"Particle shape 3",
                               u"Sphere", u"Bubble", u"Rain dreop"};
    for (unsigned version : {0u, 3u}) {
        // The range runs one past the table at both ends: -1 and 6 must load without error and
        // give an empty name.
        for (int shape = -1; shape <= 6; ++shape) {
            ByteBuilder b;
            b.block("KZI_StaticObject", 1).u32(1).i32(0).block("KZI_SingleParticle", 1);
            for (int i = 0; i < 12; ++i) b.f32(0);
            ControllerBlock(b, version, 11, shape);
            auto item = ReadStatic(b);
            ASSERT_TRUE(item);
            const WString expected = shape >= 0 && shape < 6 ? WString(names[shape]) : WString();
            EXPECT_EQ(item->appearance.name.Get(), expected) << version << " shape " << shape;
        }
    }
}

TEST(ControllerBlock, WritesTheCurrentLayoutAndReadsItBack) {
    auto item = ReadStatic(StaticObjectBlock(5));
    ASSERT_TRUE(item);
    const std::vector<BYTE> written = test_support::Written(*item);
    ByteBuilder expected = StaticObjectBlock(5);
    // Ours up to the scene-item base block, which is written in its current version.
    ByteBuilder head;
    // The base block opens with its class name, so finding that string in the expected bytes marks
    // where the part under comparison ends.
    head.wstr("QS_ABObj_Constructor");
    const auto& e = expected.data();
    const auto at = std::search(e.begin(), e.end(), head.data().begin(), head.data().end());
    ASSERT_NE(at, e.end());
    const size_t prefix = size_t(at - e.begin());
    // The comparison below reads as many written bytes as the prefix is long, so a shorter result
    // has to stop the test here.
    ASSERT_GT(written.size(), prefix);
    EXPECT_TRUE(std::equal(e.begin(), at, written.begin()));

    ByteBuilder again;
    again.raw(written.data(), written.size());
    size_t left = 1;
    auto reread = ReadStatic(again, &left);
    ASSERT_TRUE(reread);
    EXPECT_EQ(left, 0u);
    // A second write must match the first byte for byte, base block included, which the prefix
    // comparison left out.
    EXPECT_EQ(test_support::Written(*reread), written);
}

TEST(ControllerBlock, TruncatedBlocksAreLoadFailures) {
    const ByteBuilder b = StaticObjectBlock(5);
    for (size_t n = 0; n + 1 < b.size(); n += 5) {
        ByteBuilder cut;
        cut.raw(b.data().data(), n);
        EXPECT_ANY_THROW(ReadStatic(cut)) << n;
    }
}

TEST(ControllerBlock, ASceneHoldingAStaticObjectRecodesTheSame) {
    const std::vector<BYTE> scene = test_support::OneSlideScene([](QS_SlideContainer& slide) {
        slide.settingsA.emplace_back(ReadStatic(StaticObjectBlock(5)).release());
        // The version 2 object is upgraded on reading and goes into the scene as version 5, so the
        // recode has nothing left to change.
        slide.settingsB.emplace_back(ReadStatic(StaticObjectBlock(2)).release());
    });
    const RecodeResult first = RecodeScene(scene);
    ASSERT_TRUE(first.ok) << first.error;
    for (const char* block : {"KZI_StaticObject v1", "KZI_SingleParticle v1", "KZI_ParticleSystemCtrl v5"})
        EXPECT_NE(std::find(first.blocks.begin(), first.blocks.end(), block), first.blocks.end()) << block;
    EXPECT_EQ(first.rewritten, scene);
    const RecodeResult second = RecodeScene(first.rewritten);
    ASSERT_TRUE(second.ok) << second.error;
    EXPECT_EQ(second.rewritten, first.rewritten);
}

TEST(Controller, ReadAndDestroyedUnattachedDeletesNothingTwice) {
    auto item = ReadStatic(StaticObjectBlock(5));
    ASSERT_TRUE(item);
    item.reset();   // AddressSanitizer reports a controller that deleted itself
    SUCCEED();
}

TEST(Controller, PrerollStepsInSinglePrecision) {
    // The pre-roll advances in steps of 0.1 s. Summed in single precision, 50 of them stay just
    // under 5 and 80 just under 8, so one more step is needed. By 15 the rounding has gone the
    // other way and 150 are enough.
    EXPECT_EQ(KZI_ParticleSystemCtrl::PrerollSteps(5.0f), 51);
    EXPECT_EQ(KZI_ParticleSystemCtrl::PrerollSteps(8.0f), 81);
    EXPECT_EQ(KZI_ParticleSystemCtrl::PrerollSteps(15.0f), 150);
    EXPECT_EQ(KZI_ParticleSystemCtrl::PrerollSteps(0.0f), 0);

    TestSystem s;
    s.perStep = 1;
    s.Reset();   // continuous timeline: the pre-roll
    EXPECT_EQ(s.emitCalls, 51);
    EXPECT_EQ(s.particles.size(), 51u);
    EXPECT_NEAR(s.particles.front()->age, 5.0f, 1e-4f);   // stepped 50 times after its birth step
    s.preroll = 0.0f;
    s.emitCalls = 0;
    s.Reset();
    EXPECT_EQ(s.emitCalls, 0);
    EXPECT_EQ(s.particles.size(), 51u);   // not cleared first

    s.timing.Set(1);   // not continuous: cleared, nothing pre-rolled
    s.preroll = 5.0f;
    s.Reset();
    EXPECT_TRUE(s.particles.empty());
    EXPECT_EQ(s.emitCalls, 0);
}

TEST(Controller, NewParticlesAreStaggeredOverTheStep) {
    TestSystem s;
    s.perStep = 4;
    s.Simulate(0.1f);
    std::vector<float> ages;
    for (const ParticleHandle& p : s.particles) ages.push_back(p->age);
    ASSERT_EQ(ages.size(), 4u);
    EXPECT_FLOAT_EQ(ages[0], 0.0f);
    // Particle i of n starts at age i * dt / n, here 1 * 0.1 / 4 = 0.025. Births thus look spread
    // over the step instead of arriving in one clump.
    EXPECT_FLOAT_EQ(ages[1], 0.025f);
    EXPECT_FLOAT_EQ(ages[2], 0.05f);
    EXPECT_FLOAT_EQ(ages[3], 0.075f);
}

TEST(Controller, SpeedClockClampsPausesAndBackwardTime) {
    struct Case {
        const char* name;
        unsigned speedRaw;
        std::vector<float> times;
        float age;         // of the particle born on the first frame
        float appearance;  // the appearance clock's total
    };
    // The step is the difference between frame times, held between 0 and 0.2 s. Particles age by
    // the step times the speed: raw 200 is factor 2, so 0.1 s ages them 0.2. The appearance clock
    // ignores the speed and adds a hundredth of the step, so the clamped pause adds 0.2 / 100 =
    // 0.002.
    const Case cases[] = {
        {"a pause of seconds is at most 0.2 s", 100, {0.0f, 3.0f}, 0.2f, 0.002f},
        {"the speed scales the step", 200, {0.0f, 0.1f}, 0.2f, 0.001f},
        {"time going back gives a zero step", 100, {0.0f, 0.1f, 0.05f}, 0.1f, 0.001f},
        {"speed 0 freezes the particles, not the appearance", 0, {0.0f, 0.1f, 0.2f}, 0.0f, 0.002f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestSystem s;
        s.speed.Set(c.speedRaw);
        s.perStep = 0;
        bool first = true;
        for (float t : c.times) {
            // Only the first frame gives birth, so the single particle's age sums up all later
            // steps.
            s.perStep = first ? 1 : 0;
            s.UpdateParticles(t);
            first = false;
        }
        ASSERT_EQ(s.particles.size(), 1u);
        EXPECT_NEAR(s.particles.front()->age, c.age, 1e-5f);
        EXPECT_NEAR(s.appearance.clock.Total(), c.appearance, 1e-6f);
    }
}

TEST(Controller, ScreenGlowNeedsOneBackgroundCopy) {
    TestSystem s;
    // Of the three modes tried, only 2 asks for a copy of the background.
    for (auto [mode, copies] : {std::pair{0, 0}, {1, 0}, {2, 1}}) {
        s.appearance.glowMode.Load(mode);
        EXPECT_EQ(s.NeedsBackgroundCopy(), copies) << mode;
    }
    EXPECT_EQ(s.GetKind(), 8);
}
