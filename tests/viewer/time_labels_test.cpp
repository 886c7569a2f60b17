// Time of day under the graphs: labels on their rounds' columns, never
// over each other or the edge round's number, none without a stamp.
#include "viewer/graph/time_labels.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "results/result_set.h"

namespace tally {
namespace {

// Times are counted in days, so the fraction is the time of day: kDay + 0.375 is 09:00.
constexpr double kDay = 45292.0;  // 1 Jan 2024
constexpr double kSecond = 1.0 / 86400.0;

// `n` rounds `interval` seconds apart from 09:00, the first `unstamped`
// before any time stamp.
tReceiverLines Lines(std::int64_t n, double interval, std::int64_t unstamped = 0, double start = kDay + 0.375) {
    // Round i is stamped i intervals after `start` even when earlier rounds have no stamp. With
    // 250 unstamped rounds of 90 s, round 250 carries 09:00 + 22500 s = 15:15.
    tReceiverLines lines;
    for (std::int64_t i = 0; i < n; ++i) {
        tLineInfo info;
        info.time = i < unstamped ? 0 : start + static_cast<double>(i) * interval * kSecond;
        lines.info.push_back(info);
    }
    // The index of the first round with a stamp, which must agree with the zero times written
    // above; 0 when all rounds are stamped.
    lines.firstTimed = static_cast<std::uint64_t>(unstamped);
    return lines;
}

// A plot 900 px wide with `edge` as its edge round. `rounds` counts only when `fit` is set, and
// `level` only when it is not, so the fit case's level 1 has no effect.
GraphGeometry Plot(int level, std::int64_t edge, std::int64_t rounds, bool fit = false) {
    GraphGeometry g;
    g.left = 40;
    g.right = 940;
    g.top = 13;
    g.bottom = 224;
    g.edgeRound = static_cast<int>(edge);
    g.scale = fit ? FitScale(rounds, g.right - g.left, 5) : ScaleOfLevel(level, 5);
    return g;
}

// A fixed 7 px a character keeps the expected positions independent of fonts: "16:15" is 35 px
// wide, "09:04:56" 56 px.
int WidthOf(const std::string& text) { return 7 * static_cast<int>(text.size()); }

TEST(TimeLabels, SpreadOverThePlotClearOfEachOtherAndTheEdgeNumber) {
    struct Case {
        const char* name;
        GraphGeometry plot;
        std::int64_t rounds;
        tReceiverLines lines;
        bool midnight;
        const char* firstText;  // the label nearest the edge
    };
    // The expected texts follow from the round under the label. In the first case round 290 lies
    // 26100 s after 09:00, which is 16:15. In the midnight case round 285 lies 25650 s after
    // 21:36, which is 04:43:30 the next day, shown without its seconds.
    const Case cases[] = {
        {"5 px a round, 90 s rounds", Plot(1, 299, 300), 300, Lines(300, 90), false, "16:15"},
        {"zoomed in, 1 s rounds: seconds", Plot(-1, 299, 300), 300, Lines(300, 1), false, "09:04:56"},
        {"zoomed out far", Plot(11, 99999, 100000), 100000, Lines(100000, 0.5), false, "21:33"},
        {"fit of a short run", Plot(1, 59, 60, true), 60, Lines(60, 90), false, "10:24"},
        {"across midnight: the date too", Plot(1, 299, 300), 300, Lines(300, 90, 0, kDay + 0.9), true, "2 Jan 04:43"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const RoundTimes times{&c.lines, c.midnight};
        // The last 14 px before the right border belong to the edge round's number, so labels have
        // to end left of 926, the limit the other tests pass as a literal.
        const int edgeLeft = c.plot.right - 14;
        const std::vector<TimeLabel> labels = PlaceTimeLabels(c.plot, c.rounds, times, WidthOf, edgeLeft);
        // Two labels at least, so that front() is valid and one pair of neighbours gets compared.
        ASSERT_GE(labels.size(), 2u);
        EXPECT_EQ(labels.front().text, c.firstText);
        // Labels come from the edge leftwards, so each is checked against the left end of the one
        // before it, and the first against the edge number.
        int previousLeft = edgeLeft;
        for (const TimeLabel& label : labels) {
            const int w = WidthOf(label.text);
            // A 35 px label at x covers x - 17 to x + 17. Its end, x + 18, must be strictly less
            // than the neighbour's left, which leaves at least one column clear.
            EXPECT_LT(label.x + (w + 1) / 2, previousLeft) << label.text << " overlaps its right neighbour";
            EXPECT_GE(label.x - w / 2, 0) << label.text;
            // On its round's own column.
            const auto round = c.plot.RoundAtX(label.x);
            ASSERT_TRUE(round.has_value());
            // Going from x to the round and back returns the same x only if the label stands
            // exactly on that round's column; a label set between columns would come back shifted.
            EXPECT_EQ(c.plot.XOfRound(*round), label.x);
            previousLeft = label.x - w / 2;
        }
    }
}

TEST(TimeLabels, RoundsWithoutAStampGetNone) {
    // The first 250 of 300 rounds came before the first time stamp.
    const tReceiverLines lines = Lines(300, 90, 250);
    const std::vector<TimeLabel> labels =
        PlaceTimeLabels(Plot(1, 299, 300), 300, RoundTimes{&lines, false}, WidthOf, 926);
    // Without this an empty result would pass the loop below unnoticed.
    ASSERT_FALSE(labels.empty());
    for (const TimeLabel& label : labels) EXPECT_GE(*Plot(1, 299, 300).RoundAtX(label.x), 250) << label.text;
    // No lines, no rounds: nothing.
    EXPECT_TRUE(PlaceTimeLabels(Plot(1, 299, 300), 300, RoundTimes{}, WidthOf, 926).empty());
    // A run without rounds has edge round -1; times being at hand must not produce a label.
    EXPECT_TRUE(PlaceTimeLabels(Plot(1, -1, 0), 0, RoundTimes{&lines, false}, WidthOf, 926).empty());
}

TEST(TimeLabels, KeepOffTheMarksOfRoundsWithoutAFix) {
    const GraphGeometry plot = Plot(1, 299, 300);
    const tReceiverLines lines = Lines(300, 90);
    const RoundTimes times{&lines, false};
    // Placed first with no marks, to learn which columns the labels choose on their own; the cases
    // below then put marks on exactly those columns.
    const std::vector<TimeLabel> free = PlaceTimeLabels(plot, 300, times, WidthOf, 926);
    ASSERT_GE(free.size(), 3u);
    // The first and last column of a label are both included, hence the - 1 at the right end.
    const auto covers = [](const TimeLabel& label, int x) {
        const int w = WidthOf(label.text);
        return label.x - w / 2 <= x && x <= label.x + (w + 1) / 2 - 1;
    };
    struct Case {
        const char* name;
        std::vector<int> marks;  // columns of no-fix marks
    };
    // In the run of marks the gaps are at most 15 columns, too narrow for a 35 px label, so the
    // label has to clear the whole run instead of slipping in between.
    const Case cases[] = {
        {"one mark under the newest label", {free[0].x}},
        {"marks under every label", {free[0].x, free[1].x, free[2].x}},
        {"a run of marks", {free[1].x - 30, free[1].x - 10, free[1].x, free[1].x + 10}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // New for each case, so marks of one case don't block columns in the next.
        TakenColumns taken(960);
        // A mark is five columns wide, two on each side of its centre; the check below tests all
        // five.
        for (int x : c.marks) taken.Take(x - 2, x + 2);
        const std::vector<TimeLabel> labels = PlaceTimeLabels(plot, 300, times, WidthOf, 926, &taken);
        ASSERT_GE(labels.size(), 2u);
        int previousLeft = 926;
        for (const TimeLabel& label : labels) {
            for (int x : c.marks)
                for (int d = -2; d <= 2; ++d) EXPECT_FALSE(covers(label, x + d)) << label.text << " hides a mark";
            EXPECT_LT(label.x + (WidthOf(label.text) + 1) / 2, previousLeft) << label.text;
            previousLeft = label.x - WidthOf(label.text) / 2;
        }
    }
    // A row full of marks leaves no room for any label.
    TakenColumns full(960);
    full.Take(0, 959);
    EXPECT_TRUE(PlaceTimeLabels(plot, 300, times, WidthOf, 926, &full).empty());
}

}  // namespace
}  // namespace tally
