#include "stats/stats.h"

#include <array>
#include <atomic>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>

#include "common/logger.h"
#include "common/text.h"
#include "common/text_elide.h"
#include "stats/rank_band.h"
#include "stats/stats_lanes.h"

namespace tally {

using namespace stats_lanes;

namespace {

std::string ThreeDecimals(double x) { return FloatStr(x, 3); }

std::string CountText(std::int64_t n) { return std::to_string(n); }

constexpr std::size_t kFlagListCut = 110;
// A logged title is cut where the log window cuts a line.
constexpr std::size_t kLoggedTitleChars = kShownPaneLineChars;

// One line of the summary: the raw and the clean figures share its form.
void AppendFigures(std::string& t, const char* label, double avg, double min, double max, double rng, double stdDev,
                   std::int32_t n) {
    t += label + ThreeDecimals(avg);
    t += "  Min " + ThreeDecimals(min);
    t += "  Max " + ThreeDecimals(max);
    t += "  Rng " + ThreeDecimals(rng);
    t += "  StdDev " + ThreeDecimals(stdDev);
    t += "  N " + CountText(n);
    t += "\r\n";
}

}  // namespace

void StatsClear(tStats& S) {
    S.Title.clear();
    // clear() keeps the capacity: the load refills the same sets every second
    // while a file grows, and regrowing millions of points each time costs more.
    S.Pnt.clear();
    S.N = 0;
    S.CleanN = 0;
    S.NInvalid = 0;
    S.CleanRounds = 0;
    S.NSig = 3.0;
    S.Min = S.Max = S.Rng = S.Avg = S.StdDev = 0;
    S.CleanMin = S.CleanMax = S.CleanRng = S.CleanAvg = S.CleanStdDev = 0;
    S.Sum = 0;
    S.mean = 0;
    S.m2 = 0;
    S.Carry = tStatsCarry{};
}

namespace {

// The raw figures by a pass over the values, in index order.
RawFigures RawPass(const taE& points) {
    const double* v = points.Values();
    const std::uint8_t* f = points.Flags();
    const std::size_t size = points.size();
    RawFigures raw;
    for (std::size_t k = 0; k < size; ++k) raw.Add(v[k], (f[k] & PointFlag::kValid) != 0);
    return raw;
}

}  // namespace

namespace {

// One set's computation, split at the passes whose sums can run beside
// another set's.
struct Computation {
    tStats* S = nullptr;
    bool done = false;
    std::int64_t n = 0;
    double avg = 0, sq = 0, stdDev = 0;
    std::int64_t cleanN = 0;
    double cleanAvg = 0, cleanSq = 0;
    std::int64_t nTst = 0;
};

// Pass 1: counts, extremes and the running sum, gathered while the points
// were appended unless a point changed since.
void Begin(Computation& c, bool spreadKnown) {
    tStats& S = *c.S;
    taE& points = S.Pnt;
    S.Carry.size = 0;
    c.done = true;
    if (points.empty()) return;
    const double knownStdDev = S.StdDev;
    S.Min = S.Max = S.Rng = S.Avg = S.StdDev = 0;
    S.CleanMin = S.CleanMax = S.CleanRng = S.CleanAvg = S.CleanStdDev = 0;
    S.CleanRounds = 0;
    if (points.Raw() == nullptr) points.SetRaw(RawPass(points));
    const RawFigures raw = *points.Raw();
    c.n = raw.n;
    S.N = Saturated(c.n);
    S.NInvalid = Saturated(raw.nInvalid);
    S.CleanN = 0;
    S.Sum = raw.sum;
    S.Min = raw.min;
    S.Max = raw.max;
    S.Rng = raw.max - raw.min;
    if (c.n == 0) return;
    c.avg = raw.sum / static_cast<double>(c.n);
    c.done = false;
    if (spreadKnown) c.stdDev = knownStdDev;
}

// The sums of squares of N sets of equal size around their centres, over
// the points whose flags under `mask` are `want`: each set's sum in index
// order, the sets side by side so that their additions overlap instead of
// each waiting on the one before.
template <std::size_t N>
void SquaresOf(Computation* const* cs, bool clean, std::size_t size) {
    using namespace PointFlag;
    const std::uint8_t mask = clean ? kValid | kBadFIX | kForceBadFIX : kValid;
    std::array<const double*, N> v{};
    std::array<const std::uint8_t*, N> f{};
    std::array<double, N> centre{}, sq{};
    std::array<std::int64_t, N> counted{};
    for (std::size_t i = 0; i < N; ++i) {
        v[i] = cs[i]->S->Pnt.Values();
        f[i] = cs[i]->S->Pnt.Flags();
        centre[i] = clean ? cs[i]->cleanAvg : cs[i]->avg;
    }
    for (std::size_t k = 0; k < size; ++k) {
        for (std::size_t i = 0; i < N; ++i) {
            if ((f[i][k] & mask) != kValid) continue;
            const double d = v[i][k] - centre[i];
            sq[i] += d * d;
            ++counted[i];
        }
    }
    for (std::size_t i = 0; i < N; ++i) {
        if (clean) {
            cs[i]->cleanSq = sq[i];
            cs[i]->nTst = counted[i];
        } else {
            cs[i]->sq = sq[i];
        }
    }
}

#if defined(TALLY_STATS_AVX2)
// SquaresOf for up to four sets, one in each lane: four rounds at a time
// turned from set-major to round-major, so each lane still sums its own
// set in index order with the same subtractions, products and additions;
// a point left out adds nothing instead (its lane's product masked to +0,
// and no sum of squares is -0).
template <std::size_t N>
__attribute__((target("avx2"))) void SquaresOfAvx2(Computation* const* cs, bool clean, std::size_t size) {
    static_assert(N >= 1 && N <= 4);
    using namespace PointFlag;
    const std::uint8_t mask = clean ? kValid | kBadFIX | kForceBadFIX : kValid;
    std::array<const double*, N> v{};
    std::array<const std::uint8_t*, N> f{};
    alignas(32) double centre[4] = {0, 0, 0, 0};
    for (std::size_t i = 0; i < N; ++i) {
        v[i] = cs[i]->S->Pnt.Values();
        f[i] = cs[i]->S->Pnt.Flags();
        centre[i] = clean ? cs[i]->cleanAvg : cs[i]->avg;
    }
    const __m256d c = _mm256_load_pd(centre);
    __m256d sq = _mm256_setzero_pd();
    __m256i counted = _mm256_setzero_si256();
    const __m128i maskBytes = _mm_set1_epi8(static_cast<char>(mask));
    const __m128i validBytes = _mm_set1_epi8(static_cast<char>(kValid));
    std::size_t k = 0;
    for (; k + 4 <= size; k += 4) {
        const FourRounds four = LoadFourRounds<N>(v.data(), f.data(), k);
        const __m256d* const rounds = four.rounds;
        const __m128i fl = four.flags;
        const __m128i in = _mm_cmpeq_epi8(_mm_and_si128(fl, maskBytes), validBytes);
        const __m256i m[4] = {_mm256_cvtepi8_epi64(in), _mm256_cvtepi8_epi64(_mm_srli_si128(in, 4)),
                              _mm256_cvtepi8_epi64(_mm_srli_si128(in, 8)),
                              _mm256_cvtepi8_epi64(_mm_srli_si128(in, 12))};
#pragma GCC unroll 4
        for (std::size_t j = 0; j < 4; ++j) {
            const __m256d d = _mm256_sub_pd(rounds[j], c);
            sq = _mm256_add_pd(sq, _mm256_and_pd(_mm256_mul_pd(d, d), _mm256_castsi256_pd(m[j])));
            counted = _mm256_sub_epi64(counted, m[j]);
        }
    }
    alignas(32) double sums[4];
    alignas(32) std::int64_t counts[4];
    _mm256_store_pd(sums, sq);
    _mm256_store_si256(reinterpret_cast<__m256i*>(counts), counted);
    for (std::size_t i = 0; i < N; ++i) {
        double s = sums[i];
        std::int64_t n = counts[i];
        for (std::size_t r = k; r < size; ++r) {
            if ((f[i][r] & mask) != kValid) continue;
            const double d = v[i][r] - centre[i];
            s += d * d;
            ++n;
        }
        if (clean) {
            cs[i]->cleanSq = s;
            cs[i]->nTst = n;
        } else {
            cs[i]->sq = s;
        }
    }
}

#endif

// SquaresOf for any number of sets: four at a time in the lanes of AVX2
// where the processor has it, else three at a time.
void Squares(Computation* const* cs, std::size_t count, bool clean, std::size_t size) {
#if defined(TALLY_STATS_AVX2)
    if (HasAvx2()) {
        for (; count >= 4; cs += 4, count -= 4) SquaresOfAvx2<4>(cs, clean, size);
        if (count == 3) SquaresOfAvx2<3>(cs, clean, size);
        if (count == 2) SquaresOfAvx2<2>(cs, clean, size);
        if (count == 1) SquaresOfAvx2<1>(cs, clean, size);
        return;
    }
#endif
    for (; count >= 3; cs += 3, count -= 3) SquaresOf<3>(cs, clean, size);
    if (count == 2) SquaresOf<2>(cs, clean, size);
    if (count == 1) SquaresOf<1>(cs, clean, size);
}

// Pass 3's running state for one set: the window, which side of it the
// values met so far lay on, and the clean sums in index order. The
// comparisons are written so that a NaN window (from sums that overflowed)
// rejects nothing, and the running extremes keep the first of equal values,
// as the carry's checks expect.
struct Cleaning {
    tStatsCarry carry;
    std::int64_t cleanN = 0, forced = 0;
    double cleanSum = 0;
    double cMin = 0, cMax = 0;
    bool inside = false;
    double insideMin = 0, insideMax = 0;

