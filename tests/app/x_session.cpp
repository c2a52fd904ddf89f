/*
 * Runs programs on a private X server and lets a test watch them from outside: their windows,
 * their pixels and how they end. The constructor brings up the server, a connection to it and a
 * private home folder. Start then launches a program through Spawn with an environment pointing at
 * both, and the pid it returns goes to WaitExit or Kill. Shoot and RequestClose use the session's
 * own X connection, while FindWindow and Xdotool run xdotool through a shell, so check ok() before
 * using any of them.
 */
#include "tests/app/x_session.h"

#include <signal.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <X11/Xutil.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

extern char** environ;

namespace {

// -screen i WxHx24 for each screen.
std::vector<std::string> ScreenArguments(const std::vector<std::string>& screens) {
    std::vector<std::string> args;
    // {"800x600"} becomes -screen 0 800x600x24; Shoot relies on the 24-bit depth when it unpacks
    // pixels.
    for (size_t i = 0; i < screens.size(); ++i) args.insert(args.end(), {"-screen", std::to_string(i), screens[i] + "x24"});
    return args;
}

// setpriv replaces itself with the program, so the pid returned is the program's own. 0 means that
// setpriv could not be started; a program that setpriv cannot run shows up later, as an exit code.
pid_t Spawn(const std::vector<std::string>& argv, const std::vector<std::string>& extraEnv,
            const std::string& stderrPath = "", const std::string& workingFolder = "") {
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        const std::string v(*e);
        // Dropped rather than overridden: with two entries of one name, a program would usually
        // see the first, inherited one. It also leaves DISPLAY unset when extraEnv has none.
        if (v.rfind("DISPLAY=", 0) == 0 || v.rfind("XDG_CONFIG_HOME=", 0) == 0 || v.rfind("WAYLAND_DISPLAY=", 0) == 0 ||
            v.rfind("TMPDIR=", 0) == 0)
            continue;
        env.push_back(v);
    }
    env.insert(env.end(), extraEnv.begin(), extraEnv.end());
    // The program dies with the test: a test process that ends early (a crash) leaves no
    // program playing on, which would also hold the test runner's output open until its timeout.
    std::vector<std::string> wrapped{"setpriv", "--pdeathsig", "KILL", "--"};
    wrapped.insert(wrapped.end(), argv.begin(), argv.end());
    // These point into wrapped and env, so neither may change before the spawn.
    std::vector<char*> args, envp;
    for (auto& a : wrapped) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    for (auto& e : env) envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    pid_t pid = 0;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    if (!stderrPath.empty())
        posix_spawn_file_actions_addopen(&actions, 2, stderrPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // File actions run in order, so a relative stderrPath is still opened from the test's folder,
    // but a relative program path is looked up in workingFolder.
    if (!workingFolder.empty()) posix_spawn_file_actions_addchdir_np(&actions, workingFolder.c_str());
    if (posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), envp.data()) != 0) pid = 0;
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

}  // namespace

// Outside the picture, and in an empty screenshot, the answer is 0, the same as black. At 800
// pixels wide, (400, 150) starts at byte (150 * 800 + 400) * 3 = 361200.
std::uint32_t Screenshot::At(int x, int y) const {
    if (x < 0 || y < 0 || x >= width || y >= height) return 0;
    const std::uint8_t* p = &rgb[(size_t(y) * size_t(width) + size_t(x)) * 3];
    return (std::uint32_t(p[0]) << 16) | (std::uint32_t(p[1]) << 8) | p[2];
}

void Screenshot::Save(const std::string& path) const {
    std::ofstream out(path, std::ios::binary);
    out << "P6\n" << width << " " << height << "\n255\n";
    out.write(reinterpret_cast<const char*>(rgb.data()), std::streamsize(rgb.size()));
}

// From 0 to 765, the top byte ignored: 0x102030 gives 16 + 32 + 48 = 96.
int Brightness(std::uint32_t c) { return int((c >> 16) & 0xFF) + int((c >> 8) & 0xFF) + int(c & 0xFF); }

