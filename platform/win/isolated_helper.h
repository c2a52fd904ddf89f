// A helper process, forked while the program is still small, that runs isolated work
// in children of its own. Forking the grown program (hundreds of megabytes, driver
// threads) for every piece of work copies its page tables each time; a child of the
// small helper starts in a fraction of a millisecond, and still takes nothing but
// itself down when the work crashes or hangs.
#pragma once

#include <cstddef>
#include <optional>
#include <vector>

#include "platform/win/types.h"

// Work the helper can run: a function of this program (the helper is a fork of it, so
// the address means the same there) from request bytes to result bytes.
using IsolatedJob = std::vector<BYTE> (*)(const std::vector<BYTE>& request);

// Forks the helper, once; later calls do nothing. `warm` (may be null) runs in the helper
// before its first job, so that every child starts with what it prepared. Call it early,
// before threads and big allocations. False when the helper could not be started.
bool StartIsolatedHelper(void (*warm)());

// Whether a helper is there to take jobs.
bool IsolatedHelperRunning();

// Runs job(request) in a new child of the helper and hands back its result. Nothing comes
// back (nullopt) when the child crashes, answers more than maxBytes, or is not done after
// timeoutMs (it is stopped then), or when no helper runs.
std::optional<std::vector<BYTE>> RunInIsolatedHelper(IsolatedJob job, const std::vector<BYTE>& request,
                                                     size_t maxBytes, int timeoutMs);
