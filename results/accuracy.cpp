#include "results/accuracy.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "results/result_set.h"
#include "stats/stats.h"

// The lanes of AVX2, chosen at run time, where GCC for Windows would not
// keep 32-byte variables aligned on the stack (GCC bug 54412).
#if (defined(__x86_64__) || defined(__i386__)) && (defined(__GNUC__) || defined(__clang__)) && \
    !(defined(_WIN32) && !defined(__clang__))
#define TALLY_ACCURACY_AVX2 1
#include <immintrin.h>
#endif

namespace tally {
namespace {

bool Flagged(const tPnt& p) { return p.BadFIX || p.ForceBadFIX; }

constexpr int kBucketShift = 48;  // sign, exponent and 4 mantissa bits
constexpr std::size_t kBuckets = std::size_t{1} << (64 - kBucketShift);

// Buffers kept across the sets of one computation: fresh multi-megabyte
// blocks are mapped and faulted in anew by every allocation, which costs
// more than filling them.
struct Scratch {
    std::vector<double> samples;
    std::vector<double> bucket;
    std::vector<double> otherBucket;
    std::vector<std::uint32_t> histogram;  // all zero between selections
};

struct SampleSource;

// The histogram of the keys' top bits over one selection's samples. Only
// the buckets from the lowest sample's up to the highest's hold counts: the
// walks to a rank start at the lowest (most samples of a set lie within a
// few octaves, tens of thousands of buckets above the first), and only
// that stretch is cleared again, not the whole quarter megabyte.
class KeyHistogram {
public:
    explicit KeyHistogram(std::vector<std::uint32_t>& counts) : counts_(counts) {
        if (counts_.size() != kBuckets) counts_.assign(kBuckets, 0);
    }
    KeyHistogram(const KeyHistogram&) = delete;
    KeyHistogram& operator=(const KeyHistogram&) = delete;
    ~KeyHistogram() {
        for (std::size_t b = lowest_, left = n_; left > 0 && b < kBuckets; ++b) {
            left -= counts_[b];
            counts_[b] = 0;
        }
    }

    void Count(double v) {
        const std::size_t b = OrderKey(v) >> kBucketShift;
        ++counts_[b];
        ++n_;
        lowest_ = b < lowest_ ? b : lowest_;
    }
    // Every sample of `source`.
    void CountAll(const SampleSource& source);
    std::size_t Size() const { return n_; }
    std::size_t In(std::size_t bucket) const { return counts_[bucket]; }
    // The bucket of 0-based `rank` (below the samples counted), and how
    // many samples lie in the buckets before it. Ranks asked for in
    // ascending order go on from the last one's bucket.
    std::size_t BucketOf(std::size_t rank, std::size_t& below) {
        if (rank < walkedBelow_) {
            walked_ = lowest_;
            walkedBelow_ = 0;
        }
        std::size_t b = walked_ < lowest_ ? lowest_ : walked_;
        std::size_t sum = walkedBelow_;
        while (sum + counts_[b] <= rank) sum += counts_[b++];
        walked_ = b;
        walkedBelow_ = sum;
        below = sum;
        return b;
    }

private:
    std::vector<std::uint32_t>& counts_;
    std::size_t n_ = 0;
    std::size_t lowest_ = kBuckets;
    std::size_t walked_ = 0, walkedBelow_ = 0;
};

// Writes the values at the given 0-based ranks of the ascending order into
// out. A full selection over hundreds of thousands of points per receiver
// costs more than the rest of the figures; a histogram of the keys' top
// bits finds the bucket of each rank in one pass, and only that bucket's
// values are then selected among.
void SelectRanks(const std::vector<double>& values, const std::size_t* ranks, double* out, int count,
                 Scratch& scratch) {
    auto byKey = [](double a, double c) { return OrderKey(a) < OrderKey(c); };
    // Fewer values than the histogram has buckets: selecting among them all
    // costs less than clearing the histogram (which every small load paid).
    if (values.size() <= kBuckets / 16) {
        std::vector<double>& all = scratch.bucket;
        for (int i = 0; i < count; ++i) {
            all.assign(values.begin(), values.end());
            const auto nth = all.begin() + static_cast<std::ptrdiff_t>(ranks[i]);
            std::nth_element(all.begin(), nth, all.end(), byKey);
            out[i] = *nth;
        }
        return;
    }
    KeyHistogram histogram(scratch.histogram);
    for (double v : values) histogram.Count(v);
    std::vector<double>& bucket = scratch.bucket;
    for (int i = 0; i < count; ++i) {
        std::size_t below = 0;
        const std::size_t b = histogram.BucketOf(ranks[i], below);
        bucket.clear();
        for (double v : values) {
            if ((OrderKey(v) >> kBucketShift) == b) bucket.push_back(v);
        }
        const auto nth = bucket.begin() + static_cast<std::ptrdiff_t>(ranks[i] - below);
        std::nth_element(bucket.begin(), nth, bucket.end(), byKey);
        out[i] = *nth;
    }
}

constexpr std::uint8_t kFlagged = PointFlag::kBadFIX | PointFlag::kForceBadFIX;

// Where a figure's samples are: round k gives one when its flags under
// `mask` are `want` and the other flags (X's, for the offsets) have none of
// `otherMask`; the value itself, or with `distance` its distance from
// `centre`.
struct SampleSource {
    const double* values = nullptr;
    const std::uint8_t* flags = nullptr;
    const std::uint8_t* otherFlags = nullptr;
    std::uint8_t mask = 0, want = 0, otherMask = 0;
    bool distance = false;
    double centre = 0;
    std::size_t rounds = 0;

