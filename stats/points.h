// The measurements of one statistic set, stored by field rather than by
// point: millions of points are held at once, and a load of a file must fit
// in little more memory than the file itself.
//
// Values are one contiguous array of doubles. Errors get an array only once
// a set is given one that is not zero (TTF, Hrms and Vrms never are), and
// read 0 otherwise. The four flags of a point share one byte.
//
// Readers see points: size(), [k] and iteration yield tPnt values. Writers
// that work through every point (the statistics, the propagation) use the
// arrays directly.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <iterator>

#include "stats/point_allocator.h"

namespace tally {

// One measurement, as readers see it.
struct tPnt {
    double V = 0;                   // measured value
    double err = 0;                 // reported uncertainty, drawn as an error bar
    std::int32_t CleanedCycle = 0;  // cleaning round that rejected it (1), else 0
    bool valid = false;             // round produced a fix
    bool BadFIX = false;            // outlier of this set
    bool ForceBadFIX = false;       // outlier of a sister set of the same round
};

// The bits of a point's flag byte.
namespace PointFlag {
constexpr std::uint8_t kValid = 1;
constexpr std::uint8_t kBadFIX = 2;
constexpr std::uint8_t kForceBadFIX = 4;
constexpr std::uint8_t kCleaned = 8;  // CleanedCycle 1
}  // namespace PointFlag

// The raw figures over the valid values, gathered as points are appended,
// with the same additions and comparisons in the same order as a pass over
// the finished array would make.
struct RawFigures {
    std::int64_t n = 0;
    std::int64_t nInvalid = 0;
    double sum = 0;
    double min = 0;
    double max = 0;

    void Add(double v, bool valid) {
        if (!valid) {
            ++nInvalid;
            return;
        }
        if (n == 0) {
            min = max = v;
        } else {
            if (min > v) min = v;
            if (v > max) max = v;
        }
        ++n;
        sum += v;
    }
};

class taE {
public:
    taE() = default;
    taE(std::initializer_list<tPnt> points) { *this = points; }
    taE(const taE& other);
    taE(taE&& other) noexcept { Steal(other); }
    taE& operator=(const taE& other);
    taE& operator=(taE&& other) noexcept;
    taE& operator=(std::initializer_list<tPnt> points);
    ~taE() { Free(); }

    // Reading.
    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    std::size_t capacity() const { return cap_; }
    tPnt operator[](std::size_t k) const {
        const std::uint8_t f = flags_[k];
        tPnt p;
        p.V = values_[k];
        p.err = hasErrors_ ? errors_[k] : 0.0;
        p.CleanedCycle = (f & PointFlag::kCleaned) != 0 ? 1 : 0;
        p.valid = (f & PointFlag::kValid) != 0;
        p.BadFIX = (f & PointFlag::kBadFIX) != 0;
        p.ForceBadFIX = (f & PointFlag::kForceBadFIX) != 0;
        return p;
    }
    tPnt at(std::size_t k) const;
    tPnt front() const { return (*this)[0]; }
    tPnt back() const { return (*this)[size_ - 1]; }
    double Value(std::size_t k) const { return values_[k]; }
    double Error(std::size_t k) const { return hasErrors_ ? errors_[k] : 0.0; }
    bool Valid(std::size_t k) const { return (flags_[k] & PointFlag::kValid) != 0; }

    class const_iterator {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = tPnt;
        using difference_type = std::ptrdiff_t;
        using pointer = void;
        using reference = tPnt;

        const_iterator() = default;
        const_iterator(const taE* points, std::size_t k) : points_(points), k_(k) {}
        tPnt operator*() const { return (*points_)[k_]; }
        const_iterator& operator++() {
            ++k_;
            return *this;
        }
        const_iterator operator++(int) {
            const_iterator was = *this;
            ++k_;
            return was;
        }
        bool operator==(const const_iterator& o) const { return k_ == o.k_; }

    private:
        const taE* points_ = nullptr;
        std::size_t k_ = 0;
    };
    const_iterator begin() const { return {this, 0}; }
    const_iterator end() const { return {this, size_}; }

    // The arrays. Values and errors (null while the set has none) are only
    // read; the flag byte of each point is written by the statistics, which
    // never change its valid bit.
    const double* Values() const { return values_; }
    const double* Errors() const { return hasErrors_ ? errors_ : nullptr; }
    const std::uint8_t* Flags() const { return flags_; }
    std::uint8_t* Flags() { return flags_; }
    // For a set whose values are all derived anew (the offsets): the raw
    // figures are stale until the writer sets them again.
    double* RewriteValues() {
        rawCurrent_ = false;
        return values_;
    }

    // The raw figures over every point, or null once a point was changed
    // after it was appended.
    const RawFigures* Raw() const { return rawCurrent_ ? &raw_ : nullptr; }
    // Taken from a full pass, so they are current again.
    void SetRaw(const RawFigures& raw) {
        raw_ = raw;
        rawCurrent_ = true;
    }

