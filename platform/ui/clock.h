// The system clocks and the thread calls the saver makes: the high-resolution counter
// (CLOCK_MONOTONIC in nanoseconds), the millisecond clocks, Sleep and the idle priority.
#pragma once

#include "platform/win/types.h"

namespace orv::ui {

// Windows' LARGE_INTEGER, reduced to the 64-bit value the callers read.
struct LARGE_INTEGER {
    LONGLONG QuadPart = 0;
};

// Counts per second; TRUE here (the monotonic clock always exists).
BOOL QueryPerformanceFrequency(LARGE_INTEGER* frequency);
BOOL QueryPerformanceCounter(LARGE_INTEGER* counter);
// Milliseconds of the monotonic clock; wraps after 49.7 days like Windows'.
DWORD timeGetTime();
DWORD GetTickCount();
void Sleep(DWORD milliseconds);

constexpr int THREAD_PRIORITY_IDLE = -15;
constexpr int THREAD_PRIORITY_NORMAL = 0;
// Idle becomes the lowest nice value of the calling thread; FALSE when the system refuses.
BOOL SetThreadPriorityOfCurrentThread(int priority);
// The Windows form: only the calling thread's pseudo handle exists here.
enum class ThreadHandle { Current };
inline ThreadHandle GetCurrentThread() { return ThreadHandle::Current; }
inline BOOL SetThreadPriority(ThreadHandle, int priority) { return SetThreadPriorityOfCurrentThread(priority); }

}  // namespace orv::ui
