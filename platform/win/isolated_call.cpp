/*
 * Runs a function in a forked child and brings its bytes back over a pipe. The child puts the size
 * ahead of the result; the parent reads until the pipe ends, compares the size, then reaps the
 * child. A result counts only if both the size and the exit status are right, so a partial or
 * failed run gives nullopt.
 */
#include "platform/win/isolated_call.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>

#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/win/fd_io.h"

namespace {

bool WriteAll(int fd, const BYTE* data, size_t size) {
    return orv::win::MoveAll(data, size, [fd](char* p, size_t n) { return write(fd, p, n); });
}

}  // namespace

bool SendIsolatedResult(int fd, const std::vector<BYTE>& result) {
    const std::uint64_t size = result.size();
    return WriteAll(fd, reinterpret_cast<const BYTE*>(&size), sizeof size) && WriteAll(fd, result.data(), result.size());
}

std::optional<std::vector<BYTE>> ReceiveIsolatedResult(int fd, size_t maxBytes, int timeoutMs) {
    std::vector<BYTE> received;
    // One deadline for the whole transfer: bytes that trickle in do not extend it.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return std::nullopt;
        pollfd p{fd, POLLIN, 0};
        const int ready = poll(&p, 1, int(left.count()));
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) return std::nullopt;
        BYTE chunk[65536];
        const ssize_t n = read(fd, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return std::nullopt;
        if (n == 0) break;  // the child closed its end
        // The size field is not charged to the caller's limit: with maxBytes 100, up to 108 bytes
        // may arrive.
        if (received.size() + size_t(n) > maxBytes + sizeof(std::uint64_t)) return std::nullopt;
        received.insert(received.end(), chunk, chunk + n);
    }
    std::uint64_t size = 0;
    if (received.size() < sizeof size) return std::nullopt;
    std::memcpy(&size, received.data(), sizeof size);
    // A child that died halfway leaves fewer bytes than it announced; a size of 5 needs exactly 13
    // received.
    if (size != received.size() - sizeof size) return std::nullopt;
    return std::vector<BYTE>(received.begin() + sizeof size, received.end());
}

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
            if (!SendIsolatedResult(fds[1], work())) code = 3;
        } catch (...) {
            code = 2;
        }
        _exit(code);  // no atexit handlers, no destructors of the parent's objects
    }
    // The parent's copy of the write end must go, or read would never see the end of the pipe.
    close(fds[1]);
    std::optional<std::vector<BYTE>> result = ReceiveIsolatedResult(fds[0], maxBytes, timeoutMs);
    close(fds[0]);
    // Killed before the wait, which would otherwise last as long as a hung child.
    if (!result) kill(pid, SIGKILL);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (!result || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
    return result;
}
