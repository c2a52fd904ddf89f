// Frames of the demo scene on the headless device: where the pictures lie, the
// camera moving over them, and the fade overlay.
#include <gtest/gtest.h>

#include "tests/scene/played_scene_gl_util.h"

using namespace runtime_test;

namespace {

class DemoFrames : public PlayedSceneTest {
protected:
    void SetUp() override {
        DeviceTest::SetUp();
        if (HasFatalFailure()) return;
        Play(DEMO_SCENE_FILE);
    }
};

}  // namespace

TEST_F(DemoFrames, WidePictureIsLetterboxed) {
    RunTo(0.0f);
    ASSERT_EQ(show_->CurrentIndex(), 0);
    // 16:9 (2560 x 1440) fitted into 128 x 128: 72 rows from y = 28.
    for (int x : {2, 64, 125}) {
        EXPECT_TRUE(IsBlack(Pixel(x, 10))) << x;
        EXPECT_TRUE(IsBlack(Pixel(x, 26))) << x;
        EXPECT_FALSE(IsBlack(Pixel(x, 31))) << x;
        EXPECT_FALSE(IsBlack(Pixel(x, 64))) << x;
        EXPECT_FALSE(IsBlack(Pixel(x, 97))) << x;
        EXPECT_TRUE(IsBlack(Pixel(x, 102))) << x;
    }
}

TEST_F(DemoFrames, TallPictureIsPillarboxed) {
    RunTo(24.5f);
    ASSERT_EQ(show_->CurrentIndex(), 2);
    EXPECT_NEAR(show_->OverlayOpacity(), 0.0f, 1e-6);
    // 3:4 (1080 x 1440) fitted: 96 columns from x = 16.
    for (int y : {2, 64, 125}) {
        EXPECT_TRUE(IsBlack(Pixel(8, y))) << y;
        EXPECT_TRUE(IsBlack(Pixel(14, y))) << y;
        EXPECT_FALSE(IsBlack(Pixel(19, y))) << y;
        EXPECT_FALSE(IsBlack(Pixel(108, y))) << y;
        EXPECT_TRUE(IsBlack(Pixel(114, y))) << y;
    }
}

TEST_F(DemoFrames, CameraMovesBetweenTwoTimes) {
    RunTo(1.0f);
    const auto early = Frame();
    RunTo(6.0f);
    const auto later = Frame();
    int changed = 0;
    for (size_t i = 0; i < early.size(); ++i)
        if (std::abs(Brightness(early[i]) - Brightness(later[i])) > 12) ++changed;
    EXPECT_GT(changed, 200);
    // The bars stay where they are.
    EXPECT_TRUE(IsBlack(later[10 * kSize + 64]));
}

TEST_F(DemoFrames, FadeOverlayDarkensTheFrame) {
    RunTo(10.5f);
    ASSERT_NEAR(show_->OverlayOpacity(), 0.5f, 0.01f);
    // The same frame without and with the overlay.
    show_->CurrentSlide()->Render(false);
    const auto plain = Frame();
    show_->Render(false);
    const auto faded = Frame();
    int checked = 0;
    for (size_t i = 40 * kSize; i < 90 * kSize; i += 7) {
        if (Brightness(plain[i]) < 90) continue;
        ++checked;
        for (int shift : {0, 8, 16})
            EXPECT_NEAR(Channel(faded[i], shift), Channel(plain[i], shift) * (255 - 127) / 255, 3) << i;
    }
    EXPECT_GT(checked, 50);

    RunTo(11.0f);   // fully faded out
    ASSERT_NEAR(show_->OverlayOpacity(), 1.0f, 0.01f);
    for (std::uint32_t p : Frame()) ASSERT_TRUE(IsBlack(p));
}

TEST_F(DemoFrames, FramesComeBackAfterADeviceReset) {
    RunTo(0.5f);
    const std::uint32_t before = Pixel(64, 64);
    show_->InvalidateDeviceObjects();
    document_->LoseDeviceObjects();
    dev()->SimulateDeviceLoss();
    EXPECT_NE(dev()->TestCooperativeLevel(), D3D_OK);
    ASSERT_EQ(dev()->Reset(&params_), D3D_OK);
    show_->RestoreDeviceObjects();
    show_->Render(false);
    EXPECT_TRUE(Near(Pixel(64, 64), before, 6));
}

TEST(BuiltInScene, LoadsFromTheProgramsOwnResources) {
    std::unique_ptr<QS_SlideShow_Light> show(LoadSceneFromResource());
    std::unique_ptr<QS_DocResManager> document(GetCurrentDocument());
    ASSERT_TRUE(document);
    EXPECT_EQ(show->slides.size(), 4u);
    EXPECT_EQ(show->audioFiles.size(), 1u);
}

TEST_F(DemoFrames, NoSlideMakesAnOffscreenPair) {
    // No item of the demo draws over a copy of the frame (the falls draw their water on
    // the picture), so no slide holds the pair of off-screen targets at any time.
    for (float t = 0.0f; t <= 42.0f; t += 0.5f) {
        RunTo(t);
        for (size_t i = 0; i < show_->slides.size(); ++i)
            EXPECT_FALSE(show_->slides[i]->background->OffscreenTargets().Current()) << "slide " << i << " at " << t;
    }
    EXPECT_EQ(show_->CurrentIndex(), 0);
}
