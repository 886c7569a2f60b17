#include "viewer/graph/zoom_summary.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace tally {

void PointSpan::Merge(const PointSpan& o) {
    goodLo = std::min(goodLo, o.goodLo);
    goodHi = std::max(goodHi, o.goodHi);
    badLo = std::min(badLo, o.badLo);
    badHi = std::max(badHi, o.badHi);
    anyInvalid = anyInvalid || o.anyInvalid;
}

namespace {

constexpr std::uint8_t kBadBits = PointFlag::kBadFIX | PointFlag::kForceBadFIX;

// Which of `count` points are valid, and which of those bad fixes, one bit
// a point.
void MarksOf(const std::uint8_t* b, std::size_t count, std::uint32_t& valid, std::uint32_t& bad) {
    valid = bad = 0;
    for (std::size_t j = 0; j < count; ++j) {
        const auto bit = std::uint32_t{1} << j;
        if ((b[j] & PointFlag::kValid) != 0) {
            valid |= bit;
            if ((b[j] & kBadBits) != 0) bad |= bit;
        }
    }
}

// MarksOf a whole block, its 32 flag bytes. A following window
// checks every block of every graph on each tick, so this is the part of a
// tick that grows with the run.
void WholeBlockMarks(const std::uint8_t* b, std::uint32_t& valid, std::uint32_t& bad) {
#if defined(__SSE2__)
    const __m128i validBit = _mm_set1_epi8(static_cast<char>(PointFlag::kValid));
    const __m128i badBits = _mm_set1_epi8(static_cast<char>(kBadBits));
    const __m128i zero = _mm_setzero_si128();
    valid = bad = 0;
    for (int half = 0; half < 2; ++half) {
        const __m128i f = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + 16 * half));
        const auto isValid =
            static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_and_si128(f, validBit), validBit)));
        const auto isGood =
            static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_and_si128(f, badBits), zero)));
        valid |= isValid << (16 * half);
        bad |= (isValid & ~isGood & 0xFFFFu) << (16 * half);
    }
#else
    MarksOf(b, PointPyramid::kBlock, valid, bad);
#endif
}

#if defined(__SSE2__)
// The span of a whole block, two values at a time: each value goes to the
// extremes its marks say, as an infinity that changes nothing to the
// others, so no branch depends on the data. Of equal values only +0 and -0
// differ, and which of them a span keeps no drawing can tell.
PointSpan WholeBlockSpan(const double* v, std::uint32_t valid, std::uint32_t bad) {
    alignas(16) static constexpr std::uint64_t kLanes[4][2] = {{0, 0}, {~0ull, 0}, {0, ~0ull}, {~0ull, ~0ull}};
    const __m128d inf = _mm_set1_pd(std::numeric_limits<double>::infinity());
    const __m128d minusInf = _mm_set1_pd(-std::numeric_limits<double>::infinity());
    __m128d goodLo = inf, goodHi = minusInf, badLo = inf, badHi = minusInf;
    const std::uint32_t good = valid & ~bad;
    for (std::size_t j = 0; j < PointPyramid::kBlock; j += 2) {
        const __m128d x = _mm_loadu_pd(v + j);
        const __m128d number = _mm_cmpord_pd(x, x);
        const __m128d g = _mm_and_pd(number, _mm_load_pd(reinterpret_cast<const double*>(kLanes[(good >> j) & 3])));
        const __m128d b = _mm_and_pd(number, _mm_load_pd(reinterpret_cast<const double*>(kLanes[(bad >> j) & 3])));
        goodLo = _mm_min_pd(_mm_or_pd(_mm_and_pd(g, x), _mm_andnot_pd(g, inf)), goodLo);
        goodHi = _mm_max_pd(_mm_or_pd(_mm_and_pd(g, x), _mm_andnot_pd(g, minusInf)), goodHi);
        badLo = _mm_min_pd(_mm_or_pd(_mm_and_pd(b, x), _mm_andnot_pd(b, inf)), badLo);
        badHi = _mm_max_pd(_mm_or_pd(_mm_and_pd(b, x), _mm_andnot_pd(b, minusInf)), badHi);
    }
    const auto lo = [](__m128d m) { return std::min(_mm_cvtsd_f64(m), _mm_cvtsd_f64(_mm_unpackhi_pd(m, m))); };
    const auto hi = [](__m128d m) { return std::max(_mm_cvtsd_f64(m), _mm_cvtsd_f64(_mm_unpackhi_pd(m, m))); };
    PointSpan span;
    span.goodLo = lo(goodLo);
    span.goodHi = hi(goodHi);
    span.badLo = lo(badLo);
    span.badHi = hi(badHi);
    span.anyInvalid = valid != 0xFFFFFFFFu;
    return span;
}
#endif

}  // namespace

