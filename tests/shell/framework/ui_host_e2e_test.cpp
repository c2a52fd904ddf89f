// The program's own saver host on an X server of the test's own.
#include <gtest/gtest.h>
// After GoogleTest: Xlib's macros (None, Bool) would break its headers.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <unistd.h>

#include <cstdlib>
#include <vector>

#include "platform/ui/window.h"
#include "shell/framework/ui_host.h"
#include "support/xvfb.h"

namespace {

// The window's pixels as the X server holds them (RGB).
std::vector<std::uint32_t> ServerPixels(HWND window, int width, int height) {
    std::vector<std::uint32_t> pixels;
    Display* d = XOpenDisplay(nullptr);
    if (!d) return pixels;
    if (XImage* image = XGetImage(d, Window(orv::ui::X11IdOf(window)), 0, 0, unsigned(width), unsigned(height),
                                  AllPlanes, ZPixmap)) {
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) pixels.push_back(std::uint32_t(XGetPixel(image, x, y) & 0xFFFFFF));
        XDestroyImage(image);
    }
    XCloseDisplay(d);
    return pixels;
}

// A picture the host shows without a device stays through later paintings, which fill
// black only around it, until it is forgotten.
TEST(UiHost, AShownPictureOutlastsPaintingsUntilForgotten) {
    test_support::XvfbServer server;
    ASSERT_TRUE(server.ok());
    setenv("DISPLAY", server.display().c_str(), 1);
    std::unique_ptr<SaverHost> host = CreateUiSaverHost();
    host->SetWindowProc([&](HWND w, UINT m, WPARAM wp, LPARAM lp) { return host->DefWindowProc(w, m, wp, lp); });
    HWND window = host->CreateTestWindow(RECT{0, 0, 200, 100}, u"Orvessa");
    ASSERT_NE(window, nullptr) << host->LastWindowError();
    // Until the server has mapped it, what is drawn into the window is lost.
    bool painted = false;
    host->SetWindowProc([&](HWND w, UINT m, WPARAM wp, LPARAM lp) {
        if (m == WM_PAINT) painted = true;
        return host->DefWindowProc(w, m, wp, lp);
    });
    for (int i = 0; i < 500 && !painted; ++i) {
        MSG msg;
        while (host->PeekMessage(&msg)) host->DispatchMessage(msg);
        if (!painted) usleep(10000);
    }
    ASSERT_TRUE(painted);
    const std::uint32_t green[4] = {0xFF00FF00, 0xFF00FF00, 0xFF00FF00, 0xFF00FF00};
    ASSERT_TRUE(host->ShowPicture(window, RECT{50, 20, 90, 60}, green, 2, 2));
    const auto paint = [&] {
        PaintSurface* surface = host->BeginPaint(window);
        ASSERT_NE(surface, nullptr);
        surface->FillRect(host->GetClientRect(window), RGB(0, 0, 0));
        host->EndPaint(window);
    };
    paint();
    std::vector<std::uint32_t> pixels = ServerPixels(window, 200, 100);
    ASSERT_EQ(pixels.size(), 200u * 100u);
    EXPECT_EQ(pixels[40 * 200 + 70], 0x00FF00u);
    EXPECT_EQ(pixels[40 * 200 + 30], 0u);
    EXPECT_EQ(pixels[80 * 200 + 70], 0u);
    host->ForgetPicture(window);
    paint();
    pixels = ServerPixels(window, 200, 100);
    ASSERT_EQ(pixels.size(), 200u * 100u);
    EXPECT_EQ(pixels[40 * 200 + 70], 0u);
    host->DestroyWindow(window);
}

}  // namespace
