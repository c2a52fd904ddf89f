// The largest single allocation made through operator new while a tracker is
// alive: what a decoder asked for, for checks that a hostile header is
// rejected before its claim is allocated.
#pragma once

#include <cstddef>

class LargestAllocation {
public:
    LargestAllocation();
    ~LargestAllocation();
    std::size_t Bytes() const;
};
