/*
 * Draws one graph onto a Canvas: frame, titles, tick lines, a trace of dots for each receiver
 * running from right to left, and a column of bars at the right. DrawGraph first settles the Y
 * limits, writes them back into the setup and builds a GraphScale from them. Ticks, dots and bars
 * then all go through ValueToY, so they share one mapping. Values become pixels through clamped
 * conversions, which keeps huge or NaN data from overflowing an int. Three globals hold layout
 * values left by earlier drawing.
 */
#include "viewer/graph_drawing.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "common/text.h"
#include "stats/stats.h"

namespace tally {

int GraphRightEdge = 0;
// Pixels between neighbouring points. Written only when a receiver has a point to draw, otherwise
// the earlier value stays.
int GraphRoundStep = 0;
int GraphEdgeRound = 0;

namespace {

// Converting a NaN or out-of-range double to int is undefined, so those cases are handled before
// the cast. The cast truncates (3.9 gives 3), so callers that want the nearest pixel round first.
int ClampToPixel(double v) {
    if (std::isnan(v)) return 0;
    if (v > kPixelLimit) return kPixelLimit;
    if (v < -kPixelLimit) return -kPixelLimit;
    return static_cast<int>(v);
}

// Restores the brush however the drawing in between ends.
class BrushGuard {
public:
    explicit BrushGuard(Canvas& c) : canvas_(c), colour_(c.BrushColor()), style_(c.GetBrushStyle()) {}
    ~BrushGuard() {
        canvas_.SetBrushColor(colour_);
        canvas_.SetBrushStyle(style_);
    }
    // A copy would restore the brush a second time, at the end of its own lifetime.
    BrushGuard(const BrushGuard&) = delete;
    BrushGuard& operator=(const BrushGuard&) = delete;

private:
    // Held by reference, so the canvas must outlive the guard.
    Canvas& canvas_;
    TColor colour_;
    BrushStyle style_;
};

// Moves a limit one step outward and truncates toward zero. A limit that
// is already a multiple (within 1e-5 of a step) stays.
double SnapOutward(double limit, double step, double outward) {
    // With step 0.5, an upper limit of 0.73 gives 1.46, then 2.46, truncated to 2 steps, which is
    // 1.0. A lower limit of -0.73 ends at -1.0 in the same way.
    double q = limit / step;
    if (std::fabs(q - std::trunc(q)) > 1e-5) q += outward;
    return std::trunc(q) * step;
}

}  // namespace

// Ties go to the even number in the default rounding mode: 2.5 gives 2 and 3.5 gives 4. NaN gives
// 0.
int PixelOf(double v) { return ClampToPixel(std::nearbyint(v)); }

// YMin lands on row B, and since k is normally negative, larger values land higher up. NaN goes to
// the pixel limit because ClampToPixel would turn it into 0, a row that is visible at the top of
// the canvas.
int GraphScale::ValueToY(double v) const {
    const double row = std::nearbyint((v - YMin) * k) + B;
    if (std::isnan(row)) return kPixelLimit;
    return ClampToPixel(row);
}

// Resets every field to its default except the link to the statistics, which has to be saved
// before the assignment overwrites it.
void InitGraphSetup(tGraphSetup& setup) {
    const tGroup* keep = setup.aSt;
    setup = tGraphSetup{};
    setup.aSt = keep;
}

TColor ReceiverColour(int receiver) {
    switch (receiver) {
        case 0: return 0x00FF0000;
        case 1: return 0x00F0CAA6;
        case 2: return 0x00FF00FF;
        case 3: return 0x00808000;
        default: return kColourYellow;
    }
}

// The anchor says where the text lies relative to (x, y): 0 centred on it, then clockwise from 1
// centred above, 2 above right, 3 right, 4 below right, 5 centred below, 6 below left, 7 left and
// 8 above left. Returns the right edge of the text, so that a caller can chain pieces on one line.
int DrawAlignedText(Canvas& canvas, int x, int y, const std::string& text, int anchor) {
    const int cx = canvas.TextWidth(text);
    const int cy = canvas.TextHeight(text);
    int left = x;
    int top = y;
    switch (anchor) {
        case 0: left = x - cx / 2; top = y - cy / 2; break;
        case 1: left = x - cx / 2; top = y - cy; break;
        case 2: top = y - cy; break;
        case 3: top = y - cy / 2; break;
        case 4: break;
        case 5: left = x - cx / 2; break;
        case 6: left = x - cx; top = y + 1; break;
        case 7: left = x - cx; top = y - cy / 2; break;
        case 8: left = x - cx; top = y - cy; break;
        default: break;
    }
    canvas.TextOut(left, top, text);
    return left + cx;
}

// Draws a filled circle of radius r in the pen's colour, plus a vertical error bar reaching e
// pixels each way when e is not 0. The sign of e does not matter, as it only swaps the bar's ends.
void DrawDot(Canvas& canvas, int x, int y, int r, int e) {
    BrushGuard guard(canvas);
    canvas.SetBrushStyle(BrushStyle::Solid);
    canvas.SetBrushColor(canvas.PenColor());
    // Computed wide and clamped: x and y may already sit at the pixel limit.
    const auto px = [](long long v) { return ClampToPixel(static_cast<double>(v)); };
    canvas.Ellipse(px(1LL * x - r), px(1LL * y - r), px(1LL * x + r), px(1LL * y + r));
    if (e != 0) {
        canvas.MoveTo(x, px(1LL * y - e));
        canvas.LineTo(x, px(1LL * y + e));
    }
    canvas.MoveTo(x, y);
}

void DrawGraph(Canvas& canvas, tGraphSetup& s, int W, int H, int startRound) {
    // An invalid setup leaves the canvas and the three globals as they were.
    if (!s.valid) return;

    canvas.SetBrushColor(s.cPaper);
    canvas.FillRect(0, 0, W, H);

    const int T = canvas.TextHeight(s.Title);
    // The strip below the axis holds one row of dots per receiver for points without a value. Row
    // 3 is centred 7 dot widths above the bottom edge and reaches up 8, exactly to B.
    const int B = H - 8 * s.DotWidth;
    const int L = canvas.TextWidth("X.XXX") + s.ThreePoint + s.OnePoint;
    // Reserves room for four bars. With DotWidth 4, BarWidth 6, BarSpace 2 and R at 900, S is 906,
    // the last bar spans 930 to 936, and 936 is also W - TwoPoint.
    const int R = W - s.TwoPoint - (4 * (s.BarWidth + s.BarSpace) + s.DotWidth);
    const int S = R + (3 * s.DotWidth) / 2;
    const int P = (5 * s.DotWidth) / 2;
    GraphRightEdge = R;

    canvas.SetPenColor(s.cAxis);
    canvas.SetPenWidth(1);
    canvas.MoveTo(L, T);
    canvas.LineTo(R, T);
    canvas.MoveTo(L, T);
    canvas.LineTo(L, B);
    canvas.LineTo(R, B);

    // Rounds are counted from 0 but shown from 1. Widening before the addition keeps the largest
    // int from overflowing.
    DrawAlignedText(canvas, R, B + 1, IntStrGrouped(static_cast<std::int64_t>(startRound) + 1), 5);

    const tGroup* group = s.aSt;
    // Dereferences group, so this and base() may only be called after group was found non-null.
    auto stats = [group](int i) -> const tStats& { return (*group)[static_cast<std::size_t>(i)]; };

    canvas.SetFontColor(kColourBlack);
    int x = DrawAlignedText(canvas, L, T, s.Title, 2);
    if (group) {
        for (int i = 0; i < kReceivers; ++i) {
            if (stats(i).N <= 0) continue;
            canvas.SetFontColor(ReceiverColour(i));
            x = DrawAlignedText(canvas, x, T, "  " + stats(i).Title + " " + StatsBrief(stats(i)), 2);
        }
    }

    canvas.SetFontColor(kColourGrey);
    const int fontHeight = canvas.FontHeight();
    // The title is repeated in grey at three quarters of the plot height, as a backdrop. It is
    // drawn before ticks and points so that they lie on top, and the font height is put back
    // afterwards.
    canvas.SetFontHeight(PixelOf(0.75 * (B - T)));
    DrawAlignedText(canvas, L + 5, B - (B - T) / 2, s.Title, 3);
    canvas.SetFontHeight(fontHeight);
    canvas.SetFontColor(kColourBlack);

    auto base = [&](int i) { return s.Ynorm ? stats(i).Avg : 0.0; };

    // One pass serves both limits; this runs over every point on every
    // redraw, so it stays a plain loop over the arrays.
    if (group && (s.YautoMin || s.YautoMax)) {
        double lo = 1e30, hi = -1e30;
        // The flags tell a found limit from the starting value; when no point qualifies, the
        // setup's limit is kept.
        bool hitLo = false, hitHi = false;
        for (int i = 0; i < kReceivers; ++i) {
            const double b = base(i);
            for (const tPnt& p : stats(i).Pnt) {
                if (!p.valid) continue;
                const double d = p.V - b;
                if (d <= lo) { lo = d; hitLo = true; }
                if (d >= hi) { hi = d; hitHi = true; }
            }
        }
        if (s.YautoMin && hitLo) s.YMin = lo;
        if (s.YautoMax && hitHi) s.YMax = hi;
    }
    s.YMax = SnapOutward(s.YMax, s.Yincr, +1.0);
    s.YMin = SnapOutward(s.YMin, s.Yincr, -1.0);
    // Makes the range symmetric, so the zero line, which stands for each receiver's average, sits
    // in the middle: -1 to 2.5 becomes -2.5 to 2.5.
    if (s.Ynorm) {
        s.YMax = std::max(std::fabs(s.YMax), std::fabs(s.YMin));
        s.YMin = -s.YMax;
    }
    GraphScale scale;
    scale.YMin = s.YMin;
    scale.B = B;
    // YMax lands on T + 1: with T 20, B 220 and a range of 2, k is -99.5 and the top value falls
    // on row 21. An empty range takes 1.0 to avoid dividing by zero.
    scale.k = std::fabs(s.YMax - s.YMin) < 1e-30 ? 1.0 : (T - B + 1.0) / (s.YMax - s.YMin);

    // Bounded: a step of zero, or a range that is infinite, would double
    // forever; 2200 doublings take any positive step past the largest double.
    double m = s.Yincr;
    // Doubles the tick step until at most 20 steps fit: a range of 10 with step 0.1 goes through
    // 0.2 and 0.4 to 0.8.
    for (int n = 0; n < 2200 && (s.YMax - s.YMin) / m > 20; ++n) m = 2 * m;

    canvas.SetPenWidth(s.Hairline);
    const int xHeight = canvas.TextHeight("X");
    bool labelled = false;
    int lastLabelY = 0;
    double v = s.YMin;
    // Also bounded: with a broken range the running sum may never pass YMax.
    for (int n = 0; n < kMaxTicks; ++n) {
        const int y = scale.ValueToY(v);
        // A label is left out when it would overlap the last one written; its tick line is still
        // drawn.
        if (!labelled || std::abs(y - lastLabelY) > xHeight) {
            DrawAlignedText(canvas, L - s.TwoPoint, y, FloatStrGrouped(v, s.YNDP), 7);
            lastLabelY = y;
            labelled = true;
        }
        if (T - 1 <= y && y <= B - 1) {
            // Repeated addition seldom reaches zero exactly, hence the tolerance when picking the
            // zero line's colour.
            canvas.SetPenColor(std::fabs(v) < 1e-7 ? s.cAvg : s.cTick);
            canvas.MoveTo(L + 1, y);
            canvas.LineTo(R - 1, y);
        }
        v = v + m;
        if (v > s.YMax || std::isnan(v)) break;
    }

    GraphEdgeRound = startRound;
    if (group) {
        for (int i = 0; i < kReceivers; ++i) {
            const taE& pnt = stats(i).Pnt;
            const std::int64_t last = static_cast<std::int64_t>(pnt.size()) - 1;
            // A receiver with fewer points starts at its own last one: with startRound 99 and 80
            // points, index 79 is drawn at the right edge. One column can therefore hold different
            // indexes for different receivers.
            std::int64_t j = std::min<std::int64_t>(startRound, last);
            if (j < 0) continue;
            const TColor colour = ReceiverColour(i);
            canvas.SetPenColor(colour);
            canvas.SetPenWidth(s.Hairline);
            const double b = base(i);
            bool prevDot = false;
            int prevX = 0, prevY = 0;
            int px = R;
            for (;;) {
                const tPnt& p = pnt[static_cast<std::size_t>(j)];
                if (p.valid) {
                    const int y = scale.ValueToY(p.V - b);
                    // Only neighbouring valid points are joined, so a point without a value leaves
                    // a gap in the line.
                    if (prevDot) {
                        canvas.MoveTo(prevX, prevY);
                        canvas.LineTo(px, y);
                    }
                    const int e = PixelOf(p.err * scale.k);
                    // Red is for the dot and its error bar alone; the receiver's colour is put
                    // back for the next connecting line.
                    canvas.SetPenColor(p.BadFIX || p.ForceBadFIX ? kColourRed : colour);
                    DrawDot(canvas, px, y, s.DotWidth, e);
                    canvas.SetPenColor(colour);
                    prevDot = true;
                    prevX = px;
                    prevY = y;
                } else {
                    DrawDot(canvas, px, H - s.DotWidth - 2 * i * s.DotWidth, s.DotWidth, 0);
                    prevDot = false;
                }
                --j;
                GraphRoundStep = P;
                px -= P;
                if (px <= L || j < 0) break;
            }
        }

        for (int i = 0; i < kReceivers; ++i) {
            const tStats& st = stats(i);
            if (st.N <= 0) continue;
            // A receiver without data leaves its slot empty, so a bar's position always identifies
            // its receiver.
            const int xb = S + i * (s.BarWidth + s.BarSpace);
            const double b = base(i);
            canvas.SetBrushColor(ReceiverColour(i));
            canvas.FillRect(xb, scale.ValueToY(st.Min - b), xb + s.BarWidth, scale.ValueToY(st.Max - b));
            // The yellow mark goes over the filled bar, so it is drawn second: two strokes one
            // StdDev either side of the centre, joined by a vertical.
            canvas.SetPenWidth(3);
            canvas.SetPenColor(kColourYellow);
            const double centre = s.Bipolar ? 0.0 : st.Avg;
            const int yLo = scale.ValueToY(centre - st.StdDev);
            const int yHi = scale.ValueToY(centre + st.StdDev);
            canvas.MoveTo(xb, yLo);
            canvas.LineTo(xb + s.BarWidth, yLo);
            canvas.MoveTo(xb, yHi);
            canvas.LineTo(xb + s.BarWidth, yHi);
            canvas.MoveTo(xb + s.BarWidth / 2, yLo);
            canvas.LineTo(xb + s.BarWidth / 2, yHi);
            canvas.SetPenWidth(1);
        }
    }
}

}  // namespace tally
