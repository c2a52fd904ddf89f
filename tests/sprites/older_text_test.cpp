// The older text items without a device: their stored blocks through the class
// registry, the scroll's start and travel over a timeline cycle, and the link's
// inclusive hit test.
#include <gtest/gtest.h>

#include "sprites/older_text_items.h"
#include "text_test_items.h"

using namespace fx_test;
using namespace sprite_test;
using namespace text_test;

namespace {

// A timeline held in one state with a cycle of its own length.
class CycleTimeline : public FixedTimeline {
public:
    CycleTimeline(int state, float cycle) : FixedTimeline(state, 1.0f), cycle_(cycle) {}
    float GetCycleLength() const override { return cycle_; }

private:
    float cycle_;
};

}  // namespace

TEST(OlderTextItems, ReadAndWriteTheirBlocks) {
    struct Case {
        const char* name;
        const char* outer;
    };
    for (const Case& c : {Case{"static", nullptr}, Case{"scrolling", "QS_ScrollingTex"}, Case{"link", "QS_TextLink"}}) {
        SCOPED_TRACE(c.name);
        const ByteBuilder block = OlderTextBlock(c.outer, 3);
        size_t left = 1;
        auto t = ReadItem<QS_StaticText>(block, &left);
        ASSERT_TRUE(t);
        EXPECT_EQ(left, 0u);
        EXPECT_EQ(t->TextStyle.Text.Get(), u"Old");
        EXPECT_EQ(t->TextStyle.Font.FaceName.Get(), u"Tahoma");
        EXPECT_EQ(t->TextStyle.Font.FontValueB.Get(), -12);
        EXPECT_EQ(t->TextStyle.StyleValueF.Get(), -6);
        EXPECT_EQ(t->TextStyle.StyleValueG.Get(), 7u);
        EXPECT_EQ(t->ShadowEnabled.Get(), 1);
        EXPECT_EQ(t->ShadowColor.color.Get(), 0x203040u);
        EXPECT_EQ(t->ShadowColor.Alpha(), 204);   // 20 % transparent
        EXPECT_EQ(t->ShadowDistance.Get(), 4u);
        EXPECT_EQ(t->ExtraColorB.Alpha(), 178);
        EXPECT_EQ(t->ExtraValueB.Get(), 9u);
        EXPECT_EQ(t->rotation.Get(), 100u);   // the static object below
        EXPECT_FLOAT_EQ(t->corners.corners[3].Get().x, 90.0f);
        if (auto* s = dynamic_cast<QS_ScrollingTex*>(t.get())) EXPECT_EQ(s->ScrollDirection.Get(), 3);
        if (auto* l = dynamic_cast<QS_TextLink*>(t.get())) EXPECT_EQ(l->LinkValue.Get(), 3u);
        EXPECT_EQ(c.outer == nullptr, !dynamic_cast<QS_ScrollingTex*>(t.get()) && !dynamic_cast<QS_TextLink*>(t.get()));

        // Written back as stored, the scene-item base in its newest form.
        const std::vector<BYTE> written = Written(*t);
        const size_t head = block.size() - ByteBuilder().block("QS_ABObj_Constructor", 1).wstr("embers").size();
        ASSERT_GT(written.size(), head);
        EXPECT_TRUE(std::equal(block.data().begin(), block.data().begin() + head, written.begin()));
        ExpectCutsFail<QS_StaticText>(block);
    }
}

TEST(OlderTextItems, ScrollStartsAtItsEdgeAndCrossesOncePerCycle) {
    ScopedDocument document(800, 600);
    // A quad 100 pixels high over a 400-pixel picture: the extent 0.25 (set as the quad
    // is written), so direction 0 starts at 0.25 and reaches -1 after a 10 s cycle.
    QS_ScrollingTex t;
    t.ScrollExtent = 0.25f;
    t.timing.SetTimeLine(new CycleTimeline(kTimingOn, 10.0f));
    t.Reset();
    EXPECT_FLOAT_EQ(t.ScrollOffset, 0.25f);
    float time = 0.0f;
    for (int i = 0; i < 100; ++i) t.UpdateParticles(time += 0.1f);
    EXPECT_FLOAT_EQ(t.ScrollSpeed, -0.125f);
    EXPECT_NEAR(t.ScrollOffset, -1.0f, 1e-4f);

    struct Start {
        int direction;
        float offset, speedSign;
    };
    // Odd directions start at minus the scale and move toward the extent.
    for (const Start& c : {Start{1, -1.0f, 1.0f}, Start{2, 0.25f, -1.0f}, Start{3, -1.0f, 1.0f}}) {
        SCOPED_TRACE(c.direction);
        QS_ScrollingTex d;
        d.ScrollDirection.Load(c.direction);
        d.ScrollExtent = 0.25f;
        d.timing.SetTimeLine(new CycleTimeline(kTimingOn, 10.0f));
        d.Reset();
        EXPECT_FLOAT_EQ(d.ScrollOffset, c.offset);
        d.UpdateParticles(0.1f);
        EXPECT_GT(d.ScrollSpeed * c.speedSign, 0.0f);
    }

    // Off, or a timeline without a cycle: the text waits at its start.
    QS_ScrollingTex off;
    off.ScrollExtent = 0.25f;
    auto* held = new CycleTimeline(kTimingOff, 10.0f);
    off.timing.SetTimeLine(held);
    off.ScrollOffset = -0.5f;
    off.UpdateParticles(0.1f);
    EXPECT_FLOAT_EQ(off.ScrollOffset, 0.25f);
    QS_ScrollingTex continuous;
    continuous.ScrollExtent = 0.5f;
    continuous.ScrollOffset = 0.1f;
    continuous.UpdateParticles(0.1f);
    EXPECT_FLOAT_EQ(continuous.ScrollOffset, 0.5f);
}

TEST(OlderTextItems, LinkHitTestIsInclusive) {
    ScopedDocument document(800, 600);
    auto link = ReadItem<QS_TextLink>(OlderTextBlock("QS_TextLink", 3));   // quad (10, 20) to (90, 60)
    ASSERT_TRUE(link);
    struct Point {
        int x, y;
        bool hit;
    };
    for (const Point& p : {Point{10, 20, true}, Point{90, 60, true}, Point{90, 20, true}, Point{91, 60, false},
                           Point{50, 19, false}, Point{50, 61, false}})
        EXPECT_EQ(link->HitTest(p.x, p.y), p.hit) << p.x << "," << p.y;
    EXPECT_EQ(link->MouseMove(50, 40), 1);
    EXPECT_EQ(link->MouseMove(5, 40), 0);
    EXPECT_FALSE(link->MouseClick(5, 40));
    HoldTimeline(*link, kTimingOff, 0.0f);
    EXPECT_EQ(link->MouseMove(50, 40), 0);
    EXPECT_TRUE(link->MouseClick(5, 40));
}
