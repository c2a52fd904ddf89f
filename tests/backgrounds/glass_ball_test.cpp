// The glass-ball light without a device: its stored block in both versions, the lens
// constants, and the turn clock that every glass ball shares.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "background_fixtures.h"
#include "fuzz_seeds.h"
#include "backgrounds/glass_ball_light.h"

using namespace bg_test;

namespace {

// Both versions have one layout; version 1 stored the turn speed on another scale.
ByteBuilder GlassBallBlock(std::uint32_t version, std::uint32_t turnSpeed = 60) {
    ByteBuilder b;
    b.block("QS_GlassBallLight", version);
    b.wstr("shine.png").i64(21).wstr("glint.png").i64(22).wstr("stand.png").i64(23).wstr("room.jpg").i64(24);
    b.u32(turnSpeed).i32(-40).i32(25).u32(80).u32(30);
    b.i32(0).i32(1).i32(1).i32(1).i32(2);
    b.u32(0x00112233).u32(0x00445566);
    PlainLight(b);
    return b;
}

class GlassBallTurnClock : public ::testing::Test {
protected:
    void SetUp() override { QS_GlassBallLight::SharedTurnClock() = {}; }
    void TearDown() override { QS_GlassBallLight::SharedTurnClock() = {}; }
    static QS_GlassBallLight::TurnClock& Clock() { return QS_GlassBallLight::SharedTurnClock(); }
};

}  // namespace

TEST(GlassBallLightBlock, BothVersionsAndTheWriter) {
    size_t left = 1;
    auto light = ReadLight<QS_GlassBallLight>(GlassBallBlock(2), &left);
    ASSERT_TRUE(light);
    EXPECT_EQ(left, 0u);
    EXPECT_EQ(light->overlayAImage.Path(), W("shine.png"));
    EXPECT_EQ(light->overlayAImage.Stamp(), 21);
    EXPECT_EQ(light->overlayBImage.Stamp(), 22);
    EXPECT_EQ(light->lowerOverlayImage.Path(), W("stand.png"));
    EXPECT_EQ(light->surroundingsImage.Path(), W("room.jpg"));
    EXPECT_EQ(light->surroundingsImage.Stamp(), 24);
    EXPECT_EQ(light->turnSpeed.Get(), 60u);
    EXPECT_FLOAT_EQ(light->turnSpeed.Result(), 1.8f);   // the read takes effect at once
    EXPECT_EQ(light->ballPosition.Get().x, -40);
    EXPECT_EQ(light->ballPosition.Get().y, 25);
    EXPECT_EQ(light->ballSize.Get(), 80u);
    EXPECT_EQ(light->magnification.Get(), 30u);
    EXPECT_EQ(light->overlayAOn.Get(), 0);
    EXPECT_EQ(light->overlayBOn.Get(), 1);
    EXPECT_EQ(light->lowerOverlayOn.Get(), 1);
    EXPECT_EQ(light->surroundingsMode.Get(), 1);
    EXPECT_EQ(light->turnMode.Get(), 2);
    EXPECT_EQ(light->gradientTop.Get(), 0x00112233u);
    EXPECT_EQ(light->gradientBottom.Get(), 0x00445566u);
    EXPECT_EQ(light->pictureLink.Path(), W("sunset.jpg"));
    EXPECT_EQ(Written(*light), GlassBallBlock(2).data());
    ExpectRewrittenByteForByte(*light);
    ExpectCutsFail<QS_GlassBallLight>(GlassBallBlock(2));

    // Version 1: raw r becomes 2r / 3 + 33 and is written back as version 2.
    const struct {
        std::uint32_t stored, raw;
    } speeds[] = {{60, 73}, {0, 33}, {1, 33}, {100, 99}, {0xFFFFFFFFu, 33u + 0xFFFFFFFEu / 3u}};
    for (const auto& s : speeds) {
        auto old = ReadLight<QS_GlassBallLight>(GlassBallBlock(1, s.stored), &left);
        ASSERT_TRUE(old);
        EXPECT_EQ(left, 0u);
        EXPECT_EQ(old->turnSpeed.Get(), s.raw) << s.stored;
        EXPECT_FLOAT_EQ(old->turnSpeed.Result(), float(s.raw) * 0.03f) << s.stored;
        if (s.stored == 60) {
            EXPECT_EQ(Written(*old), GlassBallBlock(2, 73).data());
        }
    }
}

