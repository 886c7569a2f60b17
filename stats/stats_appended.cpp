// The statistics of sets that only grew (StatsComputeAppended): the points
// appended are judged by the windows the last computation left, and one
// pass over every point gives both spreads, and for X, Y and H the offsets
// and the accuracy bands, in the order a whole computation sums them.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <limits>

#include "stats/rank_band.h"
#include "stats/stats.h"
#include "stats/stats_lanes.h"

namespace tally {

using namespace stats_lanes;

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

    // The sums of the first `count` lanes' sets, one a set.
    [[gnu::always_inline]] inline __attribute__((target("avx2"))) void Put(std::size_t count, double* sqOut,
                                                                           double* cleanSqOut,
                                                                           std::int64_t* nTstOut) const {
        alignas(32) double sqLanes[4], cleanSqLanes[4];
        alignas(32) std::int64_t nTstLanes[4];
        _mm256_store_pd(sqLanes, sq);
        _mm256_store_pd(cleanSqLanes, cleanSq);
        _mm256_store_si256(reinterpret_cast<__m256i*>(nTstLanes), nTst);
        for (std::size_t i = 0; i < count; ++i) {
            sqOut[i] = sqLanes[i];
            cleanSqOut[i] = cleanSqLanes[i];
            nTstOut[i] = nTstLanes[i];
        }
    }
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
    const FourRounds rounds = LoadFourRounds<kSets>(v, f, k);
    const __m128i byRound = rounds.flags;
    const __m128i validBit = _mm_set1_epi8(static_cast<char>(kValid));
    const __m128i cleanBits = _mm_set1_epi8(static_cast<char>(kValid | kBadFIX | kForceBadFIX));
    const __m128i valid = _mm_cmpeq_epi8(_mm_and_si128(byRound, validBit), validBit);
    const __m128i clean = _mm_cmpeq_epi8(_mm_and_si128(byRound, cleanBits), validBit);
    Add4(sums, rounds.rounds[0], _mm256_cvtepi8_epi64(valid), _mm256_cvtepi8_epi64(clean), centre, cleanCentre);
    Add4(sums, rounds.rounds[1], _mm256_cvtepi8_epi64(_mm_srli_si128(valid, 4)),
         _mm256_cvtepi8_epi64(_mm_srli_si128(clean, 4)), centre, cleanCentre);
    Add4(sums, rounds.rounds[2], _mm256_cvtepi8_epi64(_mm_srli_si128(valid, 8)),
         _mm256_cvtepi8_epi64(_mm_srli_si128(clean, 8)), centre, cleanCentre);
    Add4(sums, rounds.rounds[3], _mm256_cvtepi8_epi64(_mm_srli_si128(valid, 12)),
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
    sums.Put(4, sqOut, cleanSqOut, nTstOut);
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
    sums.Put(3, sqOut, cleanSqOut, nTstOut);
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

}  // namespace tally
