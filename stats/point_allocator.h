// Allocation of large point arrays.
//
// A load fills millions of points into freshly allocated arrays, and on a
// virtual machine faulting that memory in 4 KiB at a time costs more than
// parsing the file. Arrays of a MiB and more therefore come straight
// from the kernel on 2 MiB boundaries with transparent huge pages requested;
// small ones use the ordinary heap.
#pragma once

#include <cstddef>
#include <cstring>
#include <new>
#include <type_traits>

namespace tally {

void* AllocateLargeBlock(std::size_t bytes);
void FreeLargeBlock(void* p, std::size_t bytes);
// Moves a large block's pages to a block of the new size where the system
// can (no copy, and never both sizes at once); else allocates, copies and
// frees.
void* ResizeLargeBlock(void* p, std::size_t oldBytes, std::size_t newBytes);
constexpr std::size_t kLargeBlockBytes = std::size_t{1} << 20;
// Faults in the pages wholly inside [p, p + bytes) in one call: on a
// virtual machine a fault per 4 KiB page as an array fills costs more than
// the parsing that fills it.
void PrefaultPointMemory(void* p, std::size_t bytes);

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
    bool operator==(const PointAllocator<U>&) const {
        return true;
    }
};

// Gives an array of trivially copyable T allocated by PointAllocator room
// for newN elements, keeping its first `keep`.
template <class T>
T* ResizePointArray(T* p, std::size_t oldN, std::size_t keep, std::size_t newN) {
    static_assert(std::is_trivially_copyable_v<T>);
    PointAllocator<T> allocator;
    if (newN > static_cast<std::size_t>(-1) / sizeof(T)) throw std::bad_array_new_length();
    const std::size_t oldBytes = oldN * sizeof(T);
    const std::size_t newBytes = newN * sizeof(T);
    if (p != nullptr && oldBytes >= kLargeBlockBytes && newBytes >= kLargeBlockBytes) {
        if (newBytes > oldBytes) ChargePointMemory(newBytes - oldBytes);
        try {
            p = static_cast<T*>(ResizeLargeBlock(p, oldBytes, newBytes));
        } catch (...) {
            if (newBytes > oldBytes) ReleasePointMemory(newBytes - oldBytes);
            throw;
        }
        if (oldBytes > newBytes) ReleasePointMemory(oldBytes - newBytes);
        return p;
    }
    T* q = newN > 0 ? allocator.allocate(newN) : nullptr;
    if (keep > 0 && p != nullptr) std::memcpy(q, p, keep * sizeof(T));
    if (p != nullptr) allocator.deallocate(p, oldN);
    return q;
}

}  // namespace tally
