// Runs a piece of work in a child process and hands back the bytes it produced,
// so that a library that crashes or hangs on damaged input (a mesh or effect
// parser) cannot take the program down with it.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <vector>

#include "platform/win/types.h"

// The child runs work() and sends its result back. Nothing comes back (nullopt)
// when the child crashes, exits abnormally, sends more than maxBytes, or is still
// running after timeoutMs (it is killed then). The child must not touch state that
// other threads of the parent own (devices, sound): it only computes.
std::optional<std::vector<BYTE>> RunIsolated(const std::function<std::vector<BYTE>()>& work, size_t maxBytes,
                                             int timeoutMs);
