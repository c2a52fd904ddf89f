// When the show changes slides and how opaque the fade overlay is, frame by frame.
#include <gtest/gtest.h>

#include "tests/scene/runtime_test_util.h"
#include "scene/slides/slide_show.h"
#include "tests/scene/test_item.h"

using namespace runtime_test;

namespace {

QS_SafePtr<QS_SlideContainer> MakeSlide(int mode = 0) {
    QS_SafePtr<QS_SlideContainer> slide(new QS_SlideContainer());
    slide->mode.Assign(mode);
    slide->background = QS_SafePtr<QS_2D_Light>(new QS_2D_Light());
    slide->settingsA.emplace_back(new TestQuadItem());
    slide->Prepare();
    return slide;
}

struct Row {
    float t;
    int slide;
    float opacity;
};

void RunRows(QS_SlideShow_Light& show, const std::vector<Row>& rows) {
    for (const Row& row : rows) {
        show.FrameMove(row.t);
        EXPECT_EQ(show.CurrentIndex(), row.slide) << "t = " << row.t;
        EXPECT_NEAR(show.OverlayOpacity(), row.opacity, 0.01f) << "t = " << row.t;
    }
}

}  // namespace

TEST(SlideShowTiming, ThreeDefaultSlidesFadeThroughBlackAndWrap) {
    ScopedContext sc;
    QS_SlideShow_Light show;
    for (int i = 0; i < 3; ++i) show.slides.push_back(MakeSlide());
    RunRows(show, {
                  {0.0f, 0, 0.0f},     // first frame: start 1 s before, no fade-in
                  {5.0f, 0, 0.0f},
                  {10.0f, 0, 0.0f},    // 11 s since start: the fade-out begins
                  {10.5f, 0, 0.5f},
                  {11.0f, 0, 1.0f},    // exactly 12 s: not yet
                  {11.05f, 1, 1.0f},   // first frame after 12 s: next slide, still black
                  {11.55f, 1, 0.5f},
                  {12.05f, 1, 0.0f},
                  {20.0f, 1, 0.0f},
                  {22.55f, 1, 0.5f},
                  {23.1f, 2, 1.0f},
                  {30.0f, 2, 0.0f},
                  {35.15f, 0, 1.0f},   // after the last slide: slide 0 again
                  {35.65f, 0, 0.5f},
                  {40.0f, 0, 0.0f},
              });
    EXPECT_EQ(show.NextIndex(), 1);
}

TEST(SlideShowTiming, HeldSlideFadesInAndStays) {
    ScopedContext sc;
    QS_SlideShow_Light show;
    show.slides.push_back(MakeSlide());
    show.slides.push_back(MakeSlide(1));
    show.slides.push_back(MakeSlide());
    RunRows(show, {{0.0f, 0, 0.0f}, {11.05f, 1, 1.0f}, {11.55f, 1, 0.5f}, {23.0f, 1, 0.0f}, {100.0f, 1, 0.0f},
               {1000.0f, 1, 0.0f}});
}

TEST(SlideShowTiming, OneSlideNeverFadesAndItsItemsKeepTicking) {
    ScopedContext sc;
    QS_SlideShow_Light show;
    show.slides.push_back(MakeSlide());
    RunRows(show, {{3.0f, 0, 0.0f}, {14.0f, 0, 0.0f}, {50.0f, 0, 0.0f}});
    auto* item = static_cast<TestQuadObj*>(show.CurrentSlide()->layerA[0].get());
    EXPECT_GT(item->updates, 0);
    // Time since the first frame plus the fade-in.
    EXPECT_NEAR(show.CurrentSlide()->background->Camera().CameraTime(), 0.6f, 1e-4);
}

TEST(SlideShowTiming, DegenerateShowsNeitherCrashNorDivideByZero) {
    ScopedContext sc;
    {
        QS_SlideShow_Light empty;
        for (float t : {0.0f, 1.0f, 20.0f}) empty.FrameMove(t);
        EXPECT_EQ(empty.CurrentSlide(), nullptr);
        empty.Render(false);
    }
    {
        // Missing slides are passed over; zero fades cut straight.
        QS_SlideShow_Light show;
        show.slides.emplace_back();
        auto a = MakeSlide();
        a->fadeIn.Assign(0.0f);
        a->fadeOut.Assign(0.0f);
        a->display.Assign(2.0f);
        show.slides.push_back(a);
        show.slides.emplace_back();
        auto b = MakeSlide();
        b->fadeIn.Assign(0.0f);
        b->fadeOut.Assign(0.0f);
        show.slides.push_back(b);
        RunRows(show, {{0.0f, 1, 0.0f}, {1.0f, 1, 0.0f}, {2.1f, 3, 0.0f}, {13.0f, 1, 0.0f}});
    }
    {
        // Durations that are not numbers keep the overlay between clear and black.
        QS_SlideShow_Light show;
        for (int i = 0; i < 2; ++i) {
            auto s = MakeSlide();
            s->fadeIn.Assign(std::nanf(""));
            s->display.Assign(-5.0f);
            show.slides.push_back(s);
        }
        for (int i = 0; i < 100; ++i) {
            show.FrameMove(0.5f * float(i));
            ASSERT_GE(show.OverlayOpacity(), 0.0f);
            ASSERT_LE(show.OverlayOpacity(), 1.0f);
        }
    }
}
