#include "viewer/graph/load_summaries.h"

namespace tally {

SummarySources SummarySourcesOf(const tGraphSetups& setups, const tResultSet& shown) {
    SummarySources sources{};
    for (const GraphRow& row : kGraphs) {
        const tGraphSetup& setup = setups[row.id];
        SummarySource& source = sources[IndexOf(row.id)];
        source.relative = setup.Ynorm;
        // A setup pointed elsewhere than its row's group of the shown set
        // gets no summary rather than one of the wrong data.
        if (setup.aSt == &(shown.*row.group)) source.group = row.group;
    }
    return sources;
}

void BuildSummaries(GraphSummaries& summaries, const SummarySources& sources, const tResultSet& results) {
    for (std::size_t g = 0; g < sources.size(); ++g)
        if (sources[g].group) summaries[g].BuildWithPyramids(results.*(sources[g].group), sources[g].relative);
}

}  // namespace tally