    Cleaning() = default;
    explicit Cleaning(Computation& c) {
        tStats& S = *c.S;
        S.Avg = c.avg;
        S.StdDev = c.stdDev;
        S.CleanAvg = c.avg;
        S.CleanStdDev = c.stdDev;
        S.CleanRounds = 1;
        carry.nSig = S.NSig;
        carry.low = c.avg - S.NSig * c.stdDev;
        carry.high = c.avg + S.NSig * c.stdDev;
    }
    bool Outside(double x) const { return carry.low > x || x > carry.high; }
    // A valid value; `forced`: another set's outlier put it out.
    void Take(double x, bool forcedOut) {
        const bool below = carry.low > x;
        const bool above = x > carry.high;
        if (below || above) {
            if (below) {
                if (!carry.below || x > carry.belowMax) carry.belowMax = x;
                carry.below = true;
            } else {
                if (!carry.above || carry.aboveMin > x) carry.aboveMin = x;
                carry.above = true;
            }
            if (forcedOut) ++forced;
            return;
        }
        if (inside) {
            insideMin = x < insideMin ? x : insideMin;
            insideMax = x > insideMax ? x : insideMax;
        } else {
            inside = true;
            insideMin = insideMax = x;
        }
        if (forcedOut) {
            ++forced;
            return;
        }
        if (cleanN == 0) {
            cMin = cMax = x;
        } else {
            cMin = x < cMin ? x : cMin;
            cMax = x > cMax ? x : cMax;
        }
        ++cleanN;
        cleanSum += x;
    }
    void End(Computation& c, std::size_t size) {
        tStats& S = *c.S;
        carry.inside = inside;
        carry.insideMin = insideMin;
        carry.insideMax = insideMax;
        carry.forced = forced;
        carry.size = size;
        carry.cleanN = cleanN;
        carry.cleanSum = cleanSum;
        carry.cleanMin = cMin;
        carry.cleanMax = cMax;
        S.CleanN = Saturated(cleanN);
        S.CleanMin = cMin;
        S.CleanMax = cMax;
        S.CleanRng = cMax - cMin;
        S.Carry = carry;
        c.cleanN = cleanN;
        // With fewer than two survivors the raw average and spread stand.
        if (cleanN < 2) {
            c.done = true;
            return;
        }
        c.cleanAvg = cleanSum / static_cast<double>(cleanN);
    }
};

// The flag byte a cleaning round leaves. Alone (CleanRound): a valid
// point loses the marks of an earlier computation and is judged afresh
// unless another set forced it out. Propagating (the round of three
// sister sets, whose stale ForceBadFIX marks count as cleared): a round
// with an outlier in any set forces out the other sets' points of that
// round, which is what cleaning, propagating and cleaning again against
// the same windows leaves.
template <bool kPropagate>
std::uint8_t Marked(std::uint8_t flags, bool out, bool suspect) {
    using namespace PointFlag;
    if constexpr (kPropagate) {
        const auto unforced = static_cast<std::uint8_t>(flags & ~kForceBadFIX);
        if ((flags & kValid) == 0) return unforced;
        if (out) return unforced | kBadFIX | kCleaned;
        return static_cast<std::uint8_t>((flags & ~(kBadFIX | kForceBadFIX | kCleaned)) | (suspect ? kForceBadFIX : 0));
    } else {
        if ((flags & kValid) == 0) return flags;
        if (out && (flags & kForceBadFIX) == 0) return flags | kBadFIX | kCleaned;
        return static_cast<std::uint8_t>(flags & ~(kBadFIX | kCleaned));
    }
}

// Pass 3 over rounds [from, to) of N sets of equal size, a round of all at
// a time. Flags are written only where they change: a page left alone
// stays clean (and shared with a forked child).
template <std::size_t N, bool kPropagate>
void CleanScalar(Cleaning* cl, const double* const* v, std::uint8_t* const* f, std::size_t from, std::size_t to) {
    using namespace PointFlag;
    for (std::size_t k = from; k < to; ++k) {
        std::array<bool, N> valid{}, out{};
        bool suspect = false;
        for (std::size_t i = 0; i < N; ++i) {
            valid[i] = (f[i][k] & kValid) != 0;
            out[i] = valid[i] && cl[i].Outside(v[i][k]);
            suspect = suspect || out[i];
        }
        for (std::size_t i = 0; i < N; ++i) {
            const std::uint8_t flags = f[i][k];
            if (valid[i]) cl[i].Take(v[i][k], kPropagate ? suspect && !out[i] : (flags & kForceBadFIX) != 0);
            const std::uint8_t marked = Marked<kPropagate>(flags, out[i], suspect);
            if (marked != flags) f[i][k] = marked;
        }
    }
}

#if defined(TALLY_STATS_AVX2)
// The running figures of CleanAvx2, set i in lane i: the sides met, the
// inside and clean extremes (from the infinities, so that a block of rounds
// can take its own in one step; a lane without one reads 0 at the end, as
// the scalar figures do), the clean sums and the count of points forced
// out. The clean count is kept negative, so its sign says whether there is
// one.
struct CleanLanes {
    __m256d lo, hi;
    __m256d hasBelow, belowMax, hasAbove, aboveMin;
    __m256d hasInside, insideMin, insideMax;
    __m256d cMin, cMax, cleanSum;
    __m256i cleanN, forced;
};

// One block of four rounds judged a round at a time, as CleanScalar does:
// the blocks with a point outside or a mark to change. Kept out of the
// loop over the blocks, whose common case then holds its figures in
// registers.
// The flag bytes of round k whose lanes in `marked` differ from `flags`
// written back; the others are left untouched, as the scalar pass leaves
// them.
template <std::size_t N>
[[gnu::always_inline]] inline __attribute__((target("avx2"))) void WriteChangedFlags(__m256i marked, __m256i flags,
                                                                                     std::uint8_t* const* f,
                                                                                     std::size_t k) {
    const int changed = _mm256_movemask_pd(_mm256_castsi256_pd(_mm256_cmpeq_epi64(marked, flags))) ^ 15;
    if (changed == 0) return;
    alignas(32) std::int64_t m[4];
    _mm256_store_si256(reinterpret_cast<__m256i*>(m), marked);
    for (std::size_t i = 0; i < N; ++i)
        if ((changed >> i) & 1) f[i][k] = static_cast<std::uint8_t>(m[i]);
}

template <std::size_t N, bool kPropagate>
[[gnu::noinline]] __attribute__((target("avx2"))) void CleanRoundsAvx2(CleanLanes& s, const __m256d* rounds,
                                                                       const __m128i* byRound, std::uint8_t* const* f,
                                                                       std::size_t k) {
    using namespace PointFlag;
    const __m256d zero = _mm256_setzero_pd();
    const __m256i one = _mm256_set1_epi64x(kValid), forceBit = _mm256_set1_epi64x(kForceBadFIX);
    const __m256i marks = _mm256_set1_epi64x(kBadFIX | kCleaned);
    const __m256i allMarks = _mm256_set1_epi64x(kBadFIX | kForceBadFIX | kCleaned);
#pragma GCC unroll 4
    for (std::size_t j = 0; j < 4; ++j) {
        const __m256d x = rounds[j];
        const __m256i flags = _mm256_cvtepu8_epi64(byRound[j]);
        const __m256d valid = _mm256_castsi256_pd(_mm256_cmpeq_epi64(_mm256_and_si256(flags, one), one));
        const __m256d below = _mm256_and_pd(_mm256_cmp_pd(s.lo, x, _CMP_GT_OQ), valid);
        const __m256d above = _mm256_and_pd(_mm256_cmp_pd(x, s.hi, _CMP_GT_OQ), valid);
        const __m256d out = _mm256_or_pd(below, above);
        const int outBits = _mm256_movemask_pd(out);
        __m256d suspect = zero;
        __m256d forcedOut;
        if constexpr (kPropagate) {
            suspect = _mm256_castsi256_pd(_mm256_set1_epi64x(-static_cast<std::int64_t>(outBits != 0)));
            forcedOut = _mm256_andnot_pd(out, _mm256_and_pd(suspect, valid));
        } else {
            forcedOut = _mm256_and_pd(
                valid, _mm256_castsi256_pd(_mm256_cmpeq_epi64(_mm256_and_si256(flags, forceBit), forceBit)));
        }
        // Most rounds have every valid point inside and none forced
        // out: only the inside and clean figures move. The clean
        // count is kept negative, so its sign says whether there is one.
        if ((outBits | _mm256_movemask_pd(forcedOut)) == 0) [[likely]] {
            s.insideMin =
                _mm256_blendv_pd(s.insideMin, _mm256_blendv_pd(x, _mm256_min_pd(x, s.insideMin), s.hasInside), valid);
            s.insideMax =
                _mm256_blendv_pd(s.insideMax, _mm256_blendv_pd(x, _mm256_max_pd(x, s.insideMax), s.hasInside), valid);
            s.hasInside = _mm256_or_pd(s.hasInside, valid);
            const __m256d some = _mm256_castsi256_pd(s.cleanN);
            s.cMin = _mm256_blendv_pd(s.cMin, _mm256_blendv_pd(x, _mm256_min_pd(x, s.cMin), some), valid);
            s.cMax = _mm256_blendv_pd(s.cMax, _mm256_blendv_pd(x, _mm256_max_pd(x, s.cMax), some), valid);
            s.cleanN = _mm256_add_epi64(s.cleanN, _mm256_castpd_si256(valid));
            s.cleanSum = _mm256_add_pd(s.cleanSum, _mm256_and_pd(x, valid));
            // The marks an earlier computation left go (Marked).
            const __m256i gone = kPropagate ? _mm256_blendv_epi8(forceBit, allMarks, _mm256_castpd_si256(valid))
                                            : _mm256_and_si256(marks, _mm256_castpd_si256(valid));
            const __m256i marked = _mm256_andnot_si256(gone, flags);
            WriteChangedFlags<N>(marked, flags, f, k + j);
            continue;
        }
        const __m256d inside = _mm256_andnot_pd(out, valid);
        const __m256d takeBelow =
            _mm256_and_pd(below, _mm256_or_pd(_mm256_xor_pd(s.hasBelow, _mm256_castsi256_pd(_mm256_set1_epi64x(-1))),
                                              _mm256_cmp_pd(x, s.belowMax, _CMP_GT_OQ)));
        s.belowMax = _mm256_blendv_pd(s.belowMax, x, takeBelow);
        s.hasBelow = _mm256_or_pd(s.hasBelow, below);
        const __m256d takeAbove =
            _mm256_and_pd(above, _mm256_or_pd(_mm256_xor_pd(s.hasAbove, _mm256_castsi256_pd(_mm256_set1_epi64x(-1))),
                                              _mm256_cmp_pd(s.aboveMin, x, _CMP_GT_OQ)));
        s.aboveMin = _mm256_blendv_pd(s.aboveMin, x, takeAbove);
        s.hasAbove = _mm256_or_pd(s.hasAbove, above);
        // min_pd(x, m) is x < m ? x : m, max_pd(x, m) is x > m ? x : m,
        // as the scalar running extremes.
        s.insideMin =
            _mm256_blendv_pd(s.insideMin, _mm256_blendv_pd(x, _mm256_min_pd(x, s.insideMin), s.hasInside), inside);
        s.insideMax =
            _mm256_blendv_pd(s.insideMax, _mm256_blendv_pd(x, _mm256_max_pd(x, s.insideMax), s.hasInside), inside);
        s.hasInside = _mm256_or_pd(s.hasInside, inside);
        s.forced = _mm256_sub_epi64(s.forced, _mm256_castpd_si256(forcedOut));
        const __m256d clean = _mm256_andnot_pd(forcedOut, inside);
        const __m256d some = _mm256_castsi256_pd(s.cleanN);
        s.cMin = _mm256_blendv_pd(s.cMin, _mm256_blendv_pd(x, _mm256_min_pd(x, s.cMin), some), clean);
        s.cMax = _mm256_blendv_pd(s.cMax, _mm256_blendv_pd(x, _mm256_max_pd(x, s.cMax), some), clean);
        s.cleanN = _mm256_add_epi64(s.cleanN, _mm256_castpd_si256(clean));
        s.cleanSum = _mm256_add_pd(s.cleanSum, _mm256_and_pd(x, clean));
        // The flags as Marked gives them.
        const __m256i validI = _mm256_castpd_si256(valid), outI = _mm256_castpd_si256(out);
        __m256i marked;
        if constexpr (kPropagate) {
            const __m256i unforced = _mm256_andnot_si256(forceBit, flags);
            const __m256i outside = _mm256_or_si256(unforced, marks);
            const __m256i kept = _mm256_or_si256(_mm256_andnot_si256(allMarks, flags),
                                                 _mm256_and_si256(_mm256_castpd_si256(suspect), forceBit));
            marked = _mm256_blendv_epi8(unforced, _mm256_blendv_epi8(kept, outside, outI), validI);
        } else {
            const __m256i judged = _mm256_blendv_epi8(_mm256_andnot_si256(marks, flags), _mm256_or_si256(flags, marks),
                                                      _mm256_andnot_si256(_mm256_castpd_si256(forcedOut), outI));
            marked = _mm256_blendv_epi8(flags, judged, validI);
        }
        WriteChangedFlags<N>(marked, flags, f, k + j);
    }
}

// The common blocks' figures since the last block judged a round at a
// time taken into `s` (their extremes after the ones there), and the run
// started afresh.
[[gnu::always_inline]] inline __attribute__((target("avx2"))) void TakeRun(CleanLanes& s, __m256d& runMin,
                                                                           __m256d& runMax, __m256d& runValid,
                                                                           const __m256d& cleanSum,
                                                                           const __m256i& cleanN) {
    s.insideMin = _mm256_min_pd(runMin, s.insideMin);
    s.insideMax = _mm256_max_pd(runMax, s.insideMax);
    s.cMin = _mm256_min_pd(runMin, s.cMin);
    s.cMax = _mm256_max_pd(runMax, s.cMax);
    s.hasInside = _mm256_or_pd(s.hasInside, runValid);
    s.cleanSum = cleanSum;
    s.cleanN = cleanN;
    runMin = _mm256_set1_pd(std::numeric_limits<double>::infinity());
    runMax = _mm256_set1_pd(-std::numeric_limits<double>::infinity());
    runValid = _mm256_setzero_pd();
}

// CleanScalar's rounds four at a time, one set in each lane, to the bit:
// the same comparisons and additions per lane, a point left out adding +0
// to its clean sum (which is never -0). Gives the rounds it covered, a
// multiple of four; the sets' state is in `cl` then.
template <std::size_t N, bool kPropagate>
__attribute__((target("avx2"))) std::size_t CleanAvx2(Cleaning* cl, const double* const* v, std::uint8_t* const* f,
                                                      std::size_t size) {
    static_assert(N >= 1 && N <= 4);
    using namespace PointFlag;
    alignas(32) double low[4] = {0, 0, 0, 0}, high[4] = {-1, -1, -1, -1};
    for (std::size_t i = 0; i < N; ++i) {
        low[i] = cl[i].carry.low;
        high[i] = cl[i].carry.high;
    }
    const __m256d zero = _mm256_setzero_pd();
    const __m256d plusInf = _mm256_set1_pd(std::numeric_limits<double>::infinity());
    const __m256d minusInf = _mm256_set1_pd(-std::numeric_limits<double>::infinity());
    CleanLanes s;
    s.lo = _mm256_load_pd(low);
    s.hi = _mm256_load_pd(high);
    s.hasBelow = s.belowMax = s.hasAbove = s.aboveMin = zero;
    s.hasInside = zero;
    s.insideMin = s.cMin = plusInf;
    s.insideMax = s.cMax = minusInf;
    s.cleanSum = zero;
    s.cleanN = s.forced = _mm256_setzero_si256();
    const __m256d lo = s.lo, hi = s.hi;
    // The common blocks' extremes and validity since the last block judged
    // a round at a time, which takes them in first; the clean sums go on
    // here between such blocks.
    __m256d runMin = plusInf, runMax = minusInf, runValid = zero;
    __m256d cleanSum = zero;
    __m256i cleanN = _mm256_setzero_si256();
    const __m128i validByte = _mm_set1_epi8(static_cast<char>(kValid));
    // Marks a valid point loses, or that put it out; with propagation a
    // stale ForceBadFIX goes from any point.
    const __m128i staleOfValid =
        _mm_set1_epi8(static_cast<char>(kPropagate ? kBadFIX | kCleaned : kBadFIX | kForceBadFIX | kCleaned));
    const __m128i staleOfAny = _mm_set1_epi8(static_cast<char>(kPropagate ? kForceBadFIX : 0));
    // The arrays' addresses as locals: the flags written in between could
    // otherwise be the pointers, read anew every block.
    std::array<const double*, 4> values{};
    std::array<const std::uint8_t*, 4> flags{};
    for (std::size_t i = 0; i < N; ++i) {
        values[i] = v[i];
        flags[i] = f[i];
    }
    std::size_t k = 0;
    for (; k + 4 <= size; k += 4) {
        const FourRounds four = LoadFourRounds<N>(values.data(), flags.data(), k);
        const __m256d* const rounds = four.rounds;
        const __m128i fl = four.flags;
        // Most blocks of four rounds have every valid point inside the
        // window (not NaN either), no mark to clear and none forced out:
        // only the inside and clean figures move, and alike. Their extremes
        // then go by the block's own, each pair taken later one first so
        // that of equal values the first stays, as one at a time.
        const __m128i validBytes = _mm_cmpeq_epi8(_mm_and_si128(fl, validByte), validByte);
        const __m128i stale =
            _mm_or_si128(_mm_and_si128(_mm_and_si128(fl, staleOfValid), validBytes), _mm_and_si128(fl, staleOfAny));
        if (_mm_movemask_epi8(_mm_cmpeq_epi8(stale, _mm_setzero_si128())) == 0xFFFF) {
            const __m128i validOf[4] = {validBytes, _mm_srli_si128(validBytes, 4), _mm_srli_si128(validBytes, 8),
                                        _mm_srli_si128(validBytes, 12)};
            __m256d valid[4];
            __m256d astray = zero;
#pragma GCC unroll 4
            for (std::size_t j = 0; j < 4; ++j) {
                valid[j] = _mm256_castsi256_pd(_mm256_cvtepi8_epi64(validOf[j]));
                const __m256d inWindow =
                    _mm256_and_pd(_mm256_cmp_pd(rounds[j], lo, _CMP_GE_OQ), _mm256_cmp_pd(rounds[j], hi, _CMP_LE_OQ));
                astray = _mm256_or_pd(astray, _mm256_andnot_pd(inWindow, valid[j]));
            }
            if (_mm256_movemask_pd(astray) == 0) [[likely]] {
                __m256d least[4], most[4];
#pragma GCC unroll 4
                for (std::size_t j = 0; j < 4; ++j) {
                    least[j] = _mm256_blendv_pd(plusInf, rounds[j], valid[j]);
                    most[j] = _mm256_blendv_pd(minusInf, rounds[j], valid[j]);
                }
                runMin = _mm256_min_pd(
                    _mm256_min_pd(_mm256_min_pd(least[3], least[2]), _mm256_min_pd(least[1], least[0])), runMin);
                runMax = _mm256_max_pd(_mm256_max_pd(_mm256_max_pd(most[3], most[2]), _mm256_max_pd(most[1], most[0])),
                                       runMax);
#pragma GCC unroll 4
                for (std::size_t j = 0; j < 4; ++j) {
                    cleanSum = _mm256_add_pd(cleanSum, _mm256_and_pd(rounds[j], valid[j]));
                    cleanN = _mm256_add_epi64(cleanN, _mm256_castpd_si256(valid[j]));
                }
                runValid = _mm256_or_pd(
                    runValid, _mm256_or_pd(_mm256_or_pd(valid[0], valid[1]), _mm256_or_pd(valid[2], valid[3])));
                continue;
            }
        }
        TakeRun(s, runMin, runMax, runValid, cleanSum, cleanN);
        // Copies, so that the common case's rounds need not be in memory.
        const __m128i byRound[4] = {fl, _mm_srli_si128(fl, 4), _mm_srli_si128(fl, 8), _mm_srli_si128(fl, 12)};
        const __m256d judged[4] = {rounds[0], rounds[1], rounds[2], rounds[3]};
        CleanRoundsAvx2<N, kPropagate>(s, judged, byRound, f, k);
        cleanSum = s.cleanSum;
        cleanN = s.cleanN;
    }
    TakeRun(s, runMin, runMax, runValid, cleanSum, cleanN);
    alignas(32) double st[11][4];
    alignas(32) std::int64_t counts[2][4];
    const __m256d all[11] = {s.hasBelow,  s.belowMax, s.hasAbove, s.aboveMin, s.hasInside, s.insideMin,
                             s.insideMax, zero,       s.cMin,     s.cMax,     s.cleanSum};
    for (std::size_t q = 0; q < 11; ++q) _mm256_store_pd(st[q], all[q]);
    _mm256_store_si256(reinterpret_cast<__m256i*>(counts[0]), s.cleanN);
    _mm256_store_si256(reinterpret_cast<__m256i*>(counts[1]), s.forced);
    for (std::size_t i = 0; i < N; ++i) {
        Cleaning& c = cl[i];
        c.carry.below = std::bit_cast<std::uint64_t>(st[0][i]) != 0;
        c.carry.belowMax = st[1][i];
        c.carry.above = std::bit_cast<std::uint64_t>(st[2][i]) != 0;
        c.carry.aboveMin = st[3][i];
        c.inside = std::bit_cast<std::uint64_t>(st[4][i]) != 0;
        c.insideMin = c.inside ? st[5][i] : 0;
        c.insideMax = c.inside ? st[6][i] : 0;
        c.cleanSum = st[10][i];
        c.cleanN = -counts[0][i];
        c.cMin = c.cleanN != 0 ? st[8][i] : 0;
        c.cMax = c.cleanN != 0 ? st[9][i] : 0;
        c.forced = counts[1][i];
    }
    return k;
}
#endif

// Pass 3 of N (at most four) sets of equal size, side by side.
template <std::size_t N, bool kPropagate>
void CleanSets(Computation* const* cs) {
    static_assert(N >= 1 && N <= 4);
    const std::size_t size = cs[0]->S->Pnt.size();
    std::array<const double*, N> v{};
    std::array<std::uint8_t*, N> f{};
    std::array<Cleaning, N> cl;
    for (std::size_t i = 0; i < N; ++i) {
        v[i] = cs[i]->S->Pnt.Values();
        f[i] = cs[i]->S->Pnt.Flags();
        cl[i] = Cleaning(*cs[i]);
    }
    std::size_t k = 0;
#if defined(TALLY_STATS_AVX2)
    if (HasAvx2()) k = CleanAvx2<N, kPropagate>(cl.data(), v.data(), f.data(), size);
#endif
    CleanScalar<N, kPropagate>(cl.data(), v.data(), f.data(), k, size);
    for (std::size_t i = 0; i < N; ++i) cl[i].End(*cs[i], size);
}

// Pass 3 of any number of sets of equal size, four at a time.
void CleanRounds(Computation* const* cs, std::size_t count) {
    for (; count >= 4; cs += 4, count -= 4) CleanSets<4, false>(cs);
    if (count == 3) CleanSets<3, false>(cs);
    if (count == 2) CleanSets<2, false>(cs);
    if (count == 1) CleanSets<1, false>(cs);
}

// Pass 4's result: the spread of the survivors around their own average.
void Finish(Computation& c) {
    if (c.nTst != c.cleanN) throw StatsAssertion("uStats: Ntst does not equat the expected CleanN! This is bad!!!");
    c.S->CleanAvg = c.cleanAvg;
    c.S->CleanStdDev = std::sqrt(c.cleanSq / static_cast<double>(c.cleanN));
}

// The sets still computing, of equal size: their passes side by side.
void ComputeTogether(Computation* const* cs, std::size_t count, bool spreadKnown) {
    const std::size_t size = cs[0]->S->Pnt.size();
    // Pass 2: population standard deviation around the raw average.
    if (!spreadKnown) {
        Squares(cs, count, false, size);
        for (std::size_t i = 0; i < count; ++i) cs[i]->stdDev = std::sqrt(cs[i]->sq / static_cast<double>(cs[i]->n));
    }
    CleanRounds(cs, count);
    std::array<Computation*, 8> left{};
    std::size_t kept = 0;
    for (std::size_t i = 0; i < count; ++i)
        if (!cs[i]->done) left[kept++] = cs[i];
    if (kept == 0) return;
    Squares(left.data(), kept, true, size);
    for (std::size_t i = 0; i < kept; ++i) Finish(*left[i]);
}

}  // namespace

std::int64_t StatsComputePropagated(tStats* const* sets) {
    const std::size_t size = sets[0]->Pnt.size();
    if (sets[1]->Pnt.size() != size || sets[2]->Pnt.size() != size) return -1;
    std::array<Computation, 3> all{};
    std::array<Computation*, 3> cs{};
    for (std::size_t i = 0; i < 3; ++i) {
        all[i].S = sets[i];
        cs[i] = &all[i];
        Begin(all[i], false);
        // A set without a valid value takes no cleaning round at all.
        if (all[i].done) return -1;
    }
    Squares(cs.data(), 3, false, size);
    for (Computation* c : cs) c->stdDev = std::sqrt(c->sq / static_cast<double>(c->n));
    CleanSets<3, true>(cs.data());
    std::array<Computation*, 3> left{};
    std::size_t kept = 0;
    std::int64_t forced = 0;
    for (Computation* c : cs) {
        forced += c->S->Carry.forced;
        if (!c->done) left[kept++] = c;
    }
    if (kept > 0) Squares(left.data(), kept, true, size);
    for (std::size_t i = 0; i < kept; ++i) Finish(*left[i]);
    return forced;
}

#if defined(TALLY_STATS_AVX2)
namespace stats_lanes {
namespace {
std::atomic<bool> gVectors{true};
}  // namespace

bool HasAvx2() {
    static const bool has = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx2") != 0;
    }();
    return has && gVectors.load(std::memory_order_relaxed);
}
}  // namespace stats_lanes
#endif