void PointPyramid::SumBlock(const taE& points, std::size_t n) {
    const double* v = points.Values();
    const std::uint8_t* f = points.Flags();
    const std::size_t begin = n * kBlock;
    const std::size_t end = std::min(size_, begin + kBlock);
#if defined(__SSE2__)
    if (end - begin == kBlock) {
        BlockMarks marks;
        WholeBlockMarks(f + begin, marks.valid, marks.bad);
        levels_[0][n] = WholeBlockSpan(v + begin, marks.valid, marks.bad);
        marks_[n] = marks;
        return;
    }
#endif
    // Local figures stay in registers.
    PointSpan block;
    for (std::size_t i = begin; i < end; ++i) block.Add(v[i], f[i]);
    levels_[0][n] = block;
    MarksOf(f + begin, end - begin, marks_[n].valid, marks_[n].bad);
}

// `changed`: the blocks summed again, in ascending order; their parents,
// and theirs, are merged again up to the top.
void PointPyramid::SumUpwards(std::vector<std::size_t> changed) {
    for (std::size_t l = 1; l < levels_.size() && !changed.empty(); ++l) {
        const std::vector<PointSpan>& below = levels_[l - 1];
        std::vector<PointSpan>& level = levels_[l];
        level.resize((below.size() + 1) / 2);
        std::size_t parents = 0;
        for (const std::size_t child : changed) {
            const std::size_t i = child / 2;
            if (parents > 0 && changed[parents - 1] == i) continue;
            PointSpan span = below[2 * i];
            if (2 * i + 1 < below.size()) span.Merge(below[2 * i + 1]);
            level[i] = span;
            changed[parents++] = i;
        }
        changed.resize(parents);
    }
}

void PointPyramid::Build(const taE& points) {
    size_ = 0;
    marks_.clear();
    SumFrom(points, 0);
}

void PointPyramid::Refresh(const taE& points) {
    const std::size_t oldSize = size_;
    if (levels_.empty() || oldSize > points.size() || marks_.size() != (oldSize + kBlock - 1) / kBlock) {
        Build(points);
        return;
    }
    SumFrom(points, oldSize);
}

// The pyramid over `points`, of which the first `oldSize` are those it
// holds already: their whole blocks are summed again only where a flag that
// counts changed; the last old block, if it was short, and the new ones in
// any case.
void PointPyramid::SumFrom(const taE& points, std::size_t oldSize) {
    size_ = points.size();
    // The level buffers are kept from the last build: a reload of a big
    // file would otherwise pay for fresh zeroed pages every time.
    const std::size_t count = (size_ + kBlock - 1) / kBlock;
    std::size_t depth = 0;
    for (std::size_t n = count; n > 0; n = n == 1 ? 0 : (n + 1) / 2) ++depth;
    levels_.resize(depth);
    marks_.resize(count);
    if (depth == 0) return;
    levels_[0].resize(count);
    const std::uint8_t* f = points.Flags();
    std::vector<std::size_t> changed;
    changed.reserve(count - oldSize / kBlock);
    const std::size_t kept = oldSize / kBlock;
    for (std::size_t n = 0; n < kept; ++n) {
        BlockMarks now;
        WholeBlockMarks(f + n * kBlock, now.valid, now.bad);
        if (now == marks_[n]) continue;
        SumBlock(points, n);
        changed.push_back(n);
    }
    for (std::size_t n = kept; n < count; ++n) {
        SumBlock(points, n);
        changed.push_back(n);
    }
    SumUpwards(std::move(changed));
}

PointSpan PointPyramid::Query(const taE& points, std::size_t first, std::size_t last) const {
    PointSpan span;
    if (first > last || last >= size_ || last >= points.size()) return span;
    std::size_t i = first;
    const std::size_t end = last + 1;
    while (i < end) {
        if (i % kBlock != 0 || end - i < kBlock) {
            span.Add(points[i]);
            ++i;
            continue;
        }
        // The largest whole block that starts at i and ends by `end`.
        std::size_t level = 0;
        std::size_t size = kBlock;
        while (level + 1 < levels_.size() && i % (size * 2) == 0 && end - i >= size * 2) {
            ++level;
            size *= 2;
        }
        span.Merge(levels_[level][i / size]);
        i += size;
    }
    return span;
}

namespace {

// The same comparisons, in the same order, as a scan at draw time would
// make, so the range comes out identical to the last bit.
ReceiverRange ScanRange(const taE& points, double b) {
    ReceiverRange range;
    const auto widen = [](double d, double& lo, bool& hitLo, double& hi, bool& hitHi) {
        if (d <= lo) {
            lo = d;
            hitLo = true;
        }
        if (d >= hi) {
            hi = d;
            hitHi = true;
        }
    };
    for (const tPnt& p : points) {
        if (!p.valid) continue;
        const double d = p.V - b;
        widen(d, range.lo, range.hitLo, range.hi, range.hitHi);
        if (p.BadFIX || p.ForceBadFIX) continue;
        widen(d, range.cleanLo, range.hitCleanLo, range.cleanHi, range.hitCleanHi);
    }
    return range;
}

// What the scan finds for the extremes lo and hi of values (whether there
// are any: `any`) less b. Rounding keeps the order of values, so the
// scan's extremes are the values' extremes less b, unless an infinity is
// met or an extreme comes out zero, where the scan keeps the last of equal
// zeros and so tells -0 from +0; false then.
bool ExtremesLess(bool any, double lo, double hi, double b, double& outLo, bool& hitLo, double& outHi, bool& hitHi) {
    if (!any) return true;
    const double dLo = lo - b, dHi = hi - b;
    if (!std::isfinite(dLo) || !std::isfinite(dHi) || dLo == 0 || dHi == 0) return false;
    if (dLo <= outLo) {
        outLo = dLo;
        hitLo = true;
    }
    if (dHi >= outHi) {
        outHi = dHi;
        hitHi = true;
    }
    return true;
}

}  // namespace

