/*
 * Keeps a growing list of points as parallel arrays: values, one byte of flags per point, and
 * errors, which come into use only once a nonzero one arrives. Additions make room through Grow
 * and fault memory in ahead, with limit_ marking how far that has gone. A list may also be a
 * window on another list's arrays, until it has to grow and takes arrays of its own. The running
 * figures in raw_ follow additions; changes to existing points only clear rawCurrent_.
 */
#include "stats/points.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <utility>

namespace tally {

namespace {

// Any nonzero CleanedCycle becomes the single kCleaned bit, so the flags do not tell which cycle
// it was.
std::uint8_t FlagsOf(const tPnt& p) {
    std::uint8_t f = 0;
    if (p.valid) f |= PointFlag::kValid;
    if (p.BadFIX) f |= PointFlag::kBadFIX;
    if (p.ForceBadFIX) f |= PointFlag::kForceBadFIX;
    if (p.CleanedCycle != 0) f |= PointFlag::kCleaned;
    return f;
}

}  // namespace

taE::taE(const taE& other) {
    if (other.size_ == 0) return;
    // An array that could not be had throws out of the constructor, where
    // no destructor frees the ones already taken.
    try {
        reserve(other.size_);
        std::memcpy(values_, other.values_, other.size_ * sizeof(double));
        std::memcpy(flags_, other.flags_, other.size_);
        if (other.hasErrors_) {
            // size_ is still 0 here, so this only provides the array and zeroes nothing; the copy
            // below fills it.
            StartErrors();
            std::memcpy(errors_, other.errors_, other.size_ * sizeof(double));
        }
    } catch (...) {
        Free();
        throw;
    }
    size_ = other.size_;
    raw_ = other.raw_;
    rawCurrent_ = other.rawCurrent_;
}

taE& taE::operator=(const taE& other) {
    if (this != &other) {
        // The copy is finished before this list is touched, so running out of memory leaves the
        // old points in place.
        taE copy(other);
        *this = std::move(copy);
    }
    return *this;
}

taE& taE::operator=(taE&& other) noexcept {
    if (this != &other) {
        Free();
        Steal(other);
    }
    return *this;
}

taE& taE::operator=(std::initializer_list<tPnt> points) {
    clear();
    reserve(points.size());
    for (const tPnt& p : points) push_back(p);
    return *this;
}

tPnt taE::at(std::size_t k) const {
    if (k >= size_) throw std::out_of_range("point index out of range");
    return (*this)[k];
}

void taE::push_back(const tPnt& p) {
    Append(p.V, p.err, p.valid);
    // Append was told only about validity; the byte is written again to hold the other marks too.
    flags_[size_ - 1] = FlagsOf(p);
}

void taE::AppendArrays(const double* values, const double* errors, const bool* valid, std::size_t n) {
    if (n == 0) return;
    const std::size_t end = size_ + n;
    if (end > cap_) Grow(end, false);
    // The bits are compared, not the numbers, so an error of -0.0 also starts the array and keeps
    // its sign.
    if (!hasErrors_ && errors != nullptr &&
        std::any_of(errors, errors + n, [](double e) { return std::bit_cast<std::uint64_t>(e) != 0; }))
        StartErrors();
    // The whole stretch at once rather than a fault per page.
    if (end > limit_) {
        // Room below limit_ was faulted in earlier and is skipped: with size 100, limit 150 and
        // end 400, entries 150 to 399 are done.
        const std::size_t from = std::max(size_, limit_);
        PrefaultPointMemory(values_ + from, (end - from) * sizeof(double));
        PrefaultPointMemory(flags_ + from, end - from);
        if (hasErrors_) PrefaultPointMemory(errors_ + from, (end - from) * sizeof(double));
        limit_ = end;
    }
    std::memcpy(values_ + size_, values, n * sizeof(double));
    if (hasErrors_) {
        if (errors != nullptr)
            std::memcpy(errors_ + size_, errors, n * sizeof(double));
        else
            std::fill(errors_ + size_, errors_ + end, 0.0);
    }
    for (std::size_t k = 0; k < n; ++k) {
        flags_[size_ + k] = valid[k] ? PointFlag::kValid : 0;
        raw_.Add(values[k], valid[k]);
    }
    size_ = end;
}

void taE::AppendPoints(taE& other) {
    if (other.size_ == 0 || &other == this) return;
    const std::size_t n = size_ + other.size_;
    const auto at = reinterpret_cast<std::uintptr_t>(other.values_);
    const auto begin = reinterpret_cast<std::uintptr_t>(values_);
    // True when the other list is a window whose points lie in this list's own values array.
    const bool inside = other.borrowed_ && at >= begin && at < begin + valueCap_ * sizeof(double);
    // Growing may move these arrays, and a window's points with them.
    if (n > cap_) {
        if (inside) other.Detach();
        Grow(n, true);
    }
    if (other.hasErrors_ && !hasErrors_) StartErrors();
    const std::size_t m = other.size_;
    // A window that starts exactly where this list ends has its values and flags in place already,
    // so nothing is copied.
    const bool inPlace = values_ + size_ == other.values_;
    if (!inPlace) {
        PrefaultPointMemory(values_ + size_, m * sizeof(double));
        PrefaultPointMemory(flags_ + size_, m);
        // A window further along may overlap its destination, which memmove allows and memcpy does
        // not.
        std::memmove(values_ + size_, other.values_, m * sizeof(double));
        std::memmove(flags_ + size_, other.flags_, m);
    }
    if (hasErrors_) {
        if (!other.hasErrors_) {
            PrefaultPointMemory(errors_ + size_, m * sizeof(double));
            std::fill(errors_ + size_, errors_ + n, 0.0);
        } else if (errors_ + size_ != other.errors_) {
            // Errors are compared by their own address: a window can share the values yet hold
            // separate errors.
            PrefaultPointMemory(errors_ + size_, m * sizeof(double));
            std::memmove(errors_ + size_, other.errors_, m * sizeof(double));
        }
    }
    // From nothing, the other's figures are those the additions give.
    if (size_ == 0 && rawCurrent_ && other.rawCurrent_) {
        raw_ = other.raw_;
    } else {
        for (std::size_t k = 0; k < m; ++k) raw_.Add(values_[size_ + k], (flags_[size_ + k] & PointFlag::kValid) != 0);
    }
    size_ = n;
    limit_ = std::max(limit_, n);
}

void taE::Set(std::size_t k, const tPnt& p) {
    if (!hasErrors_ && std::bit_cast<std::uint64_t>(p.err) != 0) StartErrors();
    values_[k] = p.V;
    if (hasErrors_) errors_[k] = p.err;
    flags_[k] = FlagsOf(p);
    // The old value's share is still in raw_, so the figures no longer describe the points.
    rawCurrent_ = false;
}

void taE::SetValid(std::size_t k, bool valid) {
    SetFlag(k, PointFlag::kValid, valid);
    rawCurrent_ = false;
}

void taE::ClearForceBadFIX() {
    constexpr auto kKeep = static_cast<std::uint8_t>(~PointFlag::kForceBadFIX);
    // Written only where set: a page left alone stays clean (and shared
    // with a forked child, as the benchmark's wc -l is).
    for (std::size_t k = 0; k < size_; ++k)
        if ((flags_[k] & PointFlag::kForceBadFIX) != 0) flags_[k] &= kKeep;
}

// Shrinking keeps the arrays and their capacity; growing pads with invalid points of value 0 and
// error 0.
void taE::resize(std::size_t n) {
    if (n < size_) {
        size_ = n;
        limit_ = std::min(limit_, n);
        rawCurrent_ = false;
        return;
    }
    reserve(n);
    while (size_ < n) Append(0, 0, false);
}

void taE::Grow(std::size_t atLeast, bool exact) {
    // Doubling keeps appends cheap; the load reserves ahead from the file's
    // size, so a whole load seldom gets here. Each array moves on its own,
    // so at most one of them is held twice at a time, and one that cannot
    // grow leaves the others larger but the set whole.
    const std::size_t cap = exact ? atLeast : std::max({atLeast, cap_ * 2, std::size_t{16}});
    if (borrowed_) {
        // A window cannot resize memory that belongs to its owner, so it copies its points into
        // new arrays.
        OwnArrays(cap);
        return;
    }
    if (valueCap_ < cap) {
        values_ = ResizePointArray(values_, valueCap_, size_, cap);
        valueCap_ = cap;
    }
    if (flagCap_ < cap) {
        flags_ = ResizePointArray(flags_, flagCap_, size_, cap);
        flagCap_ = cap;
    }
    if (errors_ != nullptr && !hasErrors_) {
        // Room kept from an earlier fill that had errors; it would be
        // reallocated anyway.
        ResizePointArray(errors_, errorCap_, 0, std::size_t{0});
        errors_ = nullptr;
        errorCap_ = 0;
    }
    if (hasErrors_ && errorCap_ < cap) {
        errors_ = ResizePointArray(errors_, errorCap_, size_, cap);
        errorCap_ = cap;
    }
    // Raised only after every array in use has the room: a throw above leaves the old bound, which
    // all of them still meet. A full list of 16 asked for 17 goes to 32.
    cap_ = cap;
}

void taE::MakeRoom() {
    if (size_ == cap_) Grow(size_ + 1, false);
    constexpr std::size_t kStretch = std::size_t{1} << 14;
    // Faults in at most 16384 points ahead, so a short list in a large reservation does not claim
    // all its pages.
    const std::size_t end = std::min(cap_, size_ + kStretch);
    PrefaultPointMemory(values_ + size_, (end - size_) * sizeof(double));
    PrefaultPointMemory(flags_ + size_, end - size_);
    if (hasErrors_) PrefaultPointMemory(errors_ + size_, (end - size_) * sizeof(double));
    limit_ = end;
}

void taE::StartErrors() {
    if (errorCap_ < cap_) {
        // Nothing is kept, as no errors were in use. A window that borrowed none gets an array of
        // its own here while its values stay the owner's.
        errors_ = ResizePointArray(errors_, errorCap_, 0, cap_);
        errorCap_ = cap_;
    }
    // Points added before the first nonzero error must read as 0, and reused room may hold old
    // numbers.
    std::fill(errors_, errors_ + size_, 0.0);
    if (limit_ > size_) PrefaultPointMemory(errors_ + size_, (limit_ - size_) * sizeof(double));
    hasErrors_ = true;
}

// Provides the room without turning errors on. StartErrors then need not allocate at this
// capacity, and windows taken afterwards can borrow the errors too.
void taE::ReserveErrors() {
    if (errorCap_ >= cap_) return;
    errors_ = ResizePointArray(errors_, errorCap_, hasErrors_ ? size_ : 0, cap_);
    errorCap_ = cap_;
}

void taE::BorrowFrom(taE& owner, std::size_t offset, std::size_t room) {
    Free();
    // Offset 100 with room 50 needs an owner capacity of at least 150; otherwise this list stays
    // empty and borrows nothing. The owner must keep its arrays in place while the window uses
    // them.
    if (room == 0 || offset + room > owner.cap_) return;
    values_ = owner.values_ + offset;
    flags_ = owner.flags_ + offset;
    cap_ = valueCap_ = flagCap_ = room;
    borrowed_ = true;
    if (owner.errors_ != nullptr && offset + room <= owner.errorCap_) {
        errors_ = owner.errors_ + offset;
        errorCap_ = room;
        errorsBorrowed_ = true;
    }
}

void taE::OwnArrays(std::size_t cap) {
    // Errors of its own first: a failure leaves the window whole.
    if (!errorsBorrowed_ && hasErrors_ && errorCap_ < cap) {
        errors_ = ResizePointArray(errors_, errorCap_, size_, cap);
        errorCap_ = cap;
    }
    // Borrowed errors that are in use need a new array; borrowed but unused ones are simply let go
    // below.
    const bool newErrors = errorsBorrowed_ && hasErrors_;
    double* values = PointAllocator<double>().allocate(cap);
    std::uint8_t* flags = nullptr;
    double* errors = nullptr;
    try {
        flags = PointAllocator<std::uint8_t>().allocate(cap);
        if (newErrors) errors = PointAllocator<double>().allocate(cap);
    } catch (...) {
        if (flags != nullptr) PointAllocator<std::uint8_t>().deallocate(flags, cap);
        PointAllocator<double>().deallocate(values, cap);
        throw;
    }
    // Every allocation has succeeded by now and nothing below throws, so the switch to the new
    // arrays is complete or never begun.
    std::memcpy(values, values_, size_ * sizeof(double));
    std::memcpy(flags, flags_, size_);
    if (newErrors) std::memcpy(errors, errors_, size_ * sizeof(double));
    if (errorsBorrowed_) {
        errors_ = errors;
        errorCap_ = newErrors ? cap : 0;
    }
    values_ = values;
    flags_ = flags;
    cap_ = valueCap_ = flagCap_ = cap;
    limit_ = size_;
    borrowed_ = errorsBorrowed_ = false;
}

// Giving memory back allocates nothing, so it cannot throw: destructors and
// moves rely on that.
template <class T>
void ReleasePointArray(T* p, std::size_t n) {
    if (p != nullptr) PointAllocator<T>().deallocate(p, n);
}

void taE::Free() {
    // Borrowed arrays belong to the owner and are only forgotten. Errors are tested separately
    // because a window may own just those.
    if (!borrowed_) {
        ReleasePointArray(values_, valueCap_);
        ReleasePointArray(flags_, flagCap_);
    }
    if (!errorsBorrowed_) ReleasePointArray(errors_, errorCap_);
    values_ = errors_ = nullptr;
    flags_ = nullptr;
    size_ = limit_ = cap_ = valueCap_ = flagCap_ = errorCap_ = 0;
    hasErrors_ = borrowed_ = errorsBorrowed_ = false;
    raw_ = RawFigures{};
    rawCurrent_ = true;
}

// Overwrites the members without freeing, so the caller must call Free first. The other list is
// left empty and usable, and a window moved this way remains a window on the same owner.
void taE::Steal(taE& other) noexcept {
    values_ = std::exchange(other.values_, nullptr);
    errors_ = std::exchange(other.errors_, nullptr);
    flags_ = std::exchange(other.flags_, nullptr);
    size_ = std::exchange(other.size_, 0);
    limit_ = std::exchange(other.limit_, 0);
    cap_ = std::exchange(other.cap_, 0);
    valueCap_ = std::exchange(other.valueCap_, 0);
    flagCap_ = std::exchange(other.flagCap_, 0);
    errorCap_ = std::exchange(other.errorCap_, 0);
    hasErrors_ = std::exchange(other.hasErrors_, false);
    borrowed_ = std::exchange(other.borrowed_, false);
    errorsBorrowed_ = std::exchange(other.errorsBorrowed_, false);
    rawCurrent_ = std::exchange(other.rawCurrent_, true);
    raw_ = std::exchange(other.raw_, RawFigures{});
}

}  // namespace tally
