/*
 * Fills the setups from the rows of kGraphs, switches their fixed ranges on and off, and turns a
 * scroll position into the round at the right edge. InitGraphSetups has to run first, as it
 * restores the defaults that ApplyFixRange then changes.
 */
#include "viewer/graph/graph_setups.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

namespace tally {

void InitGraphSetups(tGraphSetups& s, const tResultSet& results) {
    for (const GraphRow& row : kGraphs) {
        tGraphSetup& g = s[row.id];
        InitGraphSetup(g);
        g.Title = row.title;
        g.aSt = &(results.*row.group);
        g.Bipolar = row.bipolar;
        g.Ynorm = row.relative;
        g.Yincr = row.step;
        g.YNDP = row.decimals;
    }
}

void ApplyFixRange(tGraphSetups& s, bool checked) {
    for (const GraphRow& row : kGraphs) {
        if (!row.fixedRange) continue;
        tGraphSetup& g = s[row.id];
        g.YautoMax = !checked;
        g.YautoMin = !checked;
        if (!checked) continue;
        g.YMax = row.fixedRange->hi;
        g.YMin = row.fixedRange->lo;
    }
}

int StartRoundOf(std::size_t pointCount, int position, int max) {
    const double newest = static_cast<double>(pointCount) - 1.0;
    // A scroll bar without a range would divide by zero; show the newest.
    if (max <= 0)
        return pointCount == 0 ? -1 : static_cast<int>(std::min<double>(newest, std::numeric_limits<int>::max()));
    if (position < 0) position = 0;
    if (position > max) position = max;
    // Ties go to the even round by default: with 101 points, position 500 of 1000 gives round 50;
    // with 2 points it gives 0.5 and so round 0.
    const double r = std::nearbyint(static_cast<double>(position) / static_cast<double>(max) * newest);
    // Compared as double, because converting a value beyond int's range is undefined.
    if (r >= static_cast<double>(std::numeric_limits<int>::max())) return std::numeric_limits<int>::max();
    return static_cast<int>(r);
}

int GraphStartRound(const tGraphSetup& setup, int position, int max) {
    const std::size_t n = setup.aSt ? (*setup.aSt)[0].Pnt.size() : 0;
    return StartRoundOf(n, position, max);
}

}  // namespace tally
