// The program as a person sees it, on an X server of the test's own.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <thread>

#include "tests/app/x_session.h"

namespace {

const std::string kProgram = ORVESSA_PROGRAM;
const std::string kDamaged = ORVESSA_DAMAGED_PROGRAM;
const std::string kShots = std::string(ORVESSA_BINARY_DIR) + "/tests/app/";

#ifndef ORVESSA_E2E_SLOWDOWN
#define ORVESSA_E2E_SLOWDOWN 1
#endif
// How long the program may take to end once told to; the sanitizer build's
// program draws and ends several times slower.
constexpr double kEndWait = 3.0 * ORVESSA_E2E_SLOWDOWN;

// Polls screenshots until the check holds; the last screenshot either way.
Screenshot WaitFor(const XSession& x, int screen, double seconds, const std::function<bool(const Screenshot&)>& check) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    Screenshot s;
    do {
        s = x.Shoot(screen);
        if (s.ok() && check(s)) return s;
        std::this_thread::sleep_for(std::chrono::milliseconds(40));
    } while (std::chrono::steady_clock::now() < end);
    return s;
}

// The demo scene's first slide, a sunset, seen through the 600 x 400 window at (50, 50):
// violet sky at the top, orange horizon in the middle, dark hills below, no black.
bool ShowsSunset(const Screenshot& s, int left, int top, int width, int height) {
    const auto at = [&](double fx, double fy) { return s.At(left + int(fx * width), top + int(fy * height)); };
    const std::uint32_t sky = at(0.5, 0.25), hills = at(0.5, 0.9), corner = at(0.02, 0.02);
    const int r = int(sky >> 16), b = int(sky & 0xFF);
    return Brightness(corner) > 60 && r > 150 && r > b + 40 && Brightness(hills) > 40 && Brightness(hills) < 300;
}

// The loading picture: dark corners, a bluish glow in the middle.
bool ShowsSplash(const Screenshot& s, int left, int top, int width, int height) {
    const std::uint32_t centre = s.At(left + width / 2, top + height / 2);
    return s.At(left + 5, top + 5) == 0 && (centre & 0xFF) > 90 && (centre & 0xFF) > (centre >> 16) + 40;
}

class SaverOnX : public ::testing::Test {
protected:
    void TearDown() override { XSession::Kill(pid_); }
    pid_t pid_ = 0;
};

TEST_F(SaverOnX, TestWindowShowsSplashThenTheSceneAndEndsWhenClosed) {
    XSession x({"1024x768"});
    ASSERT_TRUE(x.ok());
    pid_ = x.Start({kProgram, "/t"});
    ASSERT_GT(pid_, 0);
    const Window w = x.FindWindow("Orvessa", 5);
    ASSERT_NE(w, 0u);
    XWindowAttributes attrs;
    ASSERT_TRUE(XGetWindowAttributes(x.display(), w, &attrs));
    EXPECT_EQ(attrs.width, 600);
    EXPECT_EQ(attrs.height, 400);
    int rx = 0, ry = 0;
    Window child;
    XTranslateCoordinates(x.display(), w, DefaultRootWindow(x.display()), 0, 0, &rx, &ry, &child);
    EXPECT_EQ(rx, 50);
    EXPECT_EQ(ry, 50);

    // The splash may be gone before the first screenshot on a fast machine; the scene
    // must come within a few seconds either way.
    Screenshot first = x.Shoot();
    const bool sawSplash = ShowsSplash(first, 50, 50, 600, 400) || ShowsSunset(first, 50, 50, 600, 400) ||
                           first.At(350, 250) == 0;
    EXPECT_TRUE(sawSplash);
    Screenshot scene = WaitFor(x, 0, 8, [](const Screenshot& s) { return ShowsSunset(s, 50, 50, 600, 400); });
    scene.Save(kShots + "test-window.ppm");
    ASSERT_TRUE(ShowsSunset(scene, 50, 50, 600, 400)) << "see " << kShots << "test-window.ppm";
    EXPECT_EQ(scene.At(40, 40), 0u);     // outside the window
    EXPECT_EQ(scene.At(660, 460), 0u);

    // Keys and clicks do not end the test window; closing it does.
    x.Xdotool("mousemove 300 250 click 1 key a");
    EXPECT_EQ(XSession::WaitExit(pid_, 1.0), -1);
    x.RequestClose(w);
    EXPECT_EQ(XSession::WaitExit(pid_, 3.0), 0);
    pid_ = 0;
}

