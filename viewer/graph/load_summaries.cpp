#include "viewer/graph/load_summaries.h"

namespace tally {

SummarySources SummarySourcesOf(const tGraphSetups& setups, const tResultSet& shown) {
    static constexpr tGroup tResultSet::*kGroups[] = {
        &tResultSet::StatX,    &tResultSet::StatY,    &tResultSet::StatH,  &tResultSet::StatdXY,
        &tResultSet::StatHrms, &tResultSet::StatVrms, &tResultSet::StatTTF};
    SummarySources sources{};
    const auto order = setups.InPaintOrder();
    for (std::size_t g = 0; g < order.size(); ++g) {
        sources[g].relative = order[g]->Ynorm;
        for (tGroup tResultSet::*group : kGroups)
            if (order[g]->aSt == &(shown.*group)) sources[g].group = group;
    }
    return sources;
}

void BuildSummaries(GraphSummaries& summaries, const SummarySources& sources, const tResultSet& results) {
    for (std::size_t g = 0; g < sources.size(); ++g)
        if (sources[g].group) summaries[g].BuildWithPyramids(results.*(sources[g].group), sources[g].relative);
}

}  // namespace tally
