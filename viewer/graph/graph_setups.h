// The setups of the panel's graphs, one per row of the graph table, the
// "FixRange" switch and the rule that turns the scroll bar into the round
// shown at the right edge. Plain data, no widgets, so the main window and
// the image export share it.
#pragma once

#include <array>
#include <cstddef>

#include "results/result_set.h"
#include "viewer/graph/graph_drawing.h"
#include "viewer/graph/graph_table.h"

namespace tally {

struct tGraphSetups {
    // In paint order, as the rows of kGraphs.
    std::array<tGraphSetup, kGraphCount> all{};
    tGraphSetup& operator[](GraphId id) { return all[IndexOf(id)]; }
    const tGraphSetup& operator[](GraphId id) const { return all[IndexOf(id)]; }
};

// Defaults, then each row's title, group of `results` and overrides. The
// setups keep pointers to the groups of `results`, which must outlive them.
void InitGraphSetups(tGraphSetups& setups, const tResultSet& results);

// The "FixRange" check box: checked fixes the ranges of the graphs whose
// row has a fixed range; unchecked lets them range automatically again (the
// fixed values stay and serve only when a graph has no valid point). A
// graph without a fixed range is never touched.
void ApplyFixRange(tGraphSetups& setups, bool checked);

// The scroll bar's range: Min 0, Max 1000, starting at the newest round.
constexpr int kScrollMax = 1000;
constexpr int kScrollStartPosition = 1000;

// Round drawn at the right edge for a group whose receiver 0 holds
// `pointCount` points: Round(position / max * (pointCount - 1)). An empty
// group gives -1. `position` is clamped to 0..max; max <= 0 gives the
// newest round.
int StartRoundOf(std::size_t pointCount, int position, int max);
// The same for a setup: receiver 0 of its group decides for all four.
int GraphStartRound(const tGraphSetup& setup, int position, int max);

}  // namespace tally