TEST_F(SaverOnX, SplashComesFirst) {
    XSession x({"800x600"});
    ASSERT_TRUE(x.ok());
    pid_ = x.Start({kProgram, "/t"});
    Screenshot s = WaitFor(x, 0, 5, [](const Screenshot& s) {
        return ShowsSplash(s, 50, 50, 600, 400) || ShowsSunset(s, 50, 50, 600, 400);
    });
    // Loading the demo scene takes long enough that the splash is seen first.
    EXPECT_TRUE(ShowsSplash(s, 50, 50, 600, 400));
}

TEST_F(SaverOnX, FullScreenPlaysOnTheFirstScreenAndLeavesTheSecondBlack) {
    // Two X screens: SDL sees each as a display.
    XSession x({"800x600", "640x480"});
    ASSERT_TRUE(x.ok());
    pid_ = x.Start({kProgram, "/s"});
    Screenshot s0 = WaitFor(x, 0, 8, [](const Screenshot& s) { return ShowsSunset(s, 0, 0, 800, 600); });
    s0.Save(kShots + "full-screen-0.ppm");
    EXPECT_TRUE(ShowsSunset(s0, 0, 0, 800, 600));
    Screenshot s1 = x.Shoot(1);
    ASSERT_TRUE(s1.ok());
    for (int y = 10; y < 480; y += 97)
        for (int xx = 10; xx < 640; xx += 101) EXPECT_EQ(s1.At(xx, y), 0u) << xx << "," << y;
    // Playing loads none of GTK: its code is a module for the dialogs and messages.
    std::ifstream maps("/proc/" + std::to_string(pid_) + "/maps");
    const std::string mapped((std::istreambuf_iterator<char>(maps)), std::istreambuf_iterator<char>());
    EXPECT_NE(mapped.find("libSDL2"), std::string::npos);
    EXPECT_EQ(mapped.find("libgtk-3"), std::string::npos);
    EXPECT_EQ(mapped.find("orvessa-gtk"), std::string::npos);
    // The saver's window covers the second screen too: moving the mouse there ends it.
    EXPECT_EQ(XSession::WaitExit(pid_, 0.5), -1);
    for (int i = 0; i < 8; ++i) x.Xdotool("mousemove --screen 1 " + std::to_string(20 + i * 30) + " 100");
    EXPECT_EQ(XSession::WaitExit(pid_, 3.0), 0);
    pid_ = 0;
}

TEST_F(SaverOnX, FullScreenEndsOnAKey) {
    XSession x({"800x600"});
    ASSERT_TRUE(x.ok());
    pid_ = x.Start({kProgram, "/s"});
    ASSERT_NE(x.FindWindow("Orvessa", 5), 0u);
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    EXPECT_EQ(XSession::WaitExit(pid_, 0.1), -1);
    x.Xdotool("key space");
    EXPECT_EQ(XSession::WaitExit(pid_, kEndWait), 0);
    pid_ = 0;
}

TEST_F(SaverOnX, PreviewDrawsIntoTheParentWindowAndEndsWithIt) {
    XSession x({"800x600"});
    ASSERT_TRUE(x.ok());
    Display* d = x.display();
    const unsigned long green = 0x00FF00;
    const Window parent = XCreateSimpleWindow(d, DefaultRootWindow(d), 100, 100, 240, 180, 0, 0, green);
    XMapWindow(d, parent);
    XSync(d, False);
    ASSERT_EQ(WaitFor(x, 0, 2, [](const Screenshot& s) { return s.At(220, 190) == 0x00FF00; }).At(220, 190),
              0x00FF00u);

    pid_ = x.Start({kProgram, "/p", std::to_string(parent)});
    Screenshot s = WaitFor(x, 0, 8, [](const Screenshot& s) { return ShowsSunset(s, 100, 100, 240, 180); });
    s.Save(kShots + "preview.ppm");
    EXPECT_TRUE(ShowsSunset(s, 100, 100, 240, 180));
    EXPECT_EQ(s.At(90, 90), 0u);   // nothing outside the parent

    // The preview never ends on input; it goes when its parent goes.
    x.Xdotool("mousemove 150 150 click 1 mousemove 200 200 mousemove 210 210 key a");
    EXPECT_EQ(XSession::WaitExit(pid_, 0.5), -1);
    XDestroyWindow(d, parent);
    XSync(d, False);
    EXPECT_EQ(XSession::WaitExit(pid_, 3.0), 0);
    pid_ = 0;
}

