// Windows, input and monitors on an Xvfb of the test's own, driven with xdotool.
#include <gtest/gtest.h>
// After GoogleTest: Xlib's macros (None, Bool) would break its headers.
#include <SDL.h>
#include <epoxy/gl.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <csignal>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "platform/d3d9/gl_context.h"
#include "platform/ui/clock.h"
#include "platform/ui/end_signals.h"
#include "platform/ui/message_loop.h"
#include "platform/ui/monitors.h"
#include "platform/ui/window.h"
#include "xvfb.h"

namespace orv::ui {
namespace {



std::vector<MSG> g_seen;
LRESULT (*g_setCursorAnswer)(HWND) = nullptr;

LRESULT RecordingProc(HWND w, UINT m, WPARAM wp, LPARAM lp) {
    g_seen.push_back(MSG{w, m, wp, lp});
    if (m == WM_SETCURSOR && g_setCursorAnswer) return g_setCursorAnswer(w);
    return DefWindowProc(w, m, wp, lp);
}

class WindowE2e : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(xvfb_.ok()) << "Xvfb did not start";
        g_seen.clear();
        g_setCursorAnswer = nullptr;
        WNDCLASS cls;
        cls.style = CS_HREDRAW | CS_VREDRAW;
        cls.lpfnWndProc = RecordingProc;
        cls.hCursor = LoadArrowCursor();
        cls.lpszClassName = u"SaverWndClass";
        RegisterClass(cls);
        std::string error;
        ASSERT_TRUE(InitVideo(&error)) << error;
    }
    void TearDown() override { ShutdownVideo(); }

    // Runs the loop as the saver does until `done` or the time is up.
    bool PumpUntil(const std::function<bool()>& done, DWORD ms = 5000) {
        const DWORD start = timeGetTime();
        while (timeGetTime() - start < ms) {
            MSG msg;
            while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
                TranslateMessage(&msg);
                DispatchMessage(&msg);
            }
            if (done()) return true;
            Sleep(5);
        }
        return done();
    }
    static const MSG* Find(UINT message) {
        for (const MSG& m : g_seen)
            if (m.message == message) return &m;
        return nullptr;
    }
    HWND TestWindow() {
        return CreateWindowEx(0, u"SaverWndClass", u"Orvessa", WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_VISIBLE,
                              50, 50, 600, 400, nullptr);
    }
    std::string Xdo(const std::string& args) { return test::Run("xdotool " + args + " 2>&1"); }
    // A mapped window of the test's own, as a desktop's settings make for a preview.
    static Window MappedParent(Display* d, int x, int y, unsigned width, unsigned height, unsigned long background) {
        const Window id = XCreateSimpleWindow(d, DefaultRootWindow(d), x, y, width, height, 0, 0, background);
        XMapWindow(d, id);
        XSync(d, False);
        return id;
    }
    // A 1024 x 768 full-screen window, painted once.
    HWND PaintedFullScreenWindow() {
        HWND window = CreateWindowEx(WS_EX_TOPMOST, u"SaverWndClass", u"Orvessa", WS_POPUP | WS_VISIBLE, 0, 0, 1024,
                                     768, nullptr);
        if (window) PumpUntil([] { return Find(WM_PAINT) != nullptr; });
        return window;
    }
    // Shared-memory images the process has mapped: a window surface is one.
    static std::size_t SharedImages() {
        std::ifstream maps("/proc/self/maps");
        const std::string text((std::istreambuf_iterator<char>(maps)), std::istreambuf_iterator<char>());
        std::size_t count = 0;
        for (std::size_t at = text.find("SYSV"); at != std::string::npos; at = text.find("SYSV", at + 1)) ++count;
        return count;
    }
    // The window's pixels as the X server holds them (RGB), from its top-left corner.
    static std::vector<std::uint32_t> ServerPixels(HWND window, int width, int height) {
        std::vector<std::uint32_t> pixels;
        Display* d = XOpenDisplay(nullptr);
        if (!d) return pixels;
        if (XImage* image = XGetImage(d, Window(X11IdOf(window)), 0, 0, unsigned(width), unsigned(height), AllPlanes,
                                      ZPixmap)) {
            for (int y = 0; y < height; ++y)
                for (int x = 0; x < width; ++x) pixels.push_back(std::uint32_t(XGetPixel(image, x, y) & 0xFFFFFF));
            XDestroyImage(image);
        }
        XCloseDisplay(d);
        return pixels;
    }

    test::Xvfb xvfb_;
};