    // Writing. Appending keeps the raw figures up to date.
    void Append(double V, double err, bool valid) {
        if (size_ >= limit_) MakeRoom();
#if defined(__GNUC__) || defined(__clang__)
        // A load appends to some twenty arrays at once, more streams than
        // the processor follows on its own: each line asks for its own
        // ahead of the writes.
        __builtin_prefetch(values_ + size_ + 64, 1);
        if (hasErrors_) __builtin_prefetch(errors_ + size_ + 64, 1);
        __builtin_prefetch(flags_ + size_ + 512, 1);
#endif
        values_[size_] = V;
        flags_[size_] = valid ? PointFlag::kValid : 0;
        if (hasErrors_)
            errors_[size_] = err;
        else if (std::bit_cast<std::uint64_t>(err) != 0) {
            StartErrors();
            errors_[size_] = err;
        }
        raw_.Add(V, valid);
        ++size_;
    }
    void push_back(const tPnt& p);
    // Appends n points given by field, as n Appends would: values, errors
    // (null: all zero) and validity.
    void AppendArrays(const double* values, const double* errors, const bool* valid, std::size_t n);
    // Appends the points of `other` after these, flags as they are. The raw
    // figures go on over its values one by one, in order, so they sum as
    // if each point had been appended here. `other` may be a window onto
    // these arrays at or after their end; its points then move down in
    // place (a window that would not fit is moved out of them first).
    void AppendPoints(taE& other);
    // Replaces point k whole (tests and tools; the load only appends).
    void Set(std::size_t k, const tPnt& p);
    void SetValid(std::size_t k, bool valid);
    void SetBadFIX(std::size_t k, bool on) { SetFlag(k, PointFlag::kBadFIX, on); }
    void SetForceBadFIX(std::size_t k, bool on) { SetFlag(k, PointFlag::kForceBadFIX, on); }
    void SetCleanedCycle(std::size_t k, std::int32_t cycle) { SetFlag(k, PointFlag::kCleaned, cycle != 0); }
    // Clears the ForceBadFIX mark of every point.
    void ClearForceBadFIX();
    // Appends cleared points up to n, or drops the points beyond it.
    void resize(std::size_t n);
    void reserve(std::size_t n) {
        if (n > cap_) Grow(n, true);
    }
    // Room for errors too, so that windows onto these arrays take their
    // errors in place as well.
    void ReserveErrors();
    // Makes this empty set a window onto `owner`'s arrays from point
    // `offset` on, with room for `room` points: a part of a load read on
    // another thread fills the owner's memory where its points will end up,
    // so joining the parts moves them within memory already faulted in
    // instead of copying them into fresh memory. A window that outgrows its
    // room moves to arrays of its own. The owner must neither grow nor free
    // its arrays while a window onto them is in use.
    void BorrowFrom(taE& owner, std::size_t offset, std::size_t room);
    // Whether the points are still in another set's arrays.
    bool Borrowed() const { return borrowed_; }
    // Moves a window's points to arrays of its own.
    void Detach() {
        if (borrowed_) OwnArrays(cap_);
    }
    // Keeps the arrays: the same sets are refilled on every reload.
    void clear() {
        size_ = 0;
        limit_ = 0;
        hasErrors_ = false;
        raw_ = RawFigures{};
        rawCurrent_ = true;
    }

private:
    void SetFlag(std::size_t k, std::uint8_t bit, bool on) {
        flags_[k] = static_cast<std::uint8_t>(on ? flags_[k] | bit : flags_[k] & ~bit);
    }
    void Grow(std::size_t atLeast, bool exact);
    // Grows when full, and faults in the next stretch of every array.
    void MakeRoom();
    // Gives the set an error array, zero for the points so far.
    void StartErrors();
    void Free();
    void Steal(taE& other) noexcept;
    // A window's arrays replaced by arrays of its own with room for `cap`.
    void OwnArrays(std::size_t cap);

    double* values_ = nullptr;
    double* errors_ = nullptr;
    std::uint8_t* flags_ = nullptr;
    std::size_t size_ = 0;
    std::size_t limit_ = 0;  // appends up to here need no check: room, faulted in
    std::size_t cap_ = 0;    // the room of values_ and flags_ (and errors_ once used)
    std::size_t valueCap_ = 0;
    std::size_t flagCap_ = 0;
    std::size_t errorCap_ = 0;
    bool hasErrors_ = false;
    bool rawCurrent_ = true;
    // A window: values_ and flags_ (and errors_ when errorsBorrowed_) are
    // another set's, neither freed nor resized here.
    bool borrowed_ = false;
    bool errorsBorrowed_ = false;
    RawFigures raw_;
};

}  // namespace tally
