/*
 * Checks the table of statistics per receiver that BuildSummaryGrid makes from result text, and
 * the alignment of numbers in its cells. Each grid test passes comma-separated rounds through the
 * fixture's Load, which parses them into the result set and builds the grid from it, and then
 * compares cells by row and column. Column 0 holds the row labels, and in these tests a receiver's
 * number is also its column. Expected cells are exact text, so the tests depend on the formats of
 * the base fixture.
 */
#include <gtest/gtest.h>

#include <string>

#include "common/datetime.h"
#include "common/text.h"
#include "results/load.h"
#include "results/summary_grid.h"
#include "tests/support/fixed_formats.h"

namespace tally {
namespace {

class SummaryGridTest : public testing::FixedFormatsTest {
protected:
    SummaryGrid Load(const std::string& text) {
        LoadResultBytes(text, rs);
        return BuildSummaryGrid(rs);
    }
    // Load reads into this member. GoogleTest builds a new fixture for each TEST_F, so no rounds
    // pass from one test to the next.
    tResultSet rs;
};

// The part before the full stop is padded to ten characters, so -0.01 gets eight blanks before its
// -0. Text without a full stop is padded as a whole, and longer text is left uncut.
TEST(AlignDecimal, LinesNumbersUpOnTheFirstFullStop) {
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"5", "         5"},
        {"-0.01", "        -0.01"},
        {"1,234.500", "     1,234.500"},
        {"(25%) 1", "   (25%) 1"},
        {"123456789012", "123456789012"},
        {"1234567890.5", "1234567890.5"},    // full stop already at position 11
        {"12345678901.5", "12345678901.5"},  // and later
        {"ΔΔ.5", "        ΔΔ.5"},            // characters, not bytes, are counted
        {"ΔΔΔ", "       ΔΔΔ"},
        {"", "          "},
    };
    for (const auto& c : cases) EXPECT_EQ(AlignDecimal(c.in), c.out) << c.in;
}

TEST_F(SummaryGridTest, ColumnOfAReceiverWithOneNofixRound) {
    const SummaryGrid g = Load(
        "2,Rov,1,0,10,1.000,2.000,3.000,0.02,0.03,,,,,,,100.5\n"
        "2,Rov,2,1,12,9.000,9.000,9.000,0.02,0.03\n"
        "2,Rov,3,0,14,1.010,2.020,3.030,0.02,0.03,,,,,,,101\n");
    ASSERT_TRUE(g.filled);
    EXPECT_EQ(g.title, "@100.5000 - @101.0000 Run 12 h 0 m 0.0 seconds");
    const int c = 2;  // receiver index 1
    EXPECT_EQ(g.cells[0][0], "-");
    EXPECT_EQ(g.cells[0][c], "Rov X");
    EXPECT_EQ(g.cells[1][0], "Rounds");
    // Row 1 counts all three rounds and row 2 the two whose fourth field is 0; the other one is 1
    // of 3, shown as 33%.
    EXPECT_EQ(g.cells[1][c], "         3");
    EXPECT_EQ(g.cells[2][c], "         2");
    EXPECT_EQ(g.cells[3][0], "NoFIX");
    EXPECT_EQ(g.cells[3][c], "   (33%) 1");
    EXPECT_EQ(g.cells[4][c], "         0");
    EXPECT_EQ(g.cells[6][0], "XXXXXX");
    EXPECT_EQ(g.cells[6][c], "");
    EXPECT_EQ(g.cells[7][0], "(Xavg)");
    // (1.000 + 1.010) / 2; the 9.000 of the NOFIX round stays out.
    EXPECT_EQ(g.cells[7][c], "         1.005");
    EXPECT_EQ(g.cells[9][0], "(Xσ)");
    EXPECT_EQ(g.cells[24][0], "ΔΔΔΔΔΔΔ");
    EXPECT_EQ(g.cells[31][0], "ΔXYσ");
    EXPECT_EQ(g.cells[42][0], "_XYRMSavg");
    EXPECT_EQ(g.cells[42][c], "         0.020");
    EXPECT_EQ(g.cells[43][c], "         0.030");
    EXPECT_EQ(g.cells[45][c], "        10.0");  // TTF figures leave the NOFIX round out
    EXPECT_EQ(g.cells[46][c], "        14.0");
    EXPECT_EQ(g.cells[48][0], "TTFσ");
    EXPECT_EQ(g.cells[50][0], "--Last--");
    // Last X minus the average: 1.010 - 1.005.
    EXPECT_EQ(g.cells[51][c], "         0.005");
    EXPECT_EQ(g.cells[55][0], "TTF");
    EXPECT_EQ(g.cells[55][c], "        14.000");
    EXPECT_EQ(g.cells[56][0], "");
    for (int row = 0; row < kGridRows; ++row) {
        for (int col : {1, 3, 4}) EXPECT_EQ(g.cells[row][col], "") << row << "," << col;
        if (row >= kGridWrittenRows) {
            EXPECT_EQ(g.cells[row][0], "") << row;
        }
    }
}

TEST_F(SummaryGridTest, LastBlockComesFromANofixLastLine) {
    const SummaryGrid g = Load(
        "1,A,1,0,10,1,2,3,0.02,0.03\n"
        "1,A,2,0,12,3,4,5,0.02,0.03\n"
        "1,A,3,4,99,1001,2,3,0.02,0.03\n");
    ASSERT_TRUE(g.filled);
    EXPECT_EQ(g.cells[3][1], "   (33%) 1");
    EXPECT_EQ(g.cells[51][1], "       999.000");  // 1001 - 2 (the clean X average)
    // The NOFIX round has no offset: 0 minus the clean dXY average of the
    // two valid rounds (each sqrt(2) from the mean position).
    EXPECT_EQ(g.cells[53][1], "        -1.414");
    EXPECT_EQ(g.cells[55][1], "        99.000");
    EXPECT_EQ(g.cells[1][1], "         3");
}

TEST_F(SummaryGridTest, AllValidRoundsShowZeroPercent) {
    const SummaryGrid g = Load("1,A,1,0,10,1,2,3,0.02,0.03\n1,A,2,0,12,3,4,5,0.02,0.03\n");
    EXPECT_EQ(g.cells[3][1], "    (0%) 0");
}

// Besides empty input and two rounds with status 3, a single round with status 0 leaves the grid
// unfilled too; two such rounds do fill it, as the zero percent test shows.
TEST_F(SummaryGridTest, NoReceiverWithAValidFixLeavesEverythingEmpty) {
    for (const std::string& text :
         {std::string(), std::string("1,A,1,3,10,1,2,3,0.02,0.03\n1,A,2,3,10,1,2,3,0.02,0.03\n"),
          std::string("1,A,1,0,10,1,2,3,0.02,0.03\n")}) {
        const SummaryGrid g = Load(text);
        EXPECT_FALSE(g.filled);
        for (const auto& row : g.cells)
            for (const std::string& cell : row) EXPECT_EQ(cell, "");
    }
}

}  // namespace
}  // namespace tally
