// Allocation of large point arrays.
//
// A load fills millions of points into freshly allocated arrays, and on a
// virtual machine faulting that memory in 4 KiB at a time costs more than
// parsing the file. Arrays of a few MiB and more therefore come straight
// from the kernel on 2 MiB boundaries with transparent huge pages requested;
// small ones use the ordinary heap.
#pragma once

#include <cstddef>
#include <new>

namespace tally {

void* AllocateLargeBlock(std::size_t bytes);
void FreeLargeBlock(void* p, std::size_t bytes);
constexpr std::size_t kLargeBlockBytes = std::size_t{4} << 20;

// The bytes all point arrays together may hold; 0 (the default) is no
// limit. Lets a test run a load out of memory without starving the machine.
void SetPointMemoryLimit(std::size_t bytes);
// Counts an allocation against the limit; throws std::bad_alloc beyond it.
void ChargePointMemory(std::size_t bytes);
void ReleasePointMemory(std::size_t bytes);

template <class T>
struct PointAllocator {
    using value_type = T;

    PointAllocator() = default;
    template <class U>
    PointAllocator(const PointAllocator<U>&) {}

    T* allocate(std::size_t n) {
        if (n > static_cast<std::size_t>(-1) / sizeof(T)) throw std::bad_array_new_length();
        const std::size_t bytes = n * sizeof(T);
        ChargePointMemory(bytes);
        try {
            if (bytes < kLargeBlockBytes) return static_cast<T*>(::operator new(bytes));
            return static_cast<T*>(AllocateLargeBlock(bytes));
        } catch (...) {
            ReleasePointMemory(bytes);
            throw;
        }
    }
    void deallocate(T* p, std::size_t n) {
        const std::size_t bytes = n * sizeof(T);
        ReleasePointMemory(bytes);
        if (bytes < kLargeBlockBytes)
            ::operator delete(p);
        else
            FreeLargeBlock(p, bytes);
    }

    template <class U>
    bool operator==(const PointAllocator<U>&) const { return true; }
};

}  // namespace tally
