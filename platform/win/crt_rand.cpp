#include "platform/win/crt_rand.h"

namespace {
// One state for the program's one thread, as the runtime keeps it per thread.
thread_local unsigned int g_state = 1;
}  // namespace

void crt_srand(unsigned int seed) { g_state = seed; }

int crt_rand() {
    g_state = g_state * 214013u + 2531011u;
    return static_cast<int>((g_state >> 16) & 0x7FFF);
}