void StatsUseVectors(bool on) {
#if defined(TALLY_STATS_AVX2)
    stats_lanes::gVectors.store(on, std::memory_order_relaxed);
#else
    (void)on;
#endif
}

bool StatsVectorsAllowed() {
#if defined(TALLY_STATS_AVX2)
    return stats_lanes::gVectors.load(std::memory_order_relaxed);
#else
    return true;
#endif
}

void StatsCompute(tStats& S) {
    tStats* const one[] = {&S};
    StatsComputeSets(one, 1, false);
}

void StatsComputeSets(tStats* const* sets, std::size_t count, bool spreadKnown) {
    constexpr std::size_t kMost = 8;
    for (; count > kMost; sets += kMost, count -= kMost) StatsComputeSets(sets, kMost, spreadKnown);
    std::array<Computation, kMost> all{};
    std::array<Computation*, kMost> together{};
    for (std::size_t i = 0; i < count; ++i) {
        all[i].S = sets[i];
        Begin(all[i], spreadKnown);
    }
    // Sets of one size go side by side; another size starts a group of its own.
    std::array<bool, kMost> taken{};
    for (std::size_t i = 0; i < count; ++i) {
        if (all[i].done || taken[i]) continue;
        std::size_t n = 0;
        for (std::size_t j = i; j < count; ++j) {
            if (all[j].done || taken[j] || sets[j]->Pnt.size() != sets[i]->Pnt.size()) continue;
            taken[j] = true;
            together[n++] = &all[j];
        }
        ComputeTogether(together.data(), n, spreadKnown);
    }
}

