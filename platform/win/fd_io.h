// Whole transfers over a descriptor.
#pragma once

#include <cerrno>
#include <cstddef>

#include <sys/types.h>

namespace orv::win {

// Moves all `size` bytes at `data` through `step` (a read, write or send of at most the
// bytes left, returning its count), again after an interrupted call. False on an error,
// or when the other end closed before everything moved.
template <class Step>
bool MoveAll(const void* data, std::size_t size, Step step) {
    auto* p = static_cast<char*>(const_cast<void*>(data));
    while (size > 0) {
        const ssize_t n = step(p, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        p += n;
        size -= std::size_t(n);
    }
    return true;
}

}  // namespace orv::win
