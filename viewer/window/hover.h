// The parts of hovering, scrolling and stacking the graphs that need no
// widgets: which round the pointer is over, the details text and fix colour
// of a round, the wheel step and where the five graphs go.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "results/result_set.h"
#include "viewer/graph/canvas.h"

namespace tally {

// Fix-state colours of the markers beside the round details.
constexpr TColor kFixNoRound = 0x00FFFFFF;  // white: no such round
constexpr TColor kFixNoValue = 0x0000FFFF;  // yellow: round without a fix
constexpr TColor kFixBad = 0x000000FF;      // red: bad fix
constexpr TColor kFixGood = 0x00008000;     // green

// Round under pointer column x, from the geometry of the last graph drawn.
// Empty while no graph has drawn a round (roundStep <= 0). Columns left of
// the axis and right of the edge continue the same sequence of rounds.
std::optional<int> PointerToRound(int x, int rightEdge, int roundStep, int edgeRound);

// The colour of receiver r's fix in round i; receiver r's X points stand
// for the whole round.
TColor FixColour(const tResultSet& results, int i, int r);

// Adds s, trimmed of blanks and control characters, as a paragraph of its
// own; a blank s adds nothing.
void AppendHintLine(std::string& text, std::string_view s);

// The four receivers' details of round i, paragraphs separated by a blank
// line; empty when i is not a round of `results`.
std::optional<std::string> RoundHintText(const tResultSet& results, int i);

// The details of one point per receiver (receivers of different lengths
// draw different point indexes in one column); -1 leaves a receiver out.
// Empty when no receiver has details for its point.
std::optional<std::string> CursorHintText(const tResultSet& results, const std::array<std::int64_t, kReceivers>& points);

// Scroll-bar positions one wheel movement moves: 4 per notch of 120.
int WheelStep(int wheelDelta);

// Places of the five graphs inside the graph panel, from the top: X, Y,
// dXY, H, TTF. Each gets a fifth of the height above the scroll bar; the
// rows left over stay empty.
struct GraphStack {
    enum { X, Y, dXY, H, TTF };
    std::array<int, 5> top{};
    std::array<int, 5> height{};
    int width = 0;
};
GraphStack StackGraphs(int scrollBarTop, int clientWidth);

}  // namespace tally
