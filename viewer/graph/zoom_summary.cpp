#include "viewer/graph/zoom_summary.h"

#include <algorithm>
#include <bit>
#include <cstdint>

namespace tally {

void PointSpan::Merge(const PointSpan& o) {
    goodLo = std::min(goodLo, o.goodLo);
    goodHi = std::max(goodHi, o.goodHi);
    badLo = std::min(badLo, o.badLo);
    badHi = std::max(badHi, o.badHi);
    anyInvalid = anyInvalid || o.anyInvalid;
}

void PointPyramid::Build(const taE& points) {
    size_ = points.size();
    // The level buffers are kept from the last build: a reload of a big
    // file would otherwise pay for fresh zeroed pages every time.
    std::size_t count = (size_ + kBlock - 1) / kBlock;
    std::size_t depth = 0;
    for (std::size_t n = count; n > 0; n = n == 1 ? 0 : (n + 1) / 2) ++depth;
    levels_.resize(depth);
    if (depth == 0) return;
    std::vector<PointSpan>& base = levels_[0];
    base.resize(count);
    for (std::size_t n = 0; n < count; ++n) {
        // Local figures stay in registers.
        PointSpan block;
        const std::size_t end = std::min(size_, (n + 1) * kBlock);
        for (std::size_t i = n * kBlock; i < end; ++i) block.Add(points[i]);
        base[n] = block;
    }
    for (std::size_t l = 1; l < depth; ++l) {
        const std::vector<PointSpan>& below = levels_[l - 1];
        std::vector<PointSpan>& level = levels_[l];
        level.resize((below.size() + 1) / 2);
        for (std::size_t i = 0; i < level.size(); ++i) {
            PointSpan span = below[2 * i];
            if (2 * i + 1 < below.size()) span.Merge(below[2 * i + 1]);
            level[i] = span;
        }
    }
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
        ReceiverRange range;
        const double b = bases_[ri];
        // The same comparisons, in the same order, as a scan at draw time
        // would make, so the range comes out identical to the last bit.
        for (const tPnt& p : st.Pnt) {
            if (!p.valid) continue;
            const double d = p.V - b;
            if (d <= range.lo) {
                range.lo = d;
                range.hitLo = true;
            }
            if (d >= range.hi) {
                range.hi = d;
                range.hitHi = true;
            }
            if (p.BadFIX || p.ForceBadFIX) continue;
            if (d <= range.cleanLo) {
                range.cleanLo = d;
                range.hitCleanLo = true;
            }
            if (d >= range.cleanHi) {
                range.cleanHi = d;
                range.hitCleanHi = true;
            }
        }
        ranges_[ri] = range;
    }
}

void GroupSummary::BuildWithPyramids(const tGroup& group, bool relative) {
    Build(group, relative);
    for (int r = 0; r < kReceivers; ++r) Pyramid(group, r);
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