TEST_F(WindowE2e, TestWindowHasA600By400ClientAreaAt50And50) {
    HWND window = TestWindow();
    ASSERT_NE(window, nullptr) << LastUiError();
    ASSERT_TRUE(PumpUntil([] { return Find(WM_PAINT) != nullptr; })) << "a new visible window is painted";
    RECT client, screen;
    ASSERT_TRUE(GetClientRect(window, &client));
    EXPECT_EQ(client, (RECT{0, 0, 600, 400}));
    ASSERT_TRUE(GetWindowRect(window, &screen));
    EXPECT_EQ(screen, (RECT{50, 50, 650, 450}));
    // What the X server says, not what SDL remembers.
    const std::string info = test::Run("xwininfo -id " + std::to_string(X11IdOf(window)));
    EXPECT_NE(info.find("Absolute upper-left X:  50"), std::string::npos) << info;
    EXPECT_NE(info.find("Absolute upper-left Y:  50"), std::string::npos) << info;
    EXPECT_NE(info.find("Width: 600"), std::string::npos) << info;
    EXPECT_NE(info.find("Height: 400"), std::string::npos) << info;
    EXPECT_NE(SdlWindowOf(window), nullptr);
    EXPECT_EQ(MonitorFromWindow(window, MONITOR_DEFAULTTONULL), MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTONULL));
}

TEST_F(WindowE2e, KeyClickAndMoveArriveThroughTheLoop) {
    HWND window = TestWindow();
    ASSERT_NE(window, nullptr) << LastUiError();
    PumpUntil([] { return Find(WM_PAINT) != nullptr; });
    // A new window is active: keys reach it without anyone focusing it.
    ASSERT_TRUE(PumpUntil([] { return Find(WM_ACTIVATEAPP) != nullptr; }));
    EXPECT_EQ(Find(WM_ACTIVATEAPP)->wParam, WPARAM(TRUE));
    EXPECT_EQ(GetForegroundWindow(), window);

    Xdo("key a");
    ASSERT_TRUE(PumpUntil([] { return Find(WM_KEYDOWN) != nullptr; }));
    EXPECT_EQ(Find(WM_KEYDOWN)->hwnd, window);
    EXPECT_EQ(Find(WM_KEYDOWN)->wParam, WPARAM('A'));

    g_seen.clear();
    Xdo("mousemove 170 190");
    ASSERT_TRUE(PumpUntil([] { return Find(WM_MOUSEMOVE) != nullptr; }));
    const MSG* move = nullptr;
    for (const MSG& m : g_seen)
        if (m.message == WM_MOUSEMOVE) move = &m;
    EXPECT_EQ(GET_X_LPARAM(move->lParam), 120) << "client coordinates";
    EXPECT_EQ(GET_Y_LPARAM(move->lParam), 140);
    ASSERT_NE(Find(WM_SETCURSOR), nullptr);
    EXPECT_LT(Find(WM_SETCURSOR) - &g_seen[0], Find(WM_MOUSEMOVE) - &g_seen[0]) << "the cursor is asked for first";

    Xdo("click 1");
    ASSERT_TRUE(PumpUntil([] { return Find(WM_LBUTTONDOWN) != nullptr; }));
    EXPECT_EQ(GET_X_LPARAM(Find(WM_LBUTTONDOWN)->lParam), 120);
    EXPECT_EQ(GET_Y_LPARAM(Find(WM_LBUTTONDOWN)->lParam), 140);
    Xdo("click 3");
    EXPECT_TRUE(PumpUntil([] { return Find(WM_RBUTTONDOWN) != nullptr; }));
    POINT cursor;
    ASSERT_TRUE(GetCursorPos(&cursor));
    EXPECT_EQ(cursor, (POINT{170, 190}));
}

