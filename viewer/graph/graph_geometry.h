// Where a graph lies on its canvas: rounds to pixel columns and back at any
// zoom, as plain integer arithmetic, and values to rows and back. Drawing,
// hover and the cursor all use it, so a round is always found where it was
// drawn.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "results/result_set.h"

namespace tally {

// `num` pixels for every `den` rounds. Steps count rounds back from the
// round at the right edge (step 0 sits on the edge column).
struct RoundScale {
    std::int64_t num = 5;
    std::int64_t den = 1;
    // At least one pixel per round: every round gets a column of its own
    // and is drawn as a dot. Otherwise a column covers several rounds.
    bool PerRound() const { return num >= den; }
    bool operator==(const RoundScale&) const = default;
};

// Zoom level 1 is `roundStep` pixels per round; every level above halves
// the pixels per round (doubles the rounds a column covers), every level
// below doubles them, down to kMinZoomLevel (four times level 1) for
// looking at single rounds.
constexpr int kMinZoomLevel = -1;
constexpr int kMaxZoomLevel = 32;
RoundScale ScaleOfLevel(int level, int roundStep);

// True when `rounds` rounds (steps 0 .. rounds-1) all land on one of the
// `plotColumns` columns left of and including the edge.
bool ScaleShowsAll(const RoundScale& scale, std::int64_t rounds, int plotColumns);

// The scale that spreads `rounds` rounds over all `plotColumns` columns:
// the oldest round on the leftmost column, however short the run.
RoundScale FitScale(std::int64_t rounds, int plotColumns, int roundStep);

// How many steps back from the edge land on one of the `plotColumns`
// columns: the rounds one screen shows.
std::int64_t VisibleSteps(const RoundScale& scale, int plotColumns);

// The scale as a reader says it: "5 px/round", "2.5 px/round",
// "1.6 rounds/px".
std::string ScaleText(const RoundScale& scale);

// Pixel columns left of the edge column: the column of step k.
std::int64_t ColumnOfStep(const RoundScale& scale, std::int64_t k);
// The first (newest) step drawn in column j; the column covers the steps up
// to FirstStepOfColumn(j + 1) - 1. Only meaningful when !PerRound().
std::int64_t FirstStepOfColumn(const RoundScale& scale, std::int64_t j);
// The step under pointer column x: the nearest round when every round has
// its own column, otherwise the newest round of the column under x.
// Columns right of `edgeColumn` continue the sequence with negative steps.
std::int64_t StepAtX(const RoundScale& scale, int edgeColumn, int x);

// Pixel coordinates never leave +-kPixelLimit: a hostile file can hold
// values whose rows would not fit an int.
constexpr int kPixelLimit = 1000000;

// Truncates toward zero, clamped to +-kPixelLimit; not a number gives 0.
int ClampToPixel(double v);
// Rounds to nearest, ties to even, clamped to +-kPixelLimit; not a number
// gives 0.
int PixelOf(double v);

// The values a graph spans: `lo` on its base row, `hi` on the row below
// its top axis.
struct ValueRange {
    double lo = 0;
    double hi = 0;
};

// The vertical mapping of one graph: YMin sits on row `bottom`, and k
// (pixels per unit, negative because rows grow downwards) scales the rest.
struct GraphScale {
    double YMin = 0;
    double k = 1.0;
    int bottom = 0;
    // Round((v - YMin) * k) + bottom, clamped to +-kPixelLimit; a value that is
    // not a number lands on row +kPixelLimit, below any canvas.
    int ValueToY(double v) const;
};

// What one drawing of a graph leaves behind for hover, clicks and zoom: its
// plot area, the round at its right edge, both mappings and where each
// receiver's title went.
struct GraphGeometry {
    // The plot's frame, as the drawing laid it out: the axis column `left`,
    // the edge round's column `right`, the top axis row `top` (the titles
    // lie above it) and the base row `bottom`.
    int left = 0, right = 0, top = 0, bottom = 0;
    RoundScale scale;
    // The round drawn at column `right`; -1 while nothing has been drawn.
    int edgeRound = -1;
    // The range the drawing chose, and how it maps values to rows.
    ValueRange range;
    GraphScale values;
    // Left and right x of each receiver's title text; both 0 when not drawn.
    std::array<std::array<int, 2>, kReceivers> titleSpan{};
    // Each receiver's whole title (name and statistics) however much of it
    // the line had room for; empty when not drawn.
    std::array<std::string, kReceivers> titleText{};

    // A plot with columns and a round at its edge: only then does a pixel
    // stand for a round.
    bool HasRounds() const { return right > left && edgeRound >= 0; }
    // Columns between the axis and the edge, at least 1.
    int PlotColumns() const { return right - left > 1 ? right - left : 1; }
    // The pixel column of step k back from the edge round, clamped to
    // +-kPixelLimit.
    int XOfStep(std::int64_t k) const;
    std::int64_t StepAtX(int x) const;
    // The same counted in rounds: edge round minus step. The round under x
    // is empty while the plot has no rounds.
    int XOfRound(std::int64_t round) const { return XOfStep(edgeRound - round); }
    std::optional<std::int64_t> RoundAtX(int x) const;
};

// The receiver whose title text lies under (x, y), or -1.
int ReceiverAtTitle(const GraphGeometry& geometry, int x, int y);

}  // namespace tally
