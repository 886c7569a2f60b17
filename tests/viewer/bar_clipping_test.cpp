// Error lines and summary bars cut to the plot, with an arrowhead where a
// mark goes on beyond the range. W = 300, H = 240: T = 13, B = 224, so the
// plot rows run from 14 to 223; R = 240, S = 243.
#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

#include "stats/stats.h"
#include "tests/support/recording_canvas.h"
#include "viewer/graph/clipped_marks.h"
#include "viewer/graph/graph_drawing.h"

namespace tally {
namespace {

constexpr int W = 300, H = 240;
constexpr int T = 13, B = 224, R = 240, S = 243;
constexpr int kTop = T + 1, kBottom = B - 1;

struct Arrowhead {
    int x, tip;
    bool up;
    TColor colour;
    bool operator==(const Arrowhead&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Arrowhead& a) {
    return out << "{x " << a.x << ", tip " << a.tip << (a.up ? ", up" : ", down") << ", colour " << a.colour << "}";
}

// Three fills one after another, 1, 3 and 5 columns wide on rows stepping
// away from the tip, make an arrowhead.
std::vector<Arrowhead> ArrowheadsOf(const RecordingCanvas& c) {
    std::vector<Arrowhead> out;
    const auto& calls = c.Calls();
    auto isRow = [](const CanvasCall& f, int x, int row, int half) {
        return f.kind == CallKind::FillRect && f.x1 == x - half && f.x2 == x + half + 1 && f.y1 == row &&
               f.y2 == row + 1;
    };
    for (std::size_t i = 0; i + 2 < calls.size(); ++i) {
        const CanvasCall& tip = calls[i];
        if (!isRow(tip, tip.x1, tip.y1, 0)) continue;
        for (const int away : {1, -1})
            if (isRow(calls[i + 1], tip.x1, tip.y1 + away, 1) && isRow(calls[i + 2], tip.x1, tip.y1 + 2 * away, 2))
                out.push_back({tip.x1, tip.y1, away == 1, tip.brush});
    }
    return out;
}

std::vector<Arrowhead> ArrowheadsAt(const RecordingCanvas& c, int x) {
    std::vector<Arrowhead> out;
    for (const Arrowhead& a : ArrowheadsOf(c))
        if (a.x == x) out.push_back(a);
    return out;
}

std::vector<std::vector<int>> VerticalLinesAt(const RecordingCanvas& c, int x) {
    std::vector<std::vector<int>> out;
    for (const CanvasCall& l : c.CallsOf(CallKind::LineTo))
        if (l.x1 == x && l.x2 == x) out.push_back({l.y1, l.y2});
    return out;
}

TEST(BarClipping, LineIsCutToThePlotWithArrowheadsOnCutEnds) {
    constexpr TColor pen = 0x00123456;
    struct Case {
        const char* name;
        long long a, b;
        std::vector<std::vector<int>> lines;
        std::vector<Arrowhead> arrows;
    } cases[] = {
        {"inside", 50, 80, {{50, 80}}, {}},
        {"over the top", -500, 80, {{kTop, 80}}, {{7, kTop, true, pen}}},
        {"past the bottom", 50, 900, {{50, kBottom}}, {{7, kBottom, false, pen}}},
        {"through both",
         5000000000LL,
         -5000000000LL,
         {{kBottom, kTop}},
         {{7, kBottom, false, pen}, {7, kTop, true, pen}}},
        // The range's minimum lies on the bottom axis: no further to go.
        {"onto the bottom axis", 50, B, {{50, B}}, {}},
        {"wholly above", -50, kTop - 1, {}, {}},
        {"wholly below", B + 1, B + 40, {}, {}},
    };
    for (const Case& k : cases) {
        RecordingCanvas c;
        c.SetPenColor(pen);
        c.SetBrushColor(0x00ABCDEF);
        DrawClippedVerticalLine(c, 7, k.a, k.b, kTop, kBottom);
        EXPECT_EQ(VerticalLinesAt(c, 7), k.lines) << k.name;
        EXPECT_EQ(ArrowheadsOf(c), k.arrows) << k.name;
        EXPECT_EQ(c.BrushColor(), 0x00ABCDEFu) << k.name;
    }
}

void Fill(tStats& s, const std::string& title, const std::vector<std::tuple<double, double>>& points) {
    StatsClear(s);
    s.Title = title;
    for (const auto& [v, err] : points) StatsAdd(s, v, err, true);
    StatsCompute(s);
}

tGraphSetup SetupFor(const tGroup& group) {
    tGraphSetup g;
    InitGraphSetup(g);
    g.Title = "X";
    g.aSt = &group;
    return g;
}

TEST(BarClipping, FixedRangeCutsErrorBarsAndSummaryBars) {
    tGroup group;
    // Receiver A: an error of 5 cm on the older round, of 1 mm on the newer.
    Fill(group[0], "A", {{0.0, 0.05}, {0.002, 0.001}});
    // Receiver B: both values 5 cm off, beyond the range of +-1 cm.
    Fill(group[1], "B", {{-0.05, 0.0}, {0.05, 0.0}});
    tGraphSetup g = SetupFor(group);
    g.Ynorm = false;
    g.Bipolar = false;
    g.YautoMin = g.YautoMax = false;
    g.YMin = -0.01;
    g.YMax = 0.01;
    RecordingCanvas c;
    const GraphGeometry drawn = DrawGraph(c, g, W, H, 1);
    const int older = drawn.XOfStep(1);

    // Rows grow downwards: the line runs from value - error to value + error.
    EXPECT_EQ(VerticalLinesAt(c, older), (std::vector<std::vector<int>>{{kBottom, kTop}}));
    EXPECT_EQ(ArrowheadsAt(c, older), (std::vector<Arrowhead>{{older, kBottom, false, ReceiverColour(0)},
                                                              {older, kTop, true, ReceiverColour(0)}}));
    EXPECT_TRUE(ArrowheadsAt(c, R).empty()) << "the 1 mm bar lies inside";
    ASSERT_EQ(VerticalLinesAt(c, R).size(), 1u);

    // Receiver B's bar fills every plot row and points on both ways; A's
    // stays as the figures put it.
    const int xbA = S, xbB = S + 14;
    std::vector<CanvasCall> barA, barB;
    for (const CanvasCall& f : c.CallsOf(CallKind::FillRect)) {
        if (f.x1 == xbA && f.x2 == xbA + 11) barA.push_back(f);
        if (f.x1 == xbB && f.x2 == xbB + 11) barB.push_back(f);
    }
    ASSERT_EQ(barB.size(), 1u);
    EXPECT_EQ((std::vector<int>{barB[0].y1, barB[0].y2}), (std::vector<int>{kBottom + 1, kTop}));
    EXPECT_EQ(ArrowheadsAt(c, xbB + 5),
              (std::vector<Arrowhead>{{xbB + 5, kTop, true, g.cAxis}, {xbB + 5, kBottom, false, g.cAxis}}));
    ASSERT_EQ(barA.size(), 1u);
    EXPECT_EQ((std::vector<int>{barA[0].y1, barA[0].y2}),
              (std::vector<int>{drawn.values.ValueToY(0.0), drawn.values.ValueToY(0.002)}));
    EXPECT_TRUE(ArrowheadsAt(c, xbA + 5).empty());

    // The values themselves stay where they lie, above and below the plot.
    int outside = 0;
    for (const CanvasCall& e : c.CallsOf(CallKind::Ellipse))
        if (e.pen == ReceiverColour(1)) outside += e.y2 < T || e.y1 > B;
    EXPECT_EQ(outside, 2);
}

TEST(BarClipping, RobustRangeMarksWhatGoesOnBeyondIt) {
    tGroup group;
    std::vector<std::tuple<double, double>> points;
    for (int i = 0; i < 40; ++i) points.emplace_back(0.01 * (i % 3 - 1), 0.001);
    points[38] = {0.0, 0.5};  // a kept value with a half-metre error
    points[39] = {2.0, 0.0};  // a bad fix two metres off
    Fill(group[0], "A", points);
    group[0].Pnt.SetBadFIX(39, true);
    tGraphSetup g = SetupFor(group);
    GraphView view;
    view.robust = true;
    RecordingCanvas c;
    const GraphGeometry drawn = DrawGraph(c, g, W, H, 39, view);
    ASSERT_LT(drawn.range.hi, 0.1);

    const int x = drawn.XOfStep(1);
    EXPECT_EQ(VerticalLinesAt(c, x), (std::vector<std::vector<int>>{{kBottom, kTop}}));
    EXPECT_EQ(ArrowheadsAt(c, x).size(), 2u);
    EXPECT_TRUE(ArrowheadsAt(c, drawn.XOfStep(2)).empty());

    // The bad fix stretches the summary bar past the top, and its spread
    // past both ends.
    EXPECT_EQ(ArrowheadsAt(c, S + 5),
              (std::vector<Arrowhead>{{S + 5, kTop, true, g.cAxis}, {S + 5, kBottom, false, g.cAxis}}));
}

}  // namespace
}  // namespace tally
