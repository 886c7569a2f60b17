// How the user looks at the graphs beyond what the setups say: the
// zoom, the robust range, the receivers set aside and the round under the
// cursor. One state serves every graph; the drawing reads it.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "results/result_set.h"
#include "viewer/graph/graph_geometry.h"
#include "viewer/graph/time_labels.h"

namespace tally {

class GroupSummary;

// Level 1 is the classic 5 pixels per round (levels 0 and -1: 10 and 20);
// `fit` spreads the whole run over the plot.
struct ZoomState {
    int level = 1;
    bool fit = false;
    bool operator==(const ZoomState&) const = default;
};

// One step out doubles the rounds per column; the step that would show
// every round becomes "fit". A level that shows every round already stays
// (fit would magnify). One step in from fit goes to the coarsest level that
// is finer than fit; at the finest level, and from a fit finer than every
// level, nothing changes: callers compare to tell the user.
ZoomState ZoomOut(ZoomState zoom, std::int64_t rounds, int plotColumns, int roundStep);
ZoomState ZoomIn(ZoomState zoom, std::int64_t rounds, int plotColumns, int roundStep);
RoundScale ScaleOfZoom(ZoomState zoom, std::int64_t rounds, int plotColumns, int roundStep);

// Receivers set aside, as stored in the settings: "0100" hides receiver 1.
// Anything but '1' in a place shows that receiver.
using ReceiverMask = std::array<bool, kReceivers>;
std::string MaskText(const ReceiverMask& hidden);
ReceiverMask MaskFromText(const std::string& text);

// Everything a graph draws beyond its setup.
struct GraphView {
    ZoomState zoom;
    // The rounds "fit" shows (receiver 0's point count of the X graph, so
    // that all graphs share one scale).
    std::int64_t fitRounds = 0;
    // The automatic range covers the cleaned values only; values beyond it
    // become markers on the edge. A fixed range wins.
    bool robust = false;
    ReceiverMask hidden{};
    // Point index of each receiver under the cursor, -1 for none; drawn as
    // a vertical line and rings when `cursorShown`.
    std::array<std::int64_t, kReceivers> cursor{-1, -1, -1, -1};
    bool cursorShown = false;
    // Precomputed ranges and pyramid of the setup's group; used only while
    // it matches the group.
    const GroupSummary* summary = nullptr;
    // Time of day under the bottom axis; none without lines.
    RoundTimes times;
};

// The point index each receiver draws at step k back from edge round
// `edge` (each receiver starts at the smaller of the edge and its own
// newest point); -1 where it has none.
std::array<std::int64_t, kReceivers> PointsAtStep(const tGroup& group, int edge, std::int64_t k);

}  // namespace tally
