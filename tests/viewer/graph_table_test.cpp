#include "viewer/graph/graph_table.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "stats/stats.h"
#include "viewer/app/html_report.h"
#include "viewer/app/image_export.h"
#include "viewer/graph/graph_setups.h"
#include "viewer/graph/load_summaries.h"

namespace tally {
namespace {

// The outputs keep the orders they have always had: top down in the panel,
// the export and the HTML report X, Y, dXY, H, TTF; painted X, Y, H, dXY,
// TTF, X first because its width sets the rounds a screen holds.
const std::vector<std::string> kTopDown = {"X", "Y", "dXY", "H", "TTF"};
const std::vector<std::string> kPainted = {"X", "Y", "H", "dXY", "TTF"};

TEST(GraphTable, EveryListOfGraphsFollowsTheTableInItsOrder) {
    std::vector<std::string> topDown, painted;
    for (GraphId id : InPanelOrder()) topDown.emplace_back(RowOf(id).title);
    for (const GraphRow& row : kGraphs) painted.emplace_back(row.title);
    // A new graph belongs in both lists below.
    ASSERT_EQ(topDown, kTopDown);
    ASSERT_EQ(painted, kPainted);

    tResultSet results;
    for (std::size_t r = 0; r < 2; ++r)
        for (const GraphRow& row : kGraphs) {
            tStats& stats = (results.*row.group)[r];
            stats.Title = "GPS" + std::to_string(r);
            for (int k = 0; k < 12; ++k) StatsAdd(stats, 0.01 * ((k * 5 + static_cast<int>(r)) % 7), 0.002, true);
            StatsCompute(stats);
        }

    // The setups and the summaries a load builds, in paint order.
    tGraphSetups setups;
    InitGraphSetups(setups, results);
    const SummarySources sources = SummarySourcesOf(setups, results);
    for (std::size_t g = 0; g < kGraphCount; ++g) {
        EXPECT_EQ(setups.all[g].Title, painted[g]);
        EXPECT_EQ(setups.all[g].aSt, &(results.*kGraphs[g].group)) << painted[g];
        EXPECT_EQ(sources[g].group, kGraphs[g].group) << painted[g];
    }

    // The export's files, graphs first, and the HTML report's graphs.
    const std::vector<std::string>& files = ExportFileNames();
    ASSERT_GE(files.size(), kGraphCount);
    for (std::size_t slot = 0; slot < kGraphCount; ++slot) EXPECT_EQ(files[slot], kTopDown[slot] + ".png");
    HtmlReportInput input;
    input.view.width = 200;
    input.view.height = 60;
    const std::string html = BuildHtmlReport(results, input);
    std::size_t previous = 0;
    for (const std::string& title : kTopDown) {
        const std::size_t at = html.find("alt=\"Graph " + title + "\"");
        ASSERT_NE(at, std::string::npos) << title;
        EXPECT_GT(at, previous) << title;
        previous = at;
    }
}

}  // namespace
}  // namespace tally
