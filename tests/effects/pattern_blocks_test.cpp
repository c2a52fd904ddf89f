// The pattern brushes and the background copy: their stored blocks read from fixtures
// written from their layouts and written back, and the pattern's frame clock.
#include <gtest/gtest.h>

#include "effects/pattern_brush.h"
#include "effects_test_util.h"

using namespace fx_test;

namespace {

// Appends to the caller's builder, so a derived class can put its own header in front. The order
// is path, stamp, flipY, flipX, rotation, scale, offsetX, offsetY: the vertical flip comes before
// the horizontal one, but the offsets run x then y.
ByteBuilder& PatternBody(ByteBuilder& b, std::uint32_t baseVersion) {
    b.block("QS_PatternBrush", 1).wstr("tiles.png").i64(1234).i32(1).i32(0).u32(90).u32(200).u32(25).u32(40);
    return FxBase(b, baseVersion);
}

// Returned by value, because PatternBody hands back a reference to the local builder.
ByteBuilder PatternBlock(std::uint32_t baseVersion = 4) {
    ByteBuilder b;
    return PatternBody(b, baseVersion);
}

// The C brush has a header of its own around the complete plain block, so two headers stand before
// the first field.
ByteBuilder PatternCBlock() {
    ByteBuilder b;
    b.block("QS_PatternBrushC", 1);
    return PatternBody(b, 4);
}

// The rectangle is stored left, right, top, bottom, then the two extras, then shiftY before
// shiftX. The differing numbers make a swapped pair show up.
ByteBuilder BackgroundCopyBlock() {
    ByteBuilder b;
    b.block("QS_BackgroundCopy", 1).i32(1).i32(2).i32(3).i32(4).i32(100).i32(-50).i32(0).i32(1);
    return FxBase(b, 4);
}

}  // namespace

TEST(PatternBrushBlock, ReadsEveryFieldOfBothNames) {
    // Both blocks are read through the plain class, so the C block must be accepted where a
    // QS_PatternBrush is asked for.
    for (const ByteBuilder& fixture : {PatternBlock(), PatternCBlock()}) {
        size_t left = 1;
        auto fx = ReadItem<QS_PatternBrush>(fixture, &left);
        ASSERT_TRUE(fx);
        EXPECT_EQ(left, 0u);
        EXPECT_EQ(fx->pattern.Path(), u"tiles.png");
        EXPECT_EQ(fx->pattern.Stamp(), 1234);
        EXPECT_EQ(fx->flipY.Get(), 1);
        EXPECT_EQ(fx->flipX.Get(), 0);
        EXPECT_EQ(fx->rotation.Get(), 90u);
        EXPECT_FLOAT_EQ(fx->patternScale.Result(), 2.0f);
        // The horizontal offset changes sign on the way out, raw 25 giving -0.25, while the
        // vertical one keeps it, raw 40 giving 0.4.
        EXPECT_FLOAT_EQ(fx->offsetX.Result(), -0.25f);
        EXPECT_FLOAT_EQ(fx->offsetY.Result(), 0.4f);
        EXPECT_EQ(fx->speed.Get(), 75u);
        EXPECT_EQ(fx->fullFrame.Get(), 1);
        EXPECT_EQ(fx->effectFile.Stamp(), 210);
        EXPECT_EQ(fx->regionOption.Get(), 7);
        EXPECT_EQ(fx->name, u"falls");
        // Checks that a clone keeps the factor of the speed as well as its raw value. The
        // unique_ptr frees the clone.
        std::unique_ptr<QS_PatternBrush> clone(static_cast<QS_PatternBrush*>(fx->Clone()));
        EXPECT_FLOAT_EQ(clone->speed.Result(), 1.5f);   // 75 x 0.02
    }
    // The C name comes back as itself and writes its own header again.
    auto c = ReadItem<QS_PatternBrushC>(PatternCBlock());
    ASSERT_TRUE(c);
    std::unique_ptr<QS_ABObj_Constructor> clone(c->Clone());
    // The cast gives null if Clone made a plain pattern brush, which the static type would not
    // reveal.
    EXPECT_TRUE(dynamic_cast<QS_PatternBrushC*>(clone.get()));
}

TEST(PatternBrushBlock, WritersProduceTheStoredLayouts) {
    auto plain = ReadItem<QS_PatternBrush>(PatternBlock());
    ASSERT_TRUE(plain);
    ExpectWritesTheStoredLayout(*plain, PatternBlock());
    auto c = ReadItem<QS_PatternBrushC>(PatternCBlock());
    ASSERT_TRUE(c);
    // Falling back to the plain writer would lose the outer header and fail here.
    ExpectWritesTheStoredLayout(*c, PatternCBlock());
    auto copy = ReadItem<QS_BackgroundCopy>(BackgroundCopyBlock());
    ASSERT_TRUE(copy);
    ExpectWritesTheStoredLayout(*copy, BackgroundCopyBlock());
}

