/*
 * Manages the memory behind an array that either owns its block or borrows a stretch of another's.
 * Moves hand over the pointer and the borrowed flag together, while growth turns a window into an
 * owner. A window holds a bare pointer, so the lender's block must stay in place while it is used.
 */
#include "results/line_infos.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "stats/point_allocator.h"

namespace tally {

tLineInfos::tLineInfos(const tLineInfos& other) {
    reserve(other.size_);
    if (other.size_ > 0) std::memcpy(data_, other.data_, other.size_ * sizeof(tLineInfo));
    size_ = other.size_;
}

tLineInfos& tLineInfos::operator=(const tLineInfos& other) {
    if (this != &other) {
        // Copied before the old block is released, so a throwing allocation leaves this array
        // unchanged.
        tLineInfos copy(other);
        *this = std::move(copy);
    }
    return *this;
}

tLineInfos& tLineInfos::operator=(tLineInfos&& other) noexcept {
    if (this != &other) {
        Free();
        Steal(other);
    }
    return *this;
}

void tLineInfos::BorrowFrom(tLineInfos& owner, std::size_t offset, std::size_t room) {
    Free();
    // Checked against the lender's capacity, not its size; a refused window stays empty with
    // capacity 0.
    if (room == 0 || offset + room > owner.cap_) return;
    data_ = owner.data_ + offset;
    cap_ = room;
    borrowed_ = true;
}

void tLineInfos::Grow(std::size_t atLeast, bool exact) {
    // Pushes grow from 0 to 16, then 32; exact requests get just their count.
    const std::size_t cap = exact ? atLeast : std::max({atLeast, cap_ * 2, std::size_t{16}});
    if (cap == 0) return;
    if (!borrowed_) {
        data_ = ResizePointArray(data_, cap_, size_, cap);
        cap_ = cap;
        return;
    }
    tLineInfo* data = PointAllocator<tLineInfo>().allocate(cap);
    if (size_ > 0) std::memcpy(data, data_, size_ * sizeof(tLineInfo));
    // The borrowed block is let go unfreed, as its owner releases it.
    data_ = data;
    cap_ = cap;
    borrowed_ = false;
}

void tLineInfos::Free() {
    if (data_ != nullptr && !borrowed_) PointAllocator<tLineInfo>().deallocate(data_, cap_);
    data_ = nullptr;
    size_ = cap_ = 0;
    borrowed_ = false;
}

void tLineInfos::Steal(tLineInfos& other) noexcept {
    data_ = std::exchange(other.data_, nullptr);
    size_ = std::exchange(other.size_, 0);
    cap_ = std::exchange(other.cap_, 0);
    borrowed_ = std::exchange(other.borrowed_, false);
}

}  // namespace tally
