// The move effect: its stored block in its three versions, read from fixtures written
// from its layout and written back, and the shift of each motion mode.
#include <gtest/gtest.h>

#include "effects/move_fx.h"
#include "effects_test_util.h"

using namespace fx_test;

namespace {

ByteBuilder MoveBlock(std::uint32_t version, std::int32_t mode) {
    ByteBuilder b;
    b.block("QS_MoveFX", version).i32(mode);
    if (version >= 2) b.u32(100);
    b.block("QS_DirectionBased", 1).u32(300).u32(90);
    return FxBase(b, 4);
}

}  // namespace

TEST(MoveBlock, EveryVersion) {
    struct Case {
        std::uint32_t version;
        std::int32_t stored, mode;
        float backward;
    };
    // Version 1 moves back as far as forward; versions 1 and 2 count the waves from 0.
    const Case cases[] = {{3, 0, 0, 0.02f}, {3, 4, 4, 0.02f}, {2, 0, 3, 0.02f}, {1, 1, 4, 0.06f}};
    for (const Case& c : cases) {
        size_t left = 1;
        auto fx = ReadItem<QS_MoveFX>(MoveBlock(c.version, c.stored), &left);
        ASSERT_TRUE(fx) << c.version;
        EXPECT_EQ(left, 0u);
        EXPECT_EQ(fx->motionMode.Get(), c.mode) << c.version;
        EXPECT_FLOAT_EQ(fx->backwardStrength.Result(), c.backward) << c.version;
        EXPECT_FLOAT_EQ(fx->strength.Result(), 0.06f);
        EXPECT_EQ(fx->angle.Get(), 90u);
        EXPECT_EQ(fx->speed.Get(), 75u);
    }
    auto current = ReadItem<QS_MoveFX>(MoveBlock(3, 2));
    ASSERT_TRUE(current);
    ExpectWritesTheStoredLayout(*current, MoveBlock(3, 2));
    ExpectCutsFail<QS_MoveFX>(MoveBlock(3, 2));
    ExpectCutsFail<QS_MoveFX>(MoveBlock(1, 2));
    // A stored mode at the top of the range does not overflow when it is renumbered.
    auto top = ReadItem<QS_MoveFX>(MoveBlock(2, 0x7FFFFFFF));
    ASSERT_TRUE(top);
}

TEST(MoveFX, ShiftOfEachMode) {
    QS_MoveFX d;
    EXPECT_EQ(d.effectFile.Stamp(), 91);
    EXPECT_FLOAT_EQ(d.strength.Result(), 0.01f);
    EXPECT_FLOAT_EQ(d.backwardStrength.Result(), 0.01f);
    EXPECT_FLOAT_EQ(d.speed.Result(), 1.0f);
    EXPECT_EQ(d.timing.flags & 1u, 1u);
    EXPECT_EQ(d.tag, 1);
    const float pi = 3.14159265f;
    struct Case {
        int mode;
        float phase;
        unsigned angle;
        float x, y;
    };
    // Forward 0.01, backward 0.03 (raw 150).
    const Case cases[] = {
        {0, 0, 0, -0.01f, 0},         {1, 0, 0, 0.01f, 0},        {-5, 0, 0, 0.01f, 0},
        {3, pi / 2, 0, -0.01f, 0},    {3, 3 * pi / 2, 0, 0.03f, 0}, {2, 0, 0, 0.03f, 0},
        {9, 1.0f, 0, 0.01f, 0},       {0, 0, 90, 0, 0.01f},
    };
    for (const Case& c : cases) {
        QS_MoveFX fx;
        fx.backwardStrength.Set(150);
        fx.motionMode.Assign(c.mode);
        fx.angle.Set(c.angle);
        fx.phase = c.phase;
        fx.lastTime = 0.0f;
        fx.Animate(0.0f);   // no step: the phase stays
        EXPECT_NEAR(fx.shift[0], c.x, 1e-6) << c.mode << " " << c.phase;
        EXPECT_NEAR(fx.shift[1], c.y, 1e-6) << c.mode << " " << c.phase;
    }
}
