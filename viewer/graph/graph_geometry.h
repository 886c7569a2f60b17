// The horizontal mapping between rounds and pixel columns of a graph at any
// zoom, as plain integer arithmetic: drawing, hover and the cursor all use
// it, so a round is always found where it was drawn.
#pragma once

#include <cstdint>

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
// the pixels per round (doubles the rounds a column covers).
constexpr int kMaxZoomLevel = 32;
RoundScale ScaleOfLevel(int level, int roundStep);

// True when `rounds` rounds (steps 0 .. rounds-1) all land on one of the
// `plotColumns` columns left of and including the edge.
bool ScaleShowsAll(const RoundScale& scale, std::int64_t rounds, int plotColumns);

// The scale that shows `rounds` rounds across `plotColumns` columns; never
// finer than level 1.
RoundScale FitScale(std::int64_t rounds, int plotColumns, int roundStep);

// Pixel columns left of the edge column R: the column of step k.
std::int64_t ColumnOfStep(const RoundScale& scale, std::int64_t k);
// The first (newest) step drawn in column j; the column covers the steps up
// to FirstStepOfColumn(j + 1) - 1. Only meaningful when !PerRound().
std::int64_t FirstStepOfColumn(const RoundScale& scale, std::int64_t j);
// The step under pointer column x: the nearest round when every round has
// its own column, otherwise the newest round of the column under x.
// Columns right of R continue the sequence with negative steps.
std::int64_t StepAtX(const RoundScale& scale, int R, int x);

}  // namespace tally
