/*
 * Every clock here comes from one CLOCK_MONOTONIC reading in nanoseconds, which the counter hands
 * out whole and the millisecond clocks divide by 1,000,000, so setting the wall clock moves none
 * of them.
 */
#include "platform/ui/clock.h"

#include <sys/resource.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>

namespace orv::ui {
namespace {

LONGLONG MonotonicNanoseconds() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return LONGLONG(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
}

}  // namespace

BOOL QueryPerformanceFrequency(LARGE_INTEGER* frequency) {
    if (!frequency) return FALSE;
    frequency->QuadPart = 1'000'000'000;
    return TRUE;
}

BOOL QueryPerformanceCounter(LARGE_INTEGER* counter) {
    if (!counter) return FALSE;
    counter->QuadPart = MonotonicNanoseconds();
    return TRUE;
}

// The cast keeps the low 32 bits, so intervals must be taken by unsigned subtraction to survive
// the wrap.
DWORD timeGetTime() { return DWORD(ULONGLONG(MonotonicNanoseconds()) / 1'000'000); }

DWORD GetTickCount() { return timeGetTime(); }

void Sleep(DWORD milliseconds) {
    timespec ts{time_t(milliseconds / 1000), long(milliseconds % 1000) * 1'000'000};
    // An interrupted nanosleep leaves the remaining time in ts, so each retry sleeps only the
    // rest.
    while (nanosleep(&ts, &ts) != 0 && errno == EINTR) {
    }
}

BOOL SetThreadPriorityOfCurrentThread(int priority) {
    // On Linux a nice value set for a thread id applies to that thread alone.
    const int nice = priority <= THREAD_PRIORITY_IDLE ? 19 : priority < 0 ? 10 : 0;
    const auto tid = id_t(syscall(SYS_gettid));
    return setpriority(PRIO_PROCESS, tid, nice) == 0 ? TRUE : FALSE;
}

}  // namespace orv::ui
