#include "platform/win/isolated_helper.h"

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <mutex>

#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include "platform/win/fd_io.h"
#include "platform/win/isolated_call.h"

namespace {

constexpr std::uint64_t kMaxRequestBytes = 64u << 20;

// What the program sends ahead of each request; the write end of the pipe that the
// result comes back on rides along with it.
struct JobHeader {
    std::uint64_t job;
    std::uint64_t size;
    std::uint32_t timeoutMs;
    std::uint32_t reserved;
};

std::mutex g_lock;
int g_socket = -1;   // the program's end of the helper's socket; -1: no helper
bool g_started = false;

bool ReadAll(int fd, void* data, size_t size) {
    return orv::win::MoveAll(data, size, [fd](char* p, size_t n) { return read(fd, p, n); });
}

bool SendAll(int fd, const void* data, size_t size) {
    return orv::win::MoveAll(data, size, [fd](char* p, size_t n) { return send(fd, p, n, MSG_NOSIGNAL); });
}

// A message of one job header with room for one descriptor beside it.
struct HeaderMessage {
    explicit HeaderMessage(JobHeader* header) : iov{header, sizeof *header} {
        msg.msg_iov = &iov;
        msg.msg_iovlen = 1;
        msg.msg_control = control;
        msg.msg_controllen = sizeof control;
    }
    HeaderMessage(const HeaderMessage&) = delete;
    HeaderMessage& operator=(const HeaderMessage&) = delete;

    iovec iov;
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
    msghdr msg{};
};

bool SendHeader(int sock, const JobHeader& header, int fd) {
    HeaderMessage message(const_cast<JobHeader*>(&header));
    msghdr& msg = message.msg;
    cmsghdr* c = CMSG_FIRSTHDR(&msg);
    c->cmsg_level = SOL_SOCKET;
    c->cmsg_type = SCM_RIGHTS;
    c->cmsg_len = CMSG_LEN(sizeof(int));
    std::memcpy(CMSG_DATA(c), &fd, sizeof fd);
    ssize_t n;
    do n = sendmsg(sock, &msg, MSG_NOSIGNAL);
    while (n < 0 && errno == EINTR);
    if (n < 0) return false;
    // The descriptor went with the first byte; the rest of the header may follow plainly.
    return SendAll(sock, reinterpret_cast<const char*>(&header) + n, sizeof header - size_t(n));
}

// In the helper: the next header and the descriptor sent with it (-1 if none came).
// False when the program has gone (or sent something else than a header).
bool ReceiveHeader(int sock, JobHeader* header, int* fd) {
    *fd = -1;
    HeaderMessage message(header);
    msghdr& msg = message.msg;
    ssize_t n;
    do n = recvmsg(sock, &msg, MSG_CMSG_CLOEXEC);
    while (n < 0 && errno == EINTR);
    if (n <= 0) return false;
    for (cmsghdr* c = CMSG_FIRSTHDR(&msg); c; c = CMSG_NXTHDR(&msg, c))
        if (c->cmsg_level == SOL_SOCKET && c->cmsg_type == SCM_RIGHTS && c->cmsg_len == CMSG_LEN(sizeof(int)))
            std::memcpy(fd, CMSG_DATA(c), sizeof *fd);
    if ((msg.msg_flags & MSG_CTRUNC) ||
        !ReadAll(sock, reinterpret_cast<char*>(header) + n, sizeof *header - size_t(n))) {
        if (*fd >= 0) close(*fd);
        return false;
    }
    return true;
}

[[noreturn]] void RunWorker(const JobHeader& header, const std::vector<BYTE>& request, int fd) {
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    // A job that hangs ends here when the program stops waiting for it.
    itimerval timer{};
    timer.it_value.tv_sec = header.timeoutMs / 1000;
    timer.it_value.tv_usec = suseconds_t(header.timeoutMs % 1000) * 1000;
    signal(SIGALRM, SIG_DFL);
    setitimer(ITIMER_REAL, &timer, nullptr);
    int code = 0;
    try {
        const auto job = reinterpret_cast<IsolatedJob>(header.job);
        if (!SendIsolatedResult(fd, job(request))) code = 3;
    } catch (...) {
        code = 2;
    }
    // Closed now: the program reads to the end, and the end would otherwise wait for this
    // process's memory to be torn down.
    close(fd);
    _exit(code);
}

// Two spare children wait for jobs, so that neither a job nor the one right after it waits
// for a fork. They share two pipes with the helper: `turn` holds one byte, which the spare
// that reads it keeps while it takes the next job off the program's socket (one reader at a
// time: the socket is a stream); `news` tells the helper that a spare took a job (fork
// another) or found the program gone (end).
constexpr int kSpares = 2;
constexpr char kTaken = 'T';
constexpr char kEnd = 'E';

struct SparePipes {
    int turn[2];
    int news[2];
};

bool ReadByte(int fd, char* byte) {
    ssize_t n;
    do n = read(fd, byte, 1);
    while (n < 0 && errno == EINTR);
    return n == 1;
}

void WriteByte(int fd, char byte) {
    ssize_t n;
    do n = write(fd, &byte, 1);
    while (n < 0 && errno == EINTR);
}

[[noreturn]] void RunSpare(int sock, const SparePipes& pipes, pid_t helper) {
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != helper) _exit(0);
    char byte = 0;
    if (!ReadByte(pipes.turn[0], &byte)) _exit(0);
    JobHeader header{};
    int fd = -1;
    std::vector<BYTE> request;
    bool ok = ReceiveHeader(sock, &header, &fd) && header.size <= kMaxRequestBytes;
    if (ok) {
        request.resize(size_t(header.size));
        ok = ReadAll(sock, request.data(), request.size());
    }
    if (!ok) {
        WriteByte(pipes.news[1], kEnd);
        _exit(0);
    }
    WriteByte(pipes.turn[1], byte);
    WriteByte(pipes.news[1], kTaken);
    for (const int f : {pipes.turn[0], pipes.turn[1], pipes.news[0], pipes.news[1], sock}) close(f);
    if (fd < 0) _exit(0);
    RunWorker(header, request, fd);
}

