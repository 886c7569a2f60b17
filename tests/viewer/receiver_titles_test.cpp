// The receivers' title line at 6 pixels a character, as on the recording
// canvas: "  Rover A X [Rng 0.034, SD 0.008 110/115]" is 41 characters.
#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <vector>

#include "common/text/utf8.h"
#include "viewer/graph/receiver_titles.h"

namespace tally {
namespace {

// Checks how four receiver titles are shortened to share one line: figures are shed from every
// title together, then names are cut, the longest first. WidthOf is handed to the fitting as its
// measure, so no canvas or font is needed. A table pins the pixel at which text gives way, and a
// sweep over rooms checks that each name still starts within the line.
constexpr int kChar = 6;

int WidthOf(const std::string& text) { return kChar * static_cast<int>(CharCount(text)); }

ReceiverTitle Rover(const std::string& name) {
    // Fullest form first: 29, 21 and 10 characters. Dropping the counts saves 8 characters in each
    // of four titles, so 1092 pixels become 1092 - 32 * 6 = 900, and a room of 899 needs the next
    // form.
    return {name + " X", {"[Rng 0.034, SD 0.008 110/115]", "[Rng 0.034, SD 0.008]", "[SD 0.008]"}};
}

// One name of 27 characters beside three of 9 tells cutting the longest first from cutting all
// alike.
const std::vector<ReceiverTitle> kFour = {Rover("Rover A"), Rover("Rover B"), Rover("Rover C"),
                                          Rover("Long-baseline reference D")};

TEST(ReceiverTitles, FiguresGiveWayBeforeAnyNameIsCut) {
    struct Case {
        const char* name;
        int room;
        std::vector<std::string> expected;
    } cases[] = {
        {"room for the whole line, to the pixel",
         1092,
         {"  Rover A X [Rng 0.034, SD 0.008 110/115]", "  Rover B X [Rng 0.034, SD 0.008 110/115]",
          "  Rover C X [Rng 0.034, SD 0.008 110/115]", "  Long-baseline reference D X [Rng 0.034, SD 0.008 110/115]"}},
        {"counts go first",
         1091,
         {"  Rover A X [Rng 0.034, SD 0.008]", "  Rover B X [Rng 0.034, SD 0.008]", "  Rover C X [Rng 0.034, SD 0.008]",
          "  Long-baseline reference D X [Rng 0.034, SD 0.008]"}},
        {"then one figure",
         899,
         {"  Rover A X [SD 0.008]", "  Rover B X [SD 0.008]", "  Rover C X [SD 0.008]",
          "  Long-baseline reference D X [SD 0.008]"}},
        {"then the figures", 635, {"  Rover A X", "  Rover B X", "  Rover C X", "  Long-baseline reference D X"}},
        // 47 characters less 4 * 2 blanks: three names of 9 and 11 + "…".
        {"then the long name alone is cut", 282, {"  Rover A X", "  Rover B X", "  Rover C X", "  Long-baseli…"}},
        {"then all alike", 144, {"  Rov…", "  Rov…", "  Rov…", "  Lon…"}},
        {"never below one character", 10, {"  R…", "  R…", "  R…", "  L…"}},
    };
    for (const Case& c : cases) {
        const std::vector<std::string> fitted = FitReceiverTitles(kFour, c.room, WidthOf);
        EXPECT_EQ(fitted, c.expected) << c.name;
    }
}

// The graph canvas is about 560 pixels at the default window size and 300
// at the smallest; the title and the margin take 40 of them.
TEST(ReceiverTitles, EveryNameStartsInsideTheLine) {
    for (int room = 260; room <= 1200; room += 20) {
        const std::vector<std::string> fitted = FitReceiverTitles(kFour, room, WidthOf);
        ASSERT_EQ(fitted.size(), 4u);
        int x = 0;
        for (std::size_t r = 0; r < fitted.size(); ++r) {
            // Two blanks lead each title, so its name starts 12 pixels after x.
            EXPECT_LT(x + WidthOf("  "), room) << "receiver " << r << " at room " << room;
            x += WidthOf(fitted[r]);
        }
        // Holds from 260 up, but not at any room: four titles cut to one character still take 4 *
        // 4 * 6 = 96 pixels.
        EXPECT_LE(x, room) << room;
    }
}

TEST(ReceiverTitles, WholeTitleIsNameAndWholeFigures) {
    EXPECT_EQ(WholeReceiverTitle(kFour[0]), "Rover A X [Rng 0.034, SD 0.008 110/115]");
    EXPECT_EQ(WholeReceiverTitle(ReceiverTitle{"Rover A X", {}}), "Rover A X");
}

}  // namespace
}  // namespace tally
