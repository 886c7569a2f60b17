#include "viewer/graph/graph_drawing.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "common/text.h"
#include "common/text_elide.h"
#include "stats/stats.h"
#include "viewer/graph/clipped_marks.h"
#include "viewer/graph/receiver_titles.h"
#include "viewer/graph/time_labels.h"
#include "viewer/graph/zoom_summary.h"

namespace tally {

namespace {

// Restores the brush however the drawing in between ends.
class BrushGuard {
public:
    explicit BrushGuard(Canvas& c) : canvas_(c), colour_(c.BrushColor()), style_(c.GetBrushStyle()) {}
    ~BrushGuard() {
        canvas_.SetBrushColor(colour_);
        canvas_.SetBrushStyle(style_);
    }
    BrushGuard(const BrushGuard&) = delete;
    BrushGuard& operator=(const BrushGuard&) = delete;

private:
    Canvas& canvas_;
    TColor colour_;
    BrushStyle style_;
};

}  // namespace

void InitGraphSetup(tGraphSetup& setup) {
    const tGroup* keep = setup.aSt;
    setup = tGraphSetup{};
    setup.aSt = keep;
}

int DrawAlignedText(Canvas& canvas, int x, int y, const std::string& text, TextAnchor anchor) {
    const int cx = canvas.TextWidth(text);
    const int cy = canvas.TextHeight(text);
    int left = x;
    int top = y;
    switch (anchor) {
        case TextAnchor::Centre:
            left = x - cx / 2;
            top = y - cy / 2;
            break;
        case TextAnchor::BottomCentre:
            left = x - cx / 2;
            top = y - cy;
            break;
        case TextAnchor::BottomLeft:
            top = y - cy;
            break;
        case TextAnchor::MiddleLeft:
            top = y - cy / 2;
            break;
        case TextAnchor::TopLeft:
            break;
        case TextAnchor::TopCentre:
            left = x - cx / 2;
            break;
        case TextAnchor::TopRight:
            left = x - cx;
            top = y + 1;
            break;
        case TextAnchor::MiddleRight:
            left = x - cx;
            top = y - cy / 2;
            break;
        case TextAnchor::BottomRight:
            left = x - cx;
            top = y - cy;
            break;
    }
    canvas.TextOut(left, top, text);
    return left + cx;
}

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

namespace {

constexpr int kEdgeMarker = 3;  // side of the marker for a value beyond the range

// The edges of one graph's drawing on its canvas.
struct GraphFrame {
    int top = 0;     // the top axis, just below the title line
    int bottom = 0;  // the base axis; the strip of rounds without a fix lies below
    int left = 0;    // the value axis, right of the tick labels
    int right = 0;   // the column of the round at the edge, where the axes end
    int bars = 0;    // the left edge of the first summary bar
};

// The rows between the axes, where values are drawn. With the robust range
// the values beyond them are drawn on the edge they cross instead of where
// they fall; otherwise they go where they fall.
struct PlotRows {
    int top = 0;
    int bottom = 0;
    bool toEdges = false;
    int Placed(int y) const { return toEdges ? std::clamp(y, top, bottom) : y; }
};

// The robust range serves only where the range is automatic: a fixed range
// is what the user asked for.
bool UsesRobustRange(const tGraphSetup& s, const GraphView& view) { return view.robust && s.YautoMin && s.YautoMax; }

// Pixels per round at zoom level 1.
int RoundStepOf(const tGraphSetup& s) { return (5 * s.DotWidth) / 2; }

// Everything but the value axis, which waits for the tick labels.
GraphFrame FrameOf(Canvas& canvas, const tGraphSetup& s, int W, int H) {
    GraphFrame frame;
    frame.top = canvas.TextHeight(s.Title);
    frame.bottom = H - 8 * s.DotWidth;
    frame.right = W - s.TwoPoint - (4 * (s.BarWidth + s.BarSpace) + s.DotWidth);
    frame.bars = frame.right + (3 * s.DotWidth) / 2;
    return frame;
}

// --- Range ---------------------------------------------------------------------

// Moves a limit one step outward and truncates toward zero. A limit that
// is already a multiple (within 1e-5 of a step) stays.
double SnapOutward(double limit, double step, double outward) {
    double q = limit / step;
    if (std::fabs(q - std::trunc(q)) > 1e-5) q += outward;
    return std::trunc(q) * step;
}

// The lowest and the highest value of the shown receivers, each valid only
// when a value was found.
struct Extremes {
    double lo = 1e30, hi = -1e30;
    bool hitLo = false, hitHi = false;
    void Take(bool anyLo, double vLo, bool anyHi, double vHi) {
        if (anyLo && vLo <= lo) {
            lo = vLo;
            hitLo = true;
        }
        if (anyHi && vHi >= hi) {
            hi = vHi;
            hitHi = true;
        }
    }
};

// From the ranges summarised at the load; robust, over the cleaned values.
Extremes SummaryExtremes(const GroupSummary& summary, const ReceiverMask& hidden, bool robust) {
    Extremes e;
    for (int i = 0; i < kReceivers; ++i) {
        if (hidden[static_cast<std::size_t>(i)]) continue;
        const ReceiverRange& r = summary.Range(i);
        if (robust)
            e.Take(r.hitCleanLo, r.cleanLo, r.hitCleanHi, r.cleanHi);
        else
            e.Take(r.hitLo, r.lo, r.hitHi, r.hi);
    }
    return e;
}

// From every point; robust, without the bad fixes.
Extremes PointExtremes(const tGroup& group, bool relative, const ReceiverMask& hidden, bool robust) {
    Extremes e;
    for (int i = 0; i < kReceivers; ++i) {
        if (hidden[static_cast<std::size_t>(i)]) continue;
        const tStats& st = group[static_cast<std::size_t>(i)];
        const double base = relative ? st.Avg : 0.0;
        for (const tPnt& p : st.Pnt) {
            if (!p.valid) continue;
            if (robust && (p.BadFIX || p.ForceBadFIX)) continue;
            const double d = p.V - base;
            e.Take(true, d, true, d);
        }
    }
    return e;
}

// The automatic limits from the values (the fixed ones where the setup
// says so, or where no value was found), snapped outward to the step and,
// for a relative graph, made symmetric about zero.
ValueRange RangeOf(const tGraphSetup& s, const GraphView& view, bool robust) {
    ValueRange range{s.YMin, s.YMax};
    if (s.aSt && (s.YautoMin || s.YautoMax)) {
        const Extremes e = view.summary && view.summary->Matches(*s.aSt, s.Ynorm)
                               ? SummaryExtremes(*view.summary, view.hidden, robust)
                               : PointExtremes(*s.aSt, s.Ynorm, view.hidden, robust);
        if (s.YautoMin && e.hitLo) range.lo = e.lo;
        if (s.YautoMax && e.hitHi) range.hi = e.hi;
    }
    range.hi = SnapOutward(range.hi, s.Yincr, +1.0);
    range.lo = SnapOutward(range.lo, s.Yincr, -1.0);
    if (s.Ynorm) {
        range.hi = std::max(std::fabs(range.hi), std::fabs(range.lo));
        range.lo = -range.hi;
    }
    return range;
}

// The range's minimum on the base axis, its maximum on the row below the
// top axis.
GraphScale ScaleOf(const ValueRange& range, const GraphFrame& frame) {
    GraphScale scale;
    scale.YMin = range.lo;
    scale.bottom = frame.bottom;
    scale.k = std::fabs(range.hi - range.lo) < 1e-30 ? 1.0 : (frame.top - frame.bottom + 1.0) / (range.hi - range.lo);
    return scale;
}

// --- Ticks ---------------------------------------------------------------------

// Tick values and their rows, and the label of each tick that has room for
// one, worked out before the value axis so its margin can fit the labels.
struct Tick {
    double v;
    int y;
    std::string label;  // empty: too close to the last labelled tick
};

// The setup's step, doubled until the range holds at most 20 of them.
// Bounded: a step of zero, or a range that is infinite, would double
// forever; 2200 doublings take any positive step past the largest double.
double TickStepOf(const ValueRange& range, double step) {
    double m = step;
    for (int n = 0; n < 2200 && (range.hi - range.lo) / m > 20; ++n) m = 2 * m;
    return m;
}

// The first tick on a multiple of the step at or above `lo`.
double FirstTickOnStep(double lo, double step) {
    const double n = std::ceil(lo / step - 1e-9);
    return n * step;
}

std::vector<Tick> TicksOf(Canvas& canvas, const tGraphSetup& s, const ValueRange& range, const GraphScale& scale,
                          bool robust) {
    const double step = TickStepOf(range, s.Yincr);
    const int xHeight = canvas.TextHeight("X");
    std::vector<Tick> ticks;
    bool labelled = false;
    int lastLabelY = 0;
    // Robust ticks sit on whole multiples of the step, computed rather than
    // summed, so 0 is always one of them when it is in range; the others
    // are a running sum from the range's minimum.
    const double firstTick = robust ? FirstTickOnStep(range.lo, step) : range.lo;
    double v = firstTick;
    // Also bounded: with a broken range the running sum may never pass the
    // maximum.
    for (int n = 0; n < kMaxTicks; ++n) {
        const int y = scale.ValueToY(v);
        Tick& tick = ticks.emplace_back(Tick{v, y, {}});
        if (!labelled || std::abs(y - lastLabelY) > xHeight) {
            tick.label = FloatStrGrouped(v, s.YNDP);
            lastLabelY = y;
            labelled = true;
        }
        if (robust) {
            v = firstTick + static_cast<double>(n + 1) * step;
            if (v > range.hi + step * 1e-9 || std::isnan(v)) break;
        } else {
            v = v + step;
            if (v > range.hi || std::isnan(v)) break;
        }
    }
    return ticks;
}

// The classic margin left of the value axis: room for "X.XXX".
int ClassicLeftMargin(Canvas& canvas, const tGraphSetup& s) {
    return canvas.TextWidth("X.XXX") + s.ThreePoint + s.OnePoint;
}

// The margin holds the widest label, and never less than the classic one
// so that the usual graphs keep their look. Hostile ranges make labels of
// hundreds of digits: past a third of the canvas they are cut rather than
// leave no plot.
int LeftMarginOf(Canvas& canvas, const tGraphSetup& s, const std::vector<Tick>& ticks, int W, int classic) {
    int widestLabel = 0;
    for (const Tick& tick : ticks)
        if (!tick.label.empty()) widestLabel = std::max(widestLabel, canvas.TextWidth(tick.label));
    return std::max(classic, std::min(widestLabel + s.TwoPoint, W / 3));
}

void DrawTicks(Canvas& canvas, const tGraphSetup& s, const GraphFrame& frame, const std::vector<Tick>& ticks) {
    canvas.SetPenWidth(s.Hairline);
    for (const Tick& tick : ticks) {
        if (!tick.label.empty())
            DrawAlignedText(canvas, frame.left - s.TwoPoint, tick.y, tick.label, TextAnchor::MiddleRight);
        if (frame.top - 1 <= tick.y && tick.y <= frame.bottom - 1) {
            canvas.SetPenColor(std::fabs(tick.v) < 1e-7 ? s.cAvg : s.cTick);
            canvas.MoveTo(frame.left + 1, tick.y);
            canvas.LineTo(frame.right - 1, tick.y);
        }
    }
}

// --- Frame, labels and titles --------------------------------------------------

void DrawAxes(Canvas& canvas, const tGraphSetup& s, const GraphFrame& frame) {
    canvas.SetPenColor(s.cAxis);
    canvas.SetPenWidth(1);
    canvas.MoveTo(frame.left, frame.top);
    canvas.LineTo(frame.right, frame.top);
    canvas.MoveTo(frame.left, frame.top);
    canvas.LineTo(frame.left, frame.bottom);
    canvas.LineTo(frame.right, frame.bottom);
}

// The edge round's number under the edge column, and the times of day
// where they fit left of it.
void DrawRoundLabels(Canvas& canvas, const tGraphSetup& s, const GraphGeometry& geometry, const GraphView& view,
                     const TakenColumns& taken) {
    const std::string edgeText = IntStrGrouped(static_cast<std::int64_t>(geometry.edgeRound) + 1);
    DrawAlignedText(canvas, geometry.right, geometry.bottom + 1, edgeText, TextAnchor::TopCentre);
    if (view.times.lines == nullptr || s.aSt == nullptr) return;
    const auto rounds = static_cast<std::int64_t>((*s.aSt)[0].Pnt.size());
    const auto widthOf = [&canvas](const std::string& text) { return canvas.TextWidth(text); };
    for (const TimeLabel& label : PlaceTimeLabels(geometry, rounds, view.times, widthOf,
                                                  geometry.right - canvas.TextWidth(edgeText) / 2, &taken))
        DrawAlignedText(canvas, label.x, geometry.bottom + 1, label.text, TextAnchor::TopCentre);
}

// The title, then each receiver with data in its colour (grey when set
// aside) with as much of its statistics as the line holds. Where each went
// is kept for clicks and tips.
void DrawTitleLine(Canvas& canvas, const tGraphSetup& s, const GraphFrame& frame, int W, const ReceiverMask& hidden,
                   GraphGeometry& geometry) {
    canvas.SetFontColor(kColourBlack);
    int x = DrawAlignedText(canvas, frame.left, frame.top, s.Title, TextAnchor::BottomLeft);
    if (!s.aSt) return;
    const tGroup& group = *s.aSt;
    std::vector<int> inLine;
    std::vector<ReceiverTitle> titles;
    for (int i = 0; i < kReceivers; ++i) {
        const tStats& st = group[static_cast<std::size_t>(i)];
        if (st.N <= 0) continue;
        inLine.push_back(i);
        titles.push_back({ElidedTitle(st.Title, kShownLineChars),
                          {StatsBrief(st), StatsBrief(st, BriefForm::Figures), StatsBrief(st, BriefForm::SpreadOnly)}});
    }
    const std::vector<std::string> texts =
        FitReceiverTitles(titles, W - x, [&canvas](const std::string& t) { return canvas.TextWidth(t); });
    for (std::size_t n = 0; n < inLine.size(); ++n) {
        const auto i = static_cast<std::size_t>(inLine[n]);
        canvas.SetFontColor(hidden[i] ? kColourHidden : ReceiverColour(inLine[n]));
        const int left = x;
        x = DrawAlignedText(canvas, x, frame.top, texts[n], TextAnchor::BottomLeft);
        geometry.titleSpan[i] = {left, x};
        geometry.titleText[i] = WholeReceiverTitle(titles[n]);
    }
}

// The title again, large and grey behind the plot, so that a graph is
// known at a glance.
void DrawBackdropTitle(Canvas& canvas, const tGraphSetup& s, const GraphFrame& frame) {
    canvas.SetFontColor(kColourGrey);
    const int fontHeight = canvas.FontHeight();
    canvas.SetFontHeight(PixelOf(0.75 * (frame.bottom - frame.top)));
    DrawAlignedText(canvas, frame.left + 5, frame.bottom - (frame.bottom - frame.top) / 2, s.Title,
                    TextAnchor::MiddleLeft);
    canvas.SetFontHeight(fontHeight);
    canvas.SetFontColor(kColourBlack);
}

// --- Rounds --------------------------------------------------------------------

// What the steps that draw the rounds of a group share.
struct RoundsPlot {
    const tGraphSetup& s;
    const tGroup& group;
    const GraphView& view;
    const GraphGeometry& geometry;
    const GraphFrame& frame;
    PlotRows rows;
    int W = 0, H = 0;
    // The column spans when zoomed out; none per round.
    const GroupSummary* summary = nullptr;