    bool Takes(std::size_t k) const { return (flags[k] & mask) == want && (otherFlags[k] & otherMask) == 0; }
    double Sample(std::size_t k) const { return distance ? std::fabs(values[k] - centre) : values[k]; }
    // The samples, handed one by one to `use` in round order.
    template <class Use>
    void Each(Use use) const {
        for (std::size_t k = 0; k < rounds; ++k) {
            if (Takes(k)) use(Sample(k));
        }
    }
};

#if defined(TALLY_ACCURACY_AVX2)
bool HasAvx2() {
    static const bool has = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx2") != 0;
    }();
    return has && StatsVectorsAllowed();
}

// Four rounds of a source from round k: their samples (as Sample gives
// them: the difference, then its sign cleared), their buckets in the
// 64-bit lanes, and the lanes taken, all ones.
struct FourSamples {
    __m256d values;
    __m256i buckets;
    __m256i taken;
};

template <bool kDistance>
[[gnu::always_inline]] inline __attribute__((target("avx2"))) FourSamples LoadFour(const SampleSource& s,
                                                                                   std::size_t k) {
    FourSamples four;
    __m256d x = _mm256_loadu_pd(s.values + k);
    if constexpr (kDistance) x = _mm256_andnot_pd(_mm256_set1_pd(-0.0), _mm256_sub_pd(x, _mm256_set1_pd(s.centre)));
    four.values = x;
    // OrderKey in the lanes: a negative value's bits all flipped, else its
    // sign bit set.
    const __m256i bits = _mm256_castpd_si256(x);
    const __m256i negative = _mm256_cmpgt_epi64(_mm256_setzero_si256(), bits);
    const __m256i key = _mm256_xor_si256(bits, _mm256_or_si256(negative, _mm256_set1_epi64x(INT64_MIN)));
    four.buckets = _mm256_srli_epi64(key, kBucketShift);
    std::uint32_t f = 0, o = 0;
    std::memcpy(&f, s.flags + k, sizeof f);
    std::memcpy(&o, s.otherFlags + k, sizeof o);
    const __m128i fl = _mm_cvtsi32_si128(static_cast<int>(f));
    const __m128i ol = _mm_cvtsi32_si128(static_cast<int>(o));
    const __m128i mine = _mm_cmpeq_epi8(_mm_and_si128(fl, _mm_set1_epi8(static_cast<char>(s.mask))),
                                        _mm_set1_epi8(static_cast<char>(s.want)));
    const __m128i others =
        _mm_cmpeq_epi8(_mm_and_si128(ol, _mm_set1_epi8(static_cast<char>(s.otherMask))), _mm_setzero_si128());
    four.taken = _mm256_cvtepi8_epi64(_mm_and_si128(mine, others));
    return four;
}

// The samples' buckets counted, four rounds at a time; gives the rounds
// covered, how many samples and the lowest bucket met. The source is a copy
// of its own, which the counts written cannot change under the loop.
template <bool kDistance>
__attribute__((target("avx2"))) std::size_t CountAvx2(const SampleSource source, std::uint32_t* counts, std::size_t& n,
                                                      std::size_t& lowest) {
    const SampleSource s = source;
    std::size_t k = 0;
    std::size_t taken = 0;
    // The buckets' lower halves, an untaken lane reading the most.
    __m256i low = _mm256_set1_epi32(-1);
    for (; k + 4 <= s.rounds; k += 4) {
        const FourSamples four = LoadFour<kDistance>(s, k);
        const int lanes = _mm256_movemask_pd(_mm256_castsi256_pd(four.taken));
        low = _mm256_min_epu32(low, _mm256_blendv_epi8(_mm256_set1_epi32(-1), four.buckets, four.taken));
        alignas(32) std::uint64_t b[4];
        _mm256_store_si256(reinterpret_cast<__m256i*>(b), four.buckets);
        counts[b[0]] += static_cast<std::uint32_t>(lanes & 1);
        counts[b[1]] += static_cast<std::uint32_t>((lanes >> 1) & 1);
        counts[b[2]] += static_cast<std::uint32_t>((lanes >> 2) & 1);
        counts[b[3]] += static_cast<std::uint32_t>((lanes >> 3) & 1);
        taken += static_cast<std::size_t>(__builtin_popcount(static_cast<unsigned>(lanes)));
    }
    alignas(32) std::uint32_t lows[8];
    _mm256_store_si256(reinterpret_cast<__m256i*>(lows), low);
    for (std::size_t i = 0; i < 8; i += 2) lowest = lows[i] < lowest ? lows[i] : lowest;
    n += taken;
    return k;
}

// The lanes of a 4-bit mask moved to the front, as 32-bit indices of a
// permutation of four doubles.
struct Compaction {
    alignas(32) std::int32_t index[16][8];
};
constexpr Compaction MakeCompaction() {
    Compaction c{};
    for (int m = 0; m < 16; ++m) {
        int at = 0;
        for (int lane = 0; lane < 4; ++lane) {
            if (((m >> lane) & 1) == 0) continue;
            c.index[m][2 * at] = 2 * lane;
            c.index[m][2 * at + 1] = 2 * lane + 1;
            ++at;
        }
        for (; at < 4; ++at) c.index[m][2 * at] = c.index[m][2 * at + 1] = 0;
    }
    return c;
}
constexpr Compaction kCompaction = MakeCompaction();

// The samples of one or two buckets written out in round order, four
// rounds at a time: each block's samples of a bucket moved to the front and
// stored whole, the next block's going on after the ones kept (so each
// output has four slots more than its samples). Gives the rounds covered.
template <bool kDistance>
__attribute__((target("avx2"))) std::size_t GatherAvx2(const SampleSource source, std::size_t bucket0,
                                                       std::size_t bucket1, bool two, double* out0, double* out1,
                                                       std::size_t& n0, std::size_t& n1) {
    const SampleSource s = source;
    std::size_t k = 0;
    const __m256i b0 = _mm256_set1_epi64x(static_cast<std::int64_t>(bucket0));
    const __m256i b1 = _mm256_set1_epi64x(static_cast<std::int64_t>(bucket1));
    for (; k + 4 <= s.rounds; k += 4) {
        const FourSamples four = LoadFour<kDistance>(s, k);
        const __m256 values = _mm256_castpd_ps(four.values);
        const int m0 =
            _mm256_movemask_pd(_mm256_castsi256_pd(_mm256_and_si256(four.taken, _mm256_cmpeq_epi64(four.buckets, b0))));
        const __m256i p0 = _mm256_load_si256(reinterpret_cast<const __m256i*>(kCompaction.index[m0]));
        _mm256_storeu_pd(out0 + n0, _mm256_castps_pd(_mm256_permutevar8x32_ps(values, p0)));
        n0 += static_cast<std::size_t>(__builtin_popcount(static_cast<unsigned>(m0)));
        if (two) {
            const int m1 = _mm256_movemask_pd(
                _mm256_castsi256_pd(_mm256_and_si256(four.taken, _mm256_cmpeq_epi64(four.buckets, b1))));
            const __m256i p1 = _mm256_load_si256(reinterpret_cast<const __m256i*>(kCompaction.index[m1]));
            _mm256_storeu_pd(out1 + n1, _mm256_castps_pd(_mm256_permutevar8x32_ps(values, p1)));
            n1 += static_cast<std::size_t>(__builtin_popcount(static_cast<unsigned>(m1)));
        }
    }
    return k;
}
#endif

void KeyHistogram::CountAll(const SampleSource& source) {
    std::size_t k = 0;
#if defined(TALLY_ACCURACY_AVX2)
    if (HasAvx2())
        k = source.distance ? CountAvx2<true>(source, counts_.data(), n_, lowest_)
                            : CountAvx2<false>(source, counts_.data(), n_, lowest_);
#endif
    for (; k < source.rounds; ++k) {
        if (source.Takes(k)) Count(source.Sample(k));
    }
}

// The values at some 0-based ranks of the ascending order of the samples
// of `source`, as SelectRanks gives them, without gathering the samples
// first: one pass counts them into the histogram, `ranksOf(count, ranks)`
// then names up to two ranks (and gives how many), and one more pass keeps
// the values of their buckets. Gives the count.
template <class RanksOf>
std::size_t SelectAmong(const SampleSource& source, const RanksOf& ranksOf, double* out, Scratch& scratch) {
    std::size_t ranks[2] = {0, 0};
    if (source.rounds <= kBuckets / 16) {
        std::vector<double>& samples = scratch.samples;
        samples.clear();
        source.Each([&](double v) { samples.push_back(v); });
        const int count = ranksOf(samples.size(), ranks);
        if (count > 0) SelectRanks(samples, ranks, out, count, scratch);
        return samples.size();
    }
    KeyHistogram histogram(scratch.histogram);
    histogram.CountAll(source);
    const std::size_t n = histogram.Size();
    const int count = ranksOf(n, ranks);
    if (count == 0) return n;
    std::size_t bucketOf[2] = {0, 0}, below[2] = {0, 0};
    for (int i = 0; i < count; ++i) bucketOf[i] = histogram.BucketOf(ranks[i], below[i]);
    std::vector<double>& first = scratch.bucket;
    std::vector<double>& second = scratch.otherBucket;
    const bool two = count == 2 && bucketOf[1] != bucketOf[0];
    // Room for the buckets' samples and four more, which the lanes write
    // past the last ones kept.
    first.resize(histogram.In(bucketOf[0]) + 4);
    second.resize(two ? histogram.In(bucketOf[1]) + 4 : 0);
    std::size_t firstN = 0, secondN = 0, k = 0;
#if defined(TALLY_ACCURACY_AVX2)
    if (HasAvx2())
        k = source.distance
                ? GatherAvx2<true>(source, bucketOf[0], bucketOf[1], two, first.data(), second.data(), firstN, secondN)
                : GatherAvx2<false>(source, bucketOf[0], bucketOf[1], two, first.data(), second.data(), firstN,
                                    secondN);
#endif
    for (; k < source.rounds; ++k) {
        if (!source.Takes(k)) continue;
        const double v = source.Sample(k);
        const std::uint64_t b = OrderKey(v) >> kBucketShift;
        if (b == bucketOf[0]) first[firstN++] = v;
        if (two && b == bucketOf[1]) second[secondN++] = v;
    }
    first.resize(firstN);
    second.resize(secondN);
    for (int i = 0; i < count; ++i) {
        std::vector<double>& bucket = i == 1 && two ? second : first;
        const auto nth = bucket.begin() + static_cast<std::ptrdiff_t>(ranks[i] - below[i]);
        std::nth_element(bucket.begin(), nth, bucket.end(),
                         [](double a, double c) { return OrderKey(a) < OrderKey(c); });
        out[i] = *nth;
    }
    return n;
}

}  // namespace

