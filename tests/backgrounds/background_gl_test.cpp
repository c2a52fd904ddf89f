// The background lights on the headless device: pixels at two times, the fallbacks
// when an effect is missing, and a device loss and reset while each one plays.
#include <gtest/gtest.h>

#include <cstdlib>

#include "background_fixtures.h"
#include "background_gl_fixture.h"
#include "backgrounds/flame_light.h"
#include "backgrounds/glass_ball_light.h"
#include "backgrounds/underwater_light.h"
#include "backgrounds/water_ring_light.h"
#include "platform/win/crt_rand.h"

using namespace bg_test;

namespace {

constexpr std::uint32_t kLeft = 0xC03020, kRight = 0x2040C0;

std::vector<BYTE> Halves() { return fx_test::HalvesBmp(256, 256, kLeft, kRight); }

bool Dumping() { return std::getenv("ORVESSA_DUMP_FRAMES") != nullptr; }

}  // namespace

TEST_F(BackgroundTest, FlameQuadCoversTheLowerPartAndMovesDownWithItsHeight) {
    for (const auto& [height, top, bottom] : {std::tuple{0u, 89.6f, 256.0f}, std::tuple{100u, 217.6f, 384.0f}}) {
        auto* flame = new QS_FlameLight();
        flame->flameHeight.Load(height);
        UseLight(flame);
        const DX_V::PT* v = flame->flameQuad.LockVertices();
        ASSERT_TRUE(v);
        EXPECT_FLOAT_EQ(v[0].y, top) << height;
        EXPECT_FLOAT_EQ(v[2].y, bottom) << height;
        EXPECT_FLOAT_EQ(v[3].x, 256.0f);
        EXPECT_FLOAT_EQ(v[2].v, 0.95f);
        flame->flameQuad.UnlockVertices();
        EXPECT_FLOAT_EQ(flame->heatHaze.Aspect(), 1.0f);
    }
}

TEST_F(BackgroundTest, FlameBurnsOverThePictureAndTheHazeMovesTheFrame) {
    auto* flame = UseLight(new QS_FlameLight(), Halves());
    ASSERT_TRUE(flame->HeatHazeAvailable());
    ASSERT_TRUE(flame->fire.effect);
    flame->heatHaze.strength.Set(2000);   // a shift of a fifth of the picture, to be seen
    MakeShow({});
    const auto early = FrameAt(0.5f);
    const auto late = FrameAt(3.0f);
    if (Dumping()) DumpFrame(early, kSize, "flame_early.ppm"), DumpFrame(late, kSize, "flame_late.ppm");
    // The fire: brighter than the picture in the lower part, and moving.
    EXPECT_GT(Difference(early, late, 0, 80, 128, 128), 2.0);
    // The haze moves the border between the halves.
    EXPECT_GT(Difference(early, late, 40, 0, 88, 40), 2.0);
    // Far from the border and above the fire the picture stays.
    EXPECT_TRUE(Near(At(late, 4, 4), kLeft, 24)) << std::hex << At(late, 4, 4);
    EXPECT_TRUE(Near(At(late, 124, 4), kRight, 24)) << std::hex << At(late, 124, 4);
    EXPECT_TRUE(flame->OffscreenTargets().Current());

    LoseAndReset();
    const auto after = FrameAt(3.2f);
    EXPECT_TRUE(Near(At(after, 4, 4), kLeft, 24)) << std::hex << At(after, 4, 4);
    EXPECT_GT(Difference(after, late, 0, 80, 128, 128), 1.0);
}