    const tStats& Stats(int i) const { return group[static_cast<std::size_t>(i)]; }
    bool Shown(int i) const { return !view.hidden[static_cast<std::size_t>(i)]; }
    // What a receiver's values are drawn relative to.
    double Base(int i) const { return s.Ynorm ? Stats(i).Avg : 0.0; }
    // The row of a receiver's marks for rounds without a fix, below the
    // base axis.
    int StripRow(int i) const { return H - s.DotWidth - 2 * i * s.DotWidth; }
    // The receiver's point drawn on the edge column: its newest at or
    // before the edge round; -1 when it has none.
    std::int64_t EdgePoint(int i) const {
        const std::int64_t last = static_cast<std::int64_t>(Stats(i).Pnt.size()) - 1;
        return std::min<std::int64_t>(geometry.edgeRound, last);
    }
    int XOfPoint(int i, std::int64_t point) const { return geometry.XOfStep(EdgePoint(i) - point); }
    // The cursor's point of a receiver, when it has that point.
    bool HasCursorPoint(int i) const {
        const std::int64_t point = view.cursor[static_cast<std::size_t>(i)];
        return point >= 0 && point < static_cast<std::int64_t>(Stats(i).Pnt.size());
    }
    bool CursorDrawn() const { return view.cursorShown && geometry.edgeRound >= 0; }
};

// A disc with its error line cut to the plot rows, an arrowhead on a cut
// end. With the robust range a centre beyond the rows becomes a small
// square on the nearer edge; otherwise the disc keeps its place as DrawDot
// puts it.
void DrawClippedDot(Canvas& canvas, int x, int y, int r, int e, const PlotRows& rows) {
    if (rows.toEdges && (y < rows.top || y > rows.bottom)) {
        BrushGuard guard(canvas);
        canvas.SetBrushStyle(BrushStyle::Solid);
        canvas.SetBrushColor(canvas.PenColor());
        const int edge = y < rows.top ? rows.top : rows.bottom - kEdgeMarker + 1;
        canvas.FillRect(x - kEdgeMarker / 2, edge, x + kEdgeMarker / 2 + 1, edge + kEdgeMarker);
        canvas.MoveTo(x, rows.Placed(y));
        return;
    }
    DrawDot(canvas, x, y, r, 0);
    if (e != 0) DrawClippedVerticalLine(canvas, x, 1LL * y - e, 1LL * y + e, rows.top, rows.bottom);
    canvas.MoveTo(x, y);
}

// The cursor's round as a line across the plot, where the first receiver
// that has the cursor's point draws it.
void DrawCursorLine(Canvas& canvas, const RoundsPlot& plot) {
    if (!plot.CursorDrawn()) return;
    for (int i = 0; i < kReceivers; ++i) {
        if (!plot.HasCursorPoint(i)) continue;
        const int cx = plot.XOfPoint(i, plot.view.cursor[static_cast<std::size_t>(i)]);
        if (cx > plot.frame.left && cx < plot.W) {
            canvas.SetPenColor(kColourCursor);
            canvas.SetPenWidth(1);
            canvas.MoveTo(cx, plot.frame.top + 1);
            canvas.LineTo(cx, plot.frame.bottom);
        }
        return;
    }
}

// A column per round at least: a dot per fix (red for a bad one) with its
// error bar, joined by lines, and a dot on the strip for a round without a
// fix.
void DrawRoundDots(Canvas& canvas, const RoundsPlot& plot, int i, TColor colour) {
    const taE& pnt = plot.Stats(i).Pnt;
    const std::int64_t first = plot.EdgePoint(i);
    const GraphScale& values = plot.geometry.values;
    const double base = plot.Base(i);
    bool prevDot = false;
    int prevX = 0, prevY = 0;
    for (std::int64_t k = 0;; ++k) {
        const std::int64_t j = first - k;
        const int px = plot.geometry.XOfStep(k);
        if (k > 0 && (px <= plot.frame.left || j < 0)) break;
        const tPnt& p = pnt[static_cast<std::size_t>(j)];
        if (!p.valid) {
            DrawDot(canvas, px, plot.StripRow(i), plot.s.DotWidth, 0);
            prevDot = false;
            continue;
        }
        const int y = values.ValueToY(p.V - base);
        const int lineY = plot.rows.Placed(y);
        if (prevDot) {
            canvas.MoveTo(prevX, prevY);
            canvas.LineTo(px, lineY);
        }
        const int e = PixelOf(p.err * values.k);
        canvas.SetPenColor(p.BadFIX || p.ForceBadFIX ? kColourRed : colour);
        DrawClippedDot(canvas, px, y, plot.s.DotWidth, e, plot.rows);
        canvas.SetPenColor(colour);
        prevDot = true;
        prevX = px;
        prevY = lineY;
    }
}

// One column's span of values in one colour, one pixel wide: filled
// rectangles cost a fraction of what stroked lines cost, and a repaint
// draws thousands. With the robust range the part beyond the plot becomes
// a marker on the edge it crosses. Returns the rows drawn, top first.
std::array<int, 2> DrawSpan(Canvas& canvas, const PlotRows& rows, int px, int yTop, int yBottom, TColor colour) {
    canvas.SetBrushColor(colour);
    if (rows.toEdges) {
        if (yTop < rows.top) canvas.FillRect(px - 1, rows.top, px + 2, rows.top + kEdgeMarker);
        if (yBottom > rows.bottom) canvas.FillRect(px - 1, rows.bottom - kEdgeMarker + 1, px + 2, rows.bottom + 1);
        yTop = rows.Placed(yTop);
        yBottom = rows.Placed(yBottom);
    }
    canvas.FillRect(px, yTop, px + 1, yBottom + 1);
    return {yTop, yBottom};
}

// Zoomed out: each column shows the span of the rounds it covers, so that
// no outlier and no bad fix can fall between two pixels.
void DrawRoundSpans(Canvas& canvas, const RoundsPlot& plot, int i, TColor colour, const GroupSummary& summary) {
    const GraphGeometry& geometry = plot.geometry;
    const std::int64_t first = plot.EdgePoint(i);
    const GraphScale& values = geometry.values;
    const double base = plot.Base(i);
    const int columns = std::max(plot.frame.right - plot.frame.left, 0);
    const std::vector<PointSpan>& spans = summary.ColumnSpans(plot.group, i, geometry.scale, first, columns);
    const int stripY = plot.StripRow(i);
    BrushGuard brush(canvas);
    canvas.SetBrushStyle(BrushStyle::Solid);
    bool prevSpan = false;
    int prevTop = 0, prevBottom = 0;
    for (int col = 0; col < columns; ++col) {
        if (first - FirstStepOfColumn(geometry.scale, col) < 0) break;
        const PointSpan& span = spans[static_cast<std::size_t>(col)];
        const int px = plot.frame.right - col;
        if (span.AnyGood()) {
            // Joined to the previous column's span, so the trace has no gaps.
            int yTop = values.ValueToY(span.goodHi - base);
            int yBottom = values.ValueToY(span.goodLo - base);
            if (prevSpan) {
                yTop = std::min(yTop, prevBottom);
                yBottom = std::max(yBottom, prevTop);
            }
            const auto drawn = DrawSpan(canvas, plot.rows, px, yTop, yBottom, colour);
            prevTop = drawn[0];
            prevBottom = drawn[1];
            prevSpan = true;
        } else {
            prevSpan = false;
        }
        if (span.AnyBad())
            DrawSpan(canvas, plot.rows, px, values.ValueToY(span.badHi - base), values.ValueToY(span.badLo - base),
                     kColourRed);
        if (span.anyInvalid) {
            canvas.SetBrushColor(colour);
            canvas.FillRect(px, stripY - plot.s.DotWidth, px + 1, stripY + plot.s.DotWidth + 1);
        }
    }
    canvas.SetPenColor(colour);
}

// Zoomed out, the summary built at the load serves while it matches the
// group; otherwise one is built into `local`, once for all receivers.
const GroupSummary* SummaryOf(const tGraphSetup& s, const GraphView& view, const RoundScale& scale,
                              GroupSummary& local) {
    if (scale.PerRound()) return nullptr;
    if (view.summary && view.summary->Matches(*s.aSt, s.Ynorm)) return view.summary;
    local.Build(*s.aSt, s.Ynorm);
    return &local;
}

void DrawRounds(Canvas& canvas, const RoundsPlot& plot) {
    for (int i = 0; i < kReceivers; ++i) {
        if (!plot.Shown(i) || plot.EdgePoint(i) < 0) continue;
        const TColor colour = ReceiverColour(i);
        canvas.SetPenColor(colour);
        canvas.SetPenWidth(plot.s.Hairline);
        if (plot.summary == nullptr)
            DrawRoundDots(canvas, plot, i, colour);
        else
            DrawRoundSpans(canvas, plot, i, colour, *plot.summary);
    }
}

// The columns where marks of rounds without a fix reach into the row of
// the labels under the base axis: the time labels keep off them.
TakenColumns StripMarksInLabelRow(Canvas& canvas, const RoundsPlot& plot) {
    TakenColumns taken(plot.W);
    const int labelTop = plot.frame.bottom + 1;
    const int labelBottom = labelTop + canvas.TextHeight("0:") - 1;
    const int r = plot.s.DotWidth;
    for (int i = 0; i < kReceivers; ++i) {
        const int row = plot.StripRow(i);
        if (!plot.Shown(i) || plot.EdgePoint(i) < 0 || row + r < labelTop || row - r > labelBottom) continue;
        const std::int64_t first = plot.EdgePoint(i);
        if (plot.summary == nullptr) {
            const taE& pnt = plot.Stats(i).Pnt;
            for (std::int64_t k = 0; first - k >= 0; ++k) {
                const int px = plot.geometry.XOfStep(k);
                if (k > 0 && px <= plot.frame.left) break;
                if (!pnt[static_cast<std::size_t>(first - k)].valid) taken.Take(px - r, px + r);
            }
            continue;
        }
        const int columns = std::max(plot.frame.right - plot.frame.left, 0);
        const std::vector<PointSpan>& spans =
            plot.summary->ColumnSpans(plot.group, i, plot.geometry.scale, first, columns);
        for (int col = 0; col < columns; ++col) {
            if (first - FirstStepOfColumn(plot.geometry.scale, col) < 0) break;
            if (spans[static_cast<std::size_t>(col)].anyInvalid)
                taken.Take(plot.frame.right - col, plot.frame.right - col);
        }
    }
    return taken;
}

// A black ring round each shown receiver's point at the cursor.
void DrawCursorRings(Canvas& canvas, const RoundsPlot& plot) {
    if (!plot.CursorDrawn()) return;
    BrushGuard guard(canvas);
    canvas.SetBrushStyle(BrushStyle::Clear);
    canvas.SetPenWidth(1);
    for (int i = 0; i < kReceivers; ++i) {
        if (!plot.Shown(i) || !plot.HasCursorPoint(i)) continue;
        const std::int64_t point = plot.view.cursor[static_cast<std::size_t>(i)];
        const tPnt& p = plot.Stats(i).Pnt[static_cast<std::size_t>(point)];
        const int cx = plot.XOfPoint(i, point);
        if (cx <= plot.frame.left || cx >= plot.W) continue;
        const int cy = plot.rows.Placed(p.valid ? plot.geometry.values.ValueToY(p.V - plot.Base(i)) : plot.StripRow(i));
        const int ring = plot.s.DotWidth + 2;
        canvas.SetPenColor(kColourBlack);
        canvas.Ellipse(cx - ring, cy - ring, cx + ring, cy + ring);
    }
}

// --- Summary bars --------------------------------------------------------------

// Right of the plot, one bar per shown receiver from its minimum to its
// maximum, with its standard deviation in yellow about zero (about the
// mean where the graph is not bipolar).
void DrawSummaryBars(Canvas& canvas, const RoundsPlot& plot) {
    const tGraphSetup& s = plot.s;
    const GraphScale& values = plot.geometry.values;
    const int top = plot.rows.top, bottom = plot.rows.bottom;
    for (int i = 0; i < kReceivers; ++i) {
        const tStats& st = plot.Stats(i);
        if (st.N <= 0 || !plot.Shown(i)) continue;
        const int xb = plot.frame.bars + i * (s.BarWidth + s.BarSpace);
        const double base = plot.Base(i);
        // Cut to the plot; a fill's far edge is exclusive, so an edge on the
        // bottom axis paints down to the last plot row.
        const int yMin = values.ValueToY(st.Min - base), yMax = values.ValueToY(st.Max - base);
        canvas.SetBrushColor(ReceiverColour(i));
        canvas.FillRect(xb, std::clamp(yMin, top, bottom + 1), xb + s.BarWidth, std::clamp(yMax, top, bottom + 1));
        canvas.SetPenWidth(3);
        canvas.SetPenColor(kColourYellow);
        const double centre = s.Bipolar ? 0.0 : st.Avg;
        const int yLo = values.ValueToY(centre - st.StdDev);
        const int yHi = values.ValueToY(centre + st.StdDev);
        const int markLo = LineEndInPlot(yLo, top, bottom), markHi = LineEndInPlot(yHi, top, bottom);
        canvas.MoveTo(xb, markLo);
        canvas.LineTo(xb + s.BarWidth, markLo);
        canvas.MoveTo(xb, markHi);
        canvas.LineTo(xb + s.BarWidth, markHi);
        canvas.MoveTo(xb + s.BarWidth / 2, markLo);
        canvas.LineTo(xb + s.BarWidth / 2, markHi);
        // Black, to show on the bar's colour and on the yellow.
        const int middle = xb + s.BarWidth / 2;
        if (BeyondRange(std::min(yMax, yHi), top, bottom) && std::min(yMax, yHi) < top)
            DrawArrowhead(canvas, middle, top, true, s.cAxis);
        if (BeyondRange(std::max(yMin, yLo), top, bottom) && std::max(yMin, yLo) > bottom)
            DrawArrowhead(canvas, middle, bottom, false, s.cAxis);
        canvas.SetPenWidth(1);
    }
}

}  // namespace

GraphGeometry DrawGraph(Canvas& canvas, const tGraphSetup& s, int W, int H, int startRound, const GraphView& view) {
    GraphGeometry geometry;
    if (!s.valid) return geometry;

    canvas.SetBrushColor(s.cPaper);
    canvas.FillRect(0, 0, W, H);

    GraphFrame frame = FrameOf(canvas, s, W, H);
    const bool robust = UsesRobustRange(s, view);
    geometry.range = RangeOf(s, view, robust);
    geometry.values = ScaleOf(geometry.range, frame);
    const std::vector<Tick> ticks = TicksOf(canvas, s, geometry.range, geometry.values, robust);
    const int classicLeft = ClassicLeftMargin(canvas, s);
    frame.left = LeftMarginOf(canvas, s, ticks, W, classicLeft);
    // Fitted to the classic plot width: all graphs then share one scale and
    // one round lies in the same column in each, whatever their labels.
    geometry.scale = ScaleOfZoom(view.zoom, view.fitRounds, frame.right - classicLeft, RoundStepOf(s));
    geometry.left = frame.left;
    geometry.right = frame.right;
    geometry.top = frame.top;
    geometry.bottom = frame.bottom;
    geometry.edgeRound = startRound;

    GroupSummary local;
    const GroupSummary* summary = s.aSt ? SummaryOf(s, view, geometry.scale, local) : nullptr;
    const auto plotOf = [&](const tGroup& group) {
        return RoundsPlot{s, group, view,   geometry, frame, PlotRows{frame.top + 1, frame.bottom - 1, robust},
                          W, H,     summary};
    };

    DrawAxes(canvas, s, frame);
    DrawRoundLabels(canvas, s, geometry, view, s.aSt ? StripMarksInLabelRow(canvas, plotOf(*s.aSt)) : TakenColumns{});
    DrawTitleLine(canvas, s, frame, W, view.hidden, geometry);
    DrawBackdropTitle(canvas, s, frame);
    DrawTicks(canvas, s, frame, ticks);
    if (!s.aSt) return geometry;

    const RoundsPlot plot = plotOf(*s.aSt);
    DrawCursorLine(canvas, plot);
    DrawRounds(canvas, plot);
    DrawCursorRings(canvas, plot);
    DrawSummaryBars(canvas, plot);
    return geometry;
}

}  // namespace tally
