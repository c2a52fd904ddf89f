// Ending a helper process a test started (an X server, a message bus, a driver program).
#pragma once

#include <signal.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <time.h>

namespace test_support {

// Sends `signal` and reaps the process. A server may take the signal just before it goes to
// sleep in its poll, and then sleeps until its next timer (an X server's screen saver, ten
// minutes): the signal is sent again every 50 ms, and after 5 s the process is killed.
inline void EndChild(pid_t pid, int signal = SIGTERM) {
    if (pid <= 0) return;
    const timespec pause{0, 50 * 1000 * 1000};
    for (int tries = 0; tries < 100; ++tries) {
        kill(pid, signal);
        if (waitpid(pid, nullptr, WNOHANG) == pid) return;
        nanosleep(&pause, nullptr);
    }
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
}

}  // namespace test_support
