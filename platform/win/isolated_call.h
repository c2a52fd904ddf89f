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

// How a result travels from a child: its size, then its bytes. Receiving waits at most
// timeoutMs for the child to send all and close its end; nullopt when it sends more than
// maxBytes, less than it announced, or too late.
bool SendIsolatedResult(int fd, const std::vector<BYTE>& result);
std::optional<std::vector<BYTE>> ReceiveIsolatedResult(int fd, size_t maxBytes, int timeoutMs);