void StatsPropagateBadFIXs(const std::vector<tStats*>& Sets) {
    if (Sets.size() < 3) {
        LogMessage("StatsPropagateBadFIXs called with only " + CountText(static_cast<std::int64_t>(Sets.size())) +
                   " stat sets!");
        return;
    }
    const std::size_t n = Sets[0]->Pnt.size();
    for (const tStats* s : Sets) {
        if (s->Pnt.size() == n) continue;
        LogMessage("StatsPropagateBadFIXs All stat sets MUST have the same number of measurements!");
        for (std::size_t k = 0; k < Sets.size(); ++k)
            LogMessage(CountText(static_cast<std::int64_t>(k)) + " has " +
                       CountText(static_cast<std::int64_t>(Sets[k]->Pnt.size())) + " values; " + Sets[k]->Title.str());
        return;
    }

    using namespace PointFlag;
    std::vector<std::uint8_t*> flags;
    flags.reserve(Sets.size());
    for (tStats* s : Sets) flags.push_back(s->Pnt.Flags());
    std::int64_t forced = 0;
    for (std::size_t i = 0; i < n; ++i) {
        bool suspect = false;
        for (const std::uint8_t* f : flags) {
            if ((f[i] & (kValid | kBadFIX)) == (kValid | kBadFIX)) {
                suspect = true;
                break;
            }
        }
        if (!suspect) continue;
        for (std::uint8_t* f : flags) {
            if ((f[i] & (kValid | kBadFIX)) == kValid) {
                f[i] |= kForceBadFIX;
                ++forced;
            }
        }
    }
    LogMessage("StatsPropagateBadFIXs forced " + CountText(forced) + " measurements bad.");
}

