// The per-line figures a round's details text needs, one entry per data
// line of a receiver: an array in point memory that, like the points
// (stats/points.h), can be a window onto another array, so that a part of a
// load read on another thread fills the memory its entries end up in.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tally {

// What a round's details text needs besides the round's points: the details
// are built when a round is shown, so a load keeps only these figures per
// data line (32 bytes), not a text.
struct tLineInfo {
    double time = 0;            // the load's most recent time stamp at this line
    double age = 0;             // field 20
    std::int32_t round = 0;     // field 2
    std::int32_t svs = 0;       // field 15
    std::int32_t number = 0;    // field 21
    std::uint32_t fixText = 0;  // field 19, an index into tResultSet::Texts
};

class tLineInfos {
public:
    tLineInfos() = default;
    tLineInfos(const tLineInfos& other);
    tLineInfos(tLineInfos&& other) noexcept { Steal(other); }
    tLineInfos& operator=(const tLineInfos& other);
    tLineInfos& operator=(tLineInfos&& other) noexcept;
    ~tLineInfos() { Free(); }

    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    std::size_t capacity() const { return cap_; }
    const tLineInfo& operator[](std::size_t k) const { return data_[k]; }
    tLineInfo& operator[](std::size_t k) { return data_[k]; }
    const tLineInfo& front() const { return data_[0]; }
    const tLineInfo& back() const { return data_[size_ - 1]; }
    const tLineInfo* begin() const { return data_; }
    const tLineInfo* end() const { return data_ + size_; }

    void push_back(const tLineInfo& info) {
        if (size_ == cap_) Grow(size_ + 1, false);
        data_[size_++] = info;
    }
    void reserve(std::size_t n) {
        if (n > cap_) Grow(n, true);
    }
    // Keeps the array: the same sets are refilled on every reload.
    void clear() { size_ = 0; }

    // As taE::BorrowFrom: this empty array becomes a window onto `owner`'s
    // from entry `offset` on, with room for `room` entries; outgrowing it
    // moves the entries to an array of its own.
    void BorrowFrom(tLineInfos& owner, std::size_t offset, std::size_t room);
    bool Borrowed() const { return borrowed_; }
    void Detach() {
        if (borrowed_) Grow(cap_, true);
    }
    // Appends the entries of `other`, each passed through `change` (which
    // takes the entry and its index in `other`), then empties `other`. A
    // window onto this array at or after its end moves down in place.
    template <class Change>
    void AppendFrom(tLineInfos& other, Change change) {
        const std::size_t m = other.size_;
        if (m == 0) return;
        if (size_ + m > cap_) {
            // Growing may move this array, and a window's entries with it.
            other.Detach();
            Grow(size_ + m, true);
        }
        tLineInfo* to = data_ + size_;
        const tLineInfo* from = other.data_;
        // Moving down (to <= from within one array), in order, each entry
        // is read before anything is written over it.
        for (std::size_t k = 0; k < m; ++k) {
            tLineInfo info = from[k];
            change(info, k);
            to[k] = info;
        }
        size_ += m;
        other = tLineInfos();
    }

private:
    void Grow(std::size_t atLeast, bool exact);
    void Free();
    void Steal(tLineInfos& other) noexcept;

    tLineInfo* data_ = nullptr;
    std::size_t size_ = 0;
    std::size_t cap_ = 0;
    bool borrowed_ = false;  // data_ is another array's, neither freed nor resized here
};

}  // namespace tally
