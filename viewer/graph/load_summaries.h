// The graph summaries of a freshly loaded set, built by the load's worker
// thread so that the window's thread only swaps them in with the results.
#pragma once

#include <array>

#include "results/result_set.h"
#include "viewer/graph/graph_setups.h"
#include "viewer/graph/zoom_summary.h"

namespace tally {

// One per graph, in paint order.
using GraphSummaries = std::array<GroupSummary, kGraphCount>;

// What one graph's summary is built from: which group of a result set the
// graph shows (none for a graph without one) and whether relative.
struct SummarySource {
    tGroup tResultSet::*group = nullptr;
    bool relative = false;
};
using SummarySources = std::array<SummarySource, kGraphCount>;

// Read from the setups on the window's thread; `shown` is the set their
// groups belong to. The worker then needs no setup.
SummarySources SummarySourcesOf(const tGraphSetups& setups, const tResultSet& shown);

// Ranges and pyramids of every graph over `results`, in paint order.
// `appended`: the summaries were last built of `results` as it was before a
// load that only appended points; what of them still holds is kept.
void BuildSummaries(GraphSummaries& summaries, const SummarySources& sources, const tResultSet& results,
                    bool appended = false);

}  // namespace tally
