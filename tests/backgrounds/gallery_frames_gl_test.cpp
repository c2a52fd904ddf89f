// The backgrounds gallery as the player plays it: each slide's light draws the picture
// (letterboxed: 16:9 in a square), moving between two times, with black bars.
#include <gtest/gtest.h>

#include <cstdlib>

#include "background_gl_fixture.h"
#include "backgrounds/glass_ball_light.h"
#include "tests/scene/played_scene_gl_util.h"

using namespace runtime_test;

namespace {

class GalleryFrames : public PlayedSceneTest {
protected:
    void SetUp() override {
        DeviceTest::SetUp();
        if (HasFatalFailure()) return;
        Play(BACKGROUNDS_GALLERY_FILE);
    }
};

}  // namespace

TEST_F(GalleryFrames, EverySlideShowsItsMovingPicture) {
    ASSERT_EQ(show_->slides.size(), 8u);
    for (int slide = 0; slide < 8; ++slide) {
        SCOPED_TRACE(slide);
        const float start = 12.0f * float(slide);
        RunTo(start + 4.0f, true);
        ASSERT_EQ(show_->CurrentIndex(), slide);
        const auto early = Frame();
        RunTo(start + 5.0f, true);
        const auto late = Frame();
        if (std::getenv("ORVESSA_DUMP_FRAMES")) {
            bg_test::DumpFrame(early, kSize, "gallery_" + std::to_string(slide) + "_early.ppm");
            bg_test::DumpFrame(late, kSize, "gallery_" + std::to_string(slide) + ".ppm");
        }
        int lit = 0, moved = 0;
        for (int y = 34; y < 94; y += 3)
            for (int x = 2; x < 126; x += 3) lit += !IsBlack(late[size_t(y) * kSize + size_t(x)]);
        // Every pixel for the movement: glyph cells three pixels apart would slip
        // through a grid of that step.
        for (int y = 34; y < 94; ++y)
            for (int x = 2; x < 126; ++x)
                moved += !Near(early[size_t(y) * kSize + size_t(x)], late[size_t(y) * kSize + size_t(x)], 3);
        // The glyphs of slide 5 rain on black: only where they fall is anything lit.
        if (slide != 5) EXPECT_GT(lit, 700) << "of 840 points in the picture";
        else EXPECT_GT(lit, 40);
        EXPECT_GT(moved, 20);
        // The glass ball's surroundings fill the screen around it.
        if (dynamic_cast<QS_GlassBallLight*>(show_->slides[size_t(slide)]->background.get())) continue;
        for (int x : {2, 64, 125}) {
            EXPECT_TRUE(IsBlack(late[size_t(10) * kSize + size_t(x)])) << x;
            EXPECT_TRUE(IsBlack(late[size_t(118) * kSize + size_t(x)])) << x;
        }
    }
}