// In integers, so that no rounding of p * n / 100 can move it by one.
std::size_t PercentileIndex(std::size_t n, int p) {
    const std::uint64_t rank = (static_cast<std::uint64_t>(p) * n + 99) / 100;
    return static_cast<std::size_t>(std::clamp<std::uint64_t>(rank, 1, n) - 1);
}

std::optional<double> Percentile(const std::vector<double>& values, int p) {
    if (values.empty()) return std::nullopt;
    double out = 0;
    const std::size_t rank = PercentileIndex(values.size(), p);
    Scratch scratch;
    SelectRanks(values, &rank, &out, 1, scratch);
    return out;
}

namespace {

void Percentiles50And95(const std::vector<double>& values, std::optional<double>& p50, std::optional<double>& p95,
                        Scratch& scratch) {
    p50.reset();
    p95.reset();
    if (values.empty()) return;
    const std::size_t ranks[2] = {PercentileIndex(values.size(), 50), PercentileIndex(values.size(), 95)};
    double out[2] = {0, 0};
    SelectRanks(values, ranks, out, 2, scratch);
    p50 = out[0];
    p95 = out[1];
}

// The samples of each figure: the offsets of rounds without a bad fix in
// X, |H - Havg| of the clean heights, the times of the fixed rounds.
SampleSource HorizontalSource(const tResultSet& rs, int r) {
    const taE& dxy = rs.StatdXY[r].Pnt;
    const taE& x = rs.StatX[r].Pnt;
    SampleSource s;
    s.values = dxy.Values();
    s.flags = dxy.Flags();
    s.otherFlags = x.Flags();
    s.mask = s.want = PointFlag::kValid;
    s.otherMask = kFlagged;
    s.rounds = std::min(dxy.size(), x.size());
    return s;
}

SampleSource VerticalSource(const tResultSet& rs, int r) {
    const tStats& h = rs.StatH[r];
    SampleSource s;
    s.values = h.Pnt.Values();
    s.flags = s.otherFlags = h.Pnt.Flags();
    s.mask = PointFlag::kValid | kFlagged;
    s.want = PointFlag::kValid;
    s.distance = true;
    s.centre = h.Avg;
    s.rounds = h.Pnt.size();
    return s;
}

SampleSource TtfSource(const tResultSet& rs, int r) {
    const taE& ttf = rs.StatTTF[r].Pnt;
    SampleSource s;
    s.values = ttf.Values();
    s.flags = s.otherFlags = ttf.Flags();
    s.mask = s.want = PointFlag::kValid;
    s.rounds = ttf.size();
    return s;
}

template <class Use>
void EachHorizontal(const tResultSet& rs, int r, Use use) {
    HorizontalSource(rs, r).Each(use);
}

template <class Use>
void EachVertical(const tResultSet& rs, int r, Use use) {
    VerticalSource(rs, r).Each(use);
}

template <class Use>
void EachTtf(const tResultSet& rs, int r, Use use) {
    TtfSource(rs, r).Each(use);
}

void GatherHorizontal(const tResultSet& rs, int r, std::vector<double>& out) {
    out.clear();
    out.reserve(rs.StatdXY[r].Pnt.size());
    EachHorizontal(rs, r, [&](double v) { out.push_back(v); });
}

void GatherVertical(const tResultSet& rs, int r, std::vector<double>& out) {
    out.clear();
    out.reserve(rs.StatH[r].Pnt.size());
    EachVertical(rs, r, [&](double v) { out.push_back(v); });
}

void GatherTtf(const tResultSet& rs, int r, std::vector<double>& out) {
    out.clear();
    out.reserve(rs.StatTTF[r].Pnt.size());
    EachTtf(rs, r, [&](double v) { out.push_back(v); });
}

// A pair of bands filled afresh by a pass of their own: `each` hands every
// sample to the function it is given.
template <class Each>
void RefillPair(tRankBand (&bands)[2], std::size_t most, const Each& each) {
    for (tRankBand& band : bands) band.Restart();
    tRankBandPairTally tally(&bands[0], &bands[1], most);
    each([&](double v) { tally.Take(v); });
    tally.Done(&bands[0], &bands[1]);
}

// The figures of receiver r from bands around its last ones, each part
// gathered by a pass of its own unless the passes computing the sets filled
// it; false, with `a` to be computed afresh, when a band misses its rank.
bool NearLastFigures(const tResultSet& rs, int r, tAccuracyBands& b, tAccuracy& a) {
    if (!b.cep[0].on || !b.cep[1].on || !b.v95.on) return false;
    if (!b.horizontal)
        RefillPair(b.cep, rs.StatdXY[r].Pnt.size(), [&](const auto& take) { EachHorizontal(rs, r, take); });
    std::size_t n = b.cep[0].taken;
    if (n == 0) return false;
    a.CEP50 = b.cep[0].At(PercentileIndex(n, 50));
    a.CEP95 = b.cep[1].At(PercentileIndex(n, 95));
    if (!a.CEP50 || !a.CEP95) return false;

    if (!b.vertical) {
        b.v95.Restart();
        tRankBandTally v95(&b.v95, rs.StatH[r].Pnt.size());
        EachVertical(rs, r, [&](double v) { v95.Take(v); });
        v95.Done(&b.v95);
    }
    n = b.v95.taken;
    if (n == 0) return false;
    a.V95 = b.v95.At(PercentileIndex(n, 95));
    if (!a.V95) return false;

    // Ranks over every round; only those among the fixed rounds have a time.
    const std::size_t rounds = rs.StatTTF[r].Pnt.size();
    if (!b.ttfTaken) RefillPair(b.ttf, rounds, [&](const auto& take) { EachTtf(rs, r, take); });
    n = b.ttf[0].taken;
    const int percents[2] = {50, 95};
    std::optional<double>* figures[2] = {&a.TTF50, &a.TTF95};
    bool* noFix[2] = {&a.TTF50NoFix, &a.TTF95NoFix};
    for (std::size_t i = 0; i < 2; ++i) {
        if (rounds == 0) return false;
        const std::uint64_t k = (static_cast<std::uint64_t>(percents[i]) * rounds + 99) / 100;
        if (k > n) {
            *noFix[i] = true;
            continue;
        }
        *figures[i] = b.ttf[i].At(static_cast<std::size_t>(k - 1));
        if (!*figures[i]) return false;
    }
    return true;
}

tAccuracy ReceiverAccuracy(const tResultSet& rs, int r, Scratch& scratch, tAccuracyBands* bands = nullptr) {
    tAccuracy a;
    // Without a valid X measurement the sets' figures were never computed
    // (a single data line, only NOFIX rounds): nothing here would mean
    // anything, and no grid column shows it.
    if (rs.StatX[r].N <= 0) return a;
    const double xsd = rs.StatX[r].CleanStdDev;
    const double ysd = rs.StatY[r].CleanStdDev;
    if (bands != nullptr && NearLastFigures(rs, r, *bands, a)) {
        a.DRMS2 = 2.0 * std::sqrt(xsd * xsd + ysd * ysd);
        return a;
    }
    a = tAccuracy{};
    double out[2] = {0, 0};
    const auto p50And95 = [](std::size_t n, std::size_t* ranks) {
        if (n == 0) return 0;
        ranks[0] = PercentileIndex(n, 50);
        ranks[1] = PercentileIndex(n, 95);
        return 2;
    };
    if (SelectAmong(HorizontalSource(rs, r), p50And95, out, scratch) > 0) {
        a.CEP50 = out[0];
        a.CEP95 = out[1];
    }
    const auto p95 = [](std::size_t n, std::size_t* ranks) {
        if (n == 0) return 0;
        ranks[0] = PercentileIndex(n, 95);
        return 1;
    };
    if (SelectAmong(VerticalSource(rs, r), p95, out, scratch) > 0) a.V95 = out[0];
    // Ranks over every round; only those among the fixed rounds have a time.
    const std::size_t rounds = rs.StatTTF[r].Pnt.size();
    const int percents[2] = {50, 95};
    std::optional<double>* figures[2] = {&a.TTF50, &a.TTF95};
    bool* noFix[2] = {&a.TTF50NoFix, &a.TTF95NoFix};
    std::optional<double>* wanted[2] = {nullptr, nullptr};
    const auto ttfRanks = [&](std::size_t n, std::size_t* ranks) {
        int count = 0;
        for (int i = 0; i < 2 && rounds > 0; ++i) {
            const std::uint64_t k = (static_cast<std::uint64_t>(percents[i]) * rounds + 99) / 100;
            if (k > n) {
                *noFix[i] = true;
                continue;
            }
            ranks[count] = static_cast<std::size_t>(k - 1);
            wanted[count++] = figures[i];
        }
        return count;
    };
    SelectAmong(TtfSource(rs, r), ttfRanks, out, scratch);
    for (int i = 0; i < 2; ++i)
        if (wanted[i] != nullptr) *wanted[i] = out[i];
    a.DRMS2 = 2.0 * std::sqrt(xsd * xsd + ysd * ysd);
    return a;
}

void GatherReferenceErrors(const tResultSet& rs, int r, double refX, double refY, std::vector<double>& out,
                           double& sumOfSquares) {
    out.clear();
    sumOfSquares = 0;
    const taE& dxy = rs.StatdXY[r].Pnt;
    const taE& x = rs.StatX[r].Pnt;
    const taE& y = rs.StatY[r].Pnt;
    const std::size_t n = std::min({dxy.size(), x.size(), y.size()});
    out.reserve(n);
    // The rounds of the CEP rows: a valid offset, no bad fix in X.
    for (std::size_t k = 0; k < n; ++k) {
        if (!dxy[k].valid || Flagged(x[k])) continue;
        const double dx = x[k].V - refX;
        const double dy = y[k].V - refY;
        const double squared = dx * dx + dy * dy;
        sumOfSquares += squared;
        out.push_back(std::sqrt(squared));
    }
}

tReferenceAccuracy ReceiverReferenceAccuracy(const tResultSet& rs, int r, const tReference& ref, Scratch& scratch) {
    tReferenceAccuracy a;
    if (rs.StatX[r].N <= 0) return a;
    a.BiasX = rs.StatX[r].CleanAvg - ref.X;
    a.BiasY = rs.StatY[r].CleanAvg - ref.Y;
    a.BiasH = rs.StatH[r].CleanAvg - ref.H;
    std::vector<double>& samples = scratch.samples;
    double sumOfSquares = 0;
    GatherReferenceErrors(rs, r, ref.X, ref.Y, samples, sumOfSquares);
    Percentiles50And95(samples, a.CEP50, a.CEP95, scratch);
    if (!samples.empty()) a.DRMS2 = 2.0 * std::sqrt(sumOfSquares / static_cast<double>(samples.size()));
    samples.clear();
    for (const tPnt& p : rs.StatH[r].Pnt) {
        if (p.valid && !Flagged(p)) samples.push_back(std::fabs(p.V - ref.H));
    }
    if (!samples.empty()) {
        const std::size_t rank = PercentileIndex(samples.size(), 95);
        double v95 = 0;
        SelectRanks(samples, &rank, &v95, 1, scratch);
        a.V95 = v95;
    }
    return a;
}

}  // namespace

