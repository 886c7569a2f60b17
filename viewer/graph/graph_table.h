// The graphs of the panel, one row each. Every place that lists graphs (the
// setups, the panel, the summaries built on a load, the image export, the
// HTML report) iterates this table: a new graph is a new row here, an id
// for it, and its drawing if the common one does not fit.
#pragma once

#include <array>
#include <cstddef>
#include <optional>

#include "results/result_set.h"

namespace tally {

// In paint order, the order of the rows: the panel redraws X first, whose
// width decides the rounds one screen holds for all of them.
enum class GraphId { X, Y, H, dXY, TTF };

// The range "FixRange" sets.
struct FixedRange {
    double lo = 0;
    double hi = 0;
};

struct GraphRow {
    GraphId id;
    // The graph's title on its top line, and its name in the HTML report.
    const char* title;
    tGroup tResultSet::*group;
    // The exported image, in the export's folder.
    const char* fileName;
    // Place in the panel and in the lists of the export and the HTML
    // report, 0 at the top.
    int panelSlot;
    // Overrides of tGraphSetup's defaults.
    bool bipolar = true;
    bool relative = true;
    double step = 0.01;
    int decimals = 3;
    // None: the graph ranges automatically whatever "FixRange" says.
    std::optional<FixedRange> fixedRange = std::nullopt;
};

inline constexpr GraphRow kGraphs[] = {
    {.id = GraphId::X,
     .title = "X",
     .group = &tResultSet::StatX,
     .fileName = "X.png",
     .panelSlot = 0,
     .fixedRange = FixedRange{-0.04, 0.04}},
    {.id = GraphId::Y,
     .title = "Y",
     .group = &tResultSet::StatY,
     .fileName = "Y.png",
     .panelSlot = 1,
     .fixedRange = FixedRange{-0.04, 0.04}},
    {.id = GraphId::H,
     .title = "H",
     .group = &tResultSet::StatH,
     .fileName = "H.png",
     .panelSlot = 3,
     .step = 0.02,
     .fixedRange = FixedRange{-0.1, 0.1}},
    {.id = GraphId::dXY,
     .title = "dXY",
     .group = &tResultSet::StatdXY,
     .fileName = "dXY.png",
     .panelSlot = 2,
     .bipolar = false,
     .relative = false,
     .fixedRange = FixedRange{0, 0.08}},
    {.id = GraphId::TTF,
     .title = "TTF",
     .group = &tResultSet::StatTTF,
     .fileName = "TTF.png",
     .panelSlot = 4,
     .bipolar = false,
     .relative = false,
     .step = 10.0,
     .decimals = 1},
};

inline constexpr std::size_t kGraphCount = std::size(kGraphs);

constexpr std::size_t IndexOf(GraphId id) { return static_cast<std::size_t>(id); }
constexpr const GraphRow& RowOf(GraphId id) { return kGraphs[IndexOf(id)]; }
constexpr std::size_t SlotOf(GraphId id) { return static_cast<std::size_t>(RowOf(id).panelSlot); }

// The ids from the top of the panel down.
constexpr std::array<GraphId, kGraphCount> InPanelOrder() {
    std::array<GraphId, kGraphCount> order{};
    for (const GraphRow& row : kGraphs) order[static_cast<std::size_t>(row.panelSlot)] = row.id;
    return order;
}

namespace graph_table_checks {
constexpr bool RowsFollowTheirIds() {
    for (std::size_t i = 0; i < kGraphCount; ++i)
        if (IndexOf(kGraphs[i].id) != i) return false;
    return true;
}
constexpr bool SlotsFillThePanel() {
    std::array<int, kGraphCount> used{};
    for (const GraphRow& row : kGraphs) {
        if (row.panelSlot < 0 || static_cast<std::size_t>(row.panelSlot) >= kGraphCount) return false;
        if (used[static_cast<std::size_t>(row.panelSlot)]++ != 0) return false;
    }
    return true;
}
}  // namespace graph_table_checks
static_assert(graph_table_checks::RowsFollowTheirIds(), "kGraphs lists the graphs in the order of GraphId");
static_assert(graph_table_checks::SlotsFillThePanel(), "every panel slot holds exactly one graph");

}  // namespace tally