std::string StatsSummary(const tStats& S) {
    std::string flags;
    const std::size_t n = S.Pnt.size();
    const std::uint8_t* f = S.Pnt.Flags();
    for (std::size_t i = 0; i < n && flags.size() < kFlagListCut; ++i) {
        if ((f[i] & PointFlag::kBadFIX) != 0)
            AppendWithComma(flags, " " + CountText(static_cast<std::int64_t>(i) + 1));
        else if ((f[i] & PointFlag::kForceBadFIX) != 0)
            AppendWithComma(flags, " F" + CountText(static_cast<std::int64_t>(i) + 1));
    }

    std::string t;
    // A name of megabytes would otherwise be copied into three lines of
    // every load's log; no log shows more of a line than this.
    const bool mayCut = S.Title.size() > kLoggedTitleChars;
    t.reserve(300 + flags.size() + (mayCut ? 4 * kLoggedTitleChars : S.Title.size()));
    t += ">> Stat summary for '";
    if (mayCut)
        t += ElidedTitle(S.Title, kLoggedTitleChars);
    else
        S.Title.AppendTo(t);
    t += "'  ";
    t += CountText(S.CleanRounds);
    t += " Cleaning rounds; High ";
    t += CountText(static_cast<std::int64_t>(n));
    t += "\r\n";
    AppendFigures(t, ">>       Avg ", S.Avg, S.Min, S.Max, S.Rng, S.StdDev, S.N);
    AppendFigures(t, ">> Clean Avg ", S.CleanAvg, S.CleanMin, S.CleanMax, S.CleanRng, S.CleanStdDev, S.CleanN);
    t += ">> BadFIXs " + CountText(static_cast<std::int64_t>(S.N) - S.CleanN);
    t += " @";
    t += flags;
    return t;
}