std::vector<double> ReferenceErrorSamples(const tResultSet& rs, int r, double refX, double refY) {
    std::vector<double> out;
    double sumOfSquares = 0;
    GatherReferenceErrors(rs, r, refX, refY, out, sumOfSquares);
    return out;
}

void Percentiles50And95(const std::vector<double>& values, std::optional<double>& p50, std::optional<double>& p95) {
    Scratch scratch;
    Percentiles50And95(values, p50, p95, scratch);
}

std::vector<double> HorizontalOffsetSamples(const tResultSet& rs, int r) {
    std::vector<double> out;
    GatherHorizontal(rs, r, out);
    return out;
}

std::vector<double> VerticalOffsetSamples(const tResultSet& rs, int r) {
    std::vector<double> out;
    GatherVertical(rs, r, out);
    return out;
}

std::vector<double> TtfSamples(const tResultSet& rs, int r) {
    std::vector<double> out;
    GatherTtf(rs, r, out);
    return out;
}

tAccuracy ComputeReceiverAccuracy(const tResultSet& rs, int r) {
    Scratch scratch;
    return ReceiverAccuracy(rs, r, scratch);
}

void ComputeAccuracy(tResultSet& rs) { ComputeAccuracy(rs, 0, kReceivers); }

void tAccuracyBands::Around(const tAccuracy& last, std::size_t rounds) {
    cep[0].Around(last.CEP50, rounds);
    cep[1].Around(last.CEP95, rounds);
    v95.Around(last.V95, rounds);
    ttf[0].Around(last.TTF50, rounds);
    ttf[1].Around(last.TTF95, rounds);
    horizontal = vertical = ttfTaken = false;
}

void ComputeAccuracy(tResultSet& rs, int first, int last, tAccuracyBands* bands) {
    Scratch scratch;
    for (int r = first; r < last; ++r) {
        // Without bands, the figures before this load are a guess where the
        // new ones lie.
        tAccuracyBands own;
        tAccuracyBands* near = bands != nullptr ? &bands[r] : &own;
        if (bands == nullptr) own.Around(rs.Accuracy[r], rs.StatX[r].Pnt.size());
        rs.Accuracy[r] = ReceiverAccuracy(rs, r, scratch, near);
        rs.RefAccuracy[r] =
            rs.Reference ? ReceiverReferenceAccuracy(rs, r, *rs.Reference, scratch) : tReferenceAccuracy{};
    }
}

}  // namespace tally
