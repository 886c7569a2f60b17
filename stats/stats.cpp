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

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
// The lanes of AVX2, chosen at run time: sets side by side, one a lane.
// GCC for Windows does not keep 32-byte variables that spill to the stack
// aligned (GCC bug 54412), so they stay off there.
#if (defined(__x86_64__) || defined(__i386__)) && (defined(__GNUC__) || defined(__clang__)) && \
    !(defined(_WIN32) && !defined(__clang__))
#define TALLY_STATS_AVX2 1
#include <immintrin.h>
#endif

namespace tally {

namespace {

// Counts are held in 64 bits while computing; only the stored fields are
// 32-bit, so a set beyond two thousand million points saturates there
// instead of overflowing.
std::int32_t Saturated(std::int64_t n) {
    constexpr std::int64_t kMax = std::numeric_limits<std::int32_t>::max();
    return static_cast<std::int32_t>(n > kMax ? kMax : n);
}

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
// Four rounds from k on of up to N sets (the lanes past N read as zero),
// turned from set-major to round-major: rounds[j] holds round k + j of
// set i in lane i, and byte 4 j + i of `flags` that round's flag byte.
struct FourRounds {
    __m256d rounds[4];
    __m128i flags;
};

template <std::size_t N>
__attribute__((target("avx2"), always_inline)) inline FourRounds LoadFourRounds(const double* const* values,
                                                                                const std::uint8_t* const* flags,
                                                                                std::size_t k) {
    __m256d a[4];
    std::int32_t w[4] = {0, 0, 0, 0};
#pragma GCC unroll 4
    for (std::size_t i = 0; i < 4; ++i) {
        if (i < N) {
            a[i] = _mm256_loadu_pd(values[i] + k);
            std::memcpy(&w[i], flags[i] + k, 4);
        } else {
            a[i] = _mm256_setzero_pd();
        }
    }
    const __m256d t0 = _mm256_unpacklo_pd(a[0], a[1]), t1 = _mm256_unpackhi_pd(a[0], a[1]);
    const __m256d t2 = _mm256_unpacklo_pd(a[2], a[3]), t3 = _mm256_unpackhi_pd(a[2], a[3]);
    // Byte j of set i's four flags (set-major) to byte 4 j + i (round-major).
    const __m128i toRounds = _mm_setr_epi8(0, 4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15);
    return {{_mm256_permute2f128_pd(t0, t2, 0x20), _mm256_permute2f128_pd(t1, t3, 0x20),
             _mm256_permute2f128_pd(t0, t2, 0x31), _mm256_permute2f128_pd(t1, t3, 0x31)},
            _mm_shuffle_epi8(_mm_setr_epi32(w[0], w[1], w[2], w[3]), toRounds)};
}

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

std::atomic<bool> gVectors{true};

bool HasAvx2() {
    static const bool has = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx2") != 0;
    }();
    return has && gVectors.load(std::memory_order_relaxed);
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

void StatsUseVectors(bool on) {
#if defined(TALLY_STATS_AVX2)
    gVectors.store(on, std::memory_order_relaxed);
#else
    (void)on;
#endif
}

bool StatsVectorsAllowed() {
#if defined(TALLY_STATS_AVX2)
    return gVectors.load(std::memory_order_relaxed);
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

namespace {

#if defined(__SSE2__)
// For two sets side by side, by their two flag bytes (the first in the low
// four bits): the lanes whose point is valid, and those whose point counts
// in the clean sums, all ones.
struct PairMasks {
    alignas(16) double valid[256][2];
    alignas(16) double clean[256][2];
};
constexpr PairMasks MakePairMasks() {
    using namespace PointFlag;
    PairMasks m{};
    const double ones = std::bit_cast<double>(~std::uint64_t{0});
    for (std::size_t pair = 0; pair < 256; ++pair) {
        for (std::size_t lane = 0; lane < 2; ++lane) {
            const auto fk = static_cast<std::uint8_t>((pair >> (4 * lane)) & 15);
            m.valid[pair][lane] = (fk & kValid) != 0 ? ones : 0.0;
            m.clean[pair][lane] = (fk & (kValid | kBadFIX | kForceBadFIX)) == kValid ? ones : 0.0;
        }
    }
    return m;
}
constexpr PairMasks kPairMasks = MakePairMasks();

// The judgement of a pass that makes the offsets, round by round against
// the window the offsets came in with: their raw figures, the sides they
// fall on and their clean sums, whose extremes are the inside ones as no
// offset is forced out.
struct OffsetJudgement {
    double low = 0, high = 0;
    tStatsCarry sides;
    RawFigures raw;
    std::int64_t cleanN = 0;
    double cleanSum = 0;

    // Round `value`'s offset, its flag byte marked as the window says;
    // whether it is valid.
    bool Judge(double value, std::uint8_t& flag) {
        const std::uint8_t flags = flag;
        const bool isValid = (flags & PointFlag::kValid) != 0;
        raw.Add(value, isValid);
        if (!isValid) return false;
        const bool below = low > value;
        const bool above = value > high;
        sides.NoteSide(value, below, above);
        if (!below && !above) {
            ++cleanN;
            cleanSum += value;
        }
        using namespace PointFlag;
        const std::uint8_t marked = below || above ? kValid | kBadFIX | kCleaned : kValid;
        if (marked != flags) flag = marked;
        return true;
    }

    // What the pass leaves in `offsets` (the window stays as it came in).
    void TakeInto(tOffsetsPass& offsets, std::size_t size) const {
        tStatsCarry& c = offsets.carry;
        c.below = sides.below;
        c.belowMax = sides.belowMax;
        c.inside = sides.inside;
        c.insideMin = sides.insideMin;
        c.insideMax = sides.insideMax;
        c.above = sides.above;
        c.aboveMin = sides.aboveMin;
        c.cleanN = cleanN;
        c.cleanSum = cleanSum;
        c.cleanMin = sides.inside ? sides.insideMin : 0;
        c.cleanMax = sides.inside ? sides.insideMax : 0;
        c.forced = 0;
        c.size = size;
        offsets.raw = raw;
    }
};
#endif

// The spreads of N sets in one pass: each set's sums in index order as
// StatsCompute adds them, the sets side by side so that their additions
// overlap instead of each waiting on the one before. The clean sums take
// the points the flags keep. With `bands`, set kValuesOf's valid values and
// set kDistancesOf's clean distances meet their bands on the way; which
// sets those are is fixed when compiling, so that the loop over the sets
// unrolls and every sum stays in a register.
//
// With kOffsets, sets 0 and 1 are X and Y and the pass also makes the
// offsets (tOffsetsPass) from the differences it has in hand.
template <std::size_t N, std::size_t kValuesOf = N, std::size_t kDistancesOf = N, bool kOffsets = false>
[[gnu::noinline]] void SpreadPass(const double* const* v, std::uint8_t* const* f, const double* avg,
                                  const double* cleanAvg, std::size_t size, double* sqOut, double* cleanSqOut,
                                  std::int64_t* nTstOut, const tStatsBands* bands, tOffsetsPass* offsets = nullptr) {
    static_assert(N == 1 || N == 3);
    using namespace PointFlag;
    tRankBand* const value0 = kValuesOf < N ? bands[kValuesOf].values[0] : nullptr;
    tRankBand* const value1 = kValuesOf < N ? bands[kValuesOf].values[1] : nullptr;
    tRankBand* const distance = kDistancesOf < N ? bands[kDistancesOf].cleanDistances : nullptr;
    tRankBandPairTally values(value0, value1, size);
    tRankBandTally distances(distance, size);
    struct Sums {
        double sq = 0, cleanSq = 0;
        std::int64_t nTst = 0;
    };
    // Each set's sums are locals of their own (not an array indexed by the
    // set), so that they stay in registers.
    Sums s0, s1, s2;
    auto step = [&](std::size_t i, Sums& s, std::size_t k) {
        const std::uint8_t fk = f[i][k];
        if ((fk & kValid) == 0) return;
        const double x = v[i][k];
        if (i == kValuesOf) values.Take(x);
        const double d = x - avg[i];
        s.sq += d * d;
        if ((fk & (kBadFIX | kForceBadFIX)) != 0) return;
        if (i == kDistancesOf) distances.Take(std::fabs(d));
        const double e = x - cleanAvg[i];
        s.cleanSq += e * e;
        ++s.nTst;
    };
    Sums* const sums[3] = {&s0, &s1, &s2};
#if defined(__SSE2__)
    if constexpr (N == 3) {
        // The two sets without a band side by side in one register, each
        // lane summing its own set in index order as the scalar sums do;
        // a point a sum leaves out adds +0, which changes no sum (none is
        // ever -0). The set with a band goes on alone.
        constexpr std::size_t kAlone = kValuesOf < N ? kValuesOf : kDistancesOf < N ? kDistancesOf : 2;
        constexpr std::size_t kP = kAlone == 0 ? 1 : 0;
        constexpr std::size_t kQ = kAlone == 2 ? 1 : 2;
        static_assert(!kOffsets || (kP == 0 && kQ == 1));
        const double* const vp = v[kP];
        const double* const vq = v[kQ];
        const std::uint8_t* const fp = f[kP];
        const std::uint8_t* const fq = f[kQ];
        const __m128d pairAvg = _mm_set_pd(avg[kQ], avg[kP]);
        const __m128d pairCleanAvg = _mm_set_pd(cleanAvg[kQ], cleanAvg[kP]);
        __m128d sq = _mm_setzero_pd(), cleanSq = _mm_setzero_pd();
        __m128i nTst = _mm_setzero_si128();
        // The offsets' running figures, locals for the registers.
        tRankBandPairTally cep(kOffsets ? offsets->cep[0] : nullptr, kOffsets ? offsets->cep[1] : nullptr, size);
        double* const offsetOut = kOffsets ? offsets->values : nullptr;
        std::uint8_t* const offsetFlags = kOffsets ? offsets->flags : nullptr;
        OffsetJudgement judged;
        if constexpr (kOffsets) {
            judged.low = offsets->carry.low;
            judged.high = offsets->carry.high;
        }
        for (std::size_t k = 0; k < size; ++k) {
            step(kAlone, *sums[kAlone], k);
            const std::size_t pair = fp[k] | (static_cast<std::size_t>(fq[k]) << 4);
            const __m128d valid = _mm_load_pd(kPairMasks.valid[pair]);
            const __m128d clean = _mm_load_pd(kPairMasks.clean[pair]);
            const __m128d x = _mm_loadh_pd(_mm_load_sd(vp + k), vq + k);
            const __m128d d = _mm_and_pd(_mm_sub_pd(x, pairAvg), valid);
            const __m128d squares = _mm_mul_pd(d, d);
            sq = _mm_add_pd(sq, squares);
            const __m128d e = _mm_and_pd(_mm_sub_pd(x, pairCleanAvg), clean);
            cleanSq = _mm_add_pd(cleanSq, _mm_mul_pd(e, e));
            nTst = _mm_sub_epi64(nTst, _mm_castpd_si128(clean));
            if constexpr (kOffsets) {
                // A round's offset is valid where both X and Y are, and
                // then both lanes hold their differences unmasked.
                const __m128d sum = _mm_add_sd(squares, _mm_unpackhi_pd(squares, squares));
                const double root = _mm_cvtsd_f64(_mm_sqrt_sd(sum, sum));
                const bool isValid = (offsetFlags[k] & kValid) != 0;
                const double value = isValid ? root : 0;
                offsetOut[k] = value;
                if (judged.Judge(value, offsetFlags[k]) && (fp[k] & (kBadFIX | kForceBadFIX)) == 0) cep.Take(value);
            }
        }
        if constexpr (kOffsets) {
            cep.Done(offsets->cep[0], offsets->cep[1]);
            judged.TakeInto(*offsets, size);
        }
        alignas(16) double sqLanes[2], cleanSqLanes[2];
        alignas(16) std::int64_t nTstLanes[2];
        _mm_store_pd(sqLanes, sq);
        _mm_store_pd(cleanSqLanes, cleanSq);
        _mm_store_si128(reinterpret_cast<__m128i*>(nTstLanes), nTst);
        sums[kP]->sq = sqLanes[0];
        sums[kQ]->sq = sqLanes[1];
        sums[kP]->cleanSq = cleanSqLanes[0];
        sums[kQ]->cleanSq = cleanSqLanes[1];
        sums[kP]->nTst = nTstLanes[0];
        sums[kQ]->nTst = nTstLanes[1];
    } else
#endif
    {
        for (std::size_t k = 0; k < size; ++k) {
            step(0, s0, k);
            if constexpr (N == 3) {
                step(1, s1, k);
                step(2, s2, k);
            }
        }
    }
    for (std::size_t i = 0; i < N; ++i) {
        sqOut[i] = sums[i]->sq;
        cleanSqOut[i] = sums[i]->cleanSq;
        nTstOut[i] = sums[i]->nTst;
    }
    values.Done(value0, value1);
    distances.Done(distance);
}

// The bands the three sets of a pass feed: none, the values of one set or
// the clean distances of one.
// SpreadPass<3, 3, 2, true> in AVX2 registers; false, doing nothing, where
// the processor has none.
bool SpreadPassOffsetsWide(const double* const* v, std::uint8_t* const* f, const double* avg, const double* cleanAvg,
                           std::size_t size, double* sq, double* cleanSq, std::int64_t* nTst, const tStatsBands* bands,
                           tOffsetsPass* offsets);

// True when the pass also made `offsets`, which it does for the clean
// distances of set 2 alone.
bool SpreadPass3(const double* const* v, std::uint8_t* const* f, const double* avg, const double* cleanAvg,
                 std::size_t size, double* sq, double* cleanSq, std::int64_t* nTst, const tStatsBands* bands,
                 tOffsetsPass* offsets) {
    int valuesOf = -1, distancesOf = -1, fed = 0;
    for (int i = 0; bands != nullptr && i < 3; ++i) {
        const tStatsBands& b = bands[i];
        if (b.values[0] != nullptr || b.values[1] != nullptr) valuesOf = i, ++fed;
        if (b.cleanDistances != nullptr) distancesOf = i, ++fed;
    }
    if (fed == 0) {
        SpreadPass<3>(v, f, avg, cleanAvg, size, sq, cleanSq, nTst, bands);
    } else if (fed == 1 && valuesOf == 0) {
        SpreadPass<3, 0>(v, f, avg, cleanAvg, size, sq, cleanSq, nTst, bands);
    } else if (fed == 1 && distancesOf == 2) {
        if (offsets != nullptr) {
            if (!SpreadPassOffsetsWide(v, f, avg, cleanAvg, size, sq, cleanSq, nTst, bands, offsets))
                SpreadPass<3, 3, 2, true>(v, f, avg, cleanAvg, size, sq, cleanSq, nTst, bands, offsets);
            return true;
        }
        SpreadPass<3, 3, 2>(v, f, avg, cleanAvg, size, sq, cleanSq, nTst, bands);
    } else {
        // Not asked for by the load: one pass per set.
        for (std::size_t i = 0; i < 3; ++i)
            SpreadPass<1, 0, 0>(&v[i], &f[i], &avg[i], &cleanAvg[i], size, &sq[i], &cleanSq[i], &nTst[i], &bands[i]);
    }
    return false;
}

#if defined(__SSE2__)
// Four sets as two pairs, 0 beside 3 and 1 beside 2, each lane summing its
// own set in index order as SpreadPass does; with kValues, set 0's valid
// values meet its bands on the way.
template <bool kValues>
[[gnu::noinline]] void SpreadPass4(const double* const* v, std::uint8_t* const* f, const double* avg,
                                   const double* cleanAvg, std::size_t size, double* sqOut, double* cleanSqOut,
                                   std::int64_t* nTstOut, const tStatsBands* bands) {
    using namespace PointFlag;
    tRankBand* const value0 = kValues ? bands[0].values[0] : nullptr;
    tRankBand* const value1 = kValues ? bands[0].values[1] : nullptr;
    tRankBandPairTally values(value0, value1, size);
    const double* const v0 = v[0];
    const double* const v1 = v[1];
    const double* const v2 = v[2];
    const double* const v3 = v[3];
    const std::uint8_t* const f0 = f[0];
    const std::uint8_t* const f1 = f[1];
    const std::uint8_t* const f2 = f[2];
    const std::uint8_t* const f3 = f[3];
    const __m128d avgA = _mm_set_pd(avg[3], avg[0]), avgB = _mm_set_pd(avg[2], avg[1]);
    const __m128d cleanAvgA = _mm_set_pd(cleanAvg[3], cleanAvg[0]), cleanAvgB = _mm_set_pd(cleanAvg[2], cleanAvg[1]);
    __m128d sqA = _mm_setzero_pd(), sqB = _mm_setzero_pd(), cleanSqA = _mm_setzero_pd(), cleanSqB = _mm_setzero_pd();
    __m128i nTstA = _mm_setzero_si128(), nTstB = _mm_setzero_si128();
    for (std::size_t k = 0; k < size; ++k) {
        const std::uint8_t first = f0[k];
        const std::size_t pairA = first | (static_cast<std::size_t>(f3[k]) << 4);
        const std::size_t pairB = f1[k] | (static_cast<std::size_t>(f2[k]) << 4);
        const __m128d xA = _mm_loadh_pd(_mm_load_sd(v0 + k), v3 + k);
        const __m128d xB = _mm_loadh_pd(_mm_load_sd(v1 + k), v2 + k);
        const __m128d cleanMaskA = _mm_load_pd(kPairMasks.clean[pairA]);
        const __m128d cleanMaskB = _mm_load_pd(kPairMasks.clean[pairB]);
        const __m128d dA = _mm_and_pd(_mm_sub_pd(xA, avgA), _mm_load_pd(kPairMasks.valid[pairA]));
        const __m128d dB = _mm_and_pd(_mm_sub_pd(xB, avgB), _mm_load_pd(kPairMasks.valid[pairB]));
        sqA = _mm_add_pd(sqA, _mm_mul_pd(dA, dA));
        sqB = _mm_add_pd(sqB, _mm_mul_pd(dB, dB));
        const __m128d eA = _mm_and_pd(_mm_sub_pd(xA, cleanAvgA), cleanMaskA);
        const __m128d eB = _mm_and_pd(_mm_sub_pd(xB, cleanAvgB), cleanMaskB);
        cleanSqA = _mm_add_pd(cleanSqA, _mm_mul_pd(eA, eA));
        cleanSqB = _mm_add_pd(cleanSqB, _mm_mul_pd(eB, eB));
        nTstA = _mm_sub_epi64(nTstA, _mm_castpd_si128(cleanMaskA));
        nTstB = _mm_sub_epi64(nTstB, _mm_castpd_si128(cleanMaskB));
        if constexpr (kValues) {
            if ((first & kValid) != 0) values.Take(v0[k]);
        }
    }
    alignas(16) double lanes[4][2];
    alignas(16) std::int64_t counts[2][2];
    _mm_store_pd(lanes[0], sqA);
    _mm_store_pd(lanes[1], sqB);
    _mm_store_pd(lanes[2], cleanSqA);
    _mm_store_pd(lanes[3], cleanSqB);
    _mm_store_si128(reinterpret_cast<__m128i*>(counts[0]), nTstA);
    _mm_store_si128(reinterpret_cast<__m128i*>(counts[1]), nTstB);
    // Lane 0 of pair A is set 0, lane 1 set 3; of pair B, sets 1 and 2.
    constexpr std::size_t kSetOf[2][2] = {{0, 3}, {1, 2}};
    for (std::size_t p = 0; p < 2; ++p) {
        for (std::size_t lane = 0; lane < 2; ++lane) {
            const std::size_t i = kSetOf[p][lane];
            sqOut[i] = lanes[p][lane];
            cleanSqOut[i] = lanes[2 + p][lane];
            nTstOut[i] = counts[p][lane];
        }
    }
    values.Done(value0, value1);
}
#endif

#if defined(TALLY_STATS_AVX2)
// One band's counting as rank_band_detail::Counts does it, four samples at
// a time: the same unsigned comparisons of order keys, in the lanes (as
// signed ones of the keys with their top bit flipped), and the samples
// inside written in index order. An off band keeps nothing and counts
// nothing below, as there.
constexpr std::uint64_t kTopBit = std::uint64_t{1} << 63;

struct BandLanes {
    tRankBand* band = nullptr;
    double* out = nullptr;
    std::size_t inside = 0;
    std::uint64_t low = 0, span = 0;  // their top bits flipped
    bool on = false;

    BandLanes(tRankBand* b, std::size_t most) : band(b) {
        if (b == nullptr || !b->on) return;
        b->Reserve(b->inside + most);
        if (!b->on) return;
        on = true;
        low = b->low ^ kTopBit;
        span = (b->high - b->low) ^ kTopBit;
        out = b->values.get() + b->inside;
    }
    void Done(std::size_t below, std::size_t taken) const {
        if (band == nullptr) return;
        band->below += below;
        band->inside += inside;
        band->taken += taken;
    }
};

// The sets' sums at round k, set i in lane i.
struct Lanes4 {
    __m256d sq, cleanSq;
    __m256i nTst;
};
// Four sets, or three with lane 3 left out (its flags none, so it adds +0).
template <std::size_t kSets>
[[gnu::always_inline]] inline __attribute__((target("avx2"))) void Step4(Lanes4& sums, const double* const* v,
                                                                         const std::uint8_t* const* f, std::size_t k,
                                                                         __m256d centre, __m256d cleanCentre) {
    static_assert(kSets == 3 || kSets == 4);
    using namespace PointFlag;
    const __m256i validBit = _mm256_set1_epi64x(kValid);
    const __m256i cleanBits = _mm256_set1_epi64x(kValid | kBadFIX | kForceBadFIX);
    std::uint32_t all =
        f[0][k] | (static_cast<std::uint32_t>(f[1][k]) << 8) | (static_cast<std::uint32_t>(f[2][k]) << 16);
    if constexpr (kSets == 4) all |= static_cast<std::uint32_t>(f[3][k]) << 24;
    const __m256i flags = _mm256_cvtepu8_epi64(_mm_cvtsi32_si128(static_cast<int>(all)));
    const __m256i valid = _mm256_cmpeq_epi64(_mm256_and_si256(flags, validBit), validBit);
    const __m256i clean = _mm256_cmpeq_epi64(_mm256_and_si256(flags, cleanBits), validBit);
    const __m128d low = _mm_loadh_pd(_mm_load_sd(v[0] + k), v[1] + k);
    __m128d high = _mm_load_sd(v[2] + k);
    if constexpr (kSets == 4) high = _mm_loadh_pd(high, v[3] + k);
    const __m256d x = _mm256_insertf128_pd(_mm256_castpd128_pd256(low), high, 1);
    const __m256d d = _mm256_and_pd(_mm256_sub_pd(x, centre), _mm256_castsi256_pd(valid));
    sums.sq = _mm256_add_pd(sums.sq, _mm256_mul_pd(d, d));
    const __m256d e = _mm256_and_pd(_mm256_sub_pd(x, cleanCentre), _mm256_castsi256_pd(clean));
    sums.cleanSq = _mm256_add_pd(sums.cleanSq, _mm256_mul_pd(e, e));
    sums.nTst = _mm256_sub_epi64(sums.nTst, clean);
}

// One round's sums from its values and masks, set i in lane i.
[[gnu::always_inline]] inline __attribute__((target("avx2"))) void Add4(Lanes4& sums, __m256d x, __m256i valid,
                                                                        __m256i clean, __m256d centre,
                                                                        __m256d cleanCentre) {
    const __m256d d = _mm256_and_pd(_mm256_sub_pd(x, centre), _mm256_castsi256_pd(valid));
    sums.sq = _mm256_add_pd(sums.sq, _mm256_mul_pd(d, d));
    const __m256d e = _mm256_and_pd(_mm256_sub_pd(x, cleanCentre), _mm256_castsi256_pd(clean));
    sums.cleanSq = _mm256_add_pd(sums.cleanSq, _mm256_mul_pd(e, e));
    sums.nTst = _mm256_sub_epi64(sums.nTst, clean);
}

// Step4 of rounds k to k + 3 in turn, the four rounds' values and flags
// loaded at once and turned from one set a register to one round a
// register.
template <std::size_t kSets>
[[gnu::always_inline]] inline __attribute__((target("avx2"))) void Block4(Lanes4& sums, const double* const* v,
                                                                          const std::uint8_t* const* f, std::size_t k,
                                                                          __m256d centre, __m256d cleanCentre) {
    static_assert(kSets == 3 || kSets == 4);
    using namespace PointFlag;
    auto four = [&](std::size_t i) {
        std::uint32_t w = 0;
        if (i < kSets) std::memcpy(&w, f[i] + k, sizeof w);
        return static_cast<int>(w);
    };
    // Byte 4i + j is set i's at round k + j; after the shuffle, byte
    // 4j + i.
    const __m128i bySet = _mm_setr_epi32(four(0), four(1), four(2), four(3));
    const __m128i byRound =
        _mm_shuffle_epi8(bySet, _mm_setr_epi8(0, 4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15));
    const __m128i validBit = _mm_set1_epi8(static_cast<char>(kValid));
    const __m128i cleanBits = _mm_set1_epi8(static_cast<char>(kValid | kBadFIX | kForceBadFIX));
    const __m128i valid = _mm_cmpeq_epi8(_mm_and_si128(byRound, validBit), validBit);
    const __m128i clean = _mm_cmpeq_epi8(_mm_and_si128(byRound, cleanBits), validBit);
    const __m256d r0 = _mm256_loadu_pd(v[0] + k);
    const __m256d r1 = _mm256_loadu_pd(v[1] + k);
    const __m256d r2 = _mm256_loadu_pd(v[2] + k);
    const __m256d r3 = kSets == 4 ? _mm256_loadu_pd(v[3] + k) : _mm256_setzero_pd();
    const __m256d t0 = _mm256_unpacklo_pd(r0, r1);  // rounds 0 and 2 of sets 0, 1
    const __m256d t1 = _mm256_unpackhi_pd(r0, r1);  // rounds 1 and 3
    const __m256d t2 = _mm256_unpacklo_pd(r2, r3);
    const __m256d t3 = _mm256_unpackhi_pd(r2, r3);
    Add4(sums, _mm256_permute2f128_pd(t0, t2, 0x20), _mm256_cvtepi8_epi64(valid), _mm256_cvtepi8_epi64(clean), centre,
         cleanCentre);
    Add4(sums, _mm256_permute2f128_pd(t1, t3, 0x20), _mm256_cvtepi8_epi64(_mm_srli_si128(valid, 4)),
         _mm256_cvtepi8_epi64(_mm_srli_si128(clean, 4)), centre, cleanCentre);
    Add4(sums, _mm256_permute2f128_pd(t0, t2, 0x31), _mm256_cvtepi8_epi64(_mm_srli_si128(valid, 8)),
         _mm256_cvtepi8_epi64(_mm_srli_si128(clean, 8)), centre, cleanCentre);
    Add4(sums, _mm256_permute2f128_pd(t1, t3, 0x31), _mm256_cvtepi8_epi64(_mm_srli_si128(valid, 12)),
         _mm256_cvtepi8_epi64(_mm_srli_si128(clean, 12)), centre, cleanCentre);
}

// One band's step over four samples with their keys (top bit flipped) and
// the lanes taken; adds to `below` the lanes below the band.
[[gnu::always_inline]] inline __attribute__((target("avx2"))) void BandStep4(BandLanes& b, __m256i& below,
                                                                             const double* values, __m256i keys,
                                                                             __m256i take) {
    if (!b.on) return;
    const __m256i top = _mm256_set1_epi64x(static_cast<std::int64_t>(kTopBit));
    const __m256i low = _mm256_set1_epi64x(static_cast<std::int64_t>(b.low));
    const __m256i span = _mm256_set1_epi64x(static_cast<std::int64_t>(b.span));
    below = _mm256_sub_epi64(below, _mm256_and_si256(take, _mm256_cmpgt_epi64(low, keys)));
    // key - low, both unflipped, then flipped to compare with the span.
    const __m256i offset = _mm256_sub_epi64(keys, low);
    const __m256i outside = _mm256_cmpgt_epi64(_mm256_xor_si256(offset, top), span);
    const int in = _mm256_movemask_pd(_mm256_castsi256_pd(_mm256_andnot_si256(outside, take)));
    if (in == 0) return;
    for (int j = 0; j < 4; ++j) {
        b.out[b.inside] = values[j];
        b.inside += static_cast<std::size_t>((in >> j) & 1);
    }
}

// SpreadPass4 with the four sets in the four lanes of one register, set i
// in lane i: the same subtractions, products and sums per lane (no fused
// multiply-add: the target has none), so the same figures to the bit. Set
// 0's bands count four rounds at a time.
template <bool kValues>
[[gnu::noinline]] __attribute__((target("avx2"))) void SpreadPass4Avx2(const double* const* v, std::uint8_t* const* f,
                                                                       const double* avg, const double* cleanAvg,
                                                                       std::size_t size, double* sqOut,
                                                                       double* cleanSqOut, std::int64_t* nTstOut,
                                                                       const tStatsBands* bands) {
    using namespace PointFlag;
    tRankBand* const value0 = kValues ? bands[0].values[0] : nullptr;
    tRankBand* const value1 = kValues ? bands[0].values[1] : nullptr;
    const __m256d centre = _mm256_set_pd(avg[3], avg[2], avg[1], avg[0]);
    const __m256d cleanCentre = _mm256_set_pd(cleanAvg[3], cleanAvg[2], cleanAvg[1], cleanAvg[0]);
    Lanes4 sums{_mm256_setzero_pd(), _mm256_setzero_pd(), _mm256_setzero_si256()};
    const double* const v0 = v[0];
    const std::uint8_t* const f0 = f[0];
    std::size_t k = 0;
    if constexpr (kValues) {
        BandLanes first(value0, size), second(value1, size);
        __m256i belowFirst = _mm256_setzero_si256(), belowSecond = _mm256_setzero_si256();
        std::size_t taken = 0;
        const __m256i validBit = _mm256_set1_epi64x(kValid);
        for (; k + 4 <= size; k += 4) {
            Block4<4>(sums, v, f, k, centre, cleanCentre);
            std::uint32_t flags4 = 0;
            std::memcpy(&flags4, f0 + k, sizeof flags4);
            const __m256i flags = _mm256_cvtepu8_epi64(_mm_cvtsi32_si128(static_cast<int>(flags4)));
            const __m256i take = _mm256_cmpeq_epi64(_mm256_and_si256(flags, validBit), validBit);
            taken += static_cast<std::size_t>(
                std::popcount(static_cast<unsigned>(_mm256_movemask_pd(_mm256_castsi256_pd(take)))));
            // The order key with its top bit flipped: the bits, all but
            // the sign turned over for a negative value.
            const __m256i bits = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(v0 + k));
            const __m256i keys = _mm256_xor_si256(bits, _mm256_cmpgt_epi64(_mm256_setzero_si256(), bits));
            BandStep4(first, belowFirst, v0 + k, keys, take);
            BandStep4(second, belowSecond, v0 + k, keys, take);
        }
        alignas(32) std::int64_t lanes[2][4];
        _mm256_store_si256(reinterpret_cast<__m256i*>(lanes[0]), belowFirst);
        _mm256_store_si256(reinterpret_cast<__m256i*>(lanes[1]), belowSecond);
        first.Done(static_cast<std::size_t>(lanes[0][0] + lanes[0][1] + lanes[0][2] + lanes[0][3]), taken);
        second.Done(static_cast<std::size_t>(lanes[1][0] + lanes[1][1] + lanes[1][2] + lanes[1][3]), taken);
    }
    // The rest one by one, the bands by their own counting.
    tRankBandPairTally values(value0, value1, size - k);
    for (; k < size; ++k) {
        Step4<4>(sums, v, f, k, centre, cleanCentre);
        if constexpr (kValues) {
            if ((f0[k] & kValid) != 0) values.Take(v0[k]);
        }
    }
    values.Done(value0, value1);
    alignas(32) double sqLanes[4], cleanSqLanes[4];
    alignas(32) std::int64_t nTstLanes[4];
    _mm256_store_pd(sqLanes, sums.sq);
    _mm256_store_pd(cleanSqLanes, sums.cleanSq);
    _mm256_store_si256(reinterpret_cast<__m256i*>(nTstLanes), sums.nTst);
    for (std::size_t i = 0; i < 4; ++i) {
        sqOut[i] = sqLanes[i];
        cleanSqOut[i] = cleanSqLanes[i];
        nTstOut[i] = nTstLanes[i];
    }
}

// Four 8-bit flags as four 64-bit lanes.
[[gnu::always_inline]] inline __attribute__((target("avx2"))) __m256i Flags4(const std::uint8_t* f) {
    std::uint32_t four = 0;
    std::memcpy(&four, f, sizeof four);
    return _mm256_cvtepu8_epi64(_mm_cvtsi32_si128(static_cast<int>(four)));
}

[[gnu::always_inline]] inline __attribute__((target("avx2"))) std::size_t LaneCount(__m256i mask) {
    return static_cast<std::size_t>(
        std::popcount(static_cast<unsigned>(_mm256_movemask_pd(_mm256_castsi256_pd(mask)))));
}

[[gnu::always_inline]] inline __attribute__((target("avx2"))) std::size_t LaneSum(__m256i lanes) {
    alignas(32) std::int64_t four[4];
    _mm256_store_si256(reinterpret_cast<__m256i*>(four), lanes);
    return static_cast<std::size_t>(four[0] + four[1] + four[2] + four[3]);
}

// The offsets' judgement four rounds at a time: of 4-bit lane masks, the
// flag bytes kept (rounds without a valid offset) and the ones written.
struct OffsetFlagTables {
    std::uint32_t keep[16];
    std::uint32_t mark[16][16];  // by the valid lanes, then those outside
};
constexpr OffsetFlagTables MakeOffsetFlagTables() {
    using namespace PointFlag;
    OffsetFlagTables t{};
    for (std::uint32_t valid = 0; valid < 16; ++valid) {
        for (std::uint32_t lane = 0; lane < 4; ++lane) {
            if ((valid >> lane & 1) == 0) t.keep[valid] |= std::uint32_t{0xFF} << (8 * lane);
            for (std::uint32_t outside = 0; outside < 16; ++outside) {
                if ((valid >> lane & 1) == 0) continue;
                const std::uint32_t byte = (outside >> lane & 1) != 0 ? kValid | kBadFIX | kCleaned : kValid;
                t.mark[valid][outside] |= byte << (8 * lane);
            }
        }
    }
    return t;
}
constexpr OffsetFlagTables kOffsetFlagTables = MakeOffsetFlagTables();

// The extremes of the valid offsets met in the lanes since they were last
// folded into the running figures, none of them NaN. Without a NaN (and an
// offset is never -0) an extreme is the same whatever the order the values
// come in, so the lanes may take them four at a time.
struct OffsetLanes {
    __m256d rawMin, rawMax, belowMax, insideMin, insideMax, aboveMin;
    std::int64_t n;
    int below, inside, above;  // lanes that met one
};

[[gnu::always_inline]] inline __attribute__((target("avx2"))) void Clear(OffsetLanes& l) {
    const __m256d high = _mm256_set1_pd(std::numeric_limits<double>::infinity());
    const __m256d low = _mm256_set1_pd(-std::numeric_limits<double>::infinity());
    l.rawMin = l.insideMin = l.aboveMin = high;
    l.rawMax = l.belowMax = l.insideMax = low;
    l.n = 0;
    l.below = l.inside = l.above = 0;
}

[[gnu::always_inline]] inline __attribute__((target("avx2"))) double LaneMin(__m256d v) {
    alignas(32) double four[4];
    _mm256_store_pd(four, v);
    const double a = four[0] < four[1] ? four[0] : four[1];
    const double b = four[2] < four[3] ? four[2] : four[3];
    return a < b ? a : b;
}
[[gnu::always_inline]] inline __attribute__((target("avx2"))) double LaneMax(__m256d v) {
    alignas(32) double four[4];
    _mm256_store_pd(four, v);
    const double a = four[0] > four[1] ? four[0] : four[1];
    const double b = four[2] > four[3] ? four[2] : four[3];
    return a > b ? a : b;
}

// The lanes' extremes taken into the running ones as the comparisons one
// value at a time would have taken them, then the lanes cleared.
[[gnu::always_inline]] inline __attribute__((target("avx2"))) void Fold(OffsetLanes& l, RawFigures& raw,
                                                                        tStatsCarry& sides) {
    if (l.n > 0) {
        const double min = LaneMin(l.rawMin), max = LaneMax(l.rawMax);
        if (raw.n == 0) {
            raw.min = min;
            raw.max = max;
        } else {
            if (raw.min > min) raw.min = min;
            if (max > raw.max) raw.max = max;
        }
        raw.n += l.n;
    }
    if (l.below != 0) {
        const double max = LaneMax(l.belowMax);
        if (!sides.below || max > sides.belowMax) sides.belowMax = max;
        sides.below = true;
    }
    if (l.inside != 0) {
        const double min = LaneMin(l.insideMin), max = LaneMax(l.insideMax);
        if (!sides.inside || sides.insideMin > min) sides.insideMin = min;
        if (!sides.inside || max > sides.insideMax) sides.insideMax = max;
        sides.inside = true;
    }
    if (l.above != 0) {
        const double min = LaneMin(l.aboveMin);
        if (!sides.above || sides.aboveMin > min) sides.aboveMin = min;
        sides.above = true;
    }
    Clear(l);
}

// SpreadPass<3, 3, 2, true> with X, Y and H in lanes 0 to 2, and the
// offsets and the bands four rounds at a time: the offsets as OffsetBlock
// makes them, each band's samples counted in the lanes. The offsets' raw
// figures, sides and clean sums go on round by round in index order.
[[gnu::noinline]] __attribute__((target("avx2"))) void SpreadPassOffsetsAvx2(
    const double* const* v, std::uint8_t* const* f, const double* avg, const double* cleanAvg, std::size_t size,
    double* sqOut, double* cleanSqOut, std::int64_t* nTstOut, const tStatsBands* bands, tOffsetsPass* offsets) {
    using namespace PointFlag;
    const double* const xv = v[0];
    const double* const yv = v[1];
    const double* const hv = v[2];
    const std::uint8_t* const xf = f[0];
    const std::uint8_t* const hf = f[2];
    tRankBand* const distance = bands[2].cleanDistances;
    tRankBand* const cepFirst = offsets->cep[0];
    tRankBand* const cepSecond = offsets->cep[1];
    double* const out = offsets->values;
    std::uint8_t* const of = offsets->flags;
    const __m256d centre = _mm256_set_pd(0, avg[2], avg[1], avg[0]);
    const __m256d cleanCentre = _mm256_set_pd(0, cleanAvg[2], cleanAvg[1], cleanAvg[0]);
    Lanes4 sums{_mm256_setzero_pd(), _mm256_setzero_pd(), _mm256_setzero_si256()};
    OffsetJudgement judged;
    judged.low = offsets->carry.low;
    judged.high = offsets->carry.high;
    auto judge = [&](std::size_t k, double value) { judged.Judge(value, of[k]); };
    std::size_t k = 0;
    {
        BandLanes distances(distance, size), cep0(cepFirst, size), cep1(cepSecond, size);
        __m256i belowDistance = _mm256_setzero_si256(), belowCep0 = _mm256_setzero_si256(),
                belowCep1 = _mm256_setzero_si256();
        std::size_t takenDistances = 0, takenCep = 0;
        const __m256d xAvg = _mm256_set1_pd(avg[0]), yAvg = _mm256_set1_pd(avg[1]), hAvg = _mm256_set1_pd(avg[2]);
        const __m256i zero = _mm256_setzero_si256();
        const __m256i validBit = _mm256_set1_epi64x(kValid);
        const __m256i cleanBits = _mm256_set1_epi64x(kValid | kBadFIX | kForceBadFIX);
        const __m256i badBits = _mm256_set1_epi64x(kBadFIX | kForceBadFIX);
        const __m256d magnitude = _mm256_castsi256_pd(_mm256_set1_epi64x(static_cast<std::int64_t>(~kTopBit)));
        const __m256d lowLimit = _mm256_set1_pd(judged.low), highLimit = _mm256_set1_pd(judged.high);
        const __m256d infinity = _mm256_set1_pd(std::numeric_limits<double>::infinity());
        const __m256d minusInfinity = _mm256_set1_pd(-std::numeric_limits<double>::infinity());
        OffsetLanes lanes;
        Clear(lanes);
        for (; k + 4 <= size; k += 4) {
            Block4<3>(sums, v, f, k, centre, cleanCentre);
            const __m256d dX = _mm256_sub_pd(_mm256_loadu_pd(xv + k), xAvg);
            const __m256d dY = _mm256_sub_pd(_mm256_loadu_pd(yv + k), yAvg);
            const __m256d root = _mm256_sqrt_pd(_mm256_add_pd(_mm256_mul_pd(dX, dX), _mm256_mul_pd(dY, dY)));
            const __m256i valid = _mm256_cmpeq_epi64(_mm256_and_si256(Flags4(of + k), validBit), validBit);
            const __m256d value = _mm256_and_pd(root, _mm256_castsi256_pd(valid));
            alignas(32) double values[4];
            _mm256_store_pd(values, value);
            _mm256_storeu_pd(out + k, value);
            // The offsets of rounds without a bad fix in X.
            const __m256i cepTake =
                _mm256_and_si256(valid, _mm256_cmpeq_epi64(_mm256_and_si256(Flags4(xf + k), badBits), zero));
            takenCep += LaneCount(cepTake);
            const __m256i valueBits = _mm256_castpd_si256(value);
            const __m256i valueKeys = _mm256_xor_si256(valueBits, _mm256_cmpgt_epi64(zero, valueBits));
            BandStep4(cep0, belowCep0, values, valueKeys, cepTake);
            BandStep4(cep1, belowCep1, values, valueKeys, cepTake);
            // H's clean distances from its raw average: without a sign,
            // their bits are their keys with the top flipped.
            const __m256i hClean = _mm256_cmpeq_epi64(_mm256_and_si256(Flags4(hf + k), cleanBits), validBit);
            takenDistances += LaneCount(hClean);
            const __m256d distanceValue = _mm256_and_pd(_mm256_sub_pd(_mm256_loadu_pd(hv + k), hAvg), magnitude);
            alignas(32) double distanceValues[4];
            _mm256_store_pd(distanceValues, distanceValue);
            BandStep4(distances, belowDistance, distanceValues, _mm256_castpd_si256(distanceValue), hClean);
            // The judgement: where a value is NaN round by round, else in
            // the lanes, the sums still one value after another (a round
            // left out adds +0, and no sum is ever -0).
            if (_mm256_movemask_pd(_mm256_cmp_pd(value, value, _CMP_UNORD_Q)) != 0) {
                Fold(lanes, judged.raw, judged.sides);
                for (std::size_t j = 0; j < 4; ++j) judge(k + j, values[j]);
                continue;
            }
            const __m256d validLanes = _mm256_castsi256_pd(valid);
            const __m256d below = _mm256_and_pd(_mm256_cmp_pd(lowLimit, value, _CMP_GT_OQ), validLanes);
            const __m256d above = _mm256_and_pd(_mm256_cmp_pd(value, highLimit, _CMP_GT_OQ), validLanes);
            const __m256d inside = _mm256_andnot_pd(_mm256_or_pd(below, above), validLanes);
            lanes.rawMin = _mm256_min_pd(lanes.rawMin, _mm256_blendv_pd(infinity, value, validLanes));
            lanes.rawMax = _mm256_max_pd(lanes.rawMax, _mm256_blendv_pd(minusInfinity, value, validLanes));
            lanes.belowMax = _mm256_max_pd(lanes.belowMax, _mm256_blendv_pd(minusInfinity, value, below));
            lanes.insideMin = _mm256_min_pd(lanes.insideMin, _mm256_blendv_pd(infinity, value, inside));
            lanes.insideMax = _mm256_max_pd(lanes.insideMax, _mm256_blendv_pd(minusInfinity, value, inside));
            lanes.aboveMin = _mm256_min_pd(lanes.aboveMin, _mm256_blendv_pd(infinity, value, above));
            const int validBits = _mm256_movemask_pd(validLanes);
            const int belowBits = _mm256_movemask_pd(below);
            const int aboveBits = _mm256_movemask_pd(above);
            const int insideBits = _mm256_movemask_pd(inside);
            lanes.below |= belowBits;
            lanes.inside |= insideBits;
            lanes.above |= aboveBits;
            const int validCount = std::popcount(static_cast<unsigned>(validBits));
            lanes.n += validCount;
            judged.raw.nInvalid += 4 - validCount;
            judged.cleanN += std::popcount(static_cast<unsigned>(insideBits));
            alignas(32) double cleanValues[4];
            _mm256_store_pd(cleanValues, _mm256_and_pd(value, inside));
            for (std::size_t j = 0; j < 4; ++j) judged.raw.sum += values[j];
            for (std::size_t j = 0; j < 4; ++j) judged.cleanSum += cleanValues[j];
            std::uint32_t flags = 0;
            std::memcpy(&flags, of + k, sizeof flags);
            const std::uint32_t marked =
                (flags & kOffsetFlagTables.keep[validBits]) | kOffsetFlagTables.mark[validBits][belowBits | aboveBits];
            if (marked != flags) std::memcpy(of + k, &marked, sizeof marked);
        }
        Fold(lanes, judged.raw, judged.sides);
        distances.Done(LaneSum(belowDistance), takenDistances);
        cep0.Done(LaneSum(belowCep0), takenCep);
        cep1.Done(LaneSum(belowCep1), takenCep);
    }
    // The rest one by one, the bands by their own counting.
    tRankBandTally distanceTail(distance, size - k);
    tRankBandPairTally cepTail(cepFirst, cepSecond, size - k);
    for (; k < size; ++k) {
        Step4<3>(sums, v, f, k, centre, cleanCentre);
        if ((hf[k] & (kValid | kBadFIX | kForceBadFIX)) == kValid) distanceTail.Take(std::fabs(hv[k] - avg[2]));
        const double dX = xv[k] - avg[0];
        const double dY = yv[k] - avg[1];
        const bool isValid = (of[k] & kValid) != 0;
        const double value = isValid ? std::sqrt(dX * dX + dY * dY) : 0;
        out[k] = value;
        if (isValid && (xf[k] & (kBadFIX | kForceBadFIX)) == 0) cepTail.Take(value);
        judge(k, value);
    }
    distanceTail.Done(distance);
    cepTail.Done(cepFirst, cepSecond);
    alignas(32) double sqLanes[4], cleanSqLanes[4];
    alignas(32) std::int64_t nTstLanes[4];
    _mm256_store_pd(sqLanes, sums.sq);
    _mm256_store_pd(cleanSqLanes, sums.cleanSq);
    _mm256_store_si256(reinterpret_cast<__m256i*>(nTstLanes), sums.nTst);
    for (std::size_t i = 0; i < 3; ++i) {
        sqOut[i] = sqLanes[i];
        cleanSqOut[i] = cleanSqLanes[i];
        nTstOut[i] = nTstLanes[i];
    }
    judged.TakeInto(*offsets, size);
}

#endif

bool SpreadPassOffsetsWide(const double* const* v, std::uint8_t* const* f, const double* avg, const double* cleanAvg,
                           std::size_t size, double* sq, double* cleanSq, std::int64_t* nTst, const tStatsBands* bands,
                           tOffsetsPass* offsets) {
#if defined(TALLY_STATS_AVX2)
    if (HasAvx2()) {
        SpreadPassOffsetsAvx2(v, f, avg, cleanAvg, size, sq, cleanSq, nTst, bands, offsets);
        return true;
    }
#endif
    (void)v, (void)f, (void)avg, (void)cleanAvg, (void)size, (void)sq, (void)cleanSq, (void)nTst, (void)bands,
        (void)offsets;
    return false;
}

// The spreads of four sets, the first of which alone may feed value bands.
void SpreadPassOf4(const double* const* v, std::uint8_t* const* f, const double* avg, const double* cleanAvg,
                   std::size_t size, double* sq, double* cleanSq, std::int64_t* nTst, const tStatsBands* bands) {
    bool otherBands = false;
    for (std::size_t i = 1; bands != nullptr && i < 4; ++i)
        otherBands |=
            bands[i].values[0] != nullptr || bands[i].values[1] != nullptr || bands[i].cleanDistances != nullptr;
    const bool values = bands != nullptr && (bands[0].values[0] != nullptr || bands[0].values[1] != nullptr);
#if defined(__SSE2__)
    if (!otherBands && (bands == nullptr || bands[0].cleanDistances == nullptr)) {
#if defined(TALLY_STATS_AVX2)
        if (HasAvx2()) {
            if (values)
                SpreadPass4Avx2<true>(v, f, avg, cleanAvg, size, sq, cleanSq, nTst, bands);
            else
                SpreadPass4Avx2<false>(v, f, avg, cleanAvg, size, sq, cleanSq, nTst, bands);
            return;
        }
#endif
        if (values)
            SpreadPass4<true>(v, f, avg, cleanAvg, size, sq, cleanSq, nTst, bands);
        else
            SpreadPass4<false>(v, f, avg, cleanAvg, size, sq, cleanSq, nTst, bands);
        return;
    }
#endif
    for (std::size_t i = 0; i < 4; ++i) {
        if (bands != nullptr)
            SpreadPass<1, 0, 0>(&v[i], &f[i], &avg[i], &cleanAvg[i], size, &sq[i], &cleanSq[i], &nTst[i], &bands[i]);
        else
            SpreadPass<1>(&v[i], &f[i], &avg[i], &cleanAvg[i], size, &sq[i], &cleanSq[i], &nTst[i], nullptr);
    }
    (void)values;
}

}  // namespace

bool StatsComputeAppended(tStats* const* sets, std::size_t count, bool propagate, const tStatsBands* bands,
                          tOffsetsPass* offsets) {
    using namespace PointFlag;
    constexpr std::size_t kMostSets = 8;
    if (count == 0 || count > kMostSets) return false;
    const std::size_t size = sets[0]->Pnt.size();
    // Each set continues from where its carry ends; the propagation needs
    // one start for all.
    std::array<std::size_t, kMostSets> froms{};
    for (std::size_t i = 0; i < count; ++i) {
        const tStats& s = *sets[i];
        const tStatsCarry& c = s.Carry;
        const RawFigures* raw = s.Pnt.Raw();
        froms[i] = c.size;
        if (c.size == 0 || s.Pnt.size() != size || c.size > size || (propagate && c.size != froms[0]) ||
            raw == nullptr || raw->n == 0 || c.nSig != s.NSig || std::isnan(c.low) || std::isnan(c.high))
            return false;
    }
    const std::size_t from = froms[0];
    // Copies, kept only if the new windows agree with the old ones.
    std::array<tStatsCarry, kMostSets> carry;
    std::array<std::uint8_t*, kMostSets> flags{};
    for (std::size_t i = 0; i < count; ++i) {
        carry[i] = sets[i]->Carry;
        flags[i] = sets[i]->Pnt.Flags();
    }

    // The appended points, judged by the old windows: if the new ones leave
    // every value where it was, they judge them alike.
    for (std::size_t i = 0; i < count; ++i) {
        tStatsCarry& c = carry[i];
        const double* v = sets[i]->Pnt.Values();
        std::uint8_t* f = flags[i];
        for (std::size_t k = froms[i]; k < size; ++k) {
            if ((f[k] & kValid) == 0) continue;
            const double x = v[k];
            const bool below = c.low > x;
            const bool above = x > c.high;
            c.NoteSide(x, below, above);
            f[k] = static_cast<std::uint8_t>((f[k] & ~(kBadFIX | kCleaned | kForceBadFIX)) |
                                             (below || above ? kBadFIX | kCleaned : 0));
        }
    }
    if (propagate) {
        for (std::size_t k = from; k < size; ++k) {
            bool suspect = false;
            for (std::size_t i = 0; i < count; ++i) suspect |= (flags[i][k] & (kValid | kBadFIX)) == (kValid | kBadFIX);
            if (!suspect) continue;
            for (std::size_t i = 0; i < count; ++i) {
                if ((flags[i][k] & (kValid | kBadFIX)) != kValid) continue;
                flags[i][k] |= kForceBadFIX;
                ++carry[i].forced;
            }
        }
    }
    // Their survivors go on the clean sums, in index order as a whole pass
    // would add them.
    for (std::size_t i = 0; i < count; ++i) {
        tStatsCarry& c = carry[i];
        const double* v = sets[i]->Pnt.Values();
        const std::uint8_t* f = flags[i];
        for (std::size_t k = froms[i]; k < size; ++k) {
            if ((f[k] & (kValid | kBadFIX | kForceBadFIX)) != kValid) continue;
            const double x = v[k];
            if (c.cleanN == 0) {
                c.cleanMin = c.cleanMax = x;
            } else {
                if (c.cleanMin > x) c.cleanMin = x;
                if (x > c.cleanMax) c.cleanMax = x;
            }
            ++c.cleanN;
            c.cleanSum += x;
        }
    }

    // One pass for both spreads: around the raw average, and around the
    // clean average the unchanged judgement gives.
    std::array<const double*, kMostSets> values{};
    std::array<double, kMostSets> avg{}, cleanAvg{}, sq{}, cleanSq{};
    std::array<std::int64_t, kMostSets> nTst{};
    for (std::size_t i = 0; i < count; ++i) {
        const RawFigures& raw = *sets[i]->Pnt.Raw();
        values[i] = sets[i]->Pnt.Values();
        avg[i] = raw.sum / static_cast<double>(raw.n);
        cleanAvg[i] = carry[i].cleanN >= 2 ? carry[i].cleanSum / static_cast<double>(carry[i].cleanN) : 0;
    }
    bool madeOffsets = false;
    if (count == 3) {
        madeOffsets = SpreadPass3(values.data(), flags.data(), avg.data(), cleanAvg.data(), size, sq.data(),
                                  cleanSq.data(), nTst.data(), bands, offsets);
    } else if (count == 4) {
        SpreadPassOf4(values.data(), flags.data(), avg.data(), cleanAvg.data(), size, sq.data(), cleanSq.data(),
                      nTst.data(), bands);
    } else {
        for (std::size_t i = 0; i < count; ++i) {
            if (bands != nullptr)
                SpreadPass<1, 0, 0>(&values[i], &flags[i], &avg[i], &cleanAvg[i], size, &sq[i], &cleanSq[i], &nTst[i],
                                    &bands[i]);
            else
                SpreadPass<1>(&values[i], &flags[i], &avg[i], &cleanAvg[i], size, &sq[i], &cleanSq[i], &nTst[i],
                              nullptr);
        }
    }
    for (std::size_t i = 0; i < count; ++i) {
        tStats& s = *sets[i];
        tStatsCarry& c = carry[i];
        const RawFigures& raw = *s.Pnt.Raw();
        if (nTst[i] != c.cleanN) return false;
        const double stdDev = std::sqrt(sq[i] / static_cast<double>(raw.n));
        const double low = avg[i] - s.NSig * stdDev;
        const double high = avg[i] + s.NSig * stdDev;
        if (std::isnan(low) || std::isnan(high)) return false;
        if (c.below && !(low > c.belowMax)) return false;
        if (c.inside && (low > c.insideMin || c.insideMax > high)) return false;
        if (c.above && !(c.aboveMin > high)) return false;
        c.low = low;
        c.high = high;
        c.size = size;
        sq[i] = stdDev;
    }

    for (std::size_t i = 0; i < count; ++i) {
        tStats& S = *sets[i];
        const tStatsCarry& c = carry[i];
        const RawFigures& raw = *S.Pnt.Raw();
        S.N = Saturated(raw.n);
        S.NInvalid = Saturated(raw.nInvalid);
        S.Sum = raw.sum;
        S.Min = raw.min;
        S.Max = raw.max;
        S.Rng = raw.max - raw.min;
        S.Avg = avg[i];
        S.StdDev = sq[i];
        S.CleanRounds = 1;
        S.CleanN = Saturated(c.cleanN);
        S.CleanMin = c.cleanMin;
        S.CleanMax = c.cleanMax;
        S.CleanRng = c.cleanMax - c.cleanMin;
        if (c.cleanN >= 2) {
            S.CleanAvg = cleanAvg[i];
            S.CleanStdDev = std::sqrt(cleanSq[i] / static_cast<double>(c.cleanN));
        } else {
            S.CleanAvg = avg[i];
            S.CleanStdDev = sq[i];
        }
        S.Carry = c;
    }
    if (offsets != nullptr) offsets->made = madeOffsets;
    return true;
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
