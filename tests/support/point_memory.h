// The point memory a test's process holds, for tests that run loads and
// copies short of memory.
#pragma once

#include <cstddef>
#include <new>

#include "stats/point_allocator.h"

namespace tally::testing {

// The least limit that lets one byte more be charged: the bytes held now.
// (A copy failing halfway would be no probe.)
inline std::size_t HeldPointMemory() {
    std::size_t lo = 0, hi = std::size_t{1} << 40;
    while (hi - lo > 1) {
        const std::size_t mid = lo + (hi - lo) / 2;
        SetPointMemoryLimit(mid);
        try {
            ChargePointMemory(1);
            ReleasePointMemory(1);
            hi = mid;
        } catch (const std::bad_alloc&) {
            lo = mid;
        }
    }
    SetPointMemoryLimit(0);
    return hi - 1;
}

}  // namespace tally::testing
