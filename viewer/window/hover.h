// The details text and fix colour of the round under the pointer; which
// round that is comes from the geometry of the graph last drawn.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "results/result_set.h"
#include "viewer/graph/colours.h"
#include "viewer/graph/graph_geometry.h"

namespace tally {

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
std::optional<std::string> CursorHintText(const tResultSet& results,
                                          const std::array<std::int64_t, kReceivers>& points);

// The tooltip over a receiver's title in a graph: its whole title, which a
// narrow graph shortens, and what a click there does. Empty elsewhere.
std::string ReceiverTitleTip(const GraphGeometry& geometry, int x, int y);

}  // namespace tally
