// Browsing long runs: every round reachable by the scroll bar and the keys
// at any zoom, and the zoom level as it is shown.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "viewer/graph/graph_geometry.h"
#include "viewer/graph/round_browse.h"

namespace tally {
namespace {

// Pins the arithmetic of moving through a run: the scroll bar's range, the wheel's step, the keys'
// effect on cursor and view, and the number of rounds a zoom level shows. A view is named by the
// newest round on screen, at its right edge, so the other rounds shown are the older ones before
// it. Each test feeds a table of plain values to one or two functions, with no window and no state
// kept between cases.
TEST(RoundBrowse, ScrollRangeIsTheRunInRoundsAtTheZoom) {
    struct Case {
        const char* name;
        std::int64_t rounds, visible, perColumn;
        // The first two values bound the edge round: min(rounds, visible) - 1, where the oldest
        // round is still on screen, and rounds - 1. For 250,000 rounds and 84 visible that is 83
        // to 249999. The page and the step follow, both 1 for an empty run.
        ScrollRange range;
    };
    const std::vector<Case> cases = {
        {"empty run", 0, 84, 1, {0, 0, 1, 1}},
        {"one round", 1, 84, 1, {0, 0, 84, 1}},
        {"shorter than a screen", 40, 84, 1, {39, 39, 84, 1}},
        {"250,000 rounds at 5 px", 250000, 84, 1, {83, 249999, 84, 1}},
        {"zoomed out: one step per column", 250000, 1344, 16, {1343, 249999, 1344, 16}},
        {"beyond an int: held at its end", std::int64_t{1} << 40, 84, 1, {83, 2147483647, 84, 1}},
    };
    for (const Case& c : cases) EXPECT_EQ(ScrollRangeOf(c.rounds, c.visible, c.perColumn), c.range) << c.name;
}

TEST(RoundBrowse, WheelScrollsATenthOfTheScreen) {
    struct Case {
        int delta;
        std::int64_t visible, rounds;
    };
    // A notch is 120, so the step is visible * delta / 1200 cut toward zero: 84 * 240 / 1200 =
    // 16.8 gives 16. Any turn but 0 moves at least one round, as -1 does here.
    const std::vector<Case> cases = {
        {120, 84, 8},  {-120, 84, -8}, {240, 84, 16}, {120, 1344, 134}, {120, 5, 1},
        {-30, 84, -2}, {15, 84, 1},    {-1, 84, -1},  {0, 84, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(WheelRounds(c.delta, c.visible), c.rounds) << "delta " << c.delta << ", visible " << c.visible;
}

TEST(RoundBrowse, KeysReachEveryRoundAndTheViewFollowsTheCursor) {
    struct Case {
        const char* name;
        // Cursor first, then the edge round; a cursor of -1 means none. With 84 visible, edge 550
        // shows rounds 467 to 550, so Left from 467 must pull the edge to 549, while Left from 500
        // leaves it alone.
        BrowsePlace from;
        BrowseKey key;
        std::int64_t rounds, visible;
        BrowsePlace to;
    };
    const std::vector<Case> cases = {
        {"first key: the cursor appears on the edge round", {-1, 999}, BrowseKey::Left, 1000, 84, {999, 999}},
        {"left inside the screen: the view stays", {500, 550}, BrowseKey::Left, 1000, 84, {499, 550}},
        {"left past the screen: the view scrolls one round", {467, 550}, BrowseKey::Left, 1000, 84, {466, 549}},
        {"right past the edge: the view scrolls", {550, 550}, BrowseKey::Right, 1000, 84, {551, 551}},
        {"right at the newest round: stays", {999, 999}, BrowseKey::Right, 1000, 84, {999, 999}},
        {"left at the first round: stays", {0, 83}, BrowseKey::Left, 1000, 84, {0, 83}},
        {"page up: a screen older", {500, 550}, BrowseKey::PageUp, 1000, 84, {416, 466}},
        {"page up near the start: first screen", {30, 90}, BrowseKey::PageUp, 1000, 84, {0, 83}},
        {"page down near the end: last screen", {980, 990}, BrowseKey::PageDown, 1000, 84, {999, 999}},
        {"home: the first round at the left edge", {500, 550}, BrowseKey::Home, 1000, 84, {0, 83}},
        {"end: the newest round at the edge", {5, 83}, BrowseKey::End, 1000, 84, {999, 999}},
        {"home without a cursor", {-1, 999}, BrowseKey::Home, 1000, 84, {0, 83}},
        {"a run shorter than a screen", {3, 9}, BrowseKey::Home, 10, 84, {0, 9}},
        {"zoomed out: a page is thousands of rounds",
         {200000, 200000},
         BrowseKey::PageUp,
         250000,
         21504,
         {178496, 178496}},
        {"empty run: nothing moves", {-1, -1}, BrowseKey::End, 0, 84, {-1, -1}},
        {"a cursor beyond a shortened run starts again at the edge",
         {5000, 999},
         BrowseKey::Left,
         1000,
         84,
         {999, 999}},
    };
    for (const Case& c : cases) EXPECT_EQ(Browse(c.from, c.key, c.rounds, c.visible), c.to) << c.name;
}

TEST(RoundBrowse, VisibleRoundsAndTheLevelAsShown) {
    struct Case {
        const char* name;
        RoundScale scale;
        int columns;
        std::int64_t visible;
        // Three significant digits at most: 204.8 reads as 205.
        const char* text;
    };
    // Each level halves the pixels per round, from 10 at level 0. A fit puts the newest and oldest
    // rounds on the first and last columns, so 115 rounds have 114 gaps over 419 columns: 419 /
    // 114 = 3.675, shown as 3.68.
    const std::vector<Case> cases = {
        {"20 px", ScaleOfLevel(-1, 5), 420, 21, "20 px/round"},
        {"10 px", ScaleOfLevel(0, 5), 420, 42, "10 px/round"},
        {"5 px", ScaleOfLevel(1, 5), 420, 84, "5 px/round"},
        {"2.5 px", ScaleOfLevel(2, 5), 420, 168, "2.5 px/round"},
        {"1.25 px", ScaleOfLevel(3, 5), 420, 336, "1.25 px/round"},
        {"1.6 rounds a column", ScaleOfLevel(4, 5), 420, 672, "1.6 rounds/px"},
        {"204.8 rounds a column", ScaleOfLevel(11, 5), 420, 86016, "205 rounds/px"},
        {"fit of 250,000 rounds: the last column runs past the oldest", FitScale(250000, 420, 5), 420, 250596,
         "597 rounds/px"},
        {"fit of 115 rounds", FitScale(115, 420, 5), 420, 115, "3.68 px/round"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(VisibleSteps(c.scale, c.columns), c.visible);
        EXPECT_EQ(ScaleText(c.scale), c.text);
    }
}

}  // namespace
}  // namespace tally
