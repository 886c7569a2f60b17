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

void BuildSummaries(GraphSummaries& summaries, const SummarySources& sources, const tResultSet& results,
                    bool appended) {
    for (std::size_t g = 0; g < sources.size(); ++g) {
        const SummarySource& source = sources[g];
        // A load that appends leaves the values of the points read before
        // as they were, except the offsets, which follow the moving mean
        // position and are computed again every time. A summary this load
        // does not build (no group, or the build fails) is of no set from
        // now on: what it was built of may change before its next build.
        const bool valuesKept =
            appended && source.group && summaries[g].Origin() == source.group && source.group != &tResultSet::StatdXY;
        summaries[g].SetOrigin(nullptr);
        if (!source.group) continue;
        summaries[g].BuildWithPyramids(results.*(source.group), source.relative, valuesKept);
        summaries[g].SetOrigin(source.group);
    }
}

}  // namespace tally
