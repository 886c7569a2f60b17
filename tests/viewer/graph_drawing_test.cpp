// Graph drawing through the RecordingCanvas: 6 px per character, 13 px per
// text. With W = 300, H = 240 and the default setup the geometry is
// T = 13, B = 224, L = 34, R = 240, S = 243, P = 5; L grows for tick labels
// wider than "X.XXX".
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "results/result_set.h"
#include "stats/stats.h"
#include "tests/support/recording_canvas.h"
#include "viewer/graph/graph_drawing.h"
#include "viewer/graph/graph_setups.h"

namespace tally {
namespace {

constexpr int W = 300, H = 240;
constexpr int T = 13, B = 224, L = 34, R = 240, S = 243, P = 5;

// One round of a series. The defaults let a case write {0.01} for a valid point without error, {0,
// false} for an invalid one and {1.0, true, 1e308} where the error matters.
struct Pt {
    double v;
    bool valid = true;
    double err = 0;
};

// Starts from a cleared series and computes last, because the average, extremes and deviation that
// the title line and the bars show have to cover all the points added.
void Fill(tStats& s, const std::string& title, const std::vector<Pt>& pts) {
    StatsClear(s);
    s.Title = title;
    for (const Pt& p : pts) StatsAdd(s, p.v, p.err, p.valid);
    StatsCompute(s);
}

// The title is set after InitGraphSetup, which resets it to an empty string. The setup keeps only
// a pointer to the group, so the group must outlive it, and points filled in later are still seen.
tGraphSetup SetupFor(const tGroup& group, const char* title = "X") {
    tGraphSetup g;
    InitGraphSetup(g);
    g.Title = title;
    g.aSt = &group;
    return g;
}

// Grid lines run from L + 1 to R - 1.
std::vector<CanvasCall> TickLines(const RecordingCanvas& c, int l = L) {
    // Both ends must match exactly. A graph whose margin has grown needs its real left edge passed
    // as l; with the default of 34 its grid lines would be missed and the list would come back
    // empty.
    std::vector<CanvasCall> out;
    for (const CanvasCall& line : c.CallsOf(CallKind::LineTo))
        if (line.x1 == l + 1 && line.x2 == R - 1) out.push_back(line);
    return out;
}

// Tick labels end at L - TwoPoint.
std::vector<CanvasCall> TickLabels(const RecordingCanvas& c, int l = L) {
    // Labels are right-aligned, so their common right edge identifies them, not their start. At l
    // = 34 the label 0.000 starts at 2 and ends at 2 + 5 * 6 = 32.
    std::vector<CanvasCall> out;
    for (const CanvasCall& t : c.CallsOf(CallKind::TextOut))
        if (t.x1 + kRecCharWidth * static_cast<int>(t.text.size()) == l - 2) out.push_back(t);
    return out;
}

// Matches discs of radius 2 by their centre column, so x is the pixel of a round and not the left
// edge of the ellipse.
std::vector<CanvasCall> EllipsesAt(const RecordingCanvas& c, int x) {
    std::vector<CanvasCall> out;
    for (const CanvasCall& e : c.CallsOf(CallKind::Ellipse))
        if (e.x1 == x - 2 && e.x2 == x + 2) out.push_back(e);
    return out;
}

// The fields are spoilt before the call, so the checks show that InitGraphSetup really resets them
// and not that a new setup happens to hold the defaults.
TEST(GraphDrawing, DefaultsAndReceiverColours) {
    tGraphSetup g;
    g.Title = "junk";
    g.valid = false;
    g.YMax = 5;
    tGroup group;
    g.aSt = &group;
    InitGraphSetup(g);
    EXPECT_TRUE(g.valid);
    EXPECT_EQ(g.Title, "");
    EXPECT_EQ(g.YMax, 0);
    EXPECT_EQ(g.aSt, &group);  // left alone
    EXPECT_EQ(g.Yincr, 0.01);
    EXPECT_EQ(g.YNDP, 3);

    // The low byte of a TColor is red, so 0x00FF0000 is blue. The indices 4 and -1 lie outside 0
    // to 3 and both get the same fallback colour.
    const TColor expected[] = {0x00FF0000, 0x00F0CAA6, 0x00FF00FF, 0x00808000, 0x0000FFFF, 0x0000FFFF};
    const int receivers[] = {0, 1, 2, 3, 4, -1};
    for (int k = 0; k < 6; ++k) EXPECT_EQ(ReceiverColour(receivers[k]), expected[k]) << receivers[k];
}

// The anchor names the part of the text that sits on the point (100, 50). Centre gives 100 - 12 =
// 88 and 50 - 6 = 44; BottomRight gives 100 - 24 = 76 and 50 - 13 = 37. TopRight starts one row
// lower than the other two top anchors, at 51.
TEST(GraphDrawing, AlignedTextAnchors) {
    // "abcd": 24 x 13, so cx div 2 = 12 and cy div 2 = 6.
    struct Case {
        TextAnchor anchor;
        int left, top;
    } cases[] = {
        {TextAnchor::Centre, 88, 44},          {TextAnchor::BottomCentre, 88, 37}, {TextAnchor::BottomLeft, 100, 37},
        {TextAnchor::MiddleLeft, 100, 44},     {TextAnchor::TopLeft, 100, 50},     {TextAnchor::TopCentre, 88, 50},
        {TextAnchor::TopRight, 76, 51},        {TextAnchor::MiddleRight, 76, 44},  {TextAnchor::BottomRight, 76, 37},
        {static_cast<TextAnchor>(9), 100, 50},  // none: where the point is
    };
    for (const Case& c : cases) {
        RecordingCanvas canvas;
        const int right = DrawAlignedText(canvas, 100, 50, "abcd", c.anchor);
        ASSERT_EQ(canvas.Calls().size(), 1u);
        const int anchor = static_cast<int>(c.anchor);
        EXPECT_EQ(canvas.Calls()[0].x1, c.left) << "anchor " << anchor;
        EXPECT_EQ(canvas.Calls()[0].y1, c.top) << "anchor " << anchor;
        // The return value is the right edge of the text, whatever the anchor, so a caller can
        // place the next piece of a line there.
        EXPECT_EQ(right, c.left + 24) << "anchor " << anchor;
    }
}

TEST(GraphDrawing, DotDrawsDiscAndErrorLineAndRestoresBrush) {
    RecordingCanvas c;
    c.SetPenColor(0x00123456);
    c.SetBrushColor(0x00ABCDEF);
    c.SetBrushStyle(BrushStyle::Clear);
    // The error counts in pixels and may be negative: the line runs from 60 + 7 = 67 to 60 - 7 =
    // 53. The disc is filled with the pen's colour, so the brush has to be changed for it and put
    // back afterwards.
    DrawDot(c, 50, 60, 2, -7);
    const auto& calls = c.Calls();
    ASSERT_EQ(calls.size(), 4u);
    EXPECT_EQ(calls[0].kind, CallKind::Ellipse);
    EXPECT_EQ((std::vector<int>{calls[0].x1, calls[0].y1, calls[0].x2, calls[0].y2}),
              (std::vector<int>{48, 58, 52, 62}));
    EXPECT_EQ(calls[0].brush, 0x00123456u);
    EXPECT_EQ(calls[0].brushStyle, BrushStyle::Solid);
    EXPECT_EQ(calls[2].kind, CallKind::LineTo);
    EXPECT_EQ((std::vector<int>{calls[2].x1, calls[2].y1, calls[2].x2, calls[2].y2}),
              (std::vector<int>{50, 67, 50, 53}));
    // After the error line the pen goes back to the centre of the dot. Without that move a
    // following LineTo would start at the end of the error line.
    EXPECT_EQ(calls[3].kind, CallKind::MoveTo);
    EXPECT_EQ(calls[3].x1, 50);
    EXPECT_EQ(calls[3].y1, 60);
    EXPECT_EQ(c.BrushColor(), 0x00ABCDEFu);
    EXPECT_EQ(c.GetBrushStyle(), BrushStyle::Clear);

    RecordingCanvas noBar;
    DrawDot(noBar, 5, 5, 2, 0);
    EXPECT_TRUE(noBar.CallsOf(CallKind::LineTo).empty());
}

// The row is the bottom plus the rounded product of k and the distance from YMin. With k = -2625 a
// value of 0.04 over a minimum of -0.04 gives -210, hence 224 - 210 = 14. Ties go to the even
// number: 1.5 and 2.5 both end on row 222. The clamp has to come before the conversion, since
// turning a double outside the range of int into an int is undefined.
TEST(GraphDrawing, ValueToYRoundsHalfToEvenAndClamps) {
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        const char* name;
        double yMin, k, v;
        int expected;
    } cases[] = {
        {"min on row B", -0.04, -2625.0, -0.04, 224}, {"max one below T", -0.04, -2625.0, 0.04, 14},
        {"tie 0.5 to even 0", 0, -1.0, 0.5, 224},     {"tie 1.5 to even 2", 0, -1.0, 1.5, 222},
        {"tie 2.5 to even 2", 0, -1.0, 2.5, 222},     {"huge up", 0, -1.0, 1e308, -kPixelLimit},
        {"huge down", 0, -1.0, -1e308, kPixelLimit},  {"overflow to inf", 0, -2625.0, 1e308, -kPixelLimit},
        {"plus inf", 0, -1.0, inf, -kPixelLimit},     {"minus inf", 0, -1.0, -inf, kPixelLimit},
        {"NaN value", 0, -1.0, nan, kPixelLimit},     {"inf minus inf", inf, -1.0, inf, kPixelLimit},
        {"NaN scale", 0, nan, 1.0, kPixelLimit},
    };
    for (const Case& c : cases) {
        GraphScale s;
        s.YMin = c.yMin;
        s.k = c.k;
        s.bottom = 224;
        EXPECT_EQ(s.ValueToY(c.v), c.expected) << c.name;
    }
}

// With no points both ends of the range are 0, so there is nothing to step through and only the
// minimum gets a label. The start index is taken as it is, -1 included, and returned as edgeRound.
TEST(GraphDrawing, EmptyGroupGeometryAndSingleTick) {
    tGroup group;
    tGraphSetup g = SetupFor(group);

    for (int start : {-1, 0}) {
        RecordingCanvas c;
        const GraphGeometry drawn = DrawGraph(c, g, W, H, start);
        EXPECT_EQ(drawn.right, R);
        EXPECT_EQ(drawn.edgeRound, start);

        // Paper first, over the whole canvas.
        const CanvasCall& paper = c.Calls().at(0);
        EXPECT_EQ(paper.kind, CallKind::FillRect);
        EXPECT_EQ((std::vector<int>{paper.x1, paper.y1, paper.x2, paper.y2}), (std::vector<int>{0, 0, W, H}));
        EXPECT_EQ(paper.brush, kColourWhite);

        // Axes: top line, then left side down and along the bottom.
        const auto lines = c.CallsOf(CallKind::LineTo);
        ASSERT_GE(lines.size(), 3u);
        EXPECT_EQ((std::vector<int>{lines[0].x1, lines[0].y1, lines[0].x2, lines[0].y2}),
                  (std::vector<int>{L, T, R, T}));
        EXPECT_EQ((std::vector<int>{lines[1].x1, lines[1].y1, lines[1].x2, lines[1].y2}),
                  (std::vector<int>{L, T, L, B}));
        EXPECT_EQ((std::vector<int>{lines[2].x1, lines[2].y1, lines[2].x2, lines[2].y2}),
                  (std::vector<int>{L, B, R, B}));

        // Edge-round number centred under R, then the titles and one label.
        const std::string edge = start == -1 ? "0" : "1";
        // The number shown is the index plus one, so -1 reads 0 and 0 reads 1. The second X is the
        // large background title; without data there are no receiver texts between the two titles.
        EXPECT_EQ(c.Texts(), (std::vector<std::string>{edge, "X", "X", "0.000"}));
        const CanvasCall* number = c.FindText(edge);
        EXPECT_EQ(number->x1, R - 3);
        EXPECT_EQ(number->y1, B + 1);
        const auto labels = TickLabels(c);
        ASSERT_EQ(labels.size(), 1u);
        // The label is centred on its row: half of the 13 pixel text height, rounded down, is 6.
        EXPECT_EQ(labels[0].y1, B - 6);
        EXPECT_TRUE(TickLines(c).empty());
        EXPECT_TRUE(c.CallsOf(CallKind::Ellipse).empty());
        EXPECT_EQ(c.CallsOf(CallKind::FillRect).size(), 1u);
        EXPECT_EQ(drawn.range.lo, 0);
        EXPECT_EQ(drawn.range.hi, 0);
    }
}

TEST(GraphDrawing, TitlesAndBackgroundTitle) {
    tGroup group;
    Fill(group[0], "GPSA X", {{1.0}, {2.0}});
    Fill(group[2], "GPSC X", {{1.0}});
    tGraphSetup g = SetupFor(group);
    RecordingCanvas c;
    // Room for the whole line; "-0.500" is wider than the classic margin.
    const int l = DrawGraph(c, g, 500, H, 1).left;
    // The values 1 and 2 are drawn relative to their average of 1.5, which gives labels such as
    // -0.500. Six characters take 36 pixels, and 2 more separate them from the axis.
    EXPECT_EQ(l, 36 + 2);

    const auto texts = c.CallsOf(CallKind::TextOut);
    ASSERT_GE(texts.size(), 5u);
    // Title ends above the top axis; the briefs follow it along the top.
    EXPECT_EQ(texts[1].text, "X");
    EXPECT_EQ(texts[1].x1, l);
    EXPECT_EQ(texts[1].y1, 0);
    EXPECT_EQ(texts[1].font, kColourBlack);
    // The texts are recorded in drawing order: edge number, title, one text per receiver with
    // data, background title, tick labels. Receivers 1 and 3 are empty here, so receiver 2 follows
    // receiver 0 directly, starting where that text ends.
    const std::string brief0 = "  GPSA X " + StatsBrief(group[0]);
    EXPECT_EQ(texts[2].text, brief0);
    EXPECT_EQ(texts[2].x1, l + 6);
    EXPECT_EQ(texts[2].font, ReceiverColour(0));
    EXPECT_EQ(texts[3].text, "  GPSC X " + StatsBrief(group[2]));
    EXPECT_EQ(texts[3].x1, l + 6 + 6 * static_cast<int>(brief0.size()));
    EXPECT_EQ(texts[3].font, ReceiverColour(2));
    // Large grey title, left-aligned and centred in the plot area.
    EXPECT_EQ(texts[4].text, "X");
    EXPECT_EQ(texts[4].font, kColourGrey);
    EXPECT_EQ(texts[4].fontHeight, 158);  // Round(0.75 * 211)
    EXPECT_EQ(texts[4].x1, l + 5);
    // The plot is B - T = 211 rows high, so its middle lies 105 above B. The recorder measures
    // text as 13 rows at this font height too, hence the 6 for half the text.
    EXPECT_EQ(texts[4].y1, B - 211 / 2 - 6);
    // The enlarged font is for the background title alone: the height is back to normal afterwards
    // and the tick labels are black again.
    EXPECT_EQ(c.FontHeight(), kRecTextHeight);
    EXPECT_EQ(texts[5].font, kColourBlack);
}

// A canvas of 300 pixels is the narrowest the window draws, 560 its default.
TEST(GraphDrawing, TitleLineKeepsEveryReceiverNamedAndClickable) {
    tGroup group;
    std::vector<Pt> pts;
    for (int i = 0; i < 115; ++i) pts.push_back({0.01 * (i % 7)});
    for (int r = 0; r < kReceivers; ++r)
        Fill(group[static_cast<size_t>(r)], std::string("Rover ") + "ABCD"[r] + " X", pts);
    struct Case {
        int width;
        bool hideD;
        bool whole;  // the line as it always was
    } cases[] = {{300, false, false}, {300, true, false},  {420, false, false},
                 {560, false, false}, {1400, false, true}, {1400, true, true}};
    for (const Case& k : cases) {
        tGraphSetup g = SetupFor(group);
        GraphView view;
        view.hidden[3] = k.hideD;
        RecordingCanvas c;
        const GraphGeometry drawn = DrawGraph(c, g, k.width, H, 114, view);
        const auto texts = c.CallsOf(CallKind::TextOut);
        for (int r = 0; r < kReceivers; ++r) {
            const auto& span = drawn.titleSpan[static_cast<size_t>(r)];
            const std::string whole =
                std::string("Rover ") + "ABCD"[r] + " X " + StatsBrief(group[static_cast<size_t>(r)]);
            // The full text is kept in titleText at each width, even where the canvas has room for
            // only a part of it.
            EXPECT_EQ(drawn.titleText[static_cast<size_t>(r)], whole);
            // The name's first character, after the two blanks, is on the canvas.
            const int nameX = span[0] + 2 * kRecCharWidth;
            EXPECT_LT(nameX, k.width) << "receiver " << r << " at " << k.width;
            EXPECT_EQ(ReceiverAtTitle(drawn, nameX, T / 2), r) << "receiver " << r << " at " << k.width;
            // Texts 0 and 1 are the edge number and the title, so receiver r is text 2 + r. A
            // hidden receiver keeps its place in the line and still answers a click; only its
            // colour changes.
            const CanvasCall& text = texts.at(static_cast<size_t>(2 + r));
            EXPECT_EQ(text.x1, span[0]);
            EXPECT_EQ(text.font, r == 3 && k.hideD ? kColourHidden : ReceiverColour(r));
            if (k.whole) {
                EXPECT_EQ(text.text, "  " + whole);
            }
        }
    }
}

// The margin is the widest label plus 2 pixels but never less than 34. The widths of 7 and 11
// characters include the separators between thousands: 2480.0 alone has six characters and
// 1234567.0 nine.
TEST(GraphDrawing, MarginHoldsTheWidestTickLabel) {
    struct Case {
        const char* name;
        std::vector<Pt> pts;
        int decimals;
        double step;
        int margin;
    } cases[] = {
        {"labels no wider than X.XXX keep the classic margin", {{0.01}, {0.02}}, 3, 0.01, L},
        {"TTF in the thousands", {{1230.0}, {2480.0}, {1875.5}}, 1, 10, 7 * kRecCharWidth + 2},
        {"millions", {{1234567.0}, {1234999.0}}, 1, 10, 11 * kRecCharWidth + 2},
    };
    for (const Case& k : cases) {
        tGroup group;
        Fill(group[0], "A", k.pts);
        tGraphSetup g = SetupFor(group, "TTF");
        g.Ynorm = false;
        g.Bipolar = false;
        g.YNDP = k.decimals;
        g.Yincr = k.step;
        RecordingCanvas c;
        const GraphGeometry drawn = DrawGraph(c, g, W, H, static_cast<int>(k.pts.size()) - 1);
        EXPECT_EQ(drawn.left, k.margin) << k.name;
        const auto labels = TickLabels(c, drawn.left);
        ASSERT_GE(labels.size(), 2u) << k.name;
        for (const CanvasCall& label : labels) EXPECT_GE(label.x1, 0) << k.name << ": " << label.text;
        // The axis, the background title and the rounds move with it.
        const auto lines = c.CallsOf(CallKind::LineTo);
        EXPECT_EQ(lines.at(1).x1, drawn.left) << k.name;
        EXPECT_EQ(c.CallsOf(CallKind::TextOut).at(1).x1, drawn.left) << k.name;
        for (const CanvasCall& dot : c.CallsOf(CallKind::Ellipse)) EXPECT_GT(dot.x1 + 2, drawn.left) << k.name;
    }
}

TEST(GraphDrawing, FixedRangeTicks) {
    tResultSet results;
    tGraphSetups setups;
    InitGraphSetups(setups, results);
    ApplyFixRange(setups, true);

    // X: -0.04 .. 0.03; the running sum passes 0.04 before reaching it.
    // "-0.040" is a character wider than "X.XXX" and widens the margin.
    {
        RecordingCanvas c;
        tGraphSetup g = setups[GraphId::X];
        const int l = DrawGraph(c, g, W, H, -1).left;
        EXPECT_EQ(l, 36 + 2);
        const auto labels = TickLabels(c, l);
        ASSERT_EQ(labels.size(), 8u);
        EXPECT_EQ(labels.front().text, "-0.040");
        EXPECT_EQ(labels.back().text, "0.030");
        const auto lines = TickLines(c, l);
        // Labels run from -0.04 to 0.03 in steps of 0.01, which makes eight; the lowest has no
        // grid line. Zero is the fourth line from the bottom, index 3, and lies halfway at (224 +
        // 13 + 1) / 2 = 119.
        ASSERT_EQ(lines.size(), 7u);  // none on row B (the axis)
        for (const CanvasCall& l : lines) EXPECT_NE(l.y1, T + 1);
        int zero = 0;
        for (const CanvasCall& l : lines) zero += l.pen == g.cAvg;
        EXPECT_EQ(zero, 1);
        EXPECT_EQ(lines[3].pen, g.cAvg);
        EXPECT_EQ(lines[3].y1, (B + T + 1) / 2);
        EXPECT_EQ(lines[0].pen, g.cTick);
    }
    // dXY: 0 .. 0.08, top tick drawn on row T + 1.
    {
        RecordingCanvas c;
        tGraphSetup g = setups[GraphId::dXY];
        DrawGraph(c, g, W, H, -1);
        const auto labels = TickLabels(c);
        // From 0 the running sum reaches 0.08 without passing it, so the ninth label is drawn
        // here, unlike the last one of X. Five characters fit, so the margin stays at 34.
        ASSERT_EQ(labels.size(), 9u);
        EXPECT_EQ(labels.back().text, "0.080");
        const auto lines = TickLines(c);
        ASSERT_EQ(lines.size(), 8u);
        EXPECT_EQ(lines.back().y1, T + 1);
    }
}

// A span of 0.6 would need 60 steps of 0.01, so the step doubles twice to 0.04. Ticks count from
// the minimum and not from zero: they go from -0.02 to 0.02, which is why no zero line appears.
// The fifteenth is -0.3 + 14 * 0.04 = 0.26.
TEST(GraphDrawing, WideRangeDoublesStepFromYMin) {
    tGroup group;
    Fill(group[0], "A", {{-0.3}, {0.3}});
    tGraphSetup g = SetupFor(group);
    RecordingCanvas c;
    const GraphGeometry drawn = DrawGraph(c, g, W, H, 1);
    const int l = drawn.left;
    EXPECT_NEAR(drawn.range.lo, -0.3, 1e-12);
    EXPECT_NEAR(drawn.range.hi, 0.3, 1e-12);
    const auto labels = TickLabels(c, l);
    ASSERT_EQ(labels.size(), 15u);
    EXPECT_EQ(labels[0].text, "-0.300");
    EXPECT_EQ(labels[1].text, "-0.260");
    EXPECT_EQ(labels.back().text, "0.260");
    for (const CanvasCall& line : TickLines(c, l)) EXPECT_EQ(line.pen, g.cTick) << "no zero line";
}

TEST(GraphDrawing, AutoRangeSnapsOutward) {
    struct Case {
        const char* name;
        std::vector<Pt> pts;
        double yincr, yMin, yMax;
    } cases[] = {
        {"TTF 25..63.2 step 10", {{25}, {40}, {63.2}}, 10, 10, 70},
        {"negative max", {{-0.83}, {-0.25}}, 0.1, -0.9, -0.1},
        {"multiples stay", {{20}, {40}}, 10, 20, 40},
        {"invalid points ignored", {{25}, {1000, false}, {30}}, 10, 10, 30},
    };
    for (const Case& k : cases) {
        tGroup group;
        Fill(group[1], "B", k.pts);
        tGraphSetup g = SetupFor(group, "TTF");
        g.Ynorm = false;
        g.Bipolar = false;
        g.Yincr = k.yincr;
        RecordingCanvas c;
        // Index 10 lies beyond the end of these short series, and the range still comes from their
        // valid points.
        const ValueRange range = DrawGraph(c, g, W, H, 10).range;
        EXPECT_NEAR(range.lo, k.yMin, 1e-9) << k.name;
        EXPECT_NEAR(range.hi, k.yMax, 1e-9) << k.name;
    }
}

TEST(GraphDrawing, BadFixDotsAreRedLinesKeepReceiverColour) {
    tGroup group;
    Fill(group[0], "A", {{0.01}, {0.02}, {0.03}});
    group[0].Pnt.SetBadFIX(1, true);
    tGraphSetup g = SetupFor(group);
    g.Ynorm = false;
    RecordingCanvas c;
    const GraphGeometry drawn = DrawGraph(c, g, W, H, 2);
    EXPECT_EQ(drawn.XOfStep(1), R - P);

    const auto dots = c.CallsOf(CallKind::Ellipse);
    ASSERT_EQ(dots.size(), 3u);
    // Newest at the right edge, older ones P further left each.
    EXPECT_EQ(dots[0].x1, R - 2);
    EXPECT_EQ(dots[1].x1, R - P - 2);
    EXPECT_EQ(dots[2].x1, R - 2 * P - 2);
    EXPECT_EQ(dots[0].pen, ReceiverColour(0));
    EXPECT_EQ(dots[1].pen, kColourRed);
    EXPECT_EQ(dots[1].brush, kColourRed);
    EXPECT_EQ(dots[2].pen, ReceiverColour(0));

    int joins = 0;
    for (const CanvasCall& l : c.CallsOf(CallKind::LineTo)) {
        // Joining lines run from the newer dot to the older one, P pixels to the left. The test on
        // x1 leaves out the bar marks, which lie to the right of R.
        if (l.x1 - l.x2 != P || l.x1 > R) continue;
        ++joins;
        EXPECT_EQ(l.pen, ReceiverColour(0));
        EXPECT_EQ(l.penWidth, g.Hairline);
    }
    EXPECT_EQ(joins, 2);
}

// An invalid round has no height to draw, so it is marked in a strip below the plot, on a row that
// depends on the receiver: 238 for receiver 0 and 226 for receiver 3, both under B = 224.
TEST(GraphDrawing, InvalidRoundsMarkBottomStripAndBreakLine) {
    tGroup group;
    Fill(group[0], "A", {{0.01}, {0, false}, {0.03}});
    Fill(group[3], "D", {{0, false}});
    tGraphSetup g = SetupFor(group);
    RecordingCanvas c;
    DrawGraph(c, g, W, H, 2);

    const auto receiver0 = EllipsesAt(c, R - P);
    ASSERT_EQ(receiver0.size(), 1u);
    EXPECT_EQ(receiver0[0].y1 + 2, H - 2);
    EXPECT_EQ(receiver0[0].pen, ReceiverColour(0));
    // Receiver 3 has one point only, so it sits at the right edge.
    bool found3 = false;
    for (const CanvasCall& e : EllipsesAt(c, R))
        if (e.pen == ReceiverColour(3)) {
            found3 = true;
            EXPECT_EQ(e.y1 + 2, H - 14);
        }
    EXPECT_TRUE(found3);
    // Grid lines run left to right and these points have no error line, so a sloping line drawn
    // leftward inside the plot could only be a join across the invalid round.
    for (const CanvasCall& l : c.CallsOf(CallKind::LineTo))
        EXPECT_FALSE(l.x1 <= R && l.x1 > l.x2 && l.y1 != l.y2) << "no joining line across the gap";
}

TEST(GraphDrawing, ShorterReceiverStartsAtRightEdge) {
    tGroup group;
    Fill(group[0], "A", {{0.01}, {0.02}, {0.03}, {0.04}});
    Fill(group[1], "B", {{0.05}});
    tGraphSetup g = SetupFor(group);
    RecordingCanvas c;
    // Each receiver's newest point sits at R, however few it has. The single point of B therefore
    // shares the column of A's fourth, and edgeRound follows the start index.
    EXPECT_EQ(DrawGraph(c, g, W, H, 3).edgeRound, 3);
    const auto atEdge = EllipsesAt(c, R);
    ASSERT_EQ(atEdge.size(), 2u);
    EXPECT_EQ(atEdge[0].pen, ReceiverColour(0));
    EXPECT_EQ(atEdge[1].pen, ReceiverColour(1));

    // Rounds stop at the left axis.
    tGroup many;
    std::vector<Pt> pts(200, Pt{0.01});
    Fill(many[0], "A", pts);
    tGraphSetup gm = SetupFor(many);
    RecordingCanvas cm;
    DrawGraph(cm, gm, W, H, 199);
    // Dots go left from 240 in steps of 5 while they stay right of the axis: (240 - 34 - 1) / 5 +
    // 1 = 42 dots, the last at 240 - 41 * 5 = 35.
    EXPECT_EQ(cm.CallsOf(CallKind::Ellipse).size(), static_cast<size_t>((R - L - 1) / P + 1));
}

TEST(GraphDrawing, SummaryBars) {
    tGroup group;
    Fill(group[0], "A", {{1.0}, {1.1}, {1.3}});
    Fill(group[2], "C", {{5.0}, {5.2}});
    for (bool norm : {true, false}) {
        tGraphSetup g = SetupFor(group);
        g.Ynorm = norm;
        g.Bipolar = norm;
        RecordingCanvas c;
        const ValueRange range = DrawGraph(c, g, W, H, 2).range;
        // The scale is rebuilt from the returned range: the minimum lies on row B and the maximum
        // on row T + 1, which gives T - B + 1 = -210 pixels for the whole span.
        GraphScale scale{range.lo, (T - B + 1.0) / (range.hi - range.lo), B};

        const auto fills = c.CallsOf(CallKind::FillRect);
        ASSERT_EQ(fills.size(), 3u) << "paper and two bars";
        for (int n = 0; n < 2; ++n) {
            const int i = n == 0 ? 0 : 2;
            const tStats& st = group[static_cast<size_t>(i)];
            const double base = norm ? st.Avg : 0;
            const CanvasCall& bar = fills[static_cast<size_t>(n + 1)];
            // The slot depends on the receiver's index and not on the order of drawing, so
            // receiver 2 starts at 243 + 28 = 271 although receiver 1 has no bar.
            const int xb = S + i * 14;
            EXPECT_EQ(bar.brush, ReceiverColour(i));
            EXPECT_EQ((std::vector<int>{bar.x1, bar.y1, bar.x2, bar.y2}),
                      (std::vector<int>{xb, scale.ValueToY(st.Min - base), xb + 11, scale.ValueToY(st.Max - base)}))
                << "norm " << norm;

            // Normalised graphs show distances from the average, so the deviation marks centre on
            // 0; otherwise they centre on the average itself. The marks are a lower line, an upper
            // line and an upright joining them.
            const double centre = norm ? 0 : st.Avg;
            const int lo = scale.ValueToY(centre - st.StdDev), hi = scale.ValueToY(centre + st.StdDev);
            std::vector<std::vector<int>> marks;
            for (const CanvasCall& l : c.CallsOf(CallKind::LineTo))
                if (l.pen == kColourYellow && l.penWidth == 3 && l.x1 >= xb && l.x1 <= xb + 11)
                    marks.push_back({l.x1, l.y1, l.x2, l.y2});
            EXPECT_EQ(marks, (std::vector<std::vector<int>>{
                                 {xb, lo, xb + 11, lo}, {xb, hi, xb + 11, hi}, {xb + 5, lo, xb + 5, hi}}))
                << "norm " << norm;
        }
        EXPECT_EQ(c.PenWidth(), 1);
    }
}

// Extreme input must still give a bounded number of ticks and bounded coordinates. The span from
// -1e308 to 1e308 overflows to infinity, a step of 0 would never advance, and adding 0.01 to 1e20
// leaves the double unchanged, so the tick loop cannot rely on its sum reaching the maximum.
TEST(GraphDrawing, HostileValuesStayBounded) {
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        const char* name;
        std::vector<Pt> pts;
        bool fixed;
        double yMin, yMax, yincr;
    } cases[] = {
        {"huge values", {{1e308}, {-1e308}, {1.0, true, 1e308}}, false, 0, 0, 0.01},
        {"infinite and NaN values", {{inf}, {nan}, {-inf}, {1.0, true, nan}}, false, 0, 0, 0.01},
        {"NaN range", {{1.0}}, true, nan, nan, 0.01},
        {"infinite range", {{1.0}}, true, -inf, inf, 0.01},
        {"zero step", {{0.0}, {5.0}}, false, 0, 0, 0.0},
        {"sum stops growing", {{1e20}, {1e20}}, false, 0, 0, 0.01},
    };
    for (const Case& k : cases) {
        for (bool norm : {true, false}) {
            tGroup group;
            Fill(group[0], "A", k.pts);
            tGraphSetup g = SetupFor(group);
            g.Ynorm = norm;
            g.Yincr = k.yincr;
            if (k.fixed) {
                // The automatic range is switched off at both ends so that the NaN and infinite
                // bounds reach the drawing.
                g.YautoMin = g.YautoMax = false;
                g.YMin = k.yMin;
                g.YMax = k.yMax;
            }
            RecordingCanvas c;
            const GraphGeometry drawn = DrawGraph(c, g, W, H, static_cast<int>(k.pts.size()) - 1);
            EXPECT_LE(TickLabels(c, drawn.left).size(), static_cast<size_t>(kMaxTicks)) << k.name;
            EXPECT_LE(drawn.left, W / 3) << k.name << ": labels of hundreds of digits leave a plot";
            // The allowance is twice the clamp because an offset can be added to a row already at
            // the limit, as an error line does with the centre of its dot.
            for (const CanvasCall& call : c.Calls())
                for (int v : {call.x1, call.y1, call.x2, call.y2}) EXPECT_LE(std::abs(v), 2 * kPixelLimit) << k.name;
        }
    }
}

}  // namespace
}  // namespace tally
