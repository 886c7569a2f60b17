// Marks cut to the plot. An error line or a summary bar that runs past the
// range would otherwise cross the axes into the title line and the strip of
// missing rounds; cut at the edge without a sign it would read as ending
// there. So a cut end gets an arrowhead pointing on.
#pragma once

#include "viewer/graph/canvas.h"

namespace tally {

// Plot rows run from `top` to `bottom`, the rows between the axes. The
// range maps onto top .. bottom + 1 (its minimum lies on the bottom axis),
// so only a row outside those lies beyond the range.
inline bool BeyondRange(long long row, int top, int bottom) { return row < top || row > 1LL + bottom; }

// A line's end where it is drawn: a row of the range stays (the minimum's
// row on the axis too, as ever), a row beyond goes to the nearer plot row.
inline int LineEndInPlot(long long row, int top, int bottom) {
    return static_cast<int>(BeyondRange(row, top, bottom) ? (row < top ? top : bottom) : row);
}

// Width in columns of the arrowhead; it is (width + 1) / 2 rows high.
constexpr int kArrowheadWidth = 5;

// A filled arrowhead in `colour`, centred on column x with its tip on row
// `tip`, pointing up or down. The brush is left as it was.
void DrawArrowhead(Canvas& canvas, int x, int tip, bool up, TColor colour);

// The line from row a to row b of column x in the pen, each end placed by
// LineEndInPlot; an end beyond the range gets an arrowhead. Nothing is
// drawn for a line wholly beyond the range on one side.
void DrawClippedVerticalLine(Canvas& canvas, int x, long long a, long long b, int top, int bottom);

}  // namespace tally
