/*
 * Draws a plan view of the receivers' fixes as offsets in metres from the surveyed reference or,
 * without one, from each receiver's own mean. DrawMap settles the half span first, then the
 * margins and the square plot, and from there on every mark is placed through the one MapGeometry
 * it returns. The number of fixes decides whether they go under or over the circles; means, axis
 * names, scale bar and legend follow. When a MapPicks is passed, the painted fixes leave their
 * round and receiver in it, pixel by pixel, for later lookup with At.
 */
#include "viewer/graph/map_drawing.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

#include "common/text.h"
#include "common/text_elide.h"
#include "results/load.h"
#include "viewer/graph/graph_drawing.h"

namespace tally {
namespace {

constexpr TColor kFrameColour = 0x00000000;
constexpr TColor kGridColour = 0x00E0E0E0;
constexpr TColor kAxisColour = 0x00A0A0A0;
constexpr int kDot = 1;                     // a fix is a (2 kDot + 1)-pixel square
constexpr int kCross = 3;                   // half the size of a bad-fix cross
constexpr int kEdgeMarker = 5;              // length of an edge marker, pixels
constexpr std::size_t kDenseFixes = 20000;  // above this, a fix is one pixel
constexpr std::size_t kFewFixes = 2000;     // up to this, a fix is a bigger square
constexpr int kDashPixels = 6;              // dash length of the CEP95 circle
// The robust half span is the largest shown CEP95 times this, which keeps that circle inside the
// frame: 0.040 m gives 0.044 m.
constexpr double kRobustMargin = 1.1;
constexpr double kFitMargin = 1.05;
// Half span in metres when there is no offset to measure or all are zero; it keeps the division in
// MapLayout away from zero.
constexpr double kSmallestSpan = 0.001;
constexpr int kReferenceCross = 8;  // half the size of the reference's cross
constexpr int kMeanMark = 4;        // radius of a receiver's mean position

// Clamps before rounding, so that lround only sees values that fit an int. Not a number, the one
// value unequal to itself, goes to +kPixelLimit, unlike PixelOf, which gives 0.
int ClampPixel(double v) {
    if (!(v == v)) return kPixelLimit;
    return static_cast<int>(std::lround(std::clamp(v, -double(kPixelLimit), double(kPixelLimit))));
}

bool HasFigures(const tResultSet& rs, int r) { return rs.StatX[r].N > 0; }

bool IsHidden(const ReceiverMask& hidden, int r) { return hidden[static_cast<std::size_t>(r)]; }

// A receiver the map draws: one with figures that the user has not hidden.
bool Shown(const tResultSet& rs, const ReceiverMask& hidden, int r) {
    return HasFigures(rs, r) && !IsHidden(hidden, r);
}

// What the map measures from: the surveyed reference when one is in use
// (then a receiver off by 40 cm shows it), else each receiver's own mean.
double OriginX(const tResultSet& rs, int r) { return rs.Reference ? rs.Reference->X : rs.StatX[r].Avg; }
double OriginY(const tResultSet& rs, int r) { return rs.Reference ? rs.Reference->Y : rs.StatY[r].Avg; }

// A file offset (dX, dY) as drawn: east to the right, north up.
MapOffset Drawn(double dx, double dy, bool bad, MapAxes axes) {
    // With XNorth the pair is swapped: dX 0.02 and dY 0.05 become 0.05 east and 0.02 north.
    // OffsetDX and OffsetDY undo this.
    return axes == MapAxes::XNorth ? MapOffset{dy, dx, bad} : MapOffset{dx, dy, bad};
}

// The circles' radii: about the reference when in use.
std::optional<double> Cep50Of(const tResultSet& rs, int r) {
    return rs.Reference ? rs.RefAccuracy[r].CEP50 : rs.Accuracy[r].CEP50;
}
std::optional<double> Cep95Of(const tResultSet& rs, int r) {
    return rs.Reference ? rs.RefAccuracy[r].CEP95 : rs.Accuracy[r].CEP95;
}

// The title comes from the X statistics and carries their axis name, which a legend entry for the
// whole receiver must not show. A suffix kept apart is dropped by taking Name(); otherwise the
// last two characters are cut, so "Rover X" becomes "Rover". When nothing is left, the receiver's
// standard name stands in.
std::string ReceiverLabel(const tResultSet& rs, int r) {
    const tTitle& title = rs.StatX[r].Title;
    if (title.Suffix() == " X") return title.Name().empty() ? ReceiverName(r) : ElideText(title.Name());
    std::string name = title;
    if (name.ends_with(" X")) name.resize(name.size() - 2);
    return name.empty() ? ReceiverName(r) : ElideText(name);
}

std::string FigureText(const std::optional<double>& v) { return v ? FloatStrGrouped(*v, 3) : std::string("-"); }

// One bit per pixel of the plot: a pixel already painted by this kind of
// mark is not painted again, so a million fixes cost no more strokes than
// the plot has pixels.
class Occupancy {
public:
    // With size + 2 cells a side the bits cover columns left - 1 to left + size, so marks on the
    // frame have a bit too. For size 100, column left + 100 gives cell 101, the last of 102.
    explicit Occupancy(const MapGeometry& g) : g_(g), bits_(static_cast<std::size_t>(g.size + 2) * (g.size + 2)) {}
    void Clear() { std::fill(bits_.begin(), bits_.end(), false); }
    // True the first time a pixel is claimed.
    bool Claim(int x, int y) {
        const int cx = x - g_.left + 1, cy = y - g_.top + 1;
        // Pixels beyond the bitmap are not remembered and count as new each time.
        if (cx < 0 || cy < 0 || cx > g_.size + 1 || cy > g_.size + 1) return true;
        const std::size_t i = static_cast<std::size_t>(cy) * (g_.size + 2) + cx;
        if (bits_[i]) return false;
        bits_[i] = true;
        return true;
    }

private:
    // Held by reference: the geometry must outlive this object, as DrawFixes' argument does.
    const MapGeometry& g_;
    std::vector<bool> bits_;
};

void Line(Canvas& c, int x1, int y1, int x2, int y2) {
    c.MoveTo(x1, y1);
    c.LineTo(x2, y2);
}

// Short stroke on the frame pointing outwards, towards the fix beyond it.
void EdgeMarker(Canvas& c, const MapGeometry& g, const MapPixel& p) {
    const double dx = p.x - g.CentreX(), dy = p.y - g.CentreY();
    const double len = std::hypot(dx, dy);
    // At the centre there is no direction to point in, and the division below would be by zero.
    // Otherwise the stroke starts kEdgeMarker pixels nearer the centre: for a mark 300 right and
    // 400 above, len is 500 and the start lies 3 left of the mark and 4 below it.
    if (len < 1) return;
    Line(c, ClampPixel(p.x - dx / len * kEdgeMarker), ClampPixel(p.y - dy / len * kEdgeMarker), p.x, p.y);
}

void DashedCircle(Canvas& c, double cx, double cy, double radius) {
    // The circle is cut into an even number of pieces of which every second one is drawn, so
    // dashes and gaps still alternate where the ends meet. Radius 60 gives 2 * 31 = 62 pieces of
    // about 6 pixels; the minimum of 8 leaves four dashes on a tiny circle.
    const int dashes = std::max(8, 2 * static_cast<int>(std::lround(std::numbers::pi * radius / kDashPixels)));
    for (int i = 0; i < dashes; i += 2) {
        const double a0 = 2 * std::numbers::pi * i / dashes, a1 = 2 * std::numbers::pi * (i + 1) / dashes;
        Line(c, ClampPixel(cx + radius * std::cos(a0)), ClampPixel(cy - radius * std::sin(a0)),
             ClampPixel(cx + radius * std::cos(a1)), ClampPixel(cy - radius * std::sin(a1)));
    }
}

// Two to five ticks on each side of the origin.
double TickStep(double halfSpan) { return NiceStep(halfSpan / 5); }

// The decimals needed to write a step in full: 0.02 gives 1.7, rounded up to 2, and 5 gives none.
// The small subtraction keeps 0.01 at 2 when its logarithm comes out a hair too large.
int Decimals(double step) { return std::clamp(static_cast<int>(std::ceil(-std::log10(step) - 1e-9)), 0, 9); }

void DrawGridAndTicks(Canvas& c, const MapGeometry& g) {
    const double step = TickStep(g.halfSpan);
    const int decimals = Decimals(step);
    // The small addition keeps the outermost tick when a quotient such as 5 comes out just below
    // it.
    const int count = static_cast<int>(std::floor(g.halfSpan / step + 1e-9));
    const int right = g.left + g.size, bottom = g.top + g.size;
    c.SetPenWidth(1);
    // Ticks are visited from the most negative value, so columns grow and rows shrink. One
    // remembered edge per axis is therefore enough to see whether a label would touch the one
    // before; these start values let the first label through.
    int lastLabelRight = -kPixelLimit;
    int lastLabelTop = kPixelLimit;
    for (int i = -count; i <= count; ++i) {
        const double v = i * step;
        const int x = g.X(v), y = g.Y(v);
        c.SetPenColor(i == 0 ? kAxisColour : kGridColour);
        Line(c, x, g.top + 1, x, bottom - 1);
        Line(c, g.left + 1, y, right - 1, y);
        c.SetPenColor(kFrameColour);
        Line(c, x, bottom, x, bottom + 4);
        Line(c, g.left - 4, y, g.left, y);
        const std::string label = FloatStr(v, decimals);
        const int w = c.TextWidth(label), h = c.TextHeight(label);
        // Checked separately for the two axes, so a crowded column label can be left out while the
        // row label stays. A 30-pixel label at column 100 ends at 115, and the next of that width
        // needs a column of at least 134.
        if (x - w / 2 > lastLabelRight + 3) {
            DrawAlignedText(c, x, bottom + 5, label, TextAnchor::TopCentre);
            lastLabelRight = x + w - w / 2;
        }
        if (y + h / 2 < lastLabelTop - 1) {
            DrawAlignedText(c, g.left - 6, y, label, TextAnchor::MiddleRight);
            lastLabelTop = y - h / 2;
        }
    }
    // The frame comes after the grid, since a grid line at exactly the half span can fall on it.
    c.SetPenColor(kFrameColour);
    Line(c, g.left, g.top, right, g.top);
    Line(c, right, g.top, right, bottom);
    Line(c, right, bottom, g.left, bottom);
    Line(c, g.left, bottom, g.left, g.top);
}

void DrawScaleBar(Canvas& c, const MapGeometry& g) {
    const double metres = TickStep(g.halfSpan);
    // The bar is one tick step long, so it can be compared with the grid: at 5000 pixels per metre
    // a step of 0.01 m is 50 pixels.
    const int length = ClampPixel(metres * g.pixelsPerMetre);
    const int right = g.left + g.size - 10, y = g.top + g.size - 10;
    const int left = right - length;
    const std::string label = FloatStr(metres, Decimals(metres)) + " m";
    const int textH = c.TextHeight(label);
    const TColor brush = c.BrushColor();
    c.SetBrushColor(kColourWhite);
    // The white box hides grid and fixes behind the bar; it starts left of whichever reaches
    // further, the bar or its centred label.
    c.FillRect(std::min(left, (left + right - c.TextWidth(label)) / 2) - 4, y - 3 - textH - 2, right + 5, y + 6);
    c.SetBrushColor(brush);
    c.SetPenColor(kFrameColour);
    c.SetPenWidth(2);
    Line(c, left, y, right, y);
    c.SetPenWidth(1);
    Line(c, left, y - 4, left, y + 4);
    Line(c, right, y - 4, right, y + 4);
    DrawAlignedText(c, (left + right) / 2, y - 3, label, TextAnchor::BottomCentre);
}

std::size_t ShownFixes(const tResultSet& rs, const ReceiverMask& hidden) {
    std::size_t total = 0;
    for (int r = 0; r < kReceivers; ++r) total += Shown(rs, hidden, r) ? static_cast<std::size_t>(rs.StatX[r].N) : 0;
    return total;
}

// Both DrawMap's paint order and the halo in DrawCircles rest on this test, so circles get a halo
// just when they are painted over the fixes. DrawFixes compares with the same limit to shrink
// fixes to single pixels.
bool Dense(const tResultSet& rs, const ReceiverMask& hidden) { return ShownFixes(rs, hidden) > kDenseFixes; }

void DrawCircles(Canvas& c, const tResultSet& rs, const MapGeometry& g, const ReceiverMask& hidden) {
    const bool dense = Dense(rs, hidden);
    const BrushStyle brush = c.GetBrushStyle();
    // A clear brush leaves the inside of the ellipses unpainted, so they do not cover what was
    // drawn before.
    c.SetBrushStyle(BrushStyle::Clear);
    c.SetPenWidth(1);
    for (int r = 0; r < kReceivers; ++r) {
        if (!Shown(rs, hidden, r)) continue;
        const std::optional<double> cep50 = Cep50Of(rs, r), cep95 = Cep95Of(rs, r);
        // A white halo under each circle keeps it readable over dense fixes;
        // among few fixes it would hide those lying on the circle.
        for (const bool halo : {true, false}) {
            if (halo && !dense) continue;
            c.SetPenColor(halo ? kColourWhite : ReceiverColour(r));
            c.SetPenWidth(halo ? 3 : 1);
            // A missing or infinite radius draws no circle. All circles share the plot's centre,
            // because offsets are already measured from each receiver's origin.
            if (cep50 && std::isfinite(*cep50)) {
                const int radius = ClampPixel(*cep50 * g.pixelsPerMetre);
                const int cx = g.CentreX(), cy = g.CentreY();
                c.Ellipse(cx - radius, cy - radius, cx + radius, cy + radius);
            }
            // The cap bounds the work as well as the coordinates: the number of dashes grows with
            // the radius.
            if (cep95 && std::isfinite(*cep95))
                DashedCircle(c, g.CentreX(), g.CentreY(), std::min(*cep95 * g.pixelsPerMetre, double(kPixelLimit)));
        }
    }
    c.SetPenWidth(1);
    c.SetBrushStyle(brush);
}

// Fixes of every receiver, then the bad ones over them, so that no red
// cross is hidden under another receiver's dots. Rounds are taken in order
// across the receivers, so the newest fixes lie on top and no receiver
// buries the others. Many fixes shrink to single pixels.
void DrawFixes(Canvas& c, const tResultSet& rs, const MapGeometry& g, MapPicks* picks, const MapView& view) {
    std::size_t rounds = 0;
    for (int r = 0; r < kReceivers; ++r) {
        if (Shown(rs, view.hidden, r)) rounds = std::max(rounds, rs.StatX[r].Pnt.size());
    }
    const std::size_t total = ShownFixes(rs, view.hidden);
    // Half the side of a square: 1500 fixes are drawn 5 pixels wide, 10000 are 3 wide and 30000
    // are 1 wide.
    const int dot = total > kDenseFixes ? 0 : total > kFewFixes ? kDot : kDot + 1;
    // One bitmap per receiver, so a pixel claimed by one receiver can still be painted by another.
    std::vector<Occupancy> taken;
    taken.reserve(kReceivers);
    for (int r = 0; r < kReceivers; ++r) taken.emplace_back(g);
    const TColor brush = c.BrushColor();
    for (bool bad : {false, true}) {
        // Without clearing between the passes, a bad fix on the pixel of a good one of the same
        // receiver would be dropped.
        for (Occupancy& o : taken) o.Clear();
        c.SetPenWidth(bad ? 1 : 2);
        for (std::size_t k = 0; k < rounds; ++k) {
            for (int r = 0; r < kReceivers; ++r) {
                // MapOffsetOf without its checks: this loop sees every fix.
                const taE& xs = rs.StatX[r].Pnt;
                const taE& ys = rs.StatY[r].Pnt;
                if (!Shown(rs, view.hidden, r) || k >= xs.size() || k >= ys.size()) continue;
                const tPnt& px = xs[k];
                const tPnt& py = ys[k];
                // Either flag makes a fix bad, and only the X point's flags are read. The
                // comparison sends each valid fix to exactly one of the two passes.
                if (!px.valid || !py.valid || (px.BadFIX || px.ForceBadFIX) != bad) continue;
                const MapOffset o = Drawn(px.V - OriginX(rs, r), py.V - OriginY(rs, r), bad, view.axes);
                const MapPixel p = MapPixelOf(g, o);
                // A fix that is not painted leaves no pick either. If rounds 10 and 50 of one
                // receiver share a pixel within a pass, the pixel answers with 10, unless another
                // receiver or the bad pass writes to it afterwards.
                if (!taken[r].Claim(p.x, p.y)) continue;
                if (picks != nullptr) picks->Set(p.x, p.y, r, k);
                const TColor colour = bad ? kColourRed : ReceiverColour(r);
                c.SetPenColor(colour);
                c.SetBrushColor(colour);
                // Tested before `bad`, so a bad fix beyond the frame becomes a red marker and not
                // a cross.
                if (p.outside) {
                    EdgeMarker(c, g, p);
                } else if (bad) {
                    Line(c, p.x - kCross, p.y - kCross, p.x + kCross + 1, p.y + kCross + 1);
                    Line(c, p.x - kCross, p.y + kCross, p.x + kCross + 1, p.y - kCross - 1);
                } else {
                    c.FillRect(p.x - dot, p.y - dot, p.x + dot + 1, p.y + dot + 1);
                }
            }
        }
    }
    c.SetPenWidth(1);
    c.SetBrushColor(brush);
}

// The reference as a cross at the origin, and each receiver's cleaned mean
// as a ringed dot: how far the dot sits from the cross is its bias.
void DrawReferenceAndMeans(Canvas& c, const tResultSet& rs, const MapGeometry& g, const MapView& view) {
    // Without a reference the offsets start at each receiver's own mean, so there is no bias to
    // show.
    if (!rs.Reference) return;
    const MapAxes axes = view.axes;
    const TColor brush = c.BrushColor();
    for (int r = 0; r < kReceivers; ++r) {
        if (!Shown(rs, view.hidden, r)) continue;
        const MapOffset bias =
            Drawn(rs.StatX[r].CleanAvg - rs.Reference->X, rs.StatY[r].CleanAvg - rs.Reference->Y, false, axes);
        const MapPixel p = MapPixelOf(g, bias);
        c.SetPenColor(kColourBlack);
        c.SetPenWidth(1);
        // A mean beyond the plot gets a black marker on the frame, which tells it from the
        // coloured ones of the fixes.
        if (p.outside) {
            EdgeMarker(c, g, p);
            continue;
        }
        c.SetBrushStyle(BrushStyle::Solid);
        c.SetBrushColor(ReceiverColour(r));
        c.Ellipse(p.x - kMeanMark, p.y - kMeanMark, p.x + kMeanMark + 1, p.y + kMeanMark + 1);
    }
    // Drawn after the means, so the cross stays visible when a dot lies on the origin.
    c.SetPenColor(kColourBlack);
    c.SetPenWidth(2);
    Line(c, g.CentreX() - kReferenceCross, g.CentreY(), g.CentreX() + kReferenceCross + 1, g.CentreY());
    Line(c, g.CentreX(), g.CentreY() - kReferenceCross, g.CentreX(), g.CentreY() + kReferenceCross + 1);
    c.SetPenWidth(1);
    c.SetBrushColor(brush);
}

// The file's names of the two axes at their positive ends.
void DrawAxisNames(Canvas& c, const MapGeometry& g, MapAxes axes) {
    // Right and up remain east and north on the canvas; only the file axis each one carries
    // changes, in step with the swap in Drawn.
    const std::string right = axes == MapAxes::XNorth ? "Y (east)" : "X (east)";
    const std::string up = axes == MapAxes::XNorth ? "X (north)" : "Y (north)";
    c.SetFontColor(kColourGrey);
    DrawAlignedText(c, g.left + g.size - 4, g.CentreY() - 2, right, TextAnchor::BottomRight);
    DrawAlignedText(c, g.CentreX() + 4, g.top + 2, up, TextAnchor::TopLeft);
    c.SetFontColor(kColourBlack);
}

// The receivers with figures that the map leaves out, by their legend
// names; empty when none is.
std::string LeftOutText(const tResultSet& rs, const ReceiverMask& hidden) {
    std::string names;
    for (int r = 0; r < kReceivers; ++r) {
        if (!HasFigures(rs, r) || !IsHidden(hidden, r)) continue;
        names += (names.empty() ? "" : ", ") + ReceiverLabel(rs, r);
    }
    return names.empty() ? names : "Not shown (hidden in the graphs): " + names;
}

// Must count the lines DrawLegend writes, because DrawMap reserves the bottom margin from it.
// Three receivers shown and one hidden with figures make 3 + 1 + 1 = 5.
int LegendLines(const tResultSet& rs, const ReceiverMask& hidden) {
    int n = 1;  // the key line
    for (int r = 0; r < kReceivers; ++r) n += Shown(rs, hidden, r) ? 1 : 0;
    return n + (LeftOutText(rs, hidden).empty() ? 0 : 1);
}

void DrawLegend(Canvas& c, const tResultSet& rs, int left, int top, int lineHeight, const ReceiverMask& hidden) {
    const TColor brush = c.BrushColor();
    int y = top;
    for (int r = 0; r < kReceivers; ++r) {
        if (!Shown(rs, hidden, r)) continue;
        const tAccuracy& a = rs.Accuracy[r];
        const tReferenceAccuracy& ref = rs.RefAccuracy[r];
        c.SetBrushColor(ReceiverColour(r));
        c.FillRect(left, y + 2, left + 10, y + lineHeight - 2);
        c.SetFontColor(kColourBlack);
        // With a reference the figures come from RefAccuracy, as the radii in Cep50Of and Cep95Of
        // do, so legend and circles agree.
        const std::string figures = rs.Reference
                                        ? "   bias " + FigureText(ref.BiasX) + ", " + FigureText(ref.BiasY) +
                                              "   CEP50 " + FigureText(ref.CEP50) + "   CEP95 " +
                                              FigureText(ref.CEP95) + "   2DRMS " + FigureText(ref.DRMS2) + " m"
                                        : "   CEP50 " + FigureText(a.CEP50) + "   CEP95 " + FigureText(a.CEP95) +
                                              "   2DRMS " + FigureText(a.DRMS2) + " m";
        DrawAlignedText(c, left + 14, y, ReceiverLabel(rs, r) + figures, TextAnchor::TopLeft);
        y += lineHeight;
    }
    c.SetBrushColor(brush);
    c.SetFontColor(kColourGrey);
    // After the loop y is one line below the last receiver, or at the top when none is shown.
    DrawAlignedText(c, left, y,
                    rs.Reference ? "+: reference;  ringed dot: mean;  circles about the reference: CEP50 solid, CEP95 "
                                   "dashed;  red x: bad fix"
                                 : "circles: CEP50 solid, CEP95 dashed;  red x: bad fix;  strokes on the frame: fixes "
                                   "beyond it",
                    TextAnchor::TopLeft);
    // Said, not just missing: a reader of an exported map cannot see the
    // viewer's graph titles.
    if (const std::string leftOut = LeftOutText(rs, hidden); !leftOut.empty())
        DrawAlignedText(c, left, y + lineHeight, leftOut, TextAnchor::TopLeft);
    c.SetFontColor(kColourBlack);
}

}  // namespace

int MapGeometry::X(double east) const { return CentreX() + ClampPixel(east * pixelsPerMetre); }
// Subtracted because rows grow downwards while north is up.
int MapGeometry::Y(double north) const { return CentreY() - ClampPixel(north * pixelsPerMetre); }

// The plot is square so that a metre is equally long both ways. An 800 by 600 canvas with margins
// of 50 left, 10 right, 20 top and 80 bottom leaves 740 by 500: the size is 500, left is 50 + 120
// = 170, and a half span of 0.05 m gives 5000 pixels per metre.
MapGeometry MapLayout(int width, int height, const MapMargins& m, double halfSpan) {
    MapGeometry g;
    const int roomW = width - m.left - m.right;
    const int roomH = height - m.top - m.bottom;
    // Margins larger than the canvas still leave a plot of one pixel.
    g.size = std::max(1, std::min(roomW, roomH));
    g.left = m.left + std::max(0, (roomW - g.size) / 2);
    g.top = m.top;
    // Zero, negative and non-finite spans are replaced, since the next line divides by the span.
    g.halfSpan = halfSpan > 0 && std::isfinite(halfSpan) ? halfSpan : kSmallestSpan;
    g.pixelsPerMetre = g.size / (2 * g.halfSpan);
    return g;
}

// The smallest 1, 2, 5 or 10 times a power of ten that is not below x. For 0.0088 the power is
// 0.001; 0.001, 0.002 and 0.005 are too small, so the answer is 0.01.
double NiceStep(double x) {
    if (!(x > 0) || !std::isfinite(x)) return 1;
    const double power = std::pow(10.0, std::floor(std::log10(x)));
    for (double f : {1.0, 2.0, 5.0, 10.0}) {
        // The tolerance keeps an x that rounding put just above 0.2 at 0.2 and not at 0.5.
        if (f * power >= x * (1 - 1e-12)) return f * power;
    }
    return 10 * power;
}

// Gives back the file's dX and dY; `axes` must be the one the offset was made with.
double OffsetDX(const MapOffset& o, MapAxes axes) { return axes == MapAxes::XNorth ? o.north : o.east; }
double OffsetDY(const MapOffset& o, MapAxes axes) { return axes == MapAxes::XNorth ? o.east : o.north; }

// Empty for a receiver without figures, a round beyond either series, or a point invalid in either
// coordinate. Hidden receivers are not filtered here; callers do that. DrawFixes repeats this
// calculation inline, so a change to one belongs in the other.
std::optional<MapOffset> MapOffsetOf(const tResultSet& rs, int r, std::size_t k, MapAxes axes) {
    if (!HasFigures(rs, r)) return std::nullopt;
    const tStats& x = rs.StatX[r];
    const tStats& y = rs.StatY[r];
    if (k >= x.Pnt.size() || k >= y.Pnt.size()) return std::nullopt;
    const tPnt& px = x.Pnt[k];
    const tPnt& py = y.Pnt[k];
    if (!px.valid || !py.valid) return std::nullopt;
    return Drawn(px.V - OriginX(rs, r), py.V - OriginY(rs, r), px.BadFIX || px.ForceBadFIX, axes);
}

double MapHalfSpan(const tResultSet& rs, MapZoom zoom, const ReceiverMask& hidden) {
    double span = 0;
    if (zoom == MapZoom::Robust) {
        for (int r = 0; r < kReceivers; ++r) {
            const std::optional<double> cep95 = Cep95Of(rs, r);
            if (Shown(rs, hidden, r) && cep95 && std::isfinite(*cep95)) span = std::max(span, *cep95 * kRobustMargin);
        }
        // When no shown receiver has a usable CEP95, the robust view falls through to the fit over
        // all fixes.
        if (span > 0) return span;
    }
    for (int r = 0; r < kReceivers; ++r) {
        if (IsHidden(hidden, r)) continue;
        const std::size_t n = rs.StatX[r].Pnt.size();
        for (std::size_t k = 0; k < n; ++k) {
            // The axes can be left at their default, as swapping east and north does not change
            // the larger of the two. Bad fixes count here too, so one far outlier widens the fit.
            const std::optional<MapOffset> o = MapOffsetOf(rs, r, k);
            if (!o) continue;
            const double m = std::max(std::fabs(o->east), std::fabs(o->north));
            if (std::isfinite(m)) span = std::max(span, m);
        }
    }
    return span > 0 ? span * kFitMargin : kSmallestSpan;
}

MapPixel MapPixelOf(const MapGeometry& g, const MapOffset& o) {
    MapPixel p;
    const double m = std::max(std::fabs(o.east), std::fabs(o.north));
    if (!(m <= g.halfSpan)) {  // also a value that is not a number
        p.outside = true;
        // Both coordinates shrink by the same factor, which keeps the direction and puts the mark
        // on the frame: at a half span of 0.05, (0.2, 0.1) is scaled by 0.25 to (0.05, 0.025).
        // With an infinite coordinate the factor is 0, so a finite partner goes to the middle of
        // its axis.
        const double scale = std::isfinite(m) && m > 0 ? g.halfSpan / m : 0;
        const double east = std::isfinite(o.east) ? o.east * scale : (o.east > 0 ? g.halfSpan : -g.halfSpan);
        const double north = std::isfinite(o.north) ? o.north * scale : (o.north > 0 ? g.halfSpan : -g.halfSpan);
        p.x = g.X(std::isnan(east) ? 0 : east);
        p.y = g.Y(std::isnan(north) ? 0 : north);
        return p;
    }
    p.x = g.X(o.east);
    p.y = g.Y(o.north);
    return p;
}

MapGeometry DrawMap(Canvas& c, const tResultSet& rs, int width, int height, MapZoom zoom, MapPicks* picks,
                    MapAxes axes) {
    // The empty mask hides no receiver.
    return DrawMap(c, rs, width, height, MapView{zoom, axes, {}}, picks);
}

MapGeometry DrawMap(Canvas& c, const tResultSet& rs, int width, int height, const MapView& view, MapPicks* picks) {
    const MapZoom zoom = view.zoom;
    const MapAxes axes = view.axes;
    // Sized to the whole canvas and emptied first, so no pick from an earlier drawing survives.
    if (picks != nullptr) picks->Reset(width, height);
    c.SetBrushStyle(BrushStyle::Solid);
    c.SetBrushColor(kColourWhite);
    c.FillRect(0, 0, width, height);
    c.SetFontColor(kColourBlack);

    const int textH = c.TextHeight("X");
    const int lineH = textH + 3;
    // The span has to be known before the layout, because the width of the tick labels sets the
    // left margin.
    const double halfSpan = MapHalfSpan(rs, zoom, view.hidden);
    const double step = TickStep(halfSpan);
    // Measures the lowest tick's label, which includes the minus sign: -0.04 for a half span of
    // 0.044.
    const int labelW = c.TextWidth(FloatStr(-std::floor(halfSpan / step) * step, Decimals(step)));
    MapMargins m;
    m.left = labelW + 10;
    m.top = textH + 8;
    m.right = 10;
    // Room for the column labels, then the legend; DrawLegend below starts at the same textH + 10
    // under the plot.
    m.bottom = textH + 10 + LegendLines(rs, view.hidden) * lineH + 4;
    const MapGeometry g = MapLayout(width, height, m, halfSpan);

    DrawAlignedText(c, 4, 3,
                    std::string(rs.Reference ? "Horizontal deviation from the reference position"
                                             : "Horizontal deviation from the mean position") +
                        (axes == MapAxes::XNorth ? ", metres: Y (east) right, X (north) up - "
                                                 : ", metres: X (east) right, Y (north) up - ") +
                        (zoom == MapZoom::Robust ? "Robust" : "Fit"),
                    TextAnchor::TopLeft);
    DrawGridAndTicks(c, g);
    // Few fixes lie over the circles, so none hides under a line; many
    // would bury the circles, which are then drawn over them with a halo.
    if (Dense(rs, view.hidden)) {
        DrawFixes(c, rs, g, picks, view);
        DrawCircles(c, rs, g, view.hidden);
    } else {
        DrawCircles(c, rs, g, view.hidden);
        DrawFixes(c, rs, g, picks, view);
    }
    DrawReferenceAndMeans(c, rs, g, view);
    DrawAxisNames(c, g, axes);
    DrawScaleBar(c, g);
    DrawLegend(c, rs, 4, g.top + g.size + textH + 10, lineH, view.hidden);
    return g;
}

void MapPicks::Reset(int width, int height) {
    width_ = std::max(0, width);
    height_ = std::max(0, height);
    const std::size_t n = static_cast<std::size_t>(width_) * static_cast<std::size_t>(height_);
    // A round of -1 marks a pixel without a fix; its receiver entry then means nothing.
    round_.assign(n, -1);
    receiver_.assign(n, 0);
}

// The last call for a pixel wins. Positions off the canvas are ignored.
void MapPicks::Set(int x, int y, int receiver, std::size_t round) {
    if (x < 0 || y < 0 || x >= width_ || y >= height_) return;
    const std::size_t i = static_cast<std::size_t>(y) * static_cast<std::size_t>(width_) + static_cast<std::size_t>(x);
    round_[i] = static_cast<std::int32_t>(round);
    receiver_[i] = static_cast<std::uint8_t>(receiver);
}

std::optional<MapHit> MapPicks::At(int x, int y, int reach) const {
    std::optional<MapHit> best;
    // Limits the search to a circle inside the square that is scanned: with reach 3, squared
    // distances up to 9 count, so 3 across is found but 3 across and 1 down is not.
    int bestDistance = reach * reach + 1;
    for (int yy = std::max(0, y - reach); yy <= std::min(height_ - 1, y + reach); ++yy) {
        for (int xx = std::max(0, x - reach); xx <= std::min(width_ - 1, x + reach); ++xx) {
            const std::size_t i =
                static_cast<std::size_t>(yy) * static_cast<std::size_t>(width_) + static_cast<std::size_t>(xx);
            if (round_[i] < 0) continue;
            const int d = (xx - x) * (xx - x) + (yy - y) * (yy - y);
            // On equal distance the first pixel scanned stays, the upper one and then the one
            // further left.
            if (d < bestDistance) {
                bestDistance = d;
                best = MapHit{receiver_[i], round_[i]};
            }
        }
    }
    return best;
}

}  // namespace tally