TEST(PatternBrushBlock, OldBaseVersionsAndDamagedBlocks) {
    auto old = ReadItem<QS_PatternBrush>(PatternBlock(1));
    ASSERT_TRUE(old);
    EXPECT_FLOAT_EQ(old->maskScale.Result(), 1.0f);
    EXPECT_EQ(old->region.corners[3].Get().x, 0.0f);
    // The pattern's own fields do not depend on the base version, so the rotation must survive an
    // old base block.
    EXPECT_EQ(old->rotation.Get(), 90u);
    ExpectCutsFail<QS_PatternBrush>(PatternBlock());
    ExpectCutsFail<QS_PatternBrushC>(PatternCBlock());
    ExpectCutsFail<QS_BackgroundCopy>(BackgroundCopyBlock());
}

TEST(BackgroundCopyBlock, ReadsEveryField) {
    size_t left = 1;
    auto fx = ReadItem<QS_BackgroundCopy>(BackgroundCopyBlock(), &left);
    ASSERT_TRUE(fx);
    EXPECT_EQ(left, 0u);
    EXPECT_EQ(fx->copyRect.left.Get(), 1);
    EXPECT_EQ(fx->copyRect.right.Get(), 2);
    EXPECT_EQ(fx->copyRect.top.Get(), 3);
    EXPECT_EQ(fx->copyRect.bottom.Get(), 4);
    EXPECT_EQ(fx->copyRect.extraA.Get(), 100);
    EXPECT_EQ(fx->copyRect.extraB.Get(), -50);
    // The stored pair is 0 then 1, so these two checks fail if the shifts are read in the order x,
    // y.
    EXPECT_EQ(fx->shiftY.Get(), 0);
    EXPECT_EQ(fx->shiftX.Get(), 1);
    EXPECT_EQ(fx->maskScale.Get(), 100u);
}

TEST(PatternBrush, DefaultsOfTheClasses) {
    QS_PatternBrush brush;
    EXPECT_EQ(brush.effectFile.Stamp(), 78);
    EXPECT_EQ(brush.effectFile.Path(), u"Parvenna.dll");
    EXPECT_FLOAT_EQ(brush.speed.Result(), 1.0f);
    EXPECT_FLOAT_EQ(brush.patternScale.Result(), 1.0f);
    EXPECT_EQ(brush.timing.timeMode.Get(), 1);
    EXPECT_EQ(brush.timing.flags & 1u, 1u);
    EXPECT_EQ(brush.tag, 6);
    QS_BackgroundCopy copy;
    EXPECT_EQ(copy.effectFile.Stamp(), 75);
    EXPECT_FLOAT_EQ(copy.speed.Result(), 1.0f);
}

TEST(PatternBrush, FramesStepAtMostOncePerCallAndFollowAClockReset) {
    QS_PatternBrush brush;
    brush.frameDelays = {0.1f, 0.1f, 0.1f};
    // Empty frames are enough, since the clock needs only their number and the delays.
    brush.frames.resize(3);
    struct Step {
        float t;
        int frame;
    };
    // Speed 1.0: the phase follows the time, gaps clamped to 0.2 s.
    const Step steps[] = {{0.0f, 0}, {0.05f, 0}, {0.25f, 1}, {0.3f, 1}, {0.36f, 2}, {5.0f, 0}, {5.05f, 0}};
    // At 0.25 the phase is 0.15 past due, yet only one frame is stepped and the new frame starts
    // at 0.25; so 0.3 is too early and 0.36 steps again. The jump to 5.0 counts as 0.2 s, phase
    // 0.56, and wraps from frame 2 to 0. At 5.05 only 0.05 has passed.
    for (const Step& s : steps) {
        brush.Animate(s.t);
        EXPECT_EQ(brush.frameIndex, s.frame) << s.t;
    }
    // The clock goes back: the frame start follows, the frame stays.
    const int frame = brush.frameIndex;
    brush.Reset();
    brush.Animate(0.0f);
    // If the start stayed at the old phase, the elapsed time would be negative and the frame would
    // stand still until the clock had caught up.
    EXPECT_EQ(brush.frameStart, 0.0f);
    EXPECT_EQ(brush.frameIndex, frame);
    // Fewer frames than delays: the index stays among the frames.
    brush.frames.resize(1);
    // Steps of 0.15 s exceed the 0.1 s delay, so from the second call on a step is due each time
    // and has to wrap to 0.
    for (float t = 0.1f; t < 2.0f; t += 0.15f) {
        brush.Animate(t);
        EXPECT_EQ(brush.frameIndex, 0);
    }
}
