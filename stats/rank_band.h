// A percentile found near where it was. A load that added a few rounds moves
// each percentile little, so the pass that meets the samples anyway counts
// those below a narrow band around the last figure and keeps those inside;
// when the rank falls in the band, selecting among its few values gives
// exactly the value a selection among all samples gives.
#pragma once

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <optional>

namespace tally {

// An unsigned key whose order is the numeric order of the doubles (NaNs
// sort to the ends instead of breaking the comparison).
inline std::uint64_t OrderKey(double v) {
    const auto bits = std::bit_cast<std::uint64_t>(v);
    const auto negative = static_cast<std::uint64_t>(static_cast<std::int64_t>(bits) >> 63);
    return bits ^ (negative | (std::uint64_t{1} << 63));
}

struct tRankBand {
    std::uint64_t low = 1, high = 0;  // order keys, inclusive
    std::size_t below = 0;
    std::size_t taken = 0;   // samples met, in the band or not
    std::size_t inside = 0;  // samples met in the band; those past `room` are lost
    std::unique_ptr<double[]> values;
    std::size_t room = 0;
    bool on = false;

    // Empty, around `last` of about `samples` samples; off without a finite
    // last figure.
    void Around(const std::optional<double>& last, std::size_t samples) {
        below = taken = inside = 0;
        on = last.has_value() && std::isfinite(*last);
        // Off, no key lies in it.
        low = 1;
        high = 0;
        if (!on) return;
        // A 64th of the figure either side, narrower for sets of more than
        // some 16000 samples: it holds a few hundred samples of a smooth
        // spread (a percentile moves one rank a sample) and the whole run of
        // values equal to the figure, and the fewer it holds the less there
        // is to select among.
        const double share = std::min(1.0 / 64, 256.0 / static_cast<double>(std::max<std::size_t>(samples, 1)));
        const double width = std::fabs(*last) * share + 1e-9;
        low = OrderKey(*last - width);
        high = OrderKey(*last + width);
    }
    // Empty again, around the same figure.
    void Restart() { below = taken = inside = 0; }
    // Room for `samples` values, before a pass over that many. Left
    // uninitialised: only the pages the band's few values touch are mapped.
    // Where even the addresses cannot be had (a limit on them), the band
    // goes off and the percentile is selected among all samples.
    void Reserve(std::size_t samples) {
        if (!on || samples <= room) return;
        std::unique_ptr<double[]> more(new (std::nothrow) double[samples]);
        if (!more) {
            on = false;
            return;
        }
        std::copy(values.get(), values.get() + std::min(inside, room), more.get());
        values = std::move(more);
        room = samples;
    }
    // The value at 0-based `rank` of the samples met, if the band holds it.
    std::optional<double> At(std::size_t rank) {
        if (!on || inside > room || rank < below || rank - below >= inside) return std::nullopt;
        double* const first = values.get();
        double* const nth = first + (rank - below);
        std::nth_element(first, nth, first + inside, [](double a, double c) { return OrderKey(a) < OrderKey(c); });
        return *nth;
    }
};

namespace rank_band_detail {

// One band's counting in a loop. Without a branch: a dense band (times to
// fix share many values) would otherwise mispredict every few samples. Each
// sample is written where the next one inside goes, and kept by counting it.
class Counts {
public:
    Counts(tRankBand* band, std::size_t most) {
        if (band == nullptr || !band->on) return;
        band->Reserve(band->inside + most);
        if (!band->on) return;
        on_ = 1;
        low_ = band->low;
        span_ = band->high - band->low;
        out_ = band->values.get() + band->inside;
    }
    Counts(const Counts&) = delete;
    Counts& operator=(const Counts&) = delete;

    void Take(double v, std::uint64_t key) {
        below_ += key < low_ ? 1 : 0;
        out_[inside_] = v;
        inside_ += key - low_ <= span_ ? on_ : 0;
    }
    void Done(tRankBand* band, std::size_t taken) const {
        if (band == nullptr) return;
        band->below += below_;
        band->inside += inside_;
        band->taken += taken;
    }

private:
    // Off, the samples are all written here and none kept.
    std::size_t on_ = 0;
    std::uint64_t low_ = 0, span_ = 0;
    double sink_[1] = {0};
    double* out_ = sink_;
    std::size_t below_ = 0, inside_ = 0;
};

}  // namespace rank_band_detail

// The counting of a band inside the loop that meets its samples: counts of
// its own, which the compiler keeps in registers, and no call (which would
// make it keep every running sum of the loop in memory), given back by Done.
class tRankBandTally {
public:
    // For a loop that meets at most `most` samples.
    tRankBandTally(tRankBand* band, std::size_t most) : counts_(band, most) {}
    void Take(double v) {
        counts_.Take(v, OrderKey(v));
        ++taken_;
    }
    void Done(tRankBand* band) const { counts_.Done(band, taken_); }

private:
    rank_band_detail::Counts counts_;
    std::size_t taken_ = 0;
};

// Two bands meeting the same samples (the 50th and the 95th percentile of
// one set): each sample's key and the count are taken once for both.
class tRankBandPairTally {
public:
    tRankBandPairTally(tRankBand* first, tRankBand* second, std::size_t most)
        : first_(first, most), second_(second, most) {}
    void Take(double v) {
        const std::uint64_t key = OrderKey(v);
        first_.Take(v, key);
        second_.Take(v, key);
        ++taken_;
    }
    void Done(tRankBand* first, tRankBand* second) const {
        first_.Done(first, taken_);
        second_.Done(second, taken_);
    }

private:
    rank_band_detail::Counts first_, second_;
    std::size_t taken_ = 0;
};

}  // namespace tally