TEST_F(WindowE2e, FocusLeavingTheProgramDeactivatesIt) {
    HWND window = TestWindow();
    ASSERT_NE(window, nullptr);
    Xdo("windowfocus --sync " + std::to_string(X11IdOf(window)));
    ASSERT_TRUE(PumpUntil([] { return Find(WM_ACTIVATEAPP) != nullptr; }));
    g_seen.clear();
    // Another program's window takes the focus.
    Display* other = XOpenDisplay(nullptr);
    ASSERT_NE(other, nullptr);
    Window w = XCreateSimpleWindow(other, DefaultRootWindow(other), 700, 500, 100, 100, 0, 0, 0);
    XMapWindow(other, w);
    XSync(other, False);
    Xdo("windowfocus --sync " + std::to_string(w));
    ASSERT_TRUE(PumpUntil([] { return Find(WM_ACTIVATEAPP) != nullptr; }));
    EXPECT_EQ(Find(WM_ACTIVATEAPP)->wParam, WPARAM(FALSE));
    EXPECT_EQ(Find(WM_ACTIVATEAPP)->hwnd, window);
    XCloseDisplay(other);
}

TEST_F(WindowE2e, WindowSystemCloseDestroysTheWindow) {
    HWND window = TestWindow();
    ASSERT_NE(window, nullptr);
    PumpUntil([] { return Find(WM_PAINT) != nullptr; });
    // What a window manager sends when the user closes the window.
    Display* d = XOpenDisplay(nullptr);
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = Window(X11IdOf(window));
    e.xclient.message_type = XInternAtom(d, "WM_PROTOCOLS", False);
    e.xclient.format = 32;
    e.xclient.data.l[0] = long(XInternAtom(d, "WM_DELETE_WINDOW", False));
    e.xclient.data.l[1] = CurrentTime;
    XSendEvent(d, e.xclient.window, False, NoEventMask, &e);
    XSync(d, False);
    XCloseDisplay(d);
    ASSERT_TRUE(PumpUntil([] { return Find(WM_DESTROY) != nullptr; }));
    EXPECT_NE(Find(WM_CLOSE), nullptr);
    EXPECT_LT(Find(WM_CLOSE) - &g_seen[0], Find(WM_DESTROY) - &g_seen[0]);
    EXPECT_FALSE(IsWindow(window));
    EXPECT_FALSE(PostMessage(window, WM_APP, 0, 0)) << "a destroyed window takes no messages";
}

TEST_F(WindowE2e, TerminationSignalClosesTheMainWindow) {
    HWND window = TestWindow();
    ASSERT_NE(window, nullptr);
    HWND second = CreateWindowEx(0, u"SaverWndClass", u"Orvessa", WS_POPUP | WS_VISIBLE, 700, 0, 100, 100, nullptr);
    ASSERT_NE(second, nullptr);
    InstallEndSignals();
    // What the desktop's saver daemon sends to end a saver.
    raise(SIGTERM);
    ASSERT_TRUE(PumpUntil([] { return Find(WM_DESTROY) != nullptr; }));
    EXPECT_EQ(Find(WM_CLOSE)->hwnd, window);
    EXPECT_FALSE(IsWindow(window));
    EXPECT_TRUE(IsWindow(second));
    // Each signal is delivered once: a hang-up closes the window that is main now.
    g_seen.clear();
    raise(SIGHUP);
    ASSERT_TRUE(PumpUntil([] { return Find(WM_DESTROY) != nullptr; }));
    EXPECT_EQ(Find(WM_CLOSE)->hwnd, second);
    EXPECT_FALSE(IsWindow(second));
}

TEST_F(WindowE2e, PrivateMessagesTimersAndPaintReachTheWindow) {
    HWND window = TestWindow();
    ASSERT_NE(window, nullptr);
    PumpUntil([] { return Find(WM_PAINT) != nullptr; });
    g_seen.clear();
    // The preview's wait: WM_USER, then a 500 ms timer, pumped for this window alone.
    ASSERT_TRUE(PostMessage(window, WM_USER, 0, 0));
    ASSERT_TRUE(PostMessage(window, WM_APP, 9, 0));
    ASSERT_EQ(SetTimer(window, 1, 50), 1u);
    MSG msg;
    ASSERT_EQ(GetMessage(&msg, window, 0, 0), TRUE);
    EXPECT_EQ(msg.message, WM_USER);
    ASSERT_EQ(GetMessage(&msg, window, 0, 0), TRUE);
    EXPECT_EQ(msg.message, WM_APP);
    EXPECT_EQ(msg.wParam, 9u);
    ASSERT_EQ(GetMessage(&msg, window, 0, 0), TRUE);
    EXPECT_EQ(msg.message, WM_TIMER);
    EXPECT_EQ(msg.hwnd, window);
    KillTimer(window, 1);
    RECT part{10, 10, 20, 20};
    InvalidateRect(window, &part, FALSE);
    ASSERT_TRUE(PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.message, WM_PAINT);
    PAINTSTRUCT ps;
    ASSERT_TRUE(BeginPaint(window, &ps));
    EXPECT_EQ(ps.rcPaint, part);
    EndPaint(window, &ps);
    EXPECT_FALSE(PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) << "painted once";
}

