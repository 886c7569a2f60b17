/*
 * Checks the colour that marks one receiver's fix in one round, and the hint text that gathers the
 * details of a round from its receivers. The colour test sets the point flags by hand, while the
 * round text is compared with RoundDetails for the same loaded results. The trimming and the blank
 * line between texts are tested alone first and then appear again in the joined text.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "common/text.h"
#include "results/load.h"
#include "viewer/window/hover.h"

namespace tally {
namespace {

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
    // Round 4 is one past the last of four, and like a negative index it counts as no round.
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
    // The separator appears only between two texts that are not blank, and control characters at
    // the ends are trimmed like spaces.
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
    LoadResultBytes(
        "1,A,1,0,5,1,2,3,0.02,0.03\n2,B,1,0,5,1,2,3,0.02,0.03\n4,D,1,0,5,1,2,3,0.02,0.03\n"
        "1,A,2,0,5,1,2,3,0.02,0.03\n4,D,2,0,5,1,2,3,0.02,0.03\n",
        rs);
    auto trimmed = [](const std::string& s) { return std::string(TrimView(s)); };
    EXPECT_EQ(RoundHintText(rs, 0), trimmed(RoundDetails(rs, 0, 0)) + "\r\n\r\n" + trimmed(RoundDetails(rs, 0, 1)) +
                                        "\r\n\r\n" + trimmed(RoundDetails(rs, 0, 3)));
    // B has no second round and is skipped without leaving a gap.
    EXPECT_EQ(RoundHintText(rs, 1), trimmed(RoundDetails(rs, 1, 0)) + "\r\n\r\n" + trimmed(RoundDetails(rs, 1, 3)));
    // A round that no receiver has gives no value at all, not an empty text.
    EXPECT_EQ(RoundHintText(rs, 2), std::nullopt);
    EXPECT_EQ(RoundHintText(rs, -1), std::nullopt);
}

}  // namespace
}  // namespace tally
