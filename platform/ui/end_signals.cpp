/*
 * Carries end signals from the handler to the program's loops through a pipe. The handler writes
 * one byte a signal, and EndSignalCount drains these into a running total that never goes down.
 */
#include "platform/ui/end_signals.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <initializer_list>

namespace orv::ui {
namespace {

int g_pipe[2] = {-1, -1};
int g_count = 0;   // main thread only

// Async-signal-safe: one write of one byte, errno kept for the interrupted code.
void OnEndSignal(int signal) {
    const int saved = errno;
    const unsigned char byte = static_cast<unsigned char>(signal);
    if (g_pipe[1] >= 0) [[maybe_unused]] const ssize_t n = write(g_pipe[1], &byte, 1);
    errno = saved;
}

}  // namespace

void InstallEndSignals() {
    static bool installed = false;
    if (installed) return;
    installed = true;
    // Non-blocking, so the handler cannot hang on a full pipe and the read loop ends when the pipe
    // is empty.
    if (pipe2(g_pipe, O_NONBLOCK | O_CLOEXEC) != 0) {
        g_pipe[0] = g_pipe[1] = -1;
        return;
    }
    struct sigaction action {};
    action.sa_handler = OnEndSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int signal : {SIGTERM, SIGINT, SIGHUP}) sigaction(signal, &action, nullptr);
}

int EndSignalCount() {
    if (g_pipe[0] < 0) return 0;
    unsigned char bytes[16];
    for (;;) {
        const ssize_t n = read(g_pipe[0], bytes, sizeof(bytes));
        if (n > 0) {
            // Bytes are counted, not decoded: 20 waiting signals add 16, then 4.
            g_count += int(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        return g_count;
    }
}

int EndSignalFd() { return g_pipe[0]; }

}  // namespace orv::ui