void GroupSummary::Build(const tGroup& group, bool relative) {
    built_ = true;
    relative_ = relative;
    for (int r = 0; r < kReceivers; ++r) {
        const auto ri = static_cast<std::size_t>(r);
        const tStats& st = group[ri];
        sizes_[ri] = st.Pnt.size();
        bases_[ri] = relative ? st.Avg : 0.0;
        pyramidBuilt_[ri] = false;
        columns_[ri].valid = false;
        ranges_[ri] = ScanRange(st.Pnt, bases_[ri]);
    }
}

bool GroupSummary::RangeFromPyramid(int r, double base) {
    const auto ri = static_cast<std::size_t>(r);
    if (!std::isfinite(base)) return false;
    const PointSpan all = pyramids_[ri].Whole();
    ReceiverRange range;
    const bool anyGood = all.AnyGood(), anyBad = all.AnyBad();
    const double lo = anyGood && anyBad ? std::min(all.goodLo, all.badLo) : anyGood ? all.goodLo : all.badLo;
    const double hi = anyGood && anyBad ? std::max(all.goodHi, all.badHi) : anyGood ? all.goodHi : all.badHi;
    if (!ExtremesLess(anyGood || anyBad, lo, hi, base, range.lo, range.hitLo, range.hi, range.hitHi) ||
        !ExtremesLess(anyGood, all.goodLo, all.goodHi, base, range.cleanLo, range.hitCleanLo, range.cleanHi,
                      range.hitCleanHi))
        return false;
    ranges_[ri] = range;
    return true;
}

void GroupSummary::BuildWithPyramids(const tGroup& group, bool relative, bool valuesKept) {
    built_ = true;
    relative_ = relative;
    for (int r = 0; r < kReceivers; ++r) {
        const auto ri = static_cast<std::size_t>(r);
        const tStats& st = group[ri];
        sizes_[ri] = st.Pnt.size();
        bases_[ri] = relative ? st.Avg : 0.0;
        columns_[ri].valid = false;
        if (valuesKept && pyramidBuilt_[ri])
            pyramids_[ri].Refresh(st.Pnt);
        else
            pyramids_[ri].Build(st.Pnt);
        pyramidBuilt_[ri] = true;
        if (!RangeFromPyramid(r, bases_[ri])) ranges_[ri] = ScanRange(st.Pnt, bases_[ri]);
    }
}

bool GroupSummary::Matches(const tGroup& group, bool relative) const {
    if (!built_ || relative != relative_) return false;
    for (std::size_t r = 0; r < static_cast<std::size_t>(kReceivers); ++r) {
        if (group[r].Pnt.size() != sizes_[r]) return false;
        const double base = relative ? group[r].Avg : 0.0;
        // Bit for bit, so that a mean that is not a number matches itself.
        if (std::bit_cast<std::uint64_t>(base) != std::bit_cast<std::uint64_t>(bases_[r])) return false;
    }
    return true;
}

const PointPyramid& GroupSummary::Pyramid(const tGroup& group, int r) const {
    const auto ri = static_cast<std::size_t>(r);
    if (!pyramidBuilt_[ri] || pyramids_[ri].Size() != group[ri].Pnt.size()) {
        pyramids_[ri].Build(group[ri].Pnt);
        pyramidBuilt_[ri] = true;
    }
    return pyramids_[ri];
}

}  // namespace tally

namespace tally {

const std::vector<PointSpan>& GroupSummary::ColumnSpans(const tGroup& group, int r, const RoundScale& scale,
                                                        std::int64_t first, int columns) const {
    const auto ri = static_cast<std::size_t>(r);
    ColumnCache& cache = columns_[ri];
    const taE& points = group[ri].Pnt;
    if (cache.valid && cache.scale == scale && cache.first == first && cache.columns == columns &&
        pyramids_[ri].Size() == points.size())
        return cache.spans;
    const PointPyramid& pyramid = Pyramid(group, r);
    cache.spans.assign(static_cast<std::size_t>(std::max(columns, 0)), PointSpan{});
    for (int col = 0; col < columns; ++col) {
        const std::int64_t kFirst = FirstStepOfColumn(scale, col);
        const std::int64_t kLast = FirstStepOfColumn(scale, col + 1) - 1;
        if (first - kFirst < 0) break;
        const std::int64_t oldest = std::max<std::int64_t>(first - kLast, 0);
        cache.spans[static_cast<std::size_t>(col)] =
            pyramid.Query(points, static_cast<std::size_t>(oldest), static_cast<std::size_t>(first - kFirst));
    }
    cache.valid = true;
    cache.scale = scale;
    cache.first = first;
    cache.columns = columns;
    return cache.spans;
}

}  // namespace tally
