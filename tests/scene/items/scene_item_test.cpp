// Scene items: the base block in its versions, identity through cloning and the
// run-time map, the per-frame tick and the parallax factor.
#include <gtest/gtest.h>

#include "core/stream/memory_writer.h"
#include "scene/items/scene_item.h"
#include "scene/loader/scene_runtime.h"
#include "tests/scene/scene_test_util.h"
#include "support/recording_renderer.h"

namespace {

using scene_test::Reader;

class TestItem;

class TestRenderObj : public QS_ABObj {
public:
    explicit TestRenderObj(QS_ABObj_Constructor* clone) : QS_ABObj(clone) {}
    void Draw(QS_ABRender& renderer) override {
        ++draws;
        renderer.DrawQuadRange(batch, nullptr, 0, 1);
    }
    void Update(float t) override { lastUpdate = t; }
    void ForwardHook(int, int) override {}
    void SyncToView() override {}
    int NeedsBackgroundCopy() override { return copies; }

    QS_IndexedMesh<DX_V::PCT> batch;
    int draws = 0;
    int copies = 0;
    float lastUpdate = -1.0f;
};

class TestItem : public QS_ABObj_Constructor {
public:
    TestItem() = default;
    TestItem(const TestItem&) = default;
    void Read(IOF_ReadContext& context, unsigned) { ReadBaseBlock(context); }
    QS_ABObj* CreateRenderObj() override { return new TestRenderObj(Clone()); }
    QS_ABObj_Constructor* Clone() const override { return new TestItem(*this); }
};

// A timeline whose value the test sets.
class FixedTimeline : public KZI_Timing {
public:
    explicit FixedTimeline(float v) { value_ = v; }
};

constexpr const char* kGuidText = "{12345678-9ABC-DEF0-1122-334455667788}";

TEST(SceneItemBlock, Version1HasContinuousTimingDefaultDepthAndNoIdentity) {
    ByteBuilder b;
    b.block("QS_ABObj_Constructor", 1).wstr("Sparks");
    TestItem item;
    Reader reader(b.data());
    item.Read(reader.context(), 0);
    EXPECT_EQ(reader.remaining(), 0u);
    EXPECT_EQ(item.name, u"Sparks");
    EXPECT_EQ(item.depth.Get(), 100u);
    EXPECT_TRUE(item.identity.IsNull());
    ASSERT_NE(item.timing.CurrentTimeline(), nullptr);
    EXPECT_EQ(item.timing.Kind(), kTimelineContinuous);

    std::unique_ptr<QS_ABObj> run(item.CreateRenderObj());
    EXPECT_FALSE(run->Settings()->identity.IsNull());   // a fresh identity for the run-time object
    EXPECT_EQ(RenderObjectMap().Find(run->Settings()->identity), run.get());
}

TEST(SceneItemBlock, Version4KeepsItsIdentityThroughCloningAndWritesBack) {
    ByteBuilder b;
    b.block("QS_ABObj_Constructor", 4).wstr("Rain").u32(50);
    b.block("KZI_RenderObjData", 1).guid(kGuidText);
    b.block("KZI_SmartTiming", 1).i32(0).i32(2).u32(0x20);
    b.block("KZI_ContinuesTimeLine", 1).block("KZI_Timing", 1);
    TestItem item;
    Reader reader(b.data());
    item.Read(reader.context(), 0);
    EXPECT_EQ(reader.remaining(), 0u);
    EXPECT_EQ(item.depth.Get(), 50u);
    EXPECT_EQ(item.timing.timeMode.Get(), 2);
    EXPECT_EQ(item.timing.flags, 0x20u);
    EXPECT_EQ(StringFromGUID(item.identity), W(kGuidText));

    std::unique_ptr<QS_ABObj> run(item.CreateRenderObj());
    EXPECT_EQ(run->Settings()->identity, item.identity);
    EXPECT_EQ(run->Settings()->timing.CurrentTimeline(), item.timing.CurrentTimeline());   // shared

    QS_IOF_W out;
    IOF_WriteContext w(&out);
    item.WriteBlock(w);
    EXPECT_EQ(out.Bytes(), b.data());
}

TEST(RenderObjectMapping, OneEntryPerIdentityThatEitherObjectTakesAlong) {
    TestItem item;
    CLSIDFromString(W(kGuidText), &item.identity);
    for (bool olderGoesFirst : {true, false}) {
        SCOPED_TRACE(olderGoesFirst ? "older destroyed first" : "later destroyed first");
        auto* older = item.CreateRenderObj();
        auto* later = item.CreateRenderObj();
        EXPECT_EQ(RenderObjectMap().Find(item.identity), later);   // the later one replaced the entry
        const size_t entries = RenderObjectMap().size();
        delete (olderGoesFirst ? older : later);
        EXPECT_EQ(RenderObjectMap().Find(item.identity), nullptr);   // whichever goes, the entry goes
        EXPECT_EQ(RenderObjectMap().size(), entries - 1);
        delete (olderGoesFirst ? later : older);
        EXPECT_EQ(RenderObjectMap().Find(item.identity), nullptr);
    }

    // A clone that takes a new identity later is still unmapped under the one it had.
    std::unique_ptr<QS_ABObj> renewed(item.CreateRenderObj());
    CoCreateGuid(&renewed->Settings()->identity);
    renewed.reset();
    EXPECT_EQ(RenderObjectMap().Find(item.identity), nullptr);
}

// A dependent timeline keeps the master it found while that object lives, even when the
// entry went with an older object of the same identity, and lets go when it is destroyed.
TEST(RenderObjectMapping, ADependentTimelineHoldsItsMasterWeakly) {
    StartSceneRuntime();
    TestItem master;
    CLSIDFromString(W(kGuidText), &master.identity);
    TestItem follower;
    follower.timing.Set(kTimelineDepended);
    auto* dependent = static_cast<KZI_DependedTimeLine*>(follower.timing.CurrentTimeline());
    ASSERT_NE(dependent, nullptr);
    dependent->masterId.Load(master.identity);

    auto* older = master.CreateRenderObj();
    auto* later = master.CreateRenderObj();
    std::unique_ptr<QS_ABObj> run(follower.CreateRenderObj());
    run->ResolveTimeline();
    ASSERT_TRUE(dependent->HasMaster());
    delete older;   // the entry is gone, the master found is not
    EXPECT_EQ(RenderObjectMap().Find(master.identity), nullptr);
    EXPECT_TRUE(dependent->HasMaster());
    delete later;
    EXPECT_FALSE(dependent->HasMaster());
    run->Tick(1.0f);
    EXPECT_EQ(dependent->GetState(), kTimingOff);
    run->ResolveTimeline();   // looked up again: nothing under the identity
    EXPECT_FALSE(dependent->HasMaster());
}

TEST(RenderObjectTick, LocalTimeFollowsTheSceneTime) {
    TestItem item;
    std::unique_ptr<TestRenderObj> run(static_cast<TestRenderObj*>(item.CreateRenderObj()));
    run->Tick(5.0f);   // the first tick measures from 0, unclamped
    EXPECT_FLOAT_EQ(run->lastUpdate, 5.0f);
    run->Tick(5.5f);
    EXPECT_FLOAT_EQ(run->lastUpdate, 5.5f);
    run->Tick(0.1f);   // the slide shown again: a negative step brings local time back
    EXPECT_NEAR(run->lastUpdate, 0.1f, 1e-5);
}

TEST(RenderObjectTick, TimeModeTwoRunsAtTheTimelinesStrength) {
    struct Case {
        DWORD flags;
        float value;
        float expected;
    };
    for (const Case& c : {Case{0, 0.0f, 0.0f}, Case{0, 0.5f, 1.0f}, Case{0x20, 0.0f, 2.0f}}) {
        TestItem item;
        item.timing.timeMode.Load(2);
        item.timing.flags = c.flags;
        item.timing.SetTimeLine(new FixedTimeline(c.value));
        std::unique_ptr<TestRenderObj> run(static_cast<TestRenderObj*>(item.CreateRenderObj()));
        run->Tick(2.0f);
        EXPECT_FLOAT_EQ(run->lastUpdate, c.expected) << "flags " << c.flags << " value " << c.value;
    }
}

TEST(RenderObjectBase, RenderAsksForBackgroundCopiesFirst) {
    TestItem item;
    std::unique_ptr<TestRenderObj> run(static_cast<TestRenderObj*>(item.CreateRenderObj()));
    RecordingRenderer renderer;
    int remaining = 2;
    run->Render(renderer, &remaining);
    EXPECT_EQ(renderer.Ops(), std::vector<std::string>{"DrawQuadRange"});
    renderer.calls.clear();
    run->copies = 1;
    run->Render(renderer, &remaining);
    EXPECT_EQ(renderer.Ops(), (std::vector<std::string>{"AdvanceBackgroundTarget", "DrawQuadRange"}));
    EXPECT_EQ(remaining, 1);
    EXPECT_EQ(renderer.calls[1].geometry, &run->batch);
    EXPECT_EQ(run->draws, 2);
    EXPECT_EQ(run->GetKind(), 3);
    std::vector<ScreenRect> rects;
    run->AddScreenRects(rects);   // no render context: an empty picture
    ASSERT_EQ(rects.size(), 1u);
    EXPECT_EQ(rects[0].width, 0.0f);
}

TEST(Parallax, FactorByDepth) {
    EXPECT_FLOAT_EQ(ParallaxFactor(100), 0.0f);
    EXPECT_FLOAT_EQ(ParallaxFactor(50), 1.0f);
    EXPECT_FLOAT_EQ(ParallaxFactor(200), -0.5f);
    EXPECT_FLOAT_EQ(ParallaxFactor(0), 0.0f);   // a stored 0 is drawn with the picture
}

}  // namespace
