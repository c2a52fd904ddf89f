// An Xvfb server of the test's own. Xvfb picks a free display number itself
// (-displayfd) and writes it once it accepts clients, so tests started side by side
// never race for a number. The socket folder /tmp/.X11-unix is made first: servers
// that find it missing all try to create it, and all but the first then fail. A
// server that still ends before it is ready is started again.
#pragma once

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "end_child.h"

namespace test_support {

// Makes /tmp/.X11-unix when it is missing: world-writable and sticky, as X servers
// make it. True when it is a folder afterwards.
inline bool EnsureX11SocketFolder() {
    const char* folder = "/tmp/.X11-unix";
    if (mkdir(folder, 01777) == 0) return chmod(folder, 01777) == 0;   // the umask took bits away
    struct stat st {};
    return errno == EEXIST && lstat(folder, &st) == 0 && S_ISDIR(st.st_mode);
}

class XvfbServer {
public:
    // args follow the server's own, e.g. {"-screen", "0", "1024x768x24"}.
    explicit XvfbServer(std::vector<std::string> args = {"-screen", "0", "1024x768x24"}) {
        EnsureX11SocketFolder();
        for (int attempt = 0; attempt < 3 && pid_ <= 0; ++attempt) Start(args);
    }
    ~XvfbServer() { EndChild(pid_); }
    XvfbServer(const XvfbServer&) = delete;
    XvfbServer& operator=(const XvfbServer&) = delete;

    bool ok() const { return pid_ > 0; }
    // ":N", empty when the server did not start.
    const std::string& display() const { return display_; }
    int number() const { return number_; }

private:
    void Start(const std::vector<std::string>& extra) {
        int fds[2];
        if (pipe2(fds, O_CLOEXEC) != 0) return;
        // Everything the child needs is made before the fork: it only execs.
        const std::string fd = std::to_string(fds[1]);
        std::vector<std::string> args{"Xvfb", "-displayfd", fd, "-nolisten", "tcp", "-noreset"};
        args.insert(args.end(), extra.begin(), extra.end());
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        const int null = open("/dev/null", O_RDWR | O_CLOEXEC);
        const pid_t pid = fork();
        if (pid == 0) {
            // A test process that ends early (a crash) takes its server with it.
            prctl(PR_SET_PDEATHSIG, SIGTERM);
            fcntl(fds[1], F_SETFD, 0);   // the one descriptor the server keeps
            if (null >= 0) {
                dup2(null, 0);
                dup2(null, 1);
                dup2(null, 2);
            }
            execvp("Xvfb", argv.data());
            _exit(127);
        }
        if (null >= 0) close(null);
        close(fds[1]);
        if (pid < 0) {
            close(fds[0]);
            return;
        }
        std::string number;
        pollfd ready{fds[0], POLLIN, 0};
        char c = 0;
        // Ready within 20 s, or never: a slow machine under a full test run is still quick.
        while (poll(&ready, 1, 20000) == 1 && read(fds[0], &c, 1) == 1 && c != '\n') number.push_back(c);
        close(fds[0]);
        if (number.empty() || c != '\n') {
            EndChild(pid);
            return;
        }
        pid_ = pid;
        number_ = std::stoi(number);
        display_ = ":" + number;
    }

    pid_t pid_ = -1;
    int number_ = -1;
    std::string display_;
};

}  // namespace test_support