// The haze's scroll clock: steps of at most 0.2 s times the speed, none back when time
// runs back; "bump_scale" follows the picture's aspect.
TEST_F(BackgroundTest, HeatHazeClockAndConstants) {
    auto* flame = UseLight(new QS_FlameLight(), fx_test::SolidBmp(256, 128, kPicture));
    ID3DXEffect* e = flame->heatHaze.effect.Get();
    ASSERT_TRUE(e);
    auto offset = [&] {
        float v[2] = {-9, -9};
        e->GetFloatArray(e->GetParameterByName(nullptr, "Offset"), v, 2);
        return std::pair{v[0], v[1]};
    };
    const float start = flame->heatHaze.Total();
    flame->UpdateCamera(1.0f);   // 0.2 s at most: 0.01
    EXPECT_NEAR(offset().first, start + 0.01f, 1e-6);
    EXPECT_NEAR(offset().second, -(start + 0.01f), 1e-6);
    flame->UpdateCamera(0.5f);   // back: no step
    EXPECT_NEAR(offset().first, start + 0.01f, 1e-6);
    flame->UpdateCamera(0.6f);
    EXPECT_NEAR(offset().first, start + 0.015f, 1e-6);
    flame->UpdateCamera(5.6f);   // a gap of 5 s: 0.2 x 0.05
    EXPECT_NEAR(offset().first, start + 0.025f, 1e-6);
    float scale[2] = {0, 0}, strength = 0;
    e->GetFloatArray(e->GetParameterByName(nullptr, "bump_scale"), scale, 2);
    e->GetFloat(e->GetParameterByName(nullptr, "stenght"), &strength);
    EXPECT_NEAR(scale[0], 0.208f, 1e-6);
    EXPECT_NEAR(scale[1], 0.104f, 1e-6);   // a 2:1 picture
    EXPECT_NEAR(strength, 0.0025f, 1e-7);
}

// Without its effect the haze is off for the run and the frame goes straight to the
// screen; the stored switch keeps its value.
TEST_F(BackgroundTest, FlameWithoutHazeEffectDrawsStraightToTheScreen) {
    auto* flame = new QS_FlameLight();
    flame->heatHaze.effectFile = QS_HLSLEffectFile(9999, u"Parvenna.dll");
    UseLight(flame, Halves());
    EXPECT_FALSE(flame->HeatHazeAvailable());
    EXPECT_FALSE(flame->NeedsBackgroundCopy());
    EXPECT_EQ(flame->heatHazeOn.Get(), 1);
    MakeShow({});
    const auto frame = FrameAt(1.0f);
    EXPECT_TRUE(Near(At(frame, 4, 4), kLeft, 8)) << std::hex << At(frame, 4, 4);
    EXPECT_FALSE(flame->OffscreenTargets().Current());
    const std::vector<BYTE> written = test_support::Written(*flame);
    auto again = ReadLight<QS_FlameLight>(ByteBuilder().raw(written.data(), written.size()));
    ASSERT_TRUE(again);
    EXPECT_EQ(again->heatHazeOn.Get(), 1);
}

TEST_F(BackgroundTest, UnderwaterWobblesTheWholeFrame) {
    auto* water = UseLight(new FakeUndervater(), Halves());
    ASSERT_TRUE(water->effect.effect);
    water->effect.amplitude.Set(200);   // 0.025 of the picture
    MakeShow({});
    const auto early = FrameAt(0.5f);
    const auto late = FrameAt(2.0f);
    if (Dumping()) DumpFrame(early, kSize, "under_early.ppm"), DumpFrame(late, kSize, "under_late.ppm");
    EXPECT_TRUE(Near(At(early, 10, 64), kLeft, 24)) << std::hex << At(early, 10, 64);
    EXPECT_TRUE(Near(At(early, 118, 64), kRight, 24)) << std::hex << At(early, 118, 64);
    EXPECT_GT(Difference(early, late, 56, 0, 72, 128), 2.0);

    LoseAndReset();
    const auto after = FrameAt(2.5f);
    EXPECT_TRUE(Near(At(after, 10, 64), kLeft, 24)) << std::hex << At(after, 10, 64);
    EXPECT_GT(Difference(after, late, 56, 0, 72, 128), 1.0);
}

