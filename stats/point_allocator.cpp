#include "stats/point_allocator.h"

#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstring>

namespace tally {
namespace {

constexpr std::size_t kHugePage = std::size_t{2} << 20;

// Blocks are mapped to the page, not to the huge page: the 2 MiB stretches
// a block covers whole get huge pages, and its tail costs no more than it
// holds.
std::size_t PageSize() {
    static const std::size_t size = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    return size;
}
std::size_t RoundedUp(std::size_t bytes) { return (bytes + PageSize() - 1) & ~(PageSize() - 1); }

std::atomic<std::size_t> gLimit{0};
std::atomic<std::size_t> gHeld{0};

}  // namespace

void SetPointMemoryLimit(std::size_t bytes) { gLimit = bytes; }

void ChargePointMemory(std::size_t bytes) {
    const std::size_t held = gHeld.fetch_add(bytes) + bytes;
    const std::size_t limit = gLimit.load();
    if (limit != 0 && held > limit) {
        gHeld.fetch_sub(bytes);
        throw std::bad_alloc();
    }
}

void ReleasePointMemory(std::size_t bytes) { gHeld.fetch_sub(bytes); }

void* AllocateLargeBlock(std::size_t bytes) {
    const std::size_t size = RoundedUp(bytes);
    // Map one huge page more than needed and give back the unaligned ends,
    // so the block starts on a huge-page boundary.
    void* raw = ::mmap(nullptr, size + kHugePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (raw == MAP_FAILED) throw std::bad_alloc();
    const auto start = reinterpret_cast<std::uintptr_t>(raw);
    const auto aligned = (start + kHugePage - 1) & ~(std::uintptr_t{kHugePage} - 1);
    if (aligned > start) ::munmap(raw, aligned - start);
    const std::uintptr_t tail = aligned + size;
    const std::uintptr_t end = start + size + kHugePage;
    if (end > tail) ::munmap(reinterpret_cast<void*>(tail), end - tail);
#if defined(MADV_HUGEPAGE)
    ::madvise(reinterpret_cast<void*>(aligned), size, MADV_HUGEPAGE);
#endif
    return reinterpret_cast<void*>(aligned);
}

void* ResizeLargeBlock(void* p, std::size_t oldBytes, std::size_t newBytes) {
    const std::size_t oldSize = RoundedUp(oldBytes);
    const std::size_t newSize = RoundedUp(newBytes);
    if (oldSize == newSize) return p;
#if defined(MREMAP_MAYMOVE)
    void* moved = ::mremap(p, oldSize, newSize, MREMAP_MAYMOVE);
    if (moved == MAP_FAILED) throw std::bad_alloc();
    return moved;
#else
    void* q = AllocateLargeBlock(newBytes);
    std::memcpy(q, p, oldBytes < newBytes ? oldBytes : newBytes);
    FreeLargeBlock(p, oldBytes);
    return q;
#endif
}

void PrefaultPointMemory(void* p, std::size_t bytes) {
#if defined(MADV_POPULATE_WRITE)
    const auto start = reinterpret_cast<std::uintptr_t>(p);
    const std::uintptr_t page = PageSize();
    const std::uintptr_t first = (start + page - 1) & ~(page - 1);
    const std::uintptr_t last = (start + bytes) & ~(page - 1);
    // A system without it faults the pages in one by one as before.
    if (last > first) ::madvise(reinterpret_cast<void*>(first), last - first, MADV_POPULATE_WRITE);
#else
    (void)p;
    (void)bytes;
#endif
}

void FreeLargeBlock(void* p, std::size_t bytes) {
    if (p != nullptr) ::munmap(p, RoundedUp(bytes));
}

}  // namespace tally
