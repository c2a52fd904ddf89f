#include "platform/win/isolated_call.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>

#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

bool WriteAll(int fd, const BYTE* data, size_t size) {
    while (size > 0) {
        const ssize_t n = write(fd, data, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        data += n;
        size -= size_t(n);
    }
    return true;
}

}  // namespace

std::optional<std::vector<BYTE>> RunIsolated(const std::function<std::vector<BYTE>()>& work, size_t maxBytes,
                                             int timeoutMs) {
    int fds[2];
    if (pipe(fds) != 0) return std::nullopt;
    const pid_t pid = fork();
    if (pid < 0) {
        close(fds[0]);
        close(fds[1]);
        return std::nullopt;
    }
    if (pid == 0) {
        close(fds[0]);
        int code = 0;
        try {
            const std::vector<BYTE> result = work();
            const std::uint64_t size = result.size();
            if (!WriteAll(fds[1], reinterpret_cast<const BYTE*>(&size), sizeof size) ||
                !WriteAll(fds[1], result.data(), result.size()))
                code = 3;
        } catch (...) {
            code = 2;
        }
        _exit(code);  // no atexit handlers, no destructors of the parent's objects
    }
    close(fds[1]);

    std::vector<BYTE> received;
    bool ok = true;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            ok = false;
            break;
        }
        pollfd p{fds[0], POLLIN, 0};
        const int ready = poll(&p, 1, int(left.count()));
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) {
            ok = false;
            break;
        }
        BYTE chunk[65536];
        const ssize_t n = read(fds[0], chunk, sizeof chunk);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;  // the child closed its end
        if (received.size() + size_t(n) > maxBytes + sizeof(std::uint64_t)) {
            ok = false;
            break;
        }
        received.insert(received.end(), chunk, chunk + n);
    }
    close(fds[0]);
    if (!ok) kill(pid, SIGKILL);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (!ok || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;

    std::uint64_t size = 0;
    if (received.size() < sizeof size) return std::nullopt;
    std::memcpy(&size, received.data(), sizeof size);
    if (size != received.size() - sizeof size) return std::nullopt;
    return std::vector<BYTE>(received.begin() + sizeof size, received.end());
}