XSession::XSession(std::vector<std::string> screens) : server_(ScreenArguments(screens)) {
    if (!server_.ok()) return;
    display_ = XOpenDisplay(name().c_str());
    // Process id and server number together keep the folders of sessions running side by side
    // apart.
    home_ = (std::filesystem::temp_directory_path() / ("orv-e2e-" + std::to_string(getpid()) + "-" +
                                                       std::to_string(server_.number())))
                .string();
    std::filesystem::create_directories(home_);
    std::filesystem::create_directories(tempFolder());
}

XSession::~XSession() {
    // Closed here because server_ is destroyed only after this body.
    if (display_) XCloseDisplay(display_);
    if (!home_.empty()) std::filesystem::remove_all(home_);
}

pid_t XSession::Start(const std::vector<std::string>& argv, const std::string& stderrPath, bool withDisplay,
                      const std::string& workingFolder) const {
    std::vector<std::string> env{"XDG_CONFIG_HOME=" + home_, "TMPDIR=" + tempFolder()};
    if (withDisplay) env.push_back("DISPLAY=" + name());
    return Spawn(argv, env, stderrPath, workingFolder);
}

int XSession::WaitExit(pid_t pid, double seconds) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    for (;;) {
        int status = 0;
        // A signal's number is added to 128, so SIGKILL gives 137. Success also reaps the process:
        // its code can be fetched only once.
        if (waitpid(pid, &status, WNOHANG) == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        if (std::chrono::steady_clock::now() > end) return -1;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

void XSession::Kill(pid_t pid) {
    // kill() takes 0 as the caller's whole process group, and 0 is what Start returns on failure.
    if (pid <= 0) return;
    kill(pid, SIGKILL);
    WaitExit(pid, 5);
}

Screenshot XSession::Shoot(int screen) const {
    // Straight from the server: a frame shown for a moment (the splash) is not missed while a
    // screenshot program starts.
    Screenshot shot;
    if (!display_ || screen < 0 || screen >= ScreenCount(display_)) return shot;
    const int w = DisplayWidth(display_, screen), h = DisplayHeight(display_, screen);
    // The root window's image includes the visible windows on top of it.
    XImage* image = XGetImage(display_, RootWindow(display_, screen), 0, 0, unsigned(w), unsigned(h), AllPlanes,
                              ZPixmap);
    if (!image) return shot;
    shot.rgb.resize(size_t(w) * size_t(h) * 3);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const unsigned long p = XGetPixel(image, x, y);   // TrueColor, 8 bits a channel
            std::uint8_t* out = &shot.rgb[(size_t(y) * size_t(w) + size_t(x)) * 3];
            out[0] = std::uint8_t(p >> 16);
            out[1] = std::uint8_t(p >> 8);
            out[2] = std::uint8_t(p);
        }
    XDestroyImage(image);
    // Set last, so ok() holds only once the pixels are in.
    shot.width = w;
    shot.height = h;
    return shot;
}

Window XSession::FindWindow(const std::string& windowName, double seconds) const {
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < end) {
        const std::string cmd = "DISPLAY=" + name() + " xdotool search --onlyvisible --name '^" + windowName + "$' 2>/dev/null";
        FILE* f = popen(cmd.c_str(), "r");
        unsigned long id = 0;
        // With no match xdotool prints nothing, the read fails and the search is repeated until
        // the time is up.
        const bool found = f && std::fscanf(f, "%lu", &id) == 1;
        if (f) pclose(f);
        if (found) return Window(id);
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return 0;
}

void XSession::RequestClose(Window window) const {
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = window;
    e.xclient.message_type = XInternAtom(display_, "WM_PROTOCOLS", False);
    e.xclient.format = 32;
    e.xclient.data.l[0] = long(XInternAtom(display_, "WM_DELETE_WINDOW", False));
    e.xclient.data.l[1] = CurrentTime;
    // With an empty event mask the message goes to the client that created the window.
    XSendEvent(display_, window, False, NoEventMask, &e);
    XFlush(display_);
}

int XSession::Xdotool(const std::string& args) const {
    const std::string cmd = "DISPLAY=" + name() + " xdotool " + args + " >/dev/null 2>&1";
    // This is the raw wait status: 0 is success, but on Linux an exit code of 1 comes back as 256.
    return std::system(cmd.c_str());
}
