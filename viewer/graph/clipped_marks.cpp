/*
 * Draws vertical lines cut to the plot rows and marks each cut end with an arrowhead in the pen's
 * colour.
 */
#include "viewer/graph/clipped_marks.h"

#include <algorithm>

namespace tally {

void DrawArrowhead(Canvas& canvas, int x, int tip, bool up, TColor colour) {
    const TColor brush = canvas.BrushColor();
    const BrushStyle style = canvas.GetBrushStyle();
    canvas.SetBrushColor(colour);
    canvas.SetBrushStyle(BrushStyle::Solid);
    const int away = up ? 1 : -1;
    // Rows widen away from the tip: 1, 3, then 5 columns for a width of 5.
    for (int half = 0; half <= kArrowheadWidth / 2; ++half) {
        const int row = tip + away * half;
        canvas.FillRect(x - half, row, x + half + 1, row + 1);
    }
    canvas.SetBrushColor(brush);
    canvas.SetBrushStyle(style);
}

void DrawClippedVerticalLine(Canvas& canvas, int x, long long a, long long b, int top, int bottom) {
    // The range's minimum sits on row bottom + 1, so a line touching only that row is still drawn.
    if (top > bottom || std::max(a, b) < top || std::min(a, b) > 1LL + bottom) return;
    canvas.MoveTo(x, LineEndInPlot(a, top, bottom));
    canvas.LineTo(x, LineEndInPlot(b, top, bottom));
    for (const long long end : {a, b})
        if (BeyondRange(end, top, bottom))
            DrawArrowhead(canvas, x, end < top ? top : bottom, end < top, canvas.PenColor());
}

}  // namespace tally