// Without a compiled effect the popped frame still reaches the screen.
TEST_F(BackgroundTest, UnderwaterWithoutEffectStillShowsTheFrame) {
    auto* water = new FakeUndervater();
    water->effect.effectFile = QS_HLSLEffectFile(9999, u"Parvenna.dll");
    UseLight(water, Halves());
    EXPECT_FALSE(water->effect.effect);
    MakeShow({});
    const auto frame = FrameAt(0.5f);
    EXPECT_TRUE(Near(At(frame, 10, 64), kLeft, 8)) << std::hex << At(frame, 10, 64);
    EXPECT_TRUE(Near(At(frame, 118, 64), kRight, 8)) << std::hex << At(frame, 118, 64);
}

class WaterRingTest : public BackgroundTest, public ::testing::WithParamInterface<int> {};

TEST_P(WaterRingTest, RipplesThePictureOrTheFrame) {
    crt_srand(1);   // drops land where the C runtime's sequence puts them, whatever ran before
    auto* ring = new QS_WaterRingLight();
    ring->mode.Load(GetParam());
    ring->dropRate.Set(240);   // four drops a second
    ring->dropStrength.Load(100);
    UseLight(ring, Halves());
    EXPECT_EQ(ring->Grid().Columns(), 128u);
    EXPECT_EQ(ring->Grid().Rows(), 128u);
    MakeShow({});
    std::vector<std::uint32_t> early, late;
    for (int i = 0; i <= 60; ++i) {
        const auto f = FrameAt(0.05f * float(i));
        if (i == 10) early = f;
        late = f;
    }
    if (Dumping()) DumpFrame(early, kSize, "ring_early.ppm"), DumpFrame(late, kSize, "ring_late.ppm");
    EXPECT_TRUE(Near(At(late, 6, 6), kLeft, 40)) << std::hex << At(late, 6, 6);
    EXPECT_TRUE(Near(At(late, 122, 122), kRight, 40)) << std::hex << At(late, 122, 122);
    EXPECT_GT(Difference(early, late, 0, 0, 128, 128), 0.5);
    EXPECT_EQ(ring->NeedsBackgroundCopy(), GetParam() == 1);

    LoseAndReset();
    const auto after = FrameAt(3.1f);
    EXPECT_TRUE(Near(At(after, 6, 6), kLeft, 40)) << std::hex << At(after, 6, 6);
    EXPECT_TRUE(Near(At(after, 122, 122), kRight, 40)) << std::hex << At(after, 122, 122);
    ASSERT_TRUE(ring->Grid().VertexBuffer());
}

INSTANTIATE_TEST_SUITE_P(Modes, WaterRingTest, ::testing::Values(0, 1));

// When no off-screen target can be made the frame is drawn on the screen, and the lights
// that would take it back leave it there instead of covering it.
TEST_F(BackgroundTest, WithoutOffscreenTargetsTheFrameStaysOnTheScreen) {
    for (int which = 0; which < 4; ++which) {
        SCOPED_TRACE(which);
        QS_2D_Light* light = nullptr;
        if (which == 0) light = UseLight(new QS_FlameLight(), Halves());
        if (which == 1) light = UseLight(new FakeUndervater(), Halves());
        if (which == 2) {
            auto* ring = new QS_WaterRingLight();
            ring->mode.Load(1);
            light = UseLight(ring, Halves());
        }
        if (which == 3) light = UseLight(new QS_GlassBallLight(), Halves());
        OffscreenScreen::Set(1u << 20, 1u << 20, 1);   // larger than any texture
        MakeShow({});
        const auto frame = FrameAt(0.5f);
        EXPECT_FALSE(light->OffscreenTargets().Current());
        EXPECT_TRUE(Near(At(frame, 6, 6), kLeft, 40)) << std::hex << At(frame, 6, 6);
        EXPECT_TRUE(Near(At(frame, 122, 6), kRight, 40)) << std::hex << At(frame, 122, 6);
        OffscreenScreen::Set(kSize, kSize, 1);
    }
}
