#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "common/text.h"
#include "results/load.h"
#include "viewer/window/hover.h"

namespace tally {
namespace {

struct PointerCase {
    const char* name;
    int x, rightEdge, step, edgeRound;
    std::optional<int> round;
};

TEST(HoverPointer, MapsColumnsToRounds) {
    const std::vector<PointerCase> cases = {
        {"at the edge", 940, 940, 5, 99, 99},
        {"one step left", 935, 940, 5, 99, 98},
        {"nearer the edge round", 938, 940, 5, 99, 99},
        {"nearer the next round", 937, 940, 5, 99, 98},
        {"half a step rounds to even 0", 98, 100, 4, 10, 10},
        {"one and a half steps round to even 2", 94, 100, 4, 10, 8},
        {"right of the edge, over the bars", 960, 940, 5, 99, 103},
        {"left of the axis", 10, 940, 5, 99, -87},
        {"edge round -1 of an empty set", 940, 940, 5, -1, -1},
        {"no round drawn yet", 500, 940, 0, 99, std::nullopt},
        {"negative step", 500, 940, -5, 99, std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PointerToRound(c.x, c.rightEdge, c.step, c.edgeRound), c.round) << c.name;
}

tPnt Point(bool valid, bool bad = false, bool forced = false) {
    tPnt p;
    p.valid = valid;
    p.BadFIX = bad;
    p.ForceBadFIX = forced;
    return p;
}

TEST(HoverFixColour, FollowsXPointOfTheRound) {
    tResultSet rs;
    rs.StatX[0].Pnt = {Point(true), Point(false), Point(true, true), Point(true, false, true)};
    rs.StatX[1].Pnt = {Point(false, true)};  // no fix wins over bad fix
    // Other groups are not consulted.
    rs.StatY[0].Pnt = {Point(false), Point(false), Point(false), Point(false)};

    EXPECT_EQ(FixColour(rs, 0, 0), kFixGood);
    EXPECT_EQ(FixColour(rs, 1, 0), kFixNoValue);
    EXPECT_EQ(FixColour(rs, 2, 0), kFixBad);
    EXPECT_EQ(FixColour(rs, 3, 0), kFixBad);
    EXPECT_EQ(FixColour(rs, 4, 0), kFixNoRound);
    EXPECT_EQ(FixColour(rs, -1, 0), kFixNoRound);
    EXPECT_EQ(FixColour(rs, 0, 1), kFixNoValue);
    EXPECT_EQ(FixColour(rs, 1, 1), kFixNoRound);  // fewer rounds than receiver 0
    EXPECT_EQ(FixColour(rs, 0, 3), kFixNoRound);
}

TEST(HoverHint, AppendHintLineTrimsAndSkipsBlankTexts) {
    struct Case {
        std::string text, s, expected;
    };
    const std::vector<Case> cases = {
        {"", "  GPSA  Rnd 1\r\nFIXED\r\n", "GPSA  Rnd 1\r\nFIXED"},
        {"A", "B", "A\r\n\r\nB"},
        {"A", "", "A"},
        {"A", " \t\r\n ", "A"},
        {"", "", ""},
        {"", "\x01x\x1f", "x"},
    };
    for (const auto& c : cases) {
        std::string text = c.text;
        AppendHintLine(text, c.s);
        EXPECT_EQ(text, c.expected) << "text='" << c.text << "' s='" << c.s << "'";
    }
}

TEST(HoverHint, RoundTextJoinsReceiversWithOneBlankLine) {
    // Receivers A and D have two rounds, B one, C none.
    tResultSet rs;
    LoadResultBytes("1,A,1,0,5,1,2,3,0.02,0.03\n2,B,1,0,5,1,2,3,0.02,0.03\n4,D,1,0,5,1,2,3,0.02,0.03\n"
                    "1,A,2,0,5,1,2,3,0.02,0.03\n4,D,2,0,5,1,2,3,0.02,0.03\n",
                    rs);
    auto trimmed = [](const std::string& s) { return std::string(TrimView(s)); };
    EXPECT_EQ(RoundHintText(rs, 0), trimmed(RoundDetails(rs, 0, 0)) + "\r\n\r\n" + trimmed(RoundDetails(rs, 0, 1)) +
                                        "\r\n\r\n" + trimmed(RoundDetails(rs, 0, 3)));
    EXPECT_EQ(RoundHintText(rs, 1), trimmed(RoundDetails(rs, 1, 0)) + "\r\n\r\n" + trimmed(RoundDetails(rs, 1, 3)));
    EXPECT_EQ(RoundHintText(rs, 2), std::nullopt);
    EXPECT_EQ(RoundHintText(rs, -1), std::nullopt);
}

TEST(HoverWheel, StepIsDeltaOverThirtyRoundedToEven) {
    const std::vector<std::pair<int, int>> cases = {
        {120, 4}, {-120, -4}, {240, 8}, {0, 0}, {15, 0}, {45, 2}, {75, 2}, {-45, -2}, {1, 0},
    };
    for (const auto& [delta, step] : cases)
        EXPECT_EQ(WheelStep(delta), step) << "delta " << delta;
}

TEST(HoverStack, FifthOfTheHeightAboveTheScrollBarEach) {
    const GraphStack s = StackGraphs(503, 640);
    EXPECT_EQ(s.width, 640);
    for (int g = 0; g < 5; ++g) {
        EXPECT_EQ(s.height[static_cast<std::size_t>(g)], 100);
        EXPECT_EQ(s.top[static_cast<std::size_t>(g)], 100 * g);
    }
    // The three rows left over stay empty above the scroll bar.
    EXPECT_EQ(s.top[GraphStack::TTF] + s.height[GraphStack::TTF], 500);
}

TEST(HoverStack, TinyPanelsGiveEmptyGraphs) {
    const std::vector<std::pair<int, int>> cases = {{5, 1}, {4, 0}, {0, 0}, {-7, 0}, {-1000, 0}};
    for (const auto& [top, height] : cases) {
        const GraphStack s = StackGraphs(top, 100);
        for (int g = 0; g < 5; ++g) {
            EXPECT_EQ(s.height[static_cast<std::size_t>(g)], height) << "scroll bar top " << top;
            EXPECT_EQ(s.top[static_cast<std::size_t>(g)], height * g) << "scroll bar top " << top;
        }
    }
}

}  // namespace
}  // namespace tally