[[noreturn]] void RunHelper(int sock, pid_t program, void (*warm)()) {
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != program) _exit(0);   // the program ended before the line above
    // Nobody here waits for the children: the kernel reaps them.
    signal(SIGCHLD, SIG_IGN);
    if (warm) {
        try {
            warm();
        } catch (...) {
        }
    }
    SparePipes pipes;
    if (pipe(pipes.turn) != 0 || pipe(pipes.news) != 0) _exit(0);
    const pid_t self = getpid();
    const auto forkSpare = [&] {
        const pid_t pid = fork();
        if (pid == 0) RunSpare(sock, pipes, self);
        return pid > 0;
    };
    for (int i = 0; i < kSpares; ++i)
        if (!forkSpare()) _exit(0);
    WriteByte(pipes.turn[1], 't');
    // The spares end with the helper (their parent-death signal).
    for (;;) {
        char news = 0;
        if (!ReadByte(pipes.news[0], &news) || news != kTaken || !forkSpare()) _exit(0);
    }
}

}  // namespace

bool StartIsolatedHelper(void (*warm)()) {
    std::lock_guard<std::mutex> g(g_lock);
    if (g_started) return g_socket >= 0;
    g_started = true;
    int fds[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) return false;
    const pid_t program = getpid();
    const pid_t pid = fork();
    if (pid < 0) {
        close(fds[0]);
        close(fds[1]);
        return false;
    }
    if (pid == 0) {
        close(fds[0]);
        RunHelper(fds[1], program, warm);
    }
    close(fds[1]);
    g_socket = fds[0];
    return true;
}

bool IsolatedHelperRunning() {
    std::lock_guard<std::mutex> g(g_lock);
    return g_socket >= 0;
}

std::optional<std::vector<BYTE>> RunInIsolatedHelper(IsolatedJob job, const std::vector<BYTE>& request,
                                                     size_t maxBytes, int timeoutMs) {
    std::lock_guard<std::mutex> g(g_lock);
    if (g_socket < 0 || !job || timeoutMs <= 0 || request.size() > kMaxRequestBytes) return std::nullopt;
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) return std::nullopt;
    const JobHeader header{reinterpret_cast<std::uint64_t>(job), request.size(), std::uint32_t(timeoutMs), 0};
    const bool sent = SendHeader(g_socket, header, fds[1]) && SendAll(g_socket, request.data(), request.size());
    close(fds[1]);
    if (!sent) {
        // The helper is gone: later work takes the slower way.
        close(fds[0]);
        close(g_socket);
        g_socket = -1;
        return std::nullopt;
    }
    std::optional<std::vector<BYTE>> result = ReceiveIsolatedResult(fds[0], maxBytes, timeoutMs);
    close(fds[0]);
    return result;
}
