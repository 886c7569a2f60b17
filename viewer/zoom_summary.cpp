/*
 * Condenses a group's points into minima and maxima, so that a range of points can be summarised
 * without visiting each one. GroupSummary::Build scans the receivers once for their value ranges
 * and leaves the pyramids to be built on first request. Each pyramid stacks levels of spans, every
 * level half as long as the one below, and a query joins the largest blocks that fit.
 */
#include "viewer/zoom_summary.h"

#include <algorithm>
#include <cstring>

namespace tally {

void PointSpan::Add(const tPnt& p) {
    if (!p.valid) {
        anyInvalid = true;
        return;
    }
    // A value that is not a number has no place on a graph.
    if (p.V != p.V) return;
    if (p.BadFIX || p.ForceBadFIX) {
        badLo = std::min(badLo, p.V);
        badHi = std::max(badHi, p.V);
    } else {
        goodLo = std::min(goodLo, p.V);
        goodHi = std::max(goodHi, p.V);
    }
}

void PointSpan::Merge(const PointSpan& o) {
    goodLo = std::min(goodLo, o.goodLo);
    goodHi = std::max(goodHi, o.goodHi);
    badLo = std::min(badLo, o.badLo);
    badHi = std::max(badHi, o.badHi);
    anyInvalid = anyInvalid || o.anyInvalid;
}

void PointPyramid::Build(const taE& points) {
    size_ = points.size();
    levels_.clear();
    // Rounds up, so a last, partly filled block gets a span too; no points give no levels.
    std::vector<PointSpan> level((size_ + kBlock - 1) / kBlock);
    for (std::size_t i = 0; i < size_; ++i) level[i / kBlock].Add(points[i]);
    while (!level.empty()) {
        const std::size_t n = level.size();
        levels_.push_back(std::move(level));
        if (n == 1) break;
        const std::vector<PointSpan>& below = levels_.back();
        // An odd count leaves the last parent with one child: 5 spans become 3, then 2, then 1.
        level.assign((n + 1) / 2, PointSpan{});
        for (std::size_t i = 0; i < n; ++i) level[i / 2].Merge(below[i]);
    }
}

PointSpan PointPyramid::Query(const taE& points, std::size_t first, std::size_t last) const {
    PointSpan span;
    if (first > last || last >= size_ || last >= points.size()) return span;
    std::size_t i = first;
    const std::size_t end = last + 1;
    while (i < end) {
        // Single points are added up to the first block boundary and after the last whole block.
        if (i % kBlock != 0 || end - i < kBlock) {
            span.Add(points[i]);
            ++i;
            continue;
        }
        // The largest whole block that starts at i and ends by `end`.
        std::size_t level = 0;
        std::size_t size = kBlock;
        // A block doubles only while i is aligned to the larger size and that size still fits
        // before end. With 4 * kBlock points, a query from kBlock to the end takes one block at
        // level 0, then one at level 1.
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
        ReceiverRange range;
        const double b = bases_[ri];
        // The same comparisons, in the same order, as a scan at draw time
        // would make, so the range comes out identical to the last bit.
        for (const tPnt& p : st.Pnt) {
            if (!p.valid) continue;
            const double d = p.V - b;
            // Equality counts as a hit, so a value equal to the starting bound still sets the
            // flag. A NaN fails every comparison and leaves the range alone.
            if (d <= range.lo) { range.lo = d; range.hitLo = true; }
            if (d >= range.hi) { range.hi = d; range.hitHi = true; }
            if (p.BadFIX || p.ForceBadFIX) continue;
            if (d <= range.cleanLo) { range.cleanLo = d; range.hitCleanLo = true; }
            if (d >= range.cleanHi) { range.cleanHi = d; range.hitCleanHi = true; }
        }
        ranges_[ri] = range;
    }
}

bool GroupSummary::Matches(const tGroup& group, bool relative) const {
    if (!built_ || relative != relative_) return false;
    for (std::size_t r = 0; r < static_cast<std::size_t>(kReceivers); ++r) {
        if (group[r].Pnt.size() != sizes_[r]) return false;
        const double base = relative ? group[r].Avg : 0.0;
        // Compares bits, so a NaN average matches itself, which == would deny. Point values are
        // not compared: after a change that keeps count and base, Build must run again.
        if (std::memcmp(&base, &bases_[r], sizeof base) != 0) return false;
    }
    return true;
}

const PointPyramid& GroupSummary::Pyramid(const tGroup& group, int r) const {
    const auto ri = static_cast<std::size_t>(r);
    // Built on first use, and again after Build or when the number of points differs.
    if (!pyramidBuilt_[ri] || pyramids_[ri].Size() != group[ri].Pnt.size()) {
        pyramids_[ri].Build(group[ri].Pnt);
        pyramidBuilt_[ri] = true;
    }
    return pyramids_[ri];
}

}  // namespace tally
