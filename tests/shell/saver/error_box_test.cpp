/*
 * Checks where the error box stands, how it moves and what the saver paints for it. The first
 * tests step a placement by hand; the last drives a whole saver through the fake host, whose clock
 * moves only when the test sets it, so each distance follows from speed times elapsed time.
 */
#include <gtest/gtest.h>

#include "shell/framework/error_box.h"
#include "shell/framework/error_text.h"
#include "shell/framework/saver_framework.h"
#include "tests/shell/saver/fake_host.h"

namespace {

TEST(ErrorBox, CentredOnA1000x800MonitorAndBouncingOffTheEdges) {
    ErrorBoxPlacement box;
    const RECT area{0, 0, 1000, 800};
    StepErrorBox(&box, area, false, 0.0f);
    // The box is 300 x 150, so it starts at (1000 - 300) / 2 = 350 and (800 - 150) / 2 = 325.
    EXPECT_EQ(ErrorBoxRect(box), (RECT{350, 325, 650, 475}));
    EXPECT_FLOAT_EQ(box.speedX, 100.0f);
    EXPECT_FLOAT_EQ(box.speedY, 40.0f);

    StepErrorBox(&box, area, false, 1.0f);
    EXPECT_FLOAT_EQ(box.left, 450.0f);
    EXPECT_FLOAT_EQ(box.top, 365.0f);

    // 3.5 s more: the right edge (700) is reached after 2.5 s, and the box turns back
    // on the step that would pass it.
    for (int i = 0; i < 35; ++i) StepErrorBox(&box, area, false, 0.1f);
    EXPECT_LT(box.speedX, 0.0f);
    EXPECT_LE(box.left + box.width, 1000.0f);
    EXPECT_GT(box.speedY, 0.0f);
    // Vertically: 325 + 40 t reaches 650 (800 - 150) after 8.125 s.
    for (int i = 0; i < 40; ++i) StepErrorBox(&box, area, false, 0.1f);
    // 1 + 3.5 + 4 = 8.5 s have passed by now, just beyond the 8.125 s.
    EXPECT_LT(box.speedY, 0.0f);
    EXPECT_LE(box.top + box.height, 800.0f);
    // Moving left at 100 px a second since about 3.5 s, the box is near 200, so the left edge has
    // not turned it yet.
    EXPECT_GE(box.left, 0.0f);
}

TEST(ErrorBox, ThePreviewBoxFillsTheWindowAndStays) {
    ErrorBoxPlacement box;
    const RECT area{0, 0, 152, 112};
    StepErrorBox(&box, area, true, 0.0f);
    // Five seconds would carry a moving box far out of so small a window.
    StepErrorBox(&box, area, true, 5.0f);
    EXPECT_EQ(ErrorBoxRect(box), area);
}

TEST(ErrorBox, TheSaverPaintsTheMessageInTheBoxAndBlackAround) {
    FakeSaverHost host;
    host.displays = {DisplayDevice{u"GPU", u"Screen", false, true, RECT{0, 0, 1000, 800}, 1}};
    CSaverFramework saver(&host);
    saver.SetCommandLine(u"orvessa /s");
    saver.PrepareSaver(nullptr);
    saver.SetPendingError(ORV_E_MEDIANOTFOUND);
    host.milliseconds = 1000;
    saver.ShowErrorBox();
    EXPECT_EQ(saver.errorText(), u"Could not load required media.");
    // The fake surface drops its calls at each BeginPaint, so these five belong to the last
    // painting alone.
    ASSERT_EQ(host.surface.calls.size(), 5u);
    const RECT box{350, 325, 650, 475};
    EXPECT_EQ(host.surface.calls[0].what, "fill");
    EXPECT_EQ(host.surface.calls[0].rect, box);
    EXPECT_EQ(host.surface.calls[0].color, kErrorBoxColor);
    EXPECT_EQ(host.surface.calls[1].what, "frame");
    EXPECT_EQ(host.surface.calls[2].what, "text");
    EXPECT_EQ(host.surface.calls[2].text, u"Could not load required media.");
    // 30 is the text height the fake surface reports, which puts the text at 325 + 60 = 385.
    EXPECT_EQ(host.surface.calls[2].rect.top, 325 + (150 - 30) / 2);   // vertically centred
    // The box must be excluded before the black fill, which covers the whole window and would
    // otherwise wipe it out.
    EXPECT_EQ(host.surface.calls[3].what, "exclude");
    EXPECT_EQ(host.surface.calls[4].what, "fill");
    EXPECT_EQ(host.surface.calls[4].rect, (RECT{0, 0, 1000, 800}));
    EXPECT_EQ(host.surface.calls[4].color, 0u);

    // Half a second later the box has moved 50 px right and 20 px down: the old and new
    // places are repainted.
    host.invalidated.clear();
    host.milliseconds = 1500;
    saver.ShowErrorBox();
    ASSERT_EQ(host.invalidated.size(), 2u);
    EXPECT_EQ(host.invalidated[0], box);
    EXPECT_EQ(host.invalidated[1], (RECT{400, 345, 700, 495}));
    // Nothing moved: nothing repainted.
    host.invalidated.clear();
    // The clock still reads 1500, so the elapsed time is zero.
    saver.ShowErrorBox();
    EXPECT_TRUE(host.invalidated.empty());
}

}  // namespace
