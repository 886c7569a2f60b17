#include "results/accuracy.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "results/result_set.h"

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
    std::size_t Size() const { return n_; }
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

// The values at some 0-based ranks of the ascending order of the samples
// `each` hands to the function it is given (at most `most` of them), as
// SelectRanks gives them, without gathering the samples first: one pass
// counts them into the histogram, `ranksOf(count, ranks)` then names up to
// two ranks (and gives how many), and one more pass keeps the values of
// their buckets. Gives the count.
template <class Each, class RanksOf>
std::size_t SelectAmong(std::size_t most, const Each& each, const RanksOf& ranksOf, double* out, Scratch& scratch) {
    std::size_t ranks[2] = {0, 0};
    if (most <= kBuckets / 16) {
        std::vector<double>& samples = scratch.samples;
        samples.clear();
        each([&](double v) { samples.push_back(v); });
        const int count = ranksOf(samples.size(), ranks);
        if (count > 0) SelectRanks(samples, ranks, out, count, scratch);
        return samples.size();
    }
    KeyHistogram histogram(scratch.histogram);
    each([&](double v) { histogram.Count(v); });
    const std::size_t n = histogram.Size();
    const int count = ranksOf(n, ranks);
    if (count == 0) return n;
    std::size_t bucketOf[2] = {0, 0}, below[2] = {0, 0};
    for (int i = 0; i < count; ++i) bucketOf[i] = histogram.BucketOf(ranks[i], below[i]);
    std::vector<double>& first = scratch.bucket;
    std::vector<double>& second = scratch.otherBucket;
    first.clear();
    second.clear();
    const bool two = count == 2 && bucketOf[1] != bucketOf[0];
    each([&](double v) {
        const std::uint64_t b = OrderKey(v) >> kBucketShift;
        if (b == bucketOf[0]) first.push_back(v);
        if (two && b == bucketOf[1]) second.push_back(v);
    });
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

constexpr std::uint8_t kFlagged = PointFlag::kBadFIX | PointFlag::kForceBadFIX;

// The samples of each figure, handed one by one to `use` in round order.
template <class Use>
void EachHorizontal(const tResultSet& rs, int r, Use use) {
    const taE& dxy = rs.StatdXY[r].Pnt;
    const taE& x = rs.StatX[r].Pnt;
    const std::size_t n = std::min(dxy.size(), x.size());
    const double* v = dxy.Values();
    const std::uint8_t* f = dxy.Flags();
    const std::uint8_t* fx = x.Flags();
    for (std::size_t k = 0; k < n; ++k) {
        if ((f[k] & PointFlag::kValid) != 0 && (fx[k] & kFlagged) == 0) use(v[k]);
    }
}

template <class Use>
void EachVertical(const tResultSet& rs, int r, Use use) {
    const tStats& h = rs.StatH[r];
    const std::size_t n = h.Pnt.size();
    const double* v = h.Pnt.Values();
    const std::uint8_t* f = h.Pnt.Flags();
    const double avg = h.Avg;
    for (std::size_t k = 0; k < n; ++k) {
        if ((f[k] & (PointFlag::kValid | kFlagged)) == PointFlag::kValid) use(std::fabs(v[k] - avg));
    }
}

template <class Use>
void EachTtf(const tResultSet& rs, int r, Use use) {
    const taE& ttf = rs.StatTTF[r].Pnt;
    const std::size_t n = ttf.size();
    const double* v = ttf.Values();
    const std::uint8_t* f = ttf.Flags();
    for (std::size_t k = 0; k < n; ++k) {
        if ((f[k] & PointFlag::kValid) != 0) use(v[k]);
    }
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
    if (SelectAmong(
            rs.StatdXY[r].Pnt.size(), [&](const auto& take) { EachHorizontal(rs, r, take); }, p50And95, out, scratch) >
        0) {
        a.CEP50 = out[0];
        a.CEP95 = out[1];
    }
    const auto p95 = [](std::size_t n, std::size_t* ranks) {
        if (n == 0) return 0;
        ranks[0] = PercentileIndex(n, 95);
        return 1;
    };
    if (SelectAmong(
            rs.StatH[r].Pnt.size(), [&](const auto& take) { EachVertical(rs, r, take); }, p95, out, scratch) > 0)
        a.V95 = out[0];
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
    SelectAmong(
        rounds, [&](const auto& take) { EachTtf(rs, r, take); }, ttfRanks, out, scratch);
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
