/*
 * Counts the bytes held by point arrays against an optional limit and passes large-block work to
 * the platform layer. Both counters are atomic and shared by the whole process.
 */
#include "stats/point_allocator.h"

#include <atomic>
#include <cstdint>

#include "common/platform/platform.h"

namespace tally {
namespace {

std::atomic<std::size_t> gLimit{0};
std::atomic<std::size_t> gHeld{0};

}  // namespace

void SetPointMemoryLimit(std::size_t bytes) { gLimit = bytes; }

void ChargePointMemory(std::size_t bytes) {
    // The sum is taken before the check, so two threads cannot both claim the last room. Limit
    // 100, held 90, asking 20: 110 is too much, 90 is restored.
    const std::size_t held = gHeld.fetch_add(bytes) + bytes;
    const std::size_t limit = gLimit.load();
    if (limit != 0 && held > limit) {
        gHeld.fetch_sub(bytes);
        throw std::bad_alloc();
    }
}

void ReleasePointMemory(std::size_t bytes) { gHeld.fetch_sub(bytes); }

void* AllocateLargeBlock(std::size_t bytes) { return platform::AllocateAlignedBlock(bytes); }

void* ResizeLargeBlock(void* p, std::size_t oldBytes, std::size_t newBytes) {
    return platform::ResizeAlignedBlock(p, oldBytes, newBytes);
}

void PrefaultPointMemory(void* p, std::size_t bytes) { platform::PrefaultBlock(p, bytes); }

void FreeLargeBlock(void* p, std::size_t bytes) { platform::FreeAlignedBlock(p, bytes); }

}  // namespace tally