std::string StatsBrief(const tStats& S) { return StatsBrief(S, BriefForm::Whole); }

std::string StatsBrief(const tStats& S, BriefForm form) {
    switch (form) {
        case BriefForm::SpreadOnly:
            return "[SD " + ThreeDecimals(S.StdDev) + "]";
        case BriefForm::Figures:
            return "[Rng " + ThreeDecimals(S.Rng) + ", SD " + ThreeDecimals(S.StdDev) + "]";
        case BriefForm::Whole:
            break;
    }
    return "[Rng " + ThreeDecimals(S.Rng) + ", SD " + ThreeDecimals(S.StdDev) + " " + CountText(S.N) + "/" +
           CountText(static_cast<std::int64_t>(S.Pnt.size())) + "]";
}

void StatsSelfTest() {
    tStats S;
    StatsClear(S);
    for (double v : {2.0, 4.0, 4.0, 4.0, 5.0, 5.0, 7.0, 9.0}) StatsAdd(S, v, 0, true);
    S.NSig = 3.0;
    StatsCompute(S);
    // The expected line is fixed text, so it keeps its full stops whatever
    // the decimal separator of the figures above it.
    LogMessage(StatsSummary(S) + "\r\n" + "Expected Avg 5.000  Min 2.000  Max 9.000  Rng 7.000  StdDev 2.000  N 8");
}

}  // namespace tally