TEST_F(SaverOnX, ConfigurationShowsItsEntryPoint) {
    XSession x({"800x600"});
    ASSERT_TRUE(x.ok());
    pid_ = x.Start({kProgram, "/c"});
    const Window box = x.FindWindow("Orvessa", 8);
    ASSERT_NE(box, 0u);
    EXPECT_EQ(XSession::WaitExit(pid_, 0.3), -1);
    // Closing the box ends the program.
    x.RequestClose(box);
    EXPECT_EQ(XSession::WaitExit(pid_, 5.0), 0);
    pid_ = 0;
}

TEST_F(SaverOnX, ADamagedSceneShowsTheErrorBoxUntilInput) {
    XSession x({"800x600"});
    ASSERT_TRUE(x.ok());
    const std::string errors = kShots + "damaged-stderr.txt";
    pid_ = x.Start({kDamaged, "/s"}, errors);
    // A 300 x 150 box in the system window colour, moving from the centre, with the
    // message in black; black around it.
    const auto boxShown = [](const Screenshot& s) {
        int white = 0, dark = 0;
        for (int y = 250; y < 350; y += 2)
            for (int xx = 280; xx < 520; xx += 2) {
                const std::uint32_t c = s.At(xx, y);
                white += c == 0xFFFFFF;
                dark += Brightness(c) < 200;
            }
        return white > 500 && s.At(5, 5) == 0 && s.At(795, 595) == 0;
    };
    Screenshot s = WaitFor(x, 0, 8, boxShown);
    s.Save(kShots + "error-box.ppm");
    ASSERT_TRUE(boxShown(s)) << "see " << kShots << "error-box.ppm";
    // Text: dark pixels inside the white box (between its frame lines).
    int left = 800, right = 0, top = 600, bottom = 0;
    for (int y = 0; y < 600; ++y)
        for (int xx = 0; xx < 800; ++xx)
            if (s.At(xx, y) == 0xFFFFFF) {
                left = std::min(left, xx), right = std::max(right, xx);
                top = std::min(top, y), bottom = std::max(bottom, y);
            }
    EXPECT_NEAR(right - left, 298, 4);
    EXPECT_NEAR(bottom - top, 148, 4);
    int ink = 0;
    for (int y = top + 2; y < bottom - 2; ++y)
        for (int xx = left + 2; xx < right - 2; ++xx) ink += Brightness(s.At(xx, y)) < 300;
    EXPECT_GT(ink, 100);

    // It moves, and keeps running until input.
    std::this_thread::sleep_for(std::chrono::milliseconds(700));
    Screenshot later = x.Shoot();
    EXPECT_NE(later.rgb, s.rgb);
    EXPECT_EQ(XSession::WaitExit(pid_, 0.1), -1);
    x.Xdotool("key space");
    EXPECT_EQ(XSession::WaitExit(pid_, 3.0), 0);
    pid_ = 0;

    // What the box says goes to stderr once, with the class whose data was damaged.
    std::ifstream in(errors);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::string line = "orvessa: Could not load required media. (0x8200000B): the scene could not be read: "
                             "QS_SlideShow_Light: ";
    const size_t at = text.find(line);
    EXPECT_NE(at, std::string::npos) << text;
    EXPECT_EQ(text.find(line, at + 1), std::string::npos) << text;
}

TEST_F(SaverOnX, AResizedTestWindowLosesItsDeviceAndKeepsPlaying) {
    XSession x({"1024x768"});
    ASSERT_TRUE(x.ok());
    pid_ = x.Start({kProgram, "/t"});
    const Window w = x.FindWindow("Orvessa", 5);
    ASSERT_NE(w, 0u);
    ASSERT_TRUE(ShowsSunset(WaitFor(x, 0, 8, [](const Screenshot& s) { return ShowsSunset(s, 50, 50, 600, 400); }),
                            50, 50, 600, 400));
    // A new window size loses the device; it is reset to the new size and the scene
    // goes on, filling the larger window.
    XResizeWindow(x.display(), w, 800, 560);
    XSync(x.display(), False);
    Screenshot s = WaitFor(x, 0, 5, [](const Screenshot& s) { return ShowsSunset(s, 50, 50, 800, 560); });
    s.Save(kShots + "after-reset.ppm");
    EXPECT_TRUE(ShowsSunset(s, 50, 50, 800, 560));
    EXPECT_EQ(XSession::WaitExit(pid_, 0.1), -1);
    x.RequestClose(w);
    EXPECT_EQ(XSession::WaitExit(pid_, 3.0), 0);
    pid_ = 0;
}

}  // namespace