TEST(GlassBallLightBlock, DefaultsOfANewLight) {
    QS_GlassBallLight light;
    EXPECT_EQ(light.overlayAImage.Stamp(), 58);
    EXPECT_EQ(light.overlayBImage.Stamp(), 59);
    EXPECT_EQ(light.lowerOverlayImage.Stamp(), 184);
    EXPECT_EQ(light.surroundingsImage.Stamp(), 5);
    EXPECT_EQ(light.surroundingsImage.Path(), W("Parvenna.dll"));
    EXPECT_FLOAT_EQ(light.turnSpeed.Result(), 0.99f);
    EXPECT_EQ(light.ballSize.Get(), 100u);
    EXPECT_EQ(light.overlayAOn.Get(), 1);
    EXPECT_EQ(light.lowerOverlayOn.Get(), 0);
    EXPECT_EQ(light.turnMode.Get(), 3);
    EXPECT_EQ(light.gradientTop.Get(), 0u);
    EXPECT_TRUE(light.NeedsBackgroundCopy());
    std::vector<ScreenRect> rects;
    EXPECT_TRUE(light.AddScreenRects(rects));
    EXPECT_EQ(rects.size(), 1u);
}

TEST(GlassBallLightBlock, FuzzSeedsAreTheFixturesAndReadWhole) {
    for (std::uint32_t version : {1u, 2u})
        ExpectFuzzSeed("glass_ball_v" + std::to_string(version), GlassBallBlock(version));
}

// With the document filling the view (kx = ky = zx = zy = 1).
TEST(GlassBallLens, CameraDistanceAndLensFollowSizeAndMagnification) {
    QS_GlassBallLight light;
    const struct {
        unsigned size, magnification;
        float L0, L1, L3;
    } cases[] = {
        {100, 0, -600.0f, (1.105f + 0.385f) * 1.05f, 0.125f},
        {0, 0, -2400.0f, 0.385f * 1.05f, 0.125f},
        {200, 0, -600.0f / 1.75f, (2.21f + 0.385f) * 1.05f, 0.125f},
        {100, 100, -600.0f, (1.105f + 0.385f) * 1.05f * 1.5f, 0.1875f},
    };
    for (const auto& c : cases) {
        light.ballSize.Load(c.size);
        light.magnification.Load(c.magnification);
        light.UpdateLensConstants();
        EXPECT_FLOAT_EQ(light.CameraZ(), c.L0) << c.size << " " << c.magnification;
        EXPECT_FLOAT_EQ(light.LensDepth(), c.L1) << c.size << " " << c.magnification;
        EXPECT_FLOAT_EQ(light.WobbleReach(), c.L3) << c.size << " " << c.magnification;
    }
    // A size of any value keeps the camera in front of the ball.
    light.ballSize.Load(0xFFFFFFFFu);
    light.UpdateLensConstants();
    EXPECT_LT(light.CameraZ(), 0.0f);
    EXPECT_TRUE(std::isfinite(light.LensDepth()));
}

TEST_F(GlassBallTurnClock, WobbleIsATriangleWaveOfTheClock) {
    QS_GlassBallLight light;   // turn mode 3
    const std::pair<float, float> cases[] = {{0.0f, 1.0f}, {0.5f, 0.0f}, {1.0f, -1.0f}, {1.5f, 0.0f}, {2.0f, 1.0f}};
    for (const auto& [total, wobble] : cases) {
        Clock() = {total, 4.0f, true};
        light.UpdateCamera(4.0f);   // no time passes
        EXPECT_NEAR(light.Wobble(), wobble, 1e-6) << total;
    }
    // Turn mode 0 stands still: no wobble, and the clock is left as it is.
    light.turnMode.Load(0);
    Clock() = {0.5f, 4.0f, true};
    light.UpdateCamera(9.0f);
    EXPECT_EQ(light.Wobble(), 0.0f);
    EXPECT_EQ(Clock().total, 0.5f);
    EXPECT_EQ(Clock().last, 4.0f);
}

TEST_F(GlassBallTurnClock, RunsWithoutClampAndNeverBackwards) {
    QS_GlassBallLight light;
    light.turnSpeed.Set(200);   // 6.0, so 0.375 of clock a second
    light.UpdateCamera(3.0f);   // the first update only takes its time
    EXPECT_EQ(Clock().total, 0.0f);
    EXPECT_EQ(Clock().last, 3.0f);
    light.UpdateCamera(5.0f);   // no 0.2 s clamp
    EXPECT_FLOAT_EQ(Clock().total, 0.75f);
    // The slide starts again at its own time 0: no step back by five seconds.
    light.UpdateCamera(0.0f);
    EXPECT_FLOAT_EQ(Clock().total, 0.75f);
    EXPECT_EQ(Clock().last, 0.0f);
    light.UpdateCamera(1.0f);
    EXPECT_FLOAT_EQ(Clock().total, 1.125f);
    // A time that is not a number changes nothing.
    light.UpdateCamera(std::numeric_limits<float>::quiet_NaN());
    light.UpdateCamera(2.0f);
    EXPECT_FLOAT_EQ(Clock().total, 1.5f);
    EXPECT_TRUE(std::isfinite(light.Wobble()));

    // A second glass ball shares the clock.
    QS_GlassBallLight other;
    other.turnSpeed.Set(200);
    other.UpdateCamera(3.0f);
    EXPECT_FLOAT_EQ(Clock().total, 1.875f);
}
