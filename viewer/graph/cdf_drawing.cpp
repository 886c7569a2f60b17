/*
 * Turns each receiver's errors into a sorted curve and paints the curves with axes, guides and
 * legend. CdfCurves gathers and sorts, and the rest leans on that order: percentiles, axis ends
 * and the stepped line read the errors by position. DrawCdf picks the shown curves, measures text
 * to place the plot, settles the scale and the axis ends, and only then draws, because
 * CdfGeometry's X and Y need all of these. Pen and font colours carry over between steps on the
 * canvas, so their order matters.
 */
#include "viewer/graph/cdf_drawing.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "common/text.h"
#include "common/text_elide.h"
#include "results/accuracy.h"
#include "results/details_text.h"
#include "viewer/graph/colours.h"
#include "viewer/graph/map_drawing.h"

namespace tally {
namespace {

constexpr TColor kGuide = 0x00C0C0C0;

// Decimals enough to tell ticks of this step apart.
int Decimals(double step) {
    // A step of 0.05 becomes 0.5, then 5, giving two decimals; the cap of nine also ends the loop
    // for a step of zero.
    int d = 0;
    for (double s = step; s < 1 && d < 9; s *= 10) ++d;
    return d;
}

// Needs ascending errors, as the rank serves directly as an index; an empty list gives no value.
std::optional<double> AtRank(const std::vector<double>& ascending, int p) {
    if (ascending.empty()) return std::nullopt;
    return ascending[PercentileIndex(ascending.size(), p)];
}

}  // namespace

// Errors beyond the axis land on its nearer end, and a log axis puts zero at the left, since it
// has no logarithm. The divisions need high above low, which SetErrorAxis ensures.
int CdfGeometry::X(double error) const {
    double t = 0;
    if (log) {
        t = error > 0 ? (std::log10(error) - low) / (high - low) : 0;
    } else {
        t = (error - low) / (high - low);
    }
    t = std::clamp(t, 0.0, 1.0);
    return left + static_cast<int>(std::lround(t * (right - left)));
}

// Rows grow downward, so the share is taken off the bottom: with top 20 and bottom 220, 0.95 gives
// 220 - 190 = 30.
int CdfGeometry::Y(double share) const {
    return bottom - static_cast<int>(std::lround(std::clamp(share, 0.0, 1.0) * (bottom - top)));
}

std::vector<CdfCurve> CdfCurves(const tResultSet& rs) {
    std::vector<CdfCurve> curves;
    for (int r = 0; r < kReceivers; ++r) {
        if (rs.StatX[r].N <= 0) continue;
        CdfCurve c;
        c.receiver = r;
        c.errors = rs.Reference ? ReferenceErrorSamples(rs, r, rs.Reference->X, rs.Reference->Y)
                                : HorizontalOffsetSamples(rs, r);
        // No curve is ever empty: SetErrorAxis and DrawCurve take the first and last error
        // unchecked.
        if (c.errors.empty()) continue;
        std::sort(c.errors.begin(), c.errors.end());
        c.p50 = AtRank(c.errors, 50);
        c.p95 = AtRank(c.errors, 95);
        curves.push_back(std::move(c));
    }
    return curves;
}

namespace {

bool WantsLog(const std::vector<const CdfCurve*>& curves) {
    double lo = 0, hi = 0;
    bool any = false;
    for (const CdfCurve* curve : curves) {
        const CdfCurve& c = *curve;
        // A zero let through would become lo, and any positive hi would then exceed the factor.
        if (!c.p95 || *c.p95 <= 0) continue;
        lo = any ? std::min(lo, *c.p95) : *c.p95;
        hi = any ? std::max(hi, *c.p95) : *c.p95;
        any = true;
    }
    // Values of 0.02 and 1.5 differ 75-fold and give log; 0.02 and 0.5, 25-fold, stay linear, as
    // does a single curve, where hi equals lo.
    return any && hi > kCdfLogSpan * lo;
}

// The pointers refer into `curves`, which must outlive the result.
std::vector<const CdfCurve*> Pointers(const std::vector<CdfCurve>& curves, const ReceiverMask& hidden) {
    std::vector<const CdfCurve*> shown;
    for (const CdfCurve& c : curves)
        if (!hidden[static_cast<std::size_t>(c.receiver)]) shown.push_back(&c);
    return shown;
}

}  // namespace

bool CdfWantsLog(const std::vector<CdfCurve>& curves) { return WantsLog(Pointers(curves, {})); }

CdfGeometry DrawCdf(Canvas& canvas, const tResultSet& rs, int width, int height, CdfScale scale,
                    const ReceiverMask& hidden) {
    return DrawCdf(canvas, rs, CdfCurves(rs), width, height, scale, hidden);
}

namespace {

// The error axis' ends: whole decades around every positive error when
// logarithmic, else from 0 to a little past the largest error.
void SetErrorAxis(CdfGeometry& g, const std::vector<const CdfCurve*>& curves) {
    double smallest = 0, largest = 0;
    bool any = false;
    for (const CdfCurve* curve : curves) {
        const CdfCurve& c = *curve;
        largest = any ? std::max(largest, c.errors.back()) : c.errors.back();
        for (double e : c.errors) {
            // The errors ascend, so the first positive one is the curve's smallest.
            if (e > 0) {
                smallest = smallest > 0 ? std::min(smallest, e) : e;
                break;
            }
        }
        any = true;
    }
    if (g.log) {
        const double lo = smallest > 0 ? smallest : 1e-3;
        const double hi = largest > lo ? largest : lo * 10;
        // Errors from 0.004 to 2.5 give the exponents -3 and 1, an axis from 0.001 to 10. At least
        // one decade is kept, so that X never divides by zero.
        g.low = std::floor(std::log10(lo));
        g.high = std::max(g.low + 1, std::ceil(std::log10(hi)));
    } else {
        g.low = 0;
        g.high = largest > 0 ? largest * 1.05 : 1;
    }
}

void DrawGuidesAndAxes(Canvas& canvas, const CdfGeometry& g, int textHeight) {
    // Shares: guides at 50 % and 95 %, labels at every quarter.
    canvas.SetPenWidth(1);
    for (const double share : {0.0, 0.25, 0.5, 0.75, 0.95, 1.0}) {
        const int y = g.Y(share);
        canvas.SetPenColor(share == 0.5 || share == 0.95 ? kColourGrey : kGuide);
        canvas.MoveTo(g.left, y);
        canvas.LineTo(g.right, y);
        const std::string label = FloatStr(share * 100, 0) + " %";
        canvas.TextOut(g.left - canvas.TextWidth(label) - 4, y - textHeight / 2, label);
    }
    // Errors: each decade, or ticks at a round step.
    canvas.SetPenColor(kGuide);
    const int labelY = g.bottom + 4;
    auto tick = [&](double e, const std::string& label) {
        const int x = g.X(e);
        canvas.MoveTo(x, g.top);
        canvas.LineTo(x, g.bottom);
        canvas.TextOut(x - canvas.TextWidth(label) / 2, labelY, label);
    };
    if (g.log) {
        for (int d = static_cast<int>(g.low); d <= static_cast<int>(g.high); ++d) {
            const double e = std::pow(10.0, d);
            tick(e, FloatStr(e, d < 0 ? -d : 0));
        }
    } else {
        const double step = NiceStep(g.high / 6);
        // The tiny allowance keeps a last tick that rounding in the running sum has pushed just
        // past the end.
        for (double e = 0; e <= g.high * (1 + 1e-9); e += step) tick(e, FloatStr(e, Decimals(step)));
    }
    // Drawn last, so that black covers the grey guide at 0 % and the tick at the left end.
    canvas.SetPenColor(kColourBlack);
    canvas.MoveTo(g.left, g.top);
    canvas.LineTo(g.left, g.bottom);
    canvas.LineTo(g.right, g.bottom);
}

// A step up by one fix at each error; a pixel column gets at most one
// rise, so a million fixes cost a few hundred lines. Then the errors where
// the curve crosses 50 % and 95 %, on the side `below` says.
void DrawCurve(Canvas& canvas, const CdfGeometry& g, const CdfCurve& c, bool below, int textHeight) {
    const TColor colour = ReceiverColour(c.receiver);
    canvas.SetPenColor(colour);
    canvas.SetPenWidth(2);
    const double n = static_cast<double>(c.errors.size());
    int x = g.X(c.errors.front());
    int y = g.Y(0);
    canvas.MoveTo(x, y);
    for (std::size_t i = 0; i < c.errors.size(); ++i) {
        const int nextX = g.X(c.errors[i]);
        // The rise waits until the curve leaves its column. Errors in columns 10, 10, 12 and 15
        // draw a rise at 10 to 50 %, one at 12 to 75 % and, after the loop, one at 15 to 100 %.
        if (nextX != x) {
            canvas.LineTo(x, y);
            canvas.LineTo(nextX, y);
            x = nextX;
        }
        y = g.Y(static_cast<double>(i + 1) / n);
    }
    canvas.LineTo(x, y);
    canvas.SetPenWidth(1);
    // Still set on return: DrawCdf writes the legend name in this colour, then goes back to black.
    canvas.SetFontColor(colour);
    for (const auto& [value, share] : {std::pair{c.p50, 0.5}, std::pair{c.p95, 0.95}}) {
        if (!value) continue;
        const std::string label = FloatStr(*value, 3);
        canvas.TextOut(g.X(*value) + 3, below ? g.Y(share) + 2 : g.Y(share) - textHeight, label);
    }
}

std::string LegendName(const tResultSet& rs, int receiver) {
    const std::string_view given = rs.StatX[receiver].Title.Name();
    return given.empty() ? ReceiverName(receiver) : ElideText(given, 40);
}

}  // namespace

// `all` must come from `rs`, since the legend looks up names there by receiver number.
CdfGeometry DrawCdf(Canvas& canvas, const tResultSet& rs, const std::vector<CdfCurve>& all, int width, int height,
                    CdfScale scale, const ReceiverMask& hidden) {
    const std::vector<const CdfCurve*> curves = Pointers(all, hidden);
    canvas.SetBrushStyle(BrushStyle::Solid);
    canvas.SetBrushColor(kColourWhite);
    canvas.FillRect(0, 0, width, height);
    canvas.SetFontColor(kColourBlack);
    const int textH = std::max(1, canvas.TextHeight("0"));

    CdfGeometry g;
    g.left = canvas.TextWidth("100 %") + 8;
    g.top = textH + 6;
    g.right = std::max(g.left + 1, width - 12);
    // Leaves room for the tick labels and the legend: with a height of 300 and text of 12, the
    // bottom is 266, the labels start at 270 and the legend at 286.
    g.bottom = std::max(g.top + 1, height - 2 * textH - 10);
    g.log = scale == CdfScale::Log || (scale == CdfScale::Auto && WantsLog(curves));
    SetErrorAxis(g, curves);

    const std::string title = rs.Reference ? "Horizontal error about the reference (m)" : "Horizontal offset dXY (m)";
    canvas.TextOut(g.left, 2, title + (g.log ? ", log scale" : ""));
    DrawGuidesAndAxes(canvas, g, textH);

    int legendX = g.left;
    int drawn = 0;
    for (const CdfCurve* curve : curves) {
        // Neighbouring curves write their crossings on either side of the
        // line, so that close receivers do not write over each other.
        const bool below = drawn++ % 2 == 1;
        DrawCurve(canvas, g, *curve, below, textH);
        const std::string name = LegendName(rs, curve->receiver);
        canvas.TextOut(legendX, height - textH - 2, name);
        legendX += canvas.TextWidth(name) + 12;
        canvas.SetFontColor(kColourBlack);
    }
    std::string leftOut;
    for (const CdfCurve& c : all) {
        // A hidden receiver is named only if it has a curve.
        if (!hidden[static_cast<std::size_t>(c.receiver)]) continue;
        leftOut += (leftOut.empty() ? "not shown (hidden in the graphs): " : ", ") + LegendName(rs, c.receiver);
    }
    if (!leftOut.empty()) {
        canvas.SetFontColor(kColourGrey);
        canvas.TextOut(legendX, height - textH - 2, leftOut);
        canvas.SetFontColor(kColourBlack);
    }
    if (curves.empty()) canvas.TextOut(g.left + 8, g.top + 8, "No kept fixes to draw.");
    return g;
}

}  // namespace tally
