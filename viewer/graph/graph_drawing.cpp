#include "viewer/graph/graph_drawing.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "common/text.h"
#include "common/text_elide.h"
#include "stats/stats.h"
#include "viewer/graph/clipped_marks.h"
#include "viewer/graph/receiver_titles.h"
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

// Moves a limit one step outward and truncates toward zero. A limit that
// is already a multiple (within 1e-5 of a step) stays.
double SnapOutward(double limit, double step, double outward) {
    double q = limit / step;
    if (std::fabs(q - std::trunc(q)) > 1e-5) q += outward;
    return std::trunc(q) * step;
}

}  // namespace

void InitGraphSetup(tGraphSetup& setup) {
    const tGroup* keep = setup.aSt;
    setup = tGraphSetup{};
    setup.aSt = keep;
}

int DrawAlignedText(Canvas& canvas, int x, int y, const std::string& text, int anchor) {
    const int cx = canvas.TextWidth(text);
    const int cy = canvas.TextHeight(text);
    int left = x;
    int top = y;
    switch (anchor) {
        case 0:
            left = x - cx / 2;
            top = y - cy / 2;
            break;
        case 1:
            left = x - cx / 2;
            top = y - cy;
            break;
        case 2:
            top = y - cy;
            break;
        case 3:
            top = y - cy / 2;
            break;
        case 4:
            break;
        case 5:
            left = x - cx / 2;
            break;
        case 6:
            left = x - cx;
            top = y + 1;
            break;
        case 7:
            left = x - cx;
            top = y - cy / 2;
            break;
        case 8:
            left = x - cx;
            top = y - cy;
            break;
        default:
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

// The first tick on a multiple of the step at or above `lo`.
double FirstTickOnStep(double lo, double step) {
    const double n = std::ceil(lo / step - 1e-9);
    return n * step;
}

// A disc with its error line cut to the rows top..bottom, an arrowhead on
// a cut end. With `centreToEdge` (the robust range) a centre beyond the rows
// becomes a small square on the nearer edge; otherwise the disc keeps its
// place as DrawDot puts it.
void DrawClippedDot(Canvas& canvas, int x, int y, int r, int e, int top, int bottom, bool centreToEdge) {
    if (centreToEdge && (y < top || y > bottom)) {
        BrushGuard guard(canvas);
        canvas.SetBrushStyle(BrushStyle::Solid);
        canvas.SetBrushColor(canvas.PenColor());
        const int edge = y < top ? top : bottom - kEdgeMarker + 1;
        canvas.FillRect(x - kEdgeMarker / 2, edge, x + kEdgeMarker / 2 + 1, edge + kEdgeMarker);
        canvas.MoveTo(x, std::clamp(y, top, bottom));
        return;
    }
    DrawDot(canvas, x, y, r, 0);
    if (e != 0) DrawClippedVerticalLine(canvas, x, 1LL * y - e, 1LL * y + e, top, bottom);
    canvas.MoveTo(x, y);
}

// Tick values and their rows, and the label of each tick that has room for
// one, worked out before the left margin so the margin can fit the labels.
struct Tick {
    double v;
    int y;
    std::string label;  // empty: too close to the last labelled tick
};

}  // namespace

GraphGeometry DrawGraph(Canvas& canvas, tGraphSetup& s, int W, int H, int startRound, const GraphView& view) {
    GraphGeometry geometry;
    if (!s.valid) return geometry;

    canvas.SetBrushColor(s.cPaper);
    canvas.FillRect(0, 0, W, H);

    const int T = canvas.TextHeight(s.Title);
    const int B = H - 8 * s.DotWidth;
    const int R = W - s.TwoPoint - (4 * (s.BarWidth + s.BarSpace) + s.DotWidth);
    const int S = R + (3 * s.DotWidth) / 2;
    const int P = (5 * s.DotWidth) / 2;

    const tGroup* group = s.aSt;
    auto stats = [group](int i) -> const tStats& { return (*group)[static_cast<std::size_t>(i)]; };
    auto shown = [&view](int i) { return !view.hidden[static_cast<std::size_t>(i)]; };

    auto base = [&](int i) { return s.Ynorm ? stats(i).Avg : 0.0; };

    // The robust range serves only where the range is automatic: a fixed
    // range is what the user asked for.
    const bool robust = view.robust && s.YautoMin && s.YautoMax;
    if (group && (s.YautoMin || s.YautoMax)) {
        double lo = 1e30, hi = -1e30;
        bool hitLo = false, hitHi = false;
        const GroupSummary* summary = view.summary;
        if (summary && summary->Matches(*group, s.Ynorm)) {
            for (int i = 0; i < kReceivers; ++i) {
                if (!shown(i)) continue;
                const ReceiverRange& r = summary->Range(i);
                const bool hl = robust ? r.hitCleanLo : r.hitLo;
                const bool hh = robust ? r.hitCleanHi : r.hitHi;
                const double vl = robust ? r.cleanLo : r.lo;
                const double vh = robust ? r.cleanHi : r.hi;
                if (hl && vl <= lo) {
                    lo = vl;
                    hitLo = true;
                }
                if (hh && vh >= hi) {
                    hi = vh;
                    hitHi = true;
                }
            }
        } else {
            for (int i = 0; i < kReceivers; ++i) {
                if (!shown(i)) continue;
                const double b = base(i);
                for (const tPnt& p : stats(i).Pnt) {
                    if (!p.valid) continue;
                    if (robust && (p.BadFIX || p.ForceBadFIX)) continue;
                    const double d = p.V - b;
                    if (d <= lo) {
                        lo = d;
                        hitLo = true;
                    }
                    if (d >= hi) {
                        hi = d;
                        hitHi = true;
                    }
                }
            }
        }
        if (s.YautoMin && hitLo) s.YMin = lo;
        if (s.YautoMax && hitHi) s.YMax = hi;
    }
    s.YMax = SnapOutward(s.YMax, s.Yincr, +1.0);
    s.YMin = SnapOutward(s.YMin, s.Yincr, -1.0);
    if (s.Ynorm) {
        s.YMax = std::max(std::fabs(s.YMax), std::fabs(s.YMin));
        s.YMin = -s.YMax;
    }
    GraphScale& gs = geometry.values;
    gs.YMin = s.YMin;
    gs.B = B;
    gs.k = std::fabs(s.YMax - s.YMin) < 1e-30 ? 1.0 : (T - B + 1.0) / (s.YMax - s.YMin);

    // Bounded: a step of zero, or a range that is infinite, would double
    // forever; 2200 doublings take any positive step past the largest double.
    double m = s.Yincr;
    for (int n = 0; n < 2200 && (s.YMax - s.YMin) / m > 20; ++n) m = 2 * m;

    const int xHeight = canvas.TextHeight("X");
    std::vector<Tick> ticks;
    {
        bool labelled = false;
        int lastLabelY = 0;
        // Robust ticks sit on whole multiples of the step, computed rather
        // than summed, so 0 is always one of them when it is in range.
        const double firstTick = robust ? FirstTickOnStep(s.YMin, m) : s.YMin;
        double v = firstTick;
        // Also bounded: with a broken range the running sum may never pass
        // YMax.
        for (int n = 0; n < kMaxTicks; ++n) {
            const int y = gs.ValueToY(v);
            Tick& tick = ticks.emplace_back(Tick{v, y, {}});
            if (!labelled || std::abs(y - lastLabelY) > xHeight) {
                tick.label = FloatStrGrouped(v, s.YNDP);
                lastLabelY = y;
                labelled = true;
            }
            if (robust) {
                v = firstTick + static_cast<double>(n + 1) * m;
                if (v > s.YMax + m * 1e-9 || std::isnan(v)) break;
            } else {
                v = v + m;
                if (v > s.YMax || std::isnan(v)) break;
            }
        }
    }

    // The margin holds the widest label, and never less than the classic
    // "X.XXX" so that the usual graphs keep their look. Hostile ranges make
    // labels of hundreds of digits: past a third of the canvas they are cut
    // rather than leave no plot.
    const int classicL = canvas.TextWidth("X.XXX") + s.ThreePoint + s.OnePoint;
    int widestLabel = 0;
    for (const Tick& tick : ticks)
        if (!tick.label.empty()) widestLabel = std::max(widestLabel, canvas.TextWidth(tick.label));
    const int L = std::max(classicL, std::min(widestLabel + s.TwoPoint, W / 3));
    // Fitted to the classic plot width: all five graphs then share one scale
    // and one round lies in the same column in each, whatever their labels.
    const RoundScale scale = ScaleOfZoom(view.zoom, view.fitRounds, R - classicL, P);
    geometry.L = L;
    geometry.R = R;
    geometry.T = T;
    geometry.B = B;
    geometry.scale = scale;
    geometry.edgeRound = startRound;

    canvas.SetPenColor(s.cAxis);
    canvas.SetPenWidth(1);
    canvas.MoveTo(L, T);
    canvas.LineTo(R, T);
    canvas.MoveTo(L, T);
    canvas.LineTo(L, B);
    canvas.LineTo(R, B);

    const std::string edgeText = IntStrGrouped(static_cast<std::int64_t>(startRound) + 1);
    DrawAlignedText(canvas, R, B + 1, edgeText, 5);
    if (view.times.lines != nullptr && s.aSt != nullptr) {
        const auto rounds = static_cast<std::int64_t>((*s.aSt)[0].Pnt.size());
        const auto widthOf = [&canvas](const std::string& text) { return canvas.TextWidth(text); };
        for (const TimeLabel& label :
             PlaceTimeLabels(geometry, rounds, view.times, widthOf, R - canvas.TextWidth(edgeText) / 2))
            DrawAlignedText(canvas, label.x, B + 1, label.text, 5);
    }

    canvas.SetFontColor(kColourBlack);
    int x = DrawAlignedText(canvas, L, T, s.Title, 2);
    if (group) {
        std::vector<int> inLine;
        std::vector<ReceiverTitle> titles;
        for (int i = 0; i < kReceivers; ++i) {
            if (stats(i).N <= 0) continue;
            inLine.push_back(i);
            titles.push_back({ElidedTitle(stats(i).Title, kShownLineChars),
                              {StatsBrief(stats(i)), StatsBrief(stats(i), BriefForm::Figures),
                               StatsBrief(stats(i), BriefForm::SpreadOnly)}});
        }
        const std::vector<std::string> texts =
            FitReceiverTitles(titles, W - x, [&canvas](const std::string& t) { return canvas.TextWidth(t); });
        for (std::size_t n = 0; n < inLine.size(); ++n) {
            const auto i = static_cast<std::size_t>(inLine[n]);
            canvas.SetFontColor(shown(inLine[n]) ? ReceiverColour(inLine[n]) : kColourHidden);
            const int left = x;
            x = DrawAlignedText(canvas, x, T, texts[n], 2);
            geometry.titleSpan[i] = {left, x};
            geometry.titleText[i] = WholeReceiverTitle(titles[n]);
        }
    }

    canvas.SetFontColor(kColourGrey);
    const int fontHeight = canvas.FontHeight();
    canvas.SetFontHeight(PixelOf(0.75 * (B - T)));
    DrawAlignedText(canvas, L + 5, B - (B - T) / 2, s.Title, 3);
    canvas.SetFontHeight(fontHeight);
    canvas.SetFontColor(kColourBlack);

    canvas.SetPenWidth(s.Hairline);
    for (const Tick& tick : ticks) {
        if (!tick.label.empty()) DrawAlignedText(canvas, L - s.TwoPoint, tick.y, tick.label, 7);
        if (T - 1 <= tick.y && tick.y <= B - 1) {
            canvas.SetPenColor(std::fabs(tick.v) < 1e-7 ? s.cAvg : s.cTick);
            canvas.MoveTo(L + 1, tick.y);
            canvas.LineTo(R - 1, tick.y);
        }
    }

    if (!group) return geometry;

    // Where the cursor's round is drawn: receiver 0's point, or the first
    // receiver that has one.
    auto stepOfPoint = [&](int i, std::int64_t point) -> std::int64_t {
        const std::int64_t last = static_cast<std::int64_t>(stats(i).Pnt.size()) - 1;
        return std::min<std::int64_t>(startRound, last) - point;
    };
    auto xOfStep = [&](std::int64_t k) { return geometry.XOfStep(k); };
    if (view.cursorShown && startRound >= 0) {
        for (int i = 0; i < kReceivers; ++i) {
            const std::int64_t point = view.cursor[static_cast<std::size_t>(i)];
            if (point < 0 || point >= static_cast<std::int64_t>(stats(i).Pnt.size())) continue;
            const int cx = xOfStep(stepOfPoint(i, point));
            if (cx > L && cx < W) {
                canvas.SetPenColor(kColourCursor);
                canvas.SetPenWidth(1);
                canvas.MoveTo(cx, T + 1);
                canvas.LineTo(cx, B);
            }
            break;
        }
    }

    const int top = T + 1, bottom = B - 1;
    const bool perRound = scale.PerRound();
    for (int i = 0; i < kReceivers; ++i) {
        if (!shown(i)) continue;
        const taE& pnt = stats(i).Pnt;
        const std::int64_t last = static_cast<std::int64_t>(pnt.size()) - 1;
        const std::int64_t first = std::min<std::int64_t>(startRound, last);
        if (first < 0) continue;
        const TColor colour = ReceiverColour(i);
        canvas.SetPenColor(colour);
        canvas.SetPenWidth(s.Hairline);
        const double b = base(i);
        const int stripY = H - s.DotWidth - 2 * i * s.DotWidth;
        if (perRound) {
            bool prevDot = false;
            int prevX = 0, prevY = 0;
            for (std::int64_t k = 0;; ++k) {
                const std::int64_t j = first - k;
                const int px = xOfStep(k);
                if (k > 0 && (px <= L || j < 0)) break;
                const tPnt& p = pnt[static_cast<std::size_t>(j)];
                if (p.valid) {
                    const int y = gs.ValueToY(p.V - b);
                    const int lineY = robust ? std::clamp(y, top, bottom) : y;
                    if (prevDot) {
                        canvas.MoveTo(prevX, prevY);
                        canvas.LineTo(px, lineY);
                    }
                    const int e = PixelOf(p.err * gs.k);
                    canvas.SetPenColor(p.BadFIX || p.ForceBadFIX ? kColourRed : colour);
                    DrawClippedDot(canvas, px, y, s.DotWidth, e, top, bottom, robust);
                    canvas.SetPenColor(colour);
                    prevDot = true;
                    prevX = px;
                    prevY = lineY;
                } else {
                    DrawDot(canvas, px, stripY, s.DotWidth, 0);
                    prevDot = false;
                }
            }
            continue;
        }

        // Zoomed out: each column shows the span of the rounds it covers,
        // so that no outlier and no bad fix can fall between two pixels.
        const GroupSummary* summary = view.summary;
        GroupSummary local;
        if (!summary || !summary->Matches(*group, s.Ynorm)) {
            local.Build(*group, s.Ynorm);
            summary = &local;
        }
        const int columns = std::max(R - L, 0);
        const std::vector<PointSpan>& spans = summary->ColumnSpans(*group, i, scale, first, columns);
        BrushGuard brush(canvas);
        canvas.SetBrushStyle(BrushStyle::Solid);
        bool prevSpan = false;
        int prevTop = 0, prevBottom = 0;
        for (int col = 0; col < columns; ++col) {
            if (first - FirstStepOfColumn(scale, col) < 0) break;
            const PointSpan& span = spans[static_cast<std::size_t>(col)];
            const int px = R - col;
            // Spans are one pixel wide: filled rectangles cost a fraction
            // of what stroked lines cost, and a repaint draws thousands.
            auto drawSpan = [&](double lo, double hi, TColor c, bool joinPrevious) {
                int yTop = gs.ValueToY(hi - b);
                int yBottom = gs.ValueToY(lo - b);
                if (joinPrevious && prevSpan) {
                    yTop = std::min(yTop, prevBottom);
                    yBottom = std::max(yBottom, prevTop);
                }
                canvas.SetBrushColor(c);
                if (robust) {
                    if (yTop < top) canvas.FillRect(px - 1, top, px + 2, top + kEdgeMarker);
                    if (yBottom > bottom) canvas.FillRect(px - 1, bottom - kEdgeMarker + 1, px + 2, bottom + 1);
                    yTop = std::clamp(yTop, top, bottom);
                    yBottom = std::clamp(yBottom, top, bottom);
                }
                canvas.FillRect(px, yTop, px + 1, yBottom + 1);
                return std::array<int, 2>{yTop, yBottom};
            };
            if (span.AnyGood()) {
                const auto rows = drawSpan(span.goodLo, span.goodHi, colour, true);
                prevTop = rows[0];
                prevBottom = rows[1];
                prevSpan = true;
            } else {
                prevSpan = false;
            }
            if (span.AnyBad()) drawSpan(span.badLo, span.badHi, kColourRed, false);
            if (span.anyInvalid) {
                canvas.SetBrushColor(colour);
                canvas.FillRect(px, stripY - s.DotWidth, px + 1, stripY + s.DotWidth + 1);
            }
        }
        canvas.SetPenColor(colour);
    }

    if (view.cursorShown && startRound >= 0) {
        BrushGuard guard(canvas);
        canvas.SetBrushStyle(BrushStyle::Clear);
        canvas.SetPenWidth(1);
        for (int i = 0; i < kReceivers; ++i) {
            const std::int64_t point = view.cursor[static_cast<std::size_t>(i)];
            if (!shown(i) || point < 0 || point >= static_cast<std::int64_t>(stats(i).Pnt.size())) continue;
            const tPnt& p = stats(i).Pnt[static_cast<std::size_t>(point)];
            const int cx = xOfStep(stepOfPoint(i, point));
            if (cx <= L || cx >= W) continue;
            int cy = p.valid ? gs.ValueToY(p.V - base(i)) : H - s.DotWidth - 2 * i * s.DotWidth;
            if (robust) cy = std::clamp(cy, top, bottom);
            const int ring = s.DotWidth + 2;
            canvas.SetPenColor(kColourBlack);
            canvas.Ellipse(cx - ring, cy - ring, cx + ring, cy + ring);
        }
    }

    for (int i = 0; i < kReceivers; ++i) {
        const tStats& st = stats(i);
        if (st.N <= 0 || !shown(i)) continue;
        const int xb = S + i * (s.BarWidth + s.BarSpace);
        const double b = base(i);
        // Cut to the plot; a fill's far edge is exclusive, so an edge on the
        // bottom axis paints down to the last plot row.
        const int yMin = gs.ValueToY(st.Min - b), yMax = gs.ValueToY(st.Max - b);
        canvas.SetBrushColor(ReceiverColour(i));
        canvas.FillRect(xb, std::clamp(yMin, top, bottom + 1), xb + s.BarWidth, std::clamp(yMax, top, bottom + 1));
        canvas.SetPenWidth(3);
        canvas.SetPenColor(kColourYellow);
        const double centre = s.Bipolar ? 0.0 : st.Avg;
        const int yLo = gs.ValueToY(centre - st.StdDev);
        const int yHi = gs.ValueToY(centre + st.StdDev);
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
    return geometry;
}

}  // namespace tally
