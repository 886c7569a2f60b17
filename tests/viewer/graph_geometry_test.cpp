// The geometry a drawing returns: the one mapping between rounds and
// columns, values and rows, that hover, clicks and zoom read back.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "stats/stats.h"
#include "tests/support/recording_canvas.h"
#include "viewer/graph/graph_drawing.h"

namespace tally {
namespace {

// Sets just the members that place rounds on columns. The value scale is not assigned here, so a
// test that needs rows builds its own GraphScale.
GraphGeometry Plot(int right, RoundScale scale, int edgeRound) {
    GraphGeometry g;
    g.left = 34;
    g.right = right;
    g.scale = scale;
    g.edgeRound = edgeRound;
    return g;
}

TEST(GraphGeometry, PointerColumnToRound) {
    struct Case {
        const char* name;
        GraphGeometry geometry;
        int x;
        std::optional<std::int64_t> round;
    };
    const RoundScale five = ScaleOfLevel(1, 5);
    // The distance left of the right edge, divided by the pixels a round takes, gives the steps
    // back from the edge round. At 5 px, x = 937 is 3 / 5 = 0.6 steps, which rounds to 1 and gives
    // 98, while 938 is 0.4 and stays on 99. The answer is not limited to rounds that exist: x = 10
    // is 186 steps back and gives -87, so a caller must check the range itself.
    const std::vector<Case> cases = {
        {"at the edge", Plot(940, five, 99), 940, 99},
        {"one step left", Plot(940, five, 99), 935, 98},
        {"nearer the edge round", Plot(940, five, 99), 938, 99},
        {"nearer the next round", Plot(940, five, 99), 937, 98},
        {"half a step rounds to even 0", Plot(100, ScaleOfLevel(1, 4), 10), 98, 10},
        {"one and a half steps round to even 2", Plot(100, ScaleOfLevel(1, 4), 10), 94, 8},
        {"right of the edge, over the bars", Plot(940, five, 99), 960, 103},
        {"left of the axis", Plot(940, five, 99), 10, -87},
        {"level 2: 2.5 px, nearest round", Plot(940, ScaleOfLevel(2, 5), 99), 932, 96},
        {"level 4: the newest round of the column", Plot(940, ScaleOfLevel(4, 5), 99), 936, 92},
        {"fit: the leftmost column holds the oldest round", Plot(234, FitScale(20000, 200, 5), 19999), 35, 0},
        {"edge round of an empty set: nothing drawn", Plot(940, five, -1), 940, std::nullopt},
        {"no plot columns", Plot(34, five, 99), 34, std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(c.geometry.RoundAtX(c.x), c.round) << c.name;
}

TEST(GraphGeometry, RoundsComeBackFromTheirColumns) {
    for (int level : {1, 2, 3, 4, 11}) {
        const GraphGeometry g = Plot(940, ScaleOfLevel(level, 5), 5000);
        // Round 10 lies 4990 * 5 = 24950 columns left of the edge at level 1, far outside the
        // plot, and must still come back exactly.
        for (std::int64_t round : {5000, 4999, 4990, 4321, 10}) {
            const int x = g.XOfRound(round);
            // Dereferencing needs a geometry with plot columns and an edge round of 0 or more, as
            // set up above; otherwise RoundAtX returns nullopt.
            const std::int64_t back = *g.RoundAtX(x);
            if (g.scale.PerRound()) {
                EXPECT_EQ(back, round) << "level " << level;
            } else {
                // A column covers several rounds and answers with its newest.
                EXPECT_GE(back, round) << "level " << level;
                // At level 4 a round takes 0.625 px, so round 4999 shares column 940 with 5000 and
                // comes back as 5000. Mapping that answer again must not move to another column.
                EXPECT_EQ(g.XOfRound(back), x) << "level " << level;
            }
        }
    }
    // Far beyond any canvas the columns stop at the pixel limit.
    EXPECT_EQ(Plot(940, ScaleOfLevel(1, 5), 1 << 30).XOfRound(0), -kPixelLimit);
}

TEST(GraphGeometry, ValuesToRowsAndBack) {
    struct Case {
        const char* name;
        double yMin, k;
        double v;
        int row;
    };
    // Rows as DrawGraph sets them up: B = 224, T = 13, 0.1 from -0.05.
    const double k = (13 - 224 + 1.0) / 0.1;
    // A row is 224 + (v - yMin) * k. Rows grow downwards, so k is negative for a real range: -210
    // / 0.1 = -2100, and 0.0 lands on 224 - 105 = 119. With the k of 1 used for a zero range,
    // larger values go down instead, 4.5 to row 226.
    const std::vector<Case> cases = {
        {"the minimum sits on the base row", -0.05, k, -0.05, 224},
        {"the maximum one below the title row", -0.05, k, 0.05, 14},
        {"zero halfway", -0.05, k, 0.0, 119},
        {"zero range keeps one pixel a unit", 2.5, 1.0, 2.5, 224},
        {"zero range, a value above", 2.5, 1.0, 4.5, 226},
    };
    for (const Case& c : cases) EXPECT_EQ((GraphScale{c.yMin, c.k, 224}).ValueToY(c.v), c.row) << c.name;
}

TEST(GraphGeometry, DrawingReturnsWhereItDrew) {
    // 6 px a character, 13 px a text: T = 13, B = 224, L = 34, R = 240.
    tGroup group;
    StatsClear(group[0]);
    group[0].Title = "A";
    for (double v : {0.01, 0.02, 0.03, 0.05}) StatsAdd(group[0], v, 0, true);
    StatsCompute(group[0]);
    tGraphSetup s;
    InitGraphSetup(s);
    s.Title = "X";
    s.aSt = &group;
    // The dots are compared with the raw V of each point below, so the values must be drawn as
    // they are.
    s.Ynorm = false;
    RecordingCanvas c;
    const GraphGeometry g = DrawGraph(c, s, 300, 240, 3);
    EXPECT_EQ((std::vector<int>{g.left, g.right, g.top, g.bottom}), (std::vector<int>{34, 240, 13, 224}));
    EXPECT_EQ(g.edgeRound, 3);
    EXPECT_EQ(g.scale, ScaleOfLevel(1, 5));
    EXPECT_EQ(g.values.ValueToY(g.range.lo), g.bottom);
    EXPECT_EQ(g.values.ValueToY(g.range.hi), g.top + 1);
    // Every round's dot is centred where the geometry puts the round.
    const auto dots = c.CallsOf(CallKind::Ellipse);
    ASSERT_EQ(dots.size(), 4u);
    // Dots are recorded from the newest round to the oldest: the first belongs to round 3 at
    // column 240, the next to round 2 at 235.
    for (std::size_t i = 0; i < dots.size(); ++i) {
        const int round = 3 - static_cast<int>(i);
        EXPECT_EQ((dots[i].x1 + dots[i].x2) / 2, g.XOfRound(round));
        EXPECT_EQ((dots[i].y1 + dots[i].y2) / 2, g.values.ValueToY(group[0].Pnt[static_cast<std::size_t>(round)].V));
    }
    // An invalid setup draws nothing and leaves no rounds behind.
    tGraphSetup invalid = s;
    invalid.valid = false;
    EXPECT_FALSE(DrawGraph(c, invalid, 300, 240, 3).HasRounds());
}

}  // namespace
}  // namespace tally
