/*
 * Checks the path from a result set to a drawn graph. InitGraphSetups ties each setup to a group
 * inside the result set, ApplyFixRange then switches the value axes between fixed and automatic,
 * and GraphStartRound turns a scroll position into the round at the right edge. The setups keep
 * pointers into the result set, so each test declares the results first and they outlive the
 * setups.
 */
#include <gtest/gtest.h>

#include <cstddef>

#include "results/result_set.h"
#include "stats/stats.h"
#include "tests/support/recording_canvas.h"
#include "viewer/graph/graph_setups.h"

namespace tally {
namespace {

TEST(GraphSetups, TitlesGroupsAndOverrides) {
    tResultSet results;
    tGraphSetups s;
    InitGraphSetups(s, results);

    struct Case {
        const tGraphSetup* g;
        const char* title;
        const tGroup* group;
        bool bipolar, norm;
        double yincr;
        int ndp;
    } cases[] = {
        {&s[GraphId::X], "X", &results.StatX, true, true, 0.01, 3},
        {&s[GraphId::Y], "Y", &results.StatY, true, true, 0.01, 3},
        {&s[GraphId::H], "H", &results.StatH, true, true, 0.02, 3},
        {&s[GraphId::dXY], "dXY", &results.StatdXY, false, false, 0.01, 3},
        {&s[GraphId::TTF], "TTF", &results.StatTTF, false, false, 10.0, 1},
    };
    // Groups are compared by address: a setup must point at the live group, not at a copy or at
    // another group with equal contents.
    for (const Case& c : cases) {
        EXPECT_EQ(c.g->Title, c.title);
        EXPECT_EQ(c.g->aSt, c.group) << c.title;
        EXPECT_EQ(c.g->Bipolar, c.bipolar) << c.title;
        EXPECT_EQ(c.g->Ynorm, c.norm) << c.title;
        EXPECT_EQ(c.g->Yincr, c.yincr) << c.title;
        EXPECT_EQ(c.g->YNDP, c.ndp) << c.title;
        EXPECT_TRUE(c.g->valid && c.g->YautoMax && c.g->YautoMin) << c.title;
    }
}

TEST(GraphSetups, FixRangeSwitch) {
    tResultSet results;
    tGraphSetups s;
    InitGraphSetups(s, results);
    ApplyFixRange(s, true);
    struct Case {
        const tGraphSetup* g;
        double yMin, yMax;
    } fixedCases[] = {{&s[GraphId::X], -0.04, 0.04},
                      {&s[GraphId::Y], -0.04, 0.04},
                      {&s[GraphId::dXY], 0, 0.08},
                      {&s[GraphId::H], -0.1, 0.1}};
    for (const Case& c : fixedCases) {
        EXPECT_FALSE(c.g->YautoMax || c.g->YautoMin) << c.g->Title;
        EXPECT_EQ(c.g->YMin, c.yMin) << c.g->Title;
        EXPECT_EQ(c.g->YMax, c.yMax) << c.g->Title;
    }
    // The switch leaves TTF alone: it stays automatic and its maximum stays 0.
    EXPECT_TRUE(s[GraphId::TTF].YautoMax && s[GraphId::TTF].YautoMin);
    EXPECT_EQ(s[GraphId::TTF].YMax, 0);

    // Unticked: automatic again, the fixed values stay for empty graphs.
    ApplyFixRange(s, false);
    for (const Case& c : fixedCases) {
        EXPECT_TRUE(c.g->YautoMax && c.g->YautoMin) << c.g->Title;
        EXPECT_EQ(c.g->YMax, c.yMax) << c.g->Title;
    }
    EXPECT_TRUE(s[GraphId::TTF].YautoMax && s[GraphId::TTF].YautoMin);
}

TEST(GraphSetups, StartRound) {
    struct Case {
        std::size_t n;
        int position, max, expected;
    } cases[] = {
        {0, 1000, 1000, -1},  // empty: edge number reads 0
        {0, 0, 1000, 0},      // -0.0 rounds to 0: edge number reads 1
        {1, 1000, 1000, 0},  {11, 1000, 1000, 10}, {11, 0, 1000, 0},
        {11, 500, 1000, 5},  {3, 250, 1000, 0},  // 0.5 ties to even
        {3, 750, 1000, 2},                       // 1.5 ties to even
        {5, 2000, 1000, 4},  {5, -3, 1000, 0},   // position clamped
        {5, 0, 0, 4},        {0, 0, 0, -1},      // no range: newest
    };
    // The expected round is position / max * (n - 1), rounded with ties to even, after the
    // position is clamped to 0..max. For n = 11 at 500 of 1000 that is 0.5 * 10 = 5. An empty
    // group has n - 1 = -1, hence -1 at the full position.
    for (const Case& c : cases)
        EXPECT_EQ(StartRoundOf(c.n, c.position, c.max), c.expected)
            << "n " << c.n << " position " << c.position << " max " << c.max;

    tResultSet results;
    // Receivers of unequal length: the expected start is 7 - 1 = 6, from the seven points here and
    // not from the single one of the next receiver.
    for (int k = 0; k < 7; ++k) StatsAdd(results.StatdXY[0], k, 0, true);
    StatsAdd(results.StatdXY[1], 1, 0, true);
    tGraphSetups s;
    InitGraphSetups(s, results);
    EXPECT_EQ(GraphStartRound(s[GraphId::dXY], kScrollStartPosition, kScrollMax), 6);
    EXPECT_EQ(GraphStartRound(s[GraphId::X], kScrollStartPosition, kScrollMax), -1);

    // The empty result set reads 0 at the start position and 1 at Position 0.
    for (int position : {kScrollStartPosition, 0}) {
        // A new canvas for each position, so a number drawn in the first pass cannot satisfy the
        // second.
        RecordingCanvas c;
        tGraphSetup g = s[GraphId::X];
        DrawGraph(c, g, 300, 240, GraphStartRound(g, position, kScrollMax));
        // The number shown is the start round plus one: -1 reads 0 and round 0 reads 1.
        EXPECT_NE(c.FindText(position == 0 ? "1" : "0"), nullptr);
    }
}

}  // namespace
}  // namespace tally