TEST_F(WindowE2e, FullScreenWindowCoversItsMonitorAndTheErrorBoxCanBeShown) {
    const auto devices = ListDisplayDevices();
    ASSERT_EQ(devices.size(), 1u);
    EXPECT_EQ(devices[0].rect, (RECT{0, 0, 1024, 768}));
    EXPECT_TRUE(devices[0].stateFlags & DISPLAY_DEVICE_ATTACHED_TO_DESKTOP);
    HWND window = CreateWindowEx(WS_EX_TOPMOST, u"SaverWndClass", u"Orvessa", WS_POPUP | WS_VISIBLE, 0, 0, 1024,
                                 768, nullptr);
    ASSERT_NE(window, nullptr) << LastUiError();
    PumpUntil([] { return Find(WM_PAINT) != nullptr; });
    const std::string info = test::Run("xwininfo -id " + std::to_string(X11IdOf(window)));
    EXPECT_NE(info.find("Width: 1024"), std::string::npos) << info;
    EXPECT_NE(info.find("Height: 768"), std::string::npos) << info;
    // The cursor goes when the procedure asks for none.
    g_setCursorAnswer = [](HWND) -> LRESULT {
        SetCursor(nullptr);
        return 1;
    };
    Xdo("mousemove 500 400");
    ASSERT_TRUE(PumpUntil([] { return Find(WM_MOUSEMOVE) != nullptr; }));
    EXPECT_EQ(SDL_ShowCursor(SDL_QUERY), SDL_DISABLE);
    // Without a device the window shows a bitmap: read it back from the server.
    std::vector<std::uint32_t> red(40 * 20, 0xFFFF0000);
    ASSERT_TRUE(FillWindowRect(window, RECT{0, 0, 1024, 768}, RGB(0, 0, 0)));
    ASSERT_TRUE(BlitToWindow(window, 100, 200, 40, 20, red.data()));
    Display* d = XOpenDisplay(nullptr);
    XImage* image = XGetImage(d, Window(X11IdOf(window)), 0, 0, 1024, 768, AllPlanes, ZPixmap);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(XGetPixel(image, 110, 210) & 0xFFFFFF, 0xFF0000u);
    EXPECT_EQ(XGetPixel(image, 90, 210) & 0xFFFFFF, 0u);
    XDestroyImage(image);
    XCloseDisplay(d);
}

// A GL window's visual may be direct-colour (SDL gives it a linear colormap): the server
// still fills it in the colour asked for, and no shared image of the window is made for it.
TEST_F(WindowE2e, TheServerFillsAWindowOfAnyVisualInTheColourAskedFor) {
    HWND window = PaintedFullScreenWindow();
    ASSERT_NE(window, nullptr) << LastUiError();
    const std::size_t before = SharedImages();
    ASSERT_TRUE(FillWindowRect(window, RECT{0, 0, 1024, 768}, RGB(20, 140, 230)));
    EXPECT_EQ(SharedImages(), before);
    const std::vector<std::uint32_t> pixels = ServerPixels(window, 1024, 768);
    ASSERT_EQ(pixels.size(), 1024u * 768u);
    EXPECT_EQ(pixels[384 * 1024 + 512], 0x148CE6u);
}

