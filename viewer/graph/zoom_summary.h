// What the graphs need of a group that does not change between repaints:
// each receiver's value range (all valid values, and the cleaned ones) and a
// min/max pyramid over its points, so that a zoomed-out column covering
// thousands of rounds costs a handful of look-ups instead of a scan.
// Built once per load; a repaint only reads it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <vector>

#include "results/result_set.h"
#include "viewer/graph/graph_geometry.h"

namespace tally {

// The values of a stretch of points: the span of the good fixes, the span
// of the bad fixes, and whether any point had no value.
struct PointSpan {
    double goodLo = std::numeric_limits<double>::infinity();
    double goodHi = -std::numeric_limits<double>::infinity();
    double badLo = std::numeric_limits<double>::infinity();
    double badHi = -std::numeric_limits<double>::infinity();
    bool anyInvalid = false;

    bool AnyGood() const { return goodLo <= goodHi; }
    bool AnyBad() const { return badLo <= badHi; }
    void Add(const tPnt& p) {
        if (!p.valid) {
            anyInvalid = true;
            return;
        }
        // A value that is not a number has no place on a graph.
        if (p.V != p.V) return;
        if (p.BadFIX || p.ForceBadFIX) {
            badLo = p.V < badLo ? p.V : badLo;
            badHi = p.V > badHi ? p.V : badHi;
        } else {
            goodLo = p.V < goodLo ? p.V : goodLo;
            goodHi = p.V > goodHi ? p.V : goodHi;
        }
    }
    // Add, from a point's value and flag byte.
    void Add(double v, std::uint8_t flags) {
        if ((flags & PointFlag::kValid) == 0) {
            anyInvalid = true;
            return;
        }
        if (v != v) return;
        if ((flags & (PointFlag::kBadFIX | PointFlag::kForceBadFIX)) != 0) {
            badLo = v < badLo ? v : badLo;
            badHi = v > badHi ? v : badHi;
        } else {
            goodLo = v < goodLo ? v : goodLo;
            goodHi = v > goodHi ? v : goodHi;
        }
    }
    void Merge(const PointSpan& other);
};

// Min/max of one receiver's points over blocks of kBlock << level points.
class PointPyramid {
public:
    static constexpr std::size_t kBlock = 32;

    void Build(const taE& points);
    // Build, for points whose first Size() values are those the pyramid was
    // built from (only their flags may have changed, and more points may
    // follow): only the blocks whose flags changed and the new ones are
    // summed again. A following file's tick then costs what was appended,
    // not the whole run.
    void Refresh(const taE& points);
    // Points first..last (inclusive, within the points it was built from).
    PointSpan Query(const taE& points, std::size_t first, std::size_t last) const;
    std::size_t Size() const { return size_; }
    // The span of every point, or an empty one without points.
    PointSpan Whole() const { return levels_.empty() ? PointSpan{} : levels_.back().front(); }

private:
    // Which points of a block are valid and which of those are bad fixes:
    // all a block's span depends on besides its values.
    struct BlockMarks {
        std::uint32_t valid = 0, bad = 0;
        bool operator==(const BlockMarks&) const = default;
    };
    void SumFrom(const taE& points, std::size_t oldSize);
    void SumBlock(const taE& points, std::size_t n);
    void SumUpwards(std::vector<std::size_t> changed);

    std::size_t size_ = 0;
    std::vector<std::vector<PointSpan>> levels_;
    std::vector<BlockMarks> marks_;
};

// The automatic-range figures of one receiver, over V minus its base (its
// average when the graph plots relative values): `lo`/`hi` over every valid
// value, `cleanLo`/`cleanHi` over the valid values that are no bad fix.
struct ReceiverRange {
    bool hitLo = false, hitHi = false;
    double lo = 1e30, hi = -1e30;
    bool hitCleanLo = false, hitCleanHi = false;
    double cleanLo = 1e30, cleanHi = -1e30;
};

class GroupSummary {
public:
    // `relative`: values are taken relative to each receiver's average.
    void Build(const tGroup& group, bool relative);
    // Build and the pyramids too: done by the load, off the window's thread,
    // so the first zoomed-out paint after a load only reads them. With
    // `valuesKept`, the group is the one the last build was of, and its
    // points then are still there with their values (points appended, flags
    // perhaps changed): the pyramids are refreshed rather than built.
    void BuildWithPyramids(const tGroup& group, bool relative, bool valuesKept = false);
    // The group still holds what the summary was built from, as far as can
    // be told cheaply (point counts and averages); a stale summary is not
    // used.
    bool Matches(const tGroup& group, bool relative) const;
    // Which group of a result set the summary was last built of, as its
    // builder named it; none before.
    tGroup tResultSet::*Origin() const { return origin_; }
    void SetOrigin(tGroup tResultSet::*origin) { origin_ = origin; }
    const ReceiverRange& Range(int r) const { return ranges_[static_cast<std::size_t>(r)]; }
    // Built on first use: a view that never zooms out never pays for it.
    const PointPyramid& Pyramid(const tGroup& group, int r) const;
    // The spans of columns 0 .. columns-1 left of the edge for receiver r,
    // whose newest drawn point is `first`, at `scale`. Kept until the next
    // Build or another scale, edge or width: moving the cursor repaints
    // without asking the pyramid again.
    const std::vector<PointSpan>& ColumnSpans(const tGroup& group, int r, const RoundScale& scale, std::int64_t first,
                                              int columns) const;

private:
    // The range from the pyramid's span of all points, when it is sure to
    // be what the scan in Build finds.
    bool RangeFromPyramid(int r, double base);

    bool built_ = false;
    bool relative_ = false;
    tGroup tResultSet::*origin_ = nullptr;
    std::array<std::size_t, kReceivers> sizes_{};
    std::array<double, kReceivers> bases_{};
    std::array<ReceiverRange, kReceivers> ranges_{};
    mutable std::array<bool, kReceivers> pyramidBuilt_{};
    mutable std::array<PointPyramid, kReceivers> pyramids_;
    struct ColumnCache {
        bool valid = false;
        RoundScale scale;
        std::int64_t first = -1;
        int columns = 0;
        std::vector<PointSpan> spans;
    };
    mutable std::array<ColumnCache, kReceivers> columns_;
};

}  // namespace tally
