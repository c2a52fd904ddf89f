#include "xvfb.h"

#include <X11/Xlib.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <vector>

namespace orv::test {

Xvfb::Xvfb(const std::string& screens) {
    for (int n = 100 + int(getpid() % 400), tries = 0; tries < 200; ++n, ++tries) {
        struct stat st;
        const std::string lock = "/tmp/.X" + std::to_string(n) + "-lock";
        const std::string socket = "/tmp/.X11-unix/X" + std::to_string(n);
        if (stat(lock.c_str(), &st) == 0 || stat(socket.c_str(), &st) == 0) continue;
        const std::string display = ":" + std::to_string(n);
        std::vector<std::string> args{"Xvfb", display, "-nolisten", "tcp", "-noreset"};
        std::istringstream extra(screens);
        for (std::string word; extra >> word;) args.push_back(word);
        const pid_t pid = fork();
        if (pid == 0) {
            std::vector<char*> argv;
            for (auto& a : args) argv.push_back(a.data());
            argv.push_back(nullptr);
            freopen("/dev/null", "w", stdout);
            freopen("/dev/null", "w", stderr);
            execvp("Xvfb", argv.data());
            _exit(127);
        }
        if (pid < 0) return;
        // Wait until it answers; a server that dies (the number was taken) means the next number.
        for (int i = 0; i < 100; ++i) {
            int status;
            if (waitpid(pid, &status, WNOHANG) == pid) break;
            if (Display* d = XOpenDisplay(display.c_str())) {
                XCloseDisplay(d);
                pid_ = pid;
                display_ = display;
                setenv("DISPLAY", display.c_str(), 1);
                return;
            }
            usleep(50000);
        }
        kill(pid, SIGTERM);
        waitpid(pid, nullptr, 0);
    }
}

Xvfb::~Xvfb() {
    if (pid_ > 0) {
        kill(pid_, SIGTERM);
        waitpid(pid_, nullptr, 0);
        unsetenv("DISPLAY");
    }
}

std::string Run(const std::string& command, int* status) {
    std::string out;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) {
        if (status) *status = -1;
        return out;
    }
    char buffer[512];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
    const int rc = pclose(pipe);
    if (status) *status = rc;
    return out;
}

}  // namespace orv::test