// A picture stretched by the CPU, as a linearly filtered texture would be, goes to the server
// as it is: its corners and a mixed column in between, the window outside left alone, and no
// shared image of the window made for it.
TEST_F(WindowE2e, AStretchedPictureIsDrawnByTheServerWithBilinearMixes) {
    HWND window = PaintedFullScreenWindow();
    ASSERT_NE(window, nullptr) << LastUiError();
    ASSERT_TRUE(FillWindowRect(window, RECT{0, 0, 1024, 768}, RGB(0, 0, 0)));
    // 2 x 1: red, blue; stretched to 8 x 4 at (100, 50).
    const std::uint32_t picture[2] = {0xFFFF0000, 0xFF0000FF};
    const std::vector<std::uint32_t> stretched = StretchPicture(picture, 2, 1, 8, 4);
    ASSERT_EQ(stretched.size(), 32u);
    const std::size_t before = SharedImages();
    ASSERT_TRUE(BlitToWindow(window, 100, 50, 8, 4, stretched.data()));
    EXPECT_EQ(SharedImages(), before);
    const std::vector<std::uint32_t> pixels = ServerPixels(window, 200, 100);
    ASSERT_EQ(pixels.size(), 200u * 100u);
    const auto at = [&](int x, int y) { return pixels[std::size_t(y) * 200 + std::size_t(x)]; };
    EXPECT_EQ(at(100, 50), 0xFF0000u);   // clamped at the edges
    EXPECT_EQ(at(107, 53), 0x0000FFu);
    // Column 3 samples at texel 0.375 of the way to blue, column 4 at 0.625.
    EXPECT_EQ(at(103, 51), 0x9F0060u);
    EXPECT_EQ(at(104, 51), 0x60009Fu);
    EXPECT_EQ(at(99, 50), 0u);
    EXPECT_EQ(at(108, 54), 0u);
    EXPECT_TRUE(StretchPicture(picture, 2, 1, 0, 4).empty());
    EXPECT_TRUE(StretchPicture(picture, 0, 1, 8, 4).empty());
}

// The device keeps depth in its own surfaces: a window's depth, stencil or multisample
// buffers would only be cleared and kept by the driver every frame. The visual is of the
// screen's depth (a 32-bit one would be blended by a compositor), and the window shows
// what is drawn.
TEST_F(WindowE2e, TheDevicesWindowsHaveOnlyDoubleBufferedColour) {
    Display* d = XOpenDisplay(nullptr);
    ASSERT_NE(d, nullptr);
    const Window parentId = MappedParent(d, 0, 0, 320, 240, 0xFFFFFF);
    HWND parent = WindowFromX11Id(parentId);
    ASSERT_NE(parent, nullptr) << LastUiError();
    const struct {
        const char* name;
        std::function<HWND()> create;
    } cases[] = {
        {"full screen",
         [] { return CreateWindowEx(WS_EX_TOPMOST, u"SaverWndClass", u"Orvessa", WS_POPUP | WS_VISIBLE, 0, 0, 1024,
                                    768, nullptr); }},
        {"preview", [parent] {
             return CreateWindowEx(0, u"SaverWndClass", u"Orvessa", WS_CHILD | WS_VISIBLE, 0, 0, 320, 240, parent);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        HWND window = c.create();
        ASSERT_NE(window, nullptr) << LastUiError();
        XWindowAttributes attributes;
        ASSERT_TRUE(XGetWindowAttributes(d, Window(X11IdOf(window)), &attributes));
        EXPECT_EQ(attributes.depth, DefaultDepth(d, DefaultScreen(d)));
        std::string error;
        std::unique_ptr<orv::d3d9::GlContext> gl = orv::d3d9::CreateSdlContext(SdlWindowOf(window), &error);
        ASSERT_NE(gl, nullptr) << error;
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        // A default framebuffer without depth or stencil bits has no such attachment.
        for (const GLenum attachment : {GLenum(GL_DEPTH), GLenum(GL_STENCIL)}) {
            GLint type = -1;
            glGetFramebufferAttachmentParameteriv(GL_FRAMEBUFFER, attachment, GL_FRAMEBUFFER_ATTACHMENT_OBJECT_TYPE,
                                                  &type);
            EXPECT_EQ(type, GL_NONE) << (attachment == GL_DEPTH ? "depth" : "stencil");
        }
        GLint samples = -1, red = 0;
        GLboolean doubleBuffered = GL_FALSE;
        glGetIntegerv(GL_SAMPLES, &samples);
        glGetBooleanv(GL_DOUBLEBUFFER, &doubleBuffered);
        glGetFramebufferAttachmentParameteriv(GL_FRAMEBUFFER, GL_BACK_LEFT, GL_FRAMEBUFFER_ATTACHMENT_RED_SIZE, &red);
        EXPECT_EQ(samples, 0);
        EXPECT_TRUE(doubleBuffered);
        EXPECT_EQ(red, 8);
        glClearColor(0, 0, 1, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        gl->Swap();
        glFinish();
        XImage* image = XGetImage(d, Window(X11IdOf(window)), 10, 10, 1, 1, AllPlanes, ZPixmap);
        ASSERT_NE(image, nullptr);
        EXPECT_EQ(XGetPixel(image, 0, 0) & 0xFFFFFF, 0x0000FFu);
        XDestroyImage(image);
        gl.reset();
        DestroyWindow(window);
    }
    XDestroyWindow(d, parentId);
    XCloseDisplay(d);
}

// The parent is the test's own X11 window, as the screensaver settings of the desktop
// would give it on the command line.
TEST_F(WindowE2e, PreviewChildFillsTheParentAndEndsWithIt) {
    Display* d = XOpenDisplay(nullptr);
    ASSERT_NE(d, nullptr);
    const Window parentId = MappedParent(d, 200, 100, 320, 240, 0xFFFFFF);

    EXPECT_EQ(WindowFromX11Id(parentId + 12345), nullptr) << "no such window";
    HWND parent = WindowFromX11Id(parentId);
    ASSERT_NE(parent, nullptr) << LastUiError();
    RECT client;
    ASSERT_TRUE(GetClientRect(parent, &client));
    EXPECT_EQ(client, (RECT{0, 0, 320, 240}));
    HWND preview = CreateWindowEx(0, u"SaverWndClass", u"Orvessa", WS_CHILD | WS_VISIBLE, 0, 0, client.right,
                                  client.bottom, parent);
    ASSERT_NE(preview, nullptr) << LastUiError();
    EXPECT_EQ(GetParent(preview), parent);

    Window root, up, *children = nullptr;
    unsigned count = 0;
    ASSERT_TRUE(XQueryTree(d, parentId, &root, &up, &children, &count));
    ASSERT_EQ(count, 1u);
    EXPECT_EQ(children[0], Window(X11IdOf(preview)));
    XFree(children);
    RECT screen;
    ASSERT_TRUE(GetWindowRect(preview, &screen));
    EXPECT_EQ(screen, (RECT{200, 100, 520, 340}));

    // Black while it waits for its device, then a GL context renders into it.
    ASSERT_TRUE(FillWindowRect(preview, RECT{0, 0, 320, 240}, RGB(0, 0, 0)));
    SDL_Window* sdl = SdlWindowOf(preview);
    ASSERT_NE(sdl, nullptr);
    std::string error;
    std::unique_ptr<orv::d3d9::GlContext> gl = orv::d3d9::CreateSdlContext(sdl, &error);
    ASSERT_NE(gl, nullptr) << error;
    glClearColor(0, 1, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    gl->Swap();
    glFinish();
    XImage* image = XGetImage(d, parentId, 0, 0, 320, 240, AllPlanes, ZPixmap);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(XGetPixel(image, 160, 120) & 0xFFFFFF, 0x00FF00u);
    EXPECT_EQ(XGetPixel(image, 5, 235) & 0xFFFFFF, 0x00FF00u);
    XDestroyImage(image);
    gl.reset();

    // The parent's owner resizes it, then closes it: the preview follows and is destroyed.
    XResizeWindow(d, parentId, 400, 300);
    XSync(d, False);
    ASSERT_TRUE(PumpUntil([] { return Find(WM_SIZE) != nullptr; }));
    EXPECT_EQ(LOWORD(DWORD(Find(WM_SIZE)->lParam)), 400);
    ASSERT_TRUE(GetClientRect(preview, &client));
    EXPECT_EQ(client, (RECT{0, 0, 400, 300}));
    XDestroyWindow(d, parentId);
    XSync(d, False);
    ASSERT_TRUE(PumpUntil([] { return Find(WM_DESTROY) != nullptr; }));
    EXPECT_EQ(Find(WM_DESTROY)->hwnd, preview);
    EXPECT_FALSE(IsWindow(preview));
    EXPECT_FALSE(IsWindow(parent));
    XCloseDisplay(d);
}



// The parent's program may close it at any moment, also between our look at the window
// and the picture we put into it: the requests that then fail end nothing.
TEST_F(WindowE2e, PaintingAPreviewWhoseParentVanishedEndsNothing) {
    Display* d = XOpenDisplay(nullptr);
    ASSERT_NE(d, nullptr);
    const Window parentId = MappedParent(d, 10, 10, 200, 150, 0);
    HWND parent = WindowFromX11Id(parentId);
    ASSERT_NE(parent, nullptr);
    HWND preview = CreateWindowEx(0, u"SaverWndClass", u"", WS_CHILD | WS_VISIBLE, 0, 0, 200, 150, parent);
    ASSERT_NE(preview, nullptr) << LastUiError();
    const std::vector<std::uint32_t> pixels(200 * 150, 0xFF336699u);
    ASSERT_TRUE(BlitToWindow(preview, 0, 0, 200, 150, pixels.data()));
    std::string error;
    std::unique_ptr<orv::d3d9::GlContext> gl = orv::d3d9::CreateSdlContext(SdlWindowOf(preview), &error);
    ASSERT_NE(gl, nullptr) << error;
    XDestroyWindow(d, parentId);
    XSync(d, False);
    // The loop has not heard of it yet: these reach a window the server has destroyed.
    BlitToWindow(preview, 0, 0, 200, 150, pixels.data());
    FillWindowRect(preview, RECT{0, 0, 50, 50}, RGB(255, 0, 0));
    gl->Swap();
    gl.reset();
    ASSERT_TRUE(PumpUntil([] { return Find(WM_DESTROY) != nullptr; }));
    EXPECT_FALSE(IsWindow(preview));
    EXPECT_FALSE(BlitToWindow(preview, 0, 0, 200, 150, pixels.data()));
    XCloseDisplay(d);
}

TEST_F(WindowE2e, DestroyedPreviewLeavesItsParentAlone) {
    Display* d = XOpenDisplay(nullptr);
    const Window parentId = MappedParent(d, 0, 0, 160, 120, 0);
    HWND parent = WindowFromX11Id(parentId);
    ASSERT_NE(parent, nullptr);
    EXPECT_EQ(WindowFromX11Id(parentId), parent) << "one handle per window";
    EXPECT_EQ(CreateWindowEx(0, u"SaverWndClass", u"", WS_CHILD | WS_VISIBLE, 0, 0, 0, 0, parent), nullptr)
        << "an empty parent gives no preview";
    HWND preview = CreateWindowEx(0, u"SaverWndClass", u"", WS_CHILD | WS_VISIBLE, 0, 0, 160, 120, parent);
    ASSERT_NE(preview, nullptr) << LastUiError();
    EXPECT_FALSE(DestroyWindow(parent)) << "another program's window is not ours to destroy";
    EXPECT_FALSE(PostMessage(parent, WM_USER, 0, 0));
    ASSERT_TRUE(DestroyWindow(preview));
    EXPECT_NE(Find(WM_DESTROY), nullptr);
    Window root, up, *children = nullptr;
    unsigned count = 99;
    ASSERT_TRUE(XQueryTree(d, parentId, &root, &up, &children, &count));
    EXPECT_EQ(count, 0u);
    if (children) XFree(children);
    EXPECT_TRUE(IsWindow(parent));
    XCloseDisplay(d);
}

// SDL sees two displays under Xvfb only as two X screens (neither Xinerama nor RandR
// give it two on one screen). Each X screen starts at 0,0 on its own; the monitors lie
// side by side, so a window placed on one is made on its screen.
TEST(TwoMonitors, TwoXScreensAreListedAsTwoDisplays) {
    test::Xvfb xvfb("-screen 0 800x600x24 -screen 1 640x480x24");
    ASSERT_TRUE(xvfb.ok());
    ASSERT_TRUE(InitVideo());
    const auto devices = ListDisplayDevices();
    ASSERT_EQ(devices.size(), 2u);
    EXPECT_EQ(devices[0].rect, (RECT{0, 0, 800, 600}));
    EXPECT_EQ(devices[1].rect, (RECT{800, 0, 1440, 480}));
    EXPECT_TRUE(devices[0].stateFlags & DISPLAY_DEVICE_PRIMARY_DEVICE);
    EXPECT_FALSE(devices[1].stateFlags & DISPLAY_DEVICE_PRIMARY_DEVICE);
    EXPECT_NE(devices[0].deviceName, devices[1].deviceName);
    std::vector<HMONITOR> monitors;
    EnumDisplayMonitors([&](HMONITOR m, const RECT&) { return monitors.push_back(m), TRUE; });
    ASSERT_EQ(monitors.size(), 2u);
    MONITORINFO info;
    ASSERT_TRUE(GetMonitorInfo(monitors[1], &info));
    EXPECT_EQ(info.rcMonitor, devices[1].rect);
    EXPECT_EQ(info.dwFlags, 0u);
    ASSERT_TRUE(GetMonitorInfo(monitors[0], &info));
    EXPECT_EQ(info.dwFlags, MONITORINFOF_PRIMARY);
    EXPECT_FALSE(GetMonitorInfo(reinterpret_cast<HMONITOR>(std::intptr_t(3)), &info));
    EXPECT_EQ(MonitorFromPoint(POINT{5000, 100}, MONITOR_DEFAULTTONULL), nullptr);
    EXPECT_EQ(MonitorFromPoint(POINT{5000, 100}, MONITOR_DEFAULTTONEAREST), monitors[1]);
    EXPECT_EQ(MonitorFromPoint(POINT{-5000, 100}, MONITOR_DEFAULTTONEAREST), monitors[0]);
    EXPECT_EQ(MonitorFromPoint(POINT{5000, 100}, MONITOR_DEFAULTTOPRIMARY), monitors[0]);
    EXPECT_EQ(MonitorFromPoint(POINT{900, 100}, MONITOR_DEFAULTTONULL), monitors[1]);

    // A full-screen window per monitor, the later ones owned by the first.
    WNDCLASS cls;
    cls.lpfnWndProc = RecordingProc;
    cls.lpszClassName = u"SaverWndClass";
    RegisterClass(cls);
    HWND first = CreateWindowEx(WS_EX_TOPMOST, u"SaverWndClass", u"Orvessa", WS_POPUP | WS_VISIBLE, 0, 0, 800, 600,
                                nullptr);
    HWND other = CreateWindowEx(WS_EX_TOPMOST, u"SaverWndClass", u"Orvessa", WS_POPUP | WS_VISIBLE, 800, 0, 640,
                                480, first);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(other, nullptr) << LastUiError();
    EXPECT_EQ(GetParent(other), first);

    Display* d = XOpenDisplay(nullptr);
    ASSERT_NE(d, nullptr);
    const auto rootOf = [d](HWND w) {
        XWindowAttributes attributes;
        return XGetWindowAttributes(d, Window(X11IdOf(w)), &attributes) ? attributes.root : 0;
    };
    EXPECT_EQ(rootOf(first), RootWindow(d, 0));
    EXPECT_EQ(rootOf(other), RootWindow(d, 1)) << "the second monitor's window is on the second X screen";
    RECT placed;
    ASSERT_TRUE(GetWindowRect(other, &placed));
    EXPECT_EQ(placed, (RECT{800, 0, 1440, 480}));
    EXPECT_EQ(MonitorFromWindow(other, MONITOR_DEFAULTTONULL), monitors[1]);
    EXPECT_EQ(MonitorFromWindow(first, MONITOR_DEFAULTTONULL), monitors[0]);
    ASSERT_NE(SdlWindowOf(other), nullptr) << "a device can be made on it";
    // Placing it again on its monitor keeps it at the screen's corner.
    ASSERT_TRUE(SetWindowPos(other, HWND_TOPMOST, 800, 0, 640, 480, SWP_NOACTIVATE));
    XSync(d, False);
    ASSERT_TRUE(GetWindowRect(other, &placed));
    EXPECT_EQ(placed, (RECT{800, 0, 1440, 480}));
    // Painted black while it waits, and the pointer moving over it is its input.
    EXPECT_TRUE(FillWindowRect(other, RECT{0, 0, 640, 480}, RGB(0, 0, 0)));
    g_seen.clear();
    test::Run("xdotool mousemove --screen 1 100 100 sleep 0.1 mousemove --screen 1 140 120");
    const DWORD start = timeGetTime();
    const auto movedOver = [&] {
        for (const MSG& m : g_seen)
            if (m.message == WM_MOUSEMOVE && m.hwnd == other) return true;
        return false;
    };
    while (!movedOver() && timeGetTime() - start < 3000) {
        MSG msg;
        while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessage(&msg);
        Sleep(5);
    }
    EXPECT_TRUE(movedOver());
    XCloseDisplay(d);
    g_seen.clear();
    DestroyWindow(first);
    EXPECT_FALSE(IsWindow(other)) << "owned windows go with their owner";
    ASSERT_EQ(g_seen.size(), 2u);
    EXPECT_EQ(g_seen[0].hwnd, other);
    EXPECT_EQ(g_seen[1].hwnd, first);
    ShutdownVideo();
}

}  // namespace
}  // namespace orv::ui
