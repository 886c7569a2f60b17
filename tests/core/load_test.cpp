/*
 * Feeds result lines to the loader, from memory or from a file, and checks the points, titles,
 * statistics, round texts and log lines that come out. Most tests share one fixture, whose result
 * set stays in place between loads, so a test can tell what a second load replaces and what it
 * keeps. Receiver numbers count from 1 in the text but from 0 in the result arrays, and lines for
 * receivers 1 to 4 are named GPSA to GPSD. The last tests leave the result set aside and check the
 * byte decoder and the field splitter on their own.
 */
#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/stat.h>
#endif

#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "common/datetime.h"
#include "common/logger.h"
#include "common/platform/platform.h"
#include "common/text.h"
#include "results/line_scan.h"
#include "results/load.h"
#include "results/text_decode.h"
#include "tests/support/fixed_formats.h"
#include "tests/support/test_dirs.h"

namespace tally {
namespace {

namespace fs = std::filesystem;

// One full line of 22 fields, counted from 0: status in 3, TTF in 4, X, Y and H in 5 to 7, Hrms
// and Vrms in 8 and 9, satellites in 15, time stamp in 16, X error in 17. Field 18, the Y error,
// is left empty on purpose so that its default is tested too.
const std::string kExample = "2,Rover B,17,0,23.4,10.5,20.5,5.25,0.02,0.03,,,,,,14,2.5,0.01,,RTK fixed,1.5,3";

// Fixed number and date-time formats, captured log and status lines, and a
// private folder for the files a test writes.
class LoadTest : public testing::FixedFormatsTest {
protected:
    // The base fixture goes first, then the handlers, which capture this and append to the
    // fixture's own vectors.
    void SetUp() override {
        FixedFormatsTest::SetUp();
        RegisterLogHandler([this](const std::string& s) { log.push_back(s); });
        RegisterStatusHandler([this](const std::string& s) { status.push_back(s); });
        dir = testing::FreshTestDir("load_test");
    }
    // The handlers hold a pointer to this fixture, which is destroyed after the test, so they are
    // replaced with empty ones before anything else is undone.
    void TearDown() override {
        RegisterLogHandler({});
        RegisterStatusHandler({});
        FixedFormatsTest::TearDown();
        fs::remove_all(dir);
    }

    // Binary mode keeps the line breaks as given; text mode on Windows would turn \n into \r\n.
    // The stream is a temporary, so it is flushed and closed at the end of its statement, before
    // the path is handed out.
    std::string Write(const std::string& name, const std::string& bytes) {
        const std::string path = (dir / name).string();
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }
    // Clears the log so that indexes into it count from this load. It clears neither rs nor
    // status, so tests of repeated loads see what the loader itself does with old contents.
    LoadOutcome Load(const std::string& text) {
        log.clear();
        return LoadResultBytes(text, rs);
    }

    // GoogleTest builds a new fixture object for each test, so results carry over between loads of
    // one test but not between tests.
    tResultSet rs;
    std::vector<std::string> log, status;
    fs::path dir;
};

// Gives a data line without its receiver number in rest, ending in \r\n: Line(1, "A,2") is
// "1,A,2\r\n".
std::string Line(int receiver, const std::string& rest) { return std::to_string(receiver) + "," + rest + "\r\n"; }

// Follows kExample through to the points. Receiver 2 lands at index 1. X takes its error from
// field 17 (0.01), while the empty field 18 makes Y fall back to Hrms / sqrt(2) = 0.02 / 1.4142 =
// 0.0141, shown as 0.014 in the details text.
TEST_F(LoadTest, ExampleLineGivesPointsTitlesAndDetailsText) {
    Load(kExample + "\r\n");
    const int r = 1;
    EXPECT_EQ(rs.StatX[r].Title, "Rover B X");
    EXPECT_EQ(rs.StatdXY[r].Title, "Rover B dXY");
    EXPECT_EQ(rs.StatTTF[r].Title, "Rover B TTF");
    ASSERT_EQ(rs.StatX[r].Pnt.size(), 1u);
    EXPECT_DOUBLE_EQ(rs.StatX[r].Pnt[0].V, 10.5);
    EXPECT_DOUBLE_EQ(rs.StatX[r].Pnt[0].err, 0.01);
    EXPECT_DOUBLE_EQ(rs.StatY[r].Pnt[0].err, 0.02 / std::sqrt(2.0));
    EXPECT_DOUBLE_EQ(rs.StatH[r].Pnt[0].err, 0.03);
    EXPECT_DOUBLE_EQ(rs.StatTTF[r].Pnt[0].V, 23.4);
    EXPECT_EQ(rs.StatTTF[r].Pnt[0].err, 0.0);
    EXPECT_DOUBLE_EQ(rs.StatVrms[r].Pnt[0].V, 0.03);
    EXPECT_TRUE(rs.StatX[r].Pnt[0].valid);
    EXPECT_EQ(rs.FirstTime, 2.5);
    EXPECT_EQ(rs.LastTime, 2.5);
    ASSERT_EQ(RoundCount(rs), 1u);
    // A receiver with a single line has no offsets, so the text ends after the position line. The
    // @2.5000 is there because the line carries a stamp.
    EXPECT_EQ(RoundDetails(rs, 0, r),
              "GPSB  Rnd 17 'Rover B' @2.5000\r\n"
              "FIXED TTF  23.4s   14SVs  1.5s Age, RTK fixed\r\n"
              "#3 10.500(0.010) 20.500(0.014) 5.250(0.020)\r\n");
    // Receiver index 0 had no line in this load, and a round it has no part in gives an empty text
    // instead of an error.
    EXPECT_TRUE(RoundDetails(rs, 0, 0).empty());
}

TEST_F(LoadTest, LineWithFieldsZeroToNineOnlyTakesTheDefaults) {
    Load("1,A,4,0,5,1,2,3,0.02,0.04\n1,A,5,0,5,1,2,3,0.02,0.04\n");
    const tStats& x = rs.StatX[0];
    ASSERT_EQ(x.Pnt.size(), 2u);
    EXPECT_DOUBLE_EQ(x.Pnt[0].err, 0.02 / std::sqrt(2.0));
    EXPECT_DOUBLE_EQ(rs.StatY[0].Pnt[0].err, 0.02 / std::sqrt(2.0));
    // Both errors defaulted, so the offset's error is Hrms again.
    ASSERT_EQ(rs.StatdXY[0].Pnt.size(), 2u);
    // Two errors of 0.0141 combine as the root of 0.0002 + 0.0002, which is 0.02. Rounding in the
    // roots calls for a tolerance rather than an exact match.
    EXPECT_NEAR(rs.StatdXY[0].Pnt[0].err, 0.02, 1e-15);
    EXPECT_EQ(rs.FirstTime, 0.0);
    // No time stamp anywhere in the load: the header carries no time.
    EXPECT_EQ(RoundDetails(rs, 0, 0),
              "GPSA  Rnd 4 'A'\r\n"
              "FIXED TTF   5.0s   0SVs  0.0s Age, ????\r\n"
              "#0 1.000(0.014) 2.000(0.014) 3.000(0.020)\r\n"
              "dX   0.000  dY   0.000  dXY   0.000  dH   0.000\r\n");
}

// Codes 0 and 2 are valid, an empty field counts as valid as well, and blanks around the code are
// ignored. The other codes listed, the negative one included, make the point invalid but still
// store it.
TEST_F(LoadTest, StatusCodesDecideTheValidFlag) {
    const struct {
        const char* status;
        bool valid;
    } cases[] = {{"0", true},  {"2", true},  {"", true},   {" 2 ", true},
                 {"1", false}, {"3", false}, {"4", false}, {"-1", false}};
    for (const auto& c : cases) {
        Load(std::string("1,A,1,") + c.status + ",5,1,2,3,0.02,0.03,,,,,,7\n");
        ASSERT_EQ(rs.StatX[0].Pnt.size(), 1u) << c.status;
        // One status code marks the points of all six groups, so a group that missed the flag
        // would show up here.
        for (const tGroup* g : {&rs.StatX, &rs.StatY, &rs.StatH, &rs.StatTTF, &rs.StatHrms, &rs.StatVrms})
            EXPECT_EQ((*g)[0].Pnt[0].valid, c.valid) << "status '" << c.status << "'";
        // The leading \r\n pins the word to the start of a line, so a match elsewhere in the text
        // can't pass.
        EXPECT_EQ(RoundDetails(rs, 0, 0).find(c.valid ? "\r\nFIXED " : "\r\nNOFIX ") != std::string::npos, true)
            << c.status;
    }
}

// The last description line wins. Its leading blank is kept, trailing blanks are dropped and |
// becomes a line break. The match is case-sensitive, and a comment may be indented; the 1,A,...
// inside one must not turn into a point.
TEST_F(LoadTest, DescriptionLinesAndComments) {
    Load(
        ";Test Description: first\n"
        ";Test Description: Site 4|Night run  \n"
        ";test description: lower case is a comment\n"
        "   ; indented comment, 1,A,1,0,1,1,1,1,1,1\n"
        "\n");
    EXPECT_EQ(rs.TestDesc, " Site 4\r\nNight run");
    for (int r = 0; r < kReceivers; ++r) EXPECT_TRUE(rs.StatX[r].Pnt.empty());
    EXPECT_TRUE((RoundCount(rs) == 0));
    // Comments and empty lines are not malformed, so they must leave no skip message.
    EXPECT_TRUE(log.empty());
}

TEST_F(LoadTest, QuotedNamesLoseTheirQuotes) {
    Load(
        "1,\"Rover, A\",1,0,5,1,2,3,0.02,0.03\n"
        "2,'Rover B',1,0,5,1,2,3,0.02,0.03\n"
        "3,  Rover C  ,1,0,5,1,2,3,0.02,0.03\n");
    EXPECT_EQ(rs.StatX[0].Title, "Rover, A X");
    // Shows that the comma inside the quotes did not shift the fields: a name split in two would
    // put the TTF value 5 where X is read.
    EXPECT_DOUBLE_EQ(rs.StatX[0].Pnt.at(0).V, 1);
    EXPECT_EQ(rs.StatH[1].Title, "Rover B H");
    EXPECT_EQ(rs.StatVrms[2].Title, "Rover C Vrms");
}

// The titles belong to the receiver and take the latest name, while the details text of a round
// keeps the name from its own line, so round 0 still says 'Old'.
TEST_F(LoadTest, NameOfTheLastDataLineWins) {
    Load("1,Old,1,0,5,1,2,3,0.02,0.03\n1,New,2,0,5,1,2,3,0.02,0.03\n");
    EXPECT_EQ(rs.StatX[0].Title, "New X");
    EXPECT_EQ(rs.StatHrms[0].Title, "New Hrms");
    EXPECT_NE(RoundDetails(rs, 0, 0).find("'Old'"), std::string::npos);
}

// Covers zero, a number just past the range, negatives, text, a value too large for 32 bits, and
// the smallest 32-bit integer, from which 1 can't be subtracted without overflow. The lines are
// otherwise good and carry the stamp 9, so FirstTime staying 0 shows that even the time is not
// taken.
TEST_F(LoadTest, ReceiverNumbersOutsideOneToFourCountForNothing) {
    Load(
        "0,Z,1,0,5,1,2,3,0.02,0.03,,,,,,,9\n"
        "5,Z,1,0,5,1,2,3,0.02,0.03,,,,,,,9\n"
        "-1,Z,1,0,5,1,2,3,0.02,0.03,,,,,,,9\n"
        "x,Z,1,0,5,1,2,3,0.02,0.03,,,,,,,9\n"
        "99999999999,Z,1,0,5,1,2,3,0.02,0.03,,,,,,,9\n"
        "-2147483648,Z,1,0,5,1,2,3,0.02,0.03,,,,,,,9\n");
    for (int r = 0; r < kReceivers; ++r) {
        EXPECT_TRUE(rs.StatX[r].Pnt.empty());
        EXPECT_TRUE(rs.StatX[r].Title.empty());
    }
    EXPECT_TRUE((RoundCount(rs) == 0));
    EXPECT_EQ(rs.FirstTime, 0.0);
}

// A receiver's k-th line goes to round k, whatever lines of other receivers stand between, so
// interleaved and grouped files must give the same rounds.
TEST_F(LoadTest, RoundsArePlacedByPositionAmongTheReceiversLines) {
    const std::string a1 = Line(1, "A,1,0,5,1,2,3,0.02,0.03"), a2 = Line(1, "A,2,0,5,1,2,3,0.02,0.03");
    const std::string b1 = Line(2, "B,1,0,5,1,2,3,0.02,0.03"), b2 = Line(2, "B,2,0,5,1,2,3,0.02,0.03");
    for (const std::string& text : {a1 + b1 + a2 + b2, a1 + a2 + b1 + b2}) {
        Load(text);
        ASSERT_EQ(RoundCount(rs), 2u);
        for (int k = 0; k < 2; ++k) {
            EXPECT_NE(RoundDetails(rs, k, 0).find("Rnd " + std::to_string(k + 1)), std::string::npos);
            EXPECT_NE(RoundDetails(rs, k, 1).find("Rnd " + std::to_string(k + 1)), std::string::npos);
            EXPECT_TRUE(RoundDetails(rs, k, 2).empty());
        }
    }
    // Uneven counts; the round numbers of field 2 play no part.
    Load(Line(1, "A,7,0,5,1,2,3,0.02,0.03") + Line(1, "A,7,0,5,1,2,3,0.02,0.03") + Line(2, "B,9,0,5,1,2,3,0.02,0.03") +
         Line(1, "A,1,0,5,1,2,3,0.02,0.03"));
    // The receiver with the most lines sets the count: three for A, one for B. B therefore has
    // details in round 0 only, and A's third line sits at round index 2 although its field 2 says
    // 1.
    ASSERT_EQ(RoundCount(rs), 3u);
    EXPECT_FALSE(RoundDetails(rs, 0, 1).empty());
    EXPECT_TRUE(RoundDetails(rs, 1, 1).empty());
    EXPECT_TRUE(RoundDetails(rs, 2, 1).empty());
    EXPECT_NE(RoundDetails(rs, 2, 0).find("Rnd 1 "), std::string::npos);
}

// One line is too few for statistics: the point is stored, but N and Avg stay 0, no offsets are
// made and no STATS line is logged for that receiver.
TEST_F(LoadTest, SingleLineReceiverKeepsClearedFigures) {
    Load(Line(1, "A,1,0,5,1,2,3,0.02,0.03") + Line(1, "A,2,0,6,1.1,2.1,3.1,0.02,0.03") +
         Line(2, "B,1,0,5,7,8,9,0.02,0.03"));
    const int b = 1;
    for (const tGroup* g : {&rs.StatX, &rs.StatY, &rs.StatH, &rs.StatTTF, &rs.StatHrms, &rs.StatVrms}) {
        EXPECT_EQ((*g)[b].Pnt.size(), 1u);
        EXPECT_EQ((*g)[b].N, 0);
        EXPECT_EQ((*g)[b].Avg, 0.0);
    }
    EXPECT_TRUE(rs.StatdXY[b].Pnt.empty());
    EXPECT_EQ(RoundDetails(rs, 0, b).find("dX "), std::string::npos);
    for (const std::string& s : log) EXPECT_NE(s, "STATS GPSB");
    // The receiver with two lines is computed and gets its offset lines.
    EXPECT_EQ(rs.StatX[0].N, 2);
    EXPECT_DOUBLE_EQ(rs.StatX[0].Avg, 1.05);
    // Offsets are measured from the mean: X is 1 and 1.1 with mean 1.05, so dX is 0.050 in round
    // 1. With dY also 0.050, dXY is the root of 0.005, or 0.071.
    EXPECT_NE(RoundDetails(rs, 1, 0).find("dX   0.050  dY   0.050  dXY   0.071  dH   0.050\r\n"), std::string::npos);
}

// With two lines the statistics do run and log their STATS line, but both points are invalid. They
// count in NInvalid, N stays 0, and with no valid point to average there are no offsets.
TEST_F(LoadTest, AllNofixReceiverIsLoggedButGetsNoOffsets) {
    Load(Line(3, "C,1,1,5,1,2,3,0.02,0.03") + Line(3, "C,2,1,5,1,2,3,0.02,0.03"));
    EXPECT_EQ(rs.StatX[2].N, 0);
    EXPECT_EQ(rs.StatX[2].NInvalid, 2);
    EXPECT_TRUE(rs.StatdXY[2].Pnt.empty());
    EXPECT_EQ(RoundDetails(rs, 1, 2).find("dX "), std::string::npos);
    EXPECT_NE(std::find(log.begin(), log.end(), "STATS GPSC"), log.end());
}

// Each of the two receivers logs five lines in a fixed order: the bad-fix count, the STATS
// heading, then the X, Y and H summaries. Receiver 2 fills indexes 0 to 4 and receiver 4 fills 5
// to 9, though their lines alternate in the text.
TEST_F(LoadTest, LogOfATwoReceiverLoad) {
    std::string text;
    for (int k = 0; k < 4; ++k) {
        text += Line(2, "B," + std::to_string(k) + ",0,5,1.0" + std::to_string(k) + ",2,3,0.02,0.03");
        text += Line(4, "D," + std::to_string(k) + ",0,5,1,2.0" + std::to_string(k) + ",3,0.02,0.03");
    }
    const LoadOutcome outcome = Load(text);
    EXPECT_TRUE(outcome.read);
    EXPECT_EQ(outcome.linesSkipped, 0);
    ASSERT_EQ(log.size(), 10u);
    for (int i : {0, 5}) {
        EXPECT_EQ(log[i], "StatsPropagateBadFIXs forced 0 measurements bad.");
        // rfind with position 0 can match only at the start, so this is a starts-with test.
        EXPECT_EQ(log[i + 2].rfind("X >> Stat summary for '", 0), 0u) << log[i + 2];
        EXPECT_EQ(log[i + 3].rfind("Y >> Stat summary for '", 0), 0u);
        EXPECT_EQ(log[i + 4].rfind("H >> Stat summary for '", 0), 0u);
        EXPECT_EQ(log[i + 4].substr(log[i + 4].size() - 2), "\r\n");
    }
    EXPECT_EQ(log[1], "STATS GPSB");
    EXPECT_EQ(log[6], "STATS GPSD");
    EXPECT_NE(log[2].find("'B X'"), std::string::npos);
}

// A line without a stamp takes the last one before it: rounds 1 to 4 show 100.25, rounds 5 to 10
// show 100.5, and round 0, which precedes any stamp, shows no time at all.
TEST_F(LoadTest, TimeStampsOnSomeLines) {
    std::string text = Line(1, "A,0,0,5,1,2,3,0.02,0.03");  // before any stamp
    for (int k = 1; k <= 10; ++k) {
        const std::string stamp = k == 1 ? "100.25" : k == 5 ? "100.5" : "";
        text += Line(1, "A," + std::to_string(k) + ",0,5,1,2,3,0.02,0.03,,,,,,12," + stamp);
    }
    rs.FirstTime = rs.LastTime = 7;  // from an earlier load
    Load(text);
    // The first stamp of the load must overwrite the 7 set above; 7 is smaller than 100.25, so
    // merely keeping the minimum would fail here.
    EXPECT_EQ(rs.FirstTime, 100.25);
    EXPECT_EQ(rs.LastTime, 100.5);
    EXPECT_EQ(RoundDetails(rs, 0, 0).substr(0, RoundDetails(rs, 0, 0).find("\r\n")), "GPSA  Rnd 0 'A'");
    EXPECT_NE(RoundDetails(rs, 3, 0).find("'A' @100.2500\r\n"), std::string::npos);
    for (int k = 5; k <= 10; ++k) EXPECT_NE(RoundDetails(rs, k, 0).find("'A' @100.5000\r\n"), std::string::npos) << k;

    // A file without stamps leaves them as the previous load set them.
    Load(Line(1, "A,1,0,5,1,2,3,0.02,0.03"));
    EXPECT_EQ(rs.FirstTime, 100.25);
    EXPECT_EQ(rs.LastTime, 100.5);
    // A stamp that is no number counts as 0.
    Load(Line(1, "A,1,0,5,1,2,3,0.02,0.03,,,,,,,abc"));
    // Unlike a bad coordinate, a bad stamp does not cost the line: its 0 replaces the 100.25 left
    // from before.
    EXPECT_EQ(rs.FirstTime, 0.0);
}

// The last round index is 10001, so a cap at ten thousand rounds would lose its details or its
// offsets. The blank after the number in the search text keeps a longer number from matching.
TEST_F(LoadTest, EveryRoundHasDetailsBeyondRoundIndexTenThousand) {
    std::string text;
    text.reserve(10002 * 40);
    for (int k = 0; k < 10002; ++k) text += "1,A," + std::to_string(k) + ",0,5,1,2,3,0.02,0.03\n";
    Load(text);
    EXPECT_EQ(rs.StatX[0].Pnt.size(), 10002u);
    EXPECT_EQ(rs.StatdXY[0].Pnt.size(), 10002u);
    ASSERT_EQ(RoundCount(rs), 10002u);
    EXPECT_NE(RoundDetails(rs, 10001, 0).find("Rnd 10001 "), std::string::npos);
    EXPECT_NE(RoundDetails(rs, 10001, 0).find("\r\ndX "), std::string::npos);
}

TEST_F(LoadTest, MalformedLineIsSkippedAndLogged) {
    const std::string text = ";comment\n" + Line(1, "A,1,0,5,1,2,3,0.02,0.03") +          // line 2
                             Line(1, "A,2,0,5,,2,3,0.02,0.03") +                          // line 3: X empty
                             Line(2, "B,1,0,5,1,2,3,0.02,0.03") +                         // line 4
                             Line(2, "B,2,0,5,1,2,3,0.02,abc") +                          // line 5: Vrms
                             Line(1, "NewName,3,0,6,1.1,2.1,3.1,0.02,0.03,,,,,,,44.5") +  // line 6
                             "1,A,4,0,5\n";                                               // line 7: short
    const LoadOutcome outcome = Load(text);
    EXPECT_TRUE(outcome.read);
    EXPECT_EQ(outcome.linesSkipped, 3);
    // Only a lower bound, because the skip messages come first and the statistics lines follow
    // them.
    ASSERT_GE(log.size(), 3u);
    EXPECT_EQ(log[0], "Skipped malformed line 3: X is empty");
    EXPECT_EQ(log[1], "Skipped malformed line 5: Vrms is not a number");
    EXPECT_EQ(log[2], "Skipped malformed line 7: X is empty");
    // The skipped lines left nothing behind; the lines after them were read
    // and the statistics ran.
    EXPECT_EQ(rs.StatX[0].Pnt.size(), 2u);
    EXPECT_EQ(rs.StatX[0].Title, "NewName X");
    EXPECT_EQ(rs.StatX[0].N, 2);
    EXPECT_EQ(rs.StatdXY[0].Pnt.size(), 2u);
    EXPECT_EQ(rs.StatX[1].Pnt.size(), 1u);
    EXPECT_EQ(rs.LastTime, 44.5);
    EXPECT_NE(std::find(log.begin(), log.end(), "STATS GPSA"), log.end());
    // Skipped lines take up no round: the line numbered 3 is receiver A's second good one and so
    // lands at round index 1.
    EXPECT_NE(RoundDetails(rs, 1, 0).find("Rnd 3 "), std::string::npos);
}

// Single messages stop after 1000 and one closing line gives the total, hence 1001 log lines for
// 1002 bad ones. linesSkipped goes on counting past the limit. No point was stored, so no
// statistics lines are added.
TEST_F(LoadTest, GarbageFileLogsABoundedNumberOfSkips) {
    std::string text;
    for (int i = 0; i < 1002; ++i) text += "1,A,1,0,5,x\n";
    const LoadOutcome outcome = Load(text);
    EXPECT_EQ(outcome.linesSkipped, 1002);
    ASSERT_EQ(log.size(), 1001u);
    EXPECT_EQ(log[999], "Skipped malformed line 1000: X is not a number");
    EXPECT_EQ(log[1000], "Skipped 1002 malformed lines in all");
}

// The second load goes into the same, already filled result set. If it added to the old points
// instead of replacing them, there would be six rather than three.
TEST_F(LoadTest, LoadingTwiceGivesTheSameContents) {
    const std::string text = Line(1, "A,1,0,5,1,2,3,0.02,0.03") + Line(1, "A,2,1,5,1.5,2,3,0.02,0.03") +
                             Line(1, "A,3,0,5,1.2,2,3,0.02,0.03");
    Load(text);
    const tResultSet first = rs;
    Load(text);
    EXPECT_EQ(rs.StatX[0].Pnt.size(), first.StatX[0].Pnt.size());
    EXPECT_EQ(rs.StatdXY[0].Pnt.size(), first.StatdXY[0].Pnt.size());
    EXPECT_EQ(RoundCount(rs), RoundCount(first));
    EXPECT_EQ(RoundDetails(rs, 2, 0), RoundDetails(first, 2, 0));
    EXPECT_EQ(rs.StatX[0].Avg, first.StatX[0].Avg);
}

// Mixes a lone \r, \r\n and \n, and leaves the last line without a break. A reader that overlooked
// the lone \r would run the first two lines together and find fewer than four points.
TEST_F(LoadTest, FileIsReadWholeWithEveryLineBreak) {
    const std::string path = Write("mixed.csv",
                                   "1,A,1,0,5,1,2,3,0.02,0.03\r1,A,2,0,5,1,2,3,0.02,0.03\r\n"
                                   "1,A,3,0,5,1,2,3,0.02,0.03\n1,A,4,0,5,1,2,3,0.02,0.03");
    const LoadOutcome outcome = LoadResultFile(path, rs);
    EXPECT_TRUE(outcome.read);
    EXPECT_FALSE(outcome.missing);
    EXPECT_EQ(rs.StatX[0].Pnt.size(), 4u);
    EXPECT_TRUE(status.empty());
}

// A folder counts as missing too, and the folder flag tells the two cases apart. Either way the
// result set must stay as the first load left it.
TEST_F(LoadTest, MissingFileOrFolderKeepsTheLastResults) {
    Load(Line(1, "A,1,0,5,1,2,3,0.02,0.03,,,,,,,3.5"));
    log.clear();
    // Names are UTF-8 texts: one beyond ASCII must be told a folder too
    // (Windows reads a narrow path in its own code page otherwise).
    const std::string accented = dir.string() + "/r\xC3\xA9sultats";
    // The folder has to be created through the same UTF-8 conversion; otherwise Windows could make
    // it under another name and the folder check below would not find it.
    std::filesystem::create_directory(platform::PathOf(accented));
    for (const std::string& path : {(dir / "none.csv").string(), dir.string(), accented, accented + "/\xC3\xA9.csv"}) {
        SCOPED_TRACE(path);
        status.clear();
        const LoadOutcome outcome = LoadResultFile(path, rs);
        EXPECT_TRUE(outcome.missing);
        EXPECT_EQ(outcome.folder, path == dir.string() || path == accented);
        EXPECT_FALSE(outcome.read);
        EXPECT_EQ(rs.StatX[0].Pnt.size(), 1u);
        EXPECT_EQ(rs.StatX[0].Title, "A X");
        EXPECT_EQ(RoundCount(rs), 1u);
        EXPECT_TRUE(status.empty()) << "the caller says it";
    }
    EXPECT_TRUE(log.empty());
}

// A FIFO exists but is not a regular file, and a plain blocking open for reading would wait until
// some writer appears. The loader has to return with read and missing both false and a text in
// readError, leaving the old results alone.
TEST_F(LoadTest, UnreadableFileKeepsTheLastGoodLoad) {
#ifdef _WIN32
    GTEST_SKIP() << "the unreadable file is a FIFO, which Windows lacks";
#else
    Load(Line(1, "A,1,0,5,1,2,3,0.02,0.03"));
    const std::string fifo = (dir / "pipe.csv").string();
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const LoadOutcome outcome = LoadResultFile(fifo, rs);
    EXPECT_FALSE(outcome.read);
    EXPECT_FALSE(outcome.missing);
    EXPECT_FALSE(outcome.readError.empty());
    EXPECT_EQ(rs.StatX[0].Pnt.size(), 1u);
    EXPECT_EQ(rs.StatX[0].Title, "A X");
    EXPECT_TRUE(status.empty());
#endif
}

// UTF-16 bytes with their byte-order mark.
std::string Utf16(const std::u16string& text, bool bigEndian) {
    // The mark is the unit FEFF in the chosen byte order. Each unit is then split the same way:
    // U+00E9 gives 00 E9 in big-endian order and E9 00 in little-endian.
    std::string bytes = bigEndian ? "\xFE\xFF" : "\xFF\xFE";
    for (const char16_t u : text) {
        const char hi = static_cast<char>(u >> 8), lo = static_cast<char>(u & 0xFF);
        bytes += bigEndian ? hi : lo;
        bytes += bigEndian ? lo : hi;
    }
    return bytes;
}

// A byte-order mark decides the encoding and is removed, or it would stick to the receiver number.
// Without one, bytes that are not valid UTF-8 are read as Windows-1252: E9 followed by a blank is
// no UTF-8 sequence, so it becomes é, and 80 becomes the euro sign.
TEST_F(LoadTest, EncodingsAreDecodedToUtf8) {
    const std::string e = "\xC3\xA9";  // é
    const struct {
        std::string bytes, name;
    } cases[] = {
        {"1,Ren" + e + ",1,0,5,1,2,3,0.02,0.03\n", "Ren" + e},
        {"\xEF\xBB\xBF"
         "1,Ren" +
             e + ",1,0,5,1,2,3,0.02,0.03\n",
         "Ren" + e},
        {"1,Ren\xE9 \x80,1,0,5,1,2,3,0.02,0.03\n", "Ren" + e + " \xE2\x82\xAC"},  // Windows-1252
        {Utf16(u"1,Ren\u00E9,1,0,5,1,2,3,0.02,0.03\r\n", false), "Ren" + e},
        {Utf16(u"1,Ren\u00E9,1,0,5,1,2,3,0.02,0.03\r\n", true), "Ren" + e},
    };
    for (const auto& c : cases) {
        Load(c.bytes);
        EXPECT_EQ(rs.StatX[0].Title, c.name + " X");
        EXPECT_EQ(rs.StatX[0].Pnt.size(), 1u);
    }
}

// Bytes with a NUL inside are given with their length, as a string built from a plain literal
// would end at the first NUL. Literals are also split before letters such as A or B, which a \x
// escape would otherwise swallow as hex digits.
TEST_F(LoadTest, BrokenTextDecodesToReplacementCharacters) {
    const std::string fffd = "\xEF\xBF\xBD";
    const struct {
        std::string bytes, text;
    } cases[] = {
        {std::string("\xFF\xFE"
                     "A\0",
                     4) +
             "B",
         "A" + fffd},  // odd length
        {std::string("\xFF\xFE"
                     "A\0\x00\xD8"
                     "B\0",
                     8),
         "A" + fffd + "B"},                                                // lone high surrogate
        {std::string("\xFF\xFE\x00\xDC", 4), fffd},                        // lone low surrogate
        {std::string("\xFF\xFE\x3D\xD8\x00\xDE", 6), "\xF0\x9F\x98\x80"},  // a proper pair
        {std::string("\xFF\xFE"
                     "A\0\0\0",
                     6),
         "A" + fffd},                                  // NUL
        {std::string("ab\0c", 4), "ab" + fffd + "c"},  // NUL in UTF-8
        {"\xEF\xBB\xBF"
         "a\xFF"
         "b",
         "a" + fffd + "b"},                                // bad byte after a mark
        {"\xED\xA0\x80", "\xC3\xAD\xC2\xA0\xE2\x82\xAC"},  // a surrogate is no UTF-8
        {"", ""},
    };
    // With a mark, a bad byte becomes U+FFFD; without one, the whole text falls back to
    // Windows-1252, which is why ED A0 80 gives three characters. The proper pair D83D DE00 joins
    // to U+1F600: 10000 + 3D * 400 + 200, all in hex.
    for (const auto& c : cases) EXPECT_EQ(DecodeResultText(c.bytes), c.text);
    // Garbage through the whole load: nothing taken, nothing broken.
    const LoadOutcome outcome = Load(std::string("\xFE\xFF\xD8\x00\x00", 5));
    // Broken encoding is not a read failure: the load succeeds and finds no data line.
    EXPECT_TRUE(outcome.read);
    EXPECT_TRUE(rs.StatX[0].Pnt.empty());
}

// Two ways of splitting must agree: DataFields cuts a whole line at once, NextField takes one
// field at a time and serves as the reference. New shortcuts in Split need a line here, above all
// for quotes, commas inside quotes and lines with too few or too many fields.
TEST(LineSplit, FieldsMatchNextField) {
    const std::string lines[] = {
        "1,A,2",
        "1,\"Rover, A\",3,,x",
        "'q,r',s",
        "1,'',x",
        "1,\"\",x",
        "\"unterminated, field",
        "1,\"A\"\xC3\xA9"
        "rest,7",
        "1,\"A\"",
        "a,,b,",
        ",x",
        "1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17,18,19,20,21,22,23",
        "1,two words,\"x\"y,'z'",
        "1,\"" + std::string(60, ',') + "\",2," + std::string(60, ',') + "3",  // more commas than the scan records
        "'a'''b,''",
        // Data lines of 22 fields and more, cut straight between the commas
        // unless a quote at a field's start says otherwise.
        "1,\"Rover A\",3,0,1.5,2,3,4,5,6,,,,,,7,8.5,,,RTK fixed,1.2,9",
        "1,\"Rover A\",3,0,1.5,2,3,4,5,6,,,,,,7,8.5,,,RTK fixed,1.2,9,extra",
        "1,\"Rover, A\",3,0,1.5,2,3,4,5,6,,,,,,7,8.5,,,RTK fixed,1.2,9",
        "1,\"Ro\"ver\",3,0,1.5,2,3,4,5,6,,,,,,7,8.5,,,RTK fixed,1.2,9",
        "1,\",3,0,1.5,2,3,4,5,6,,,,,,7,8.5,,,RTK fixed,1.2,9,\"",
        "1,'Rover A',3,0,1.5,2,3,4,5,6,,,,,,7,8.5,,,RTK fixed,1.2,9",
        "1,A,3,0,1.5,2,3,4,5,6,,,,,,7,8.5,,,\"RTK fixed\",1.2,\"9\"",
        "1,A,3,0,1.5,2,3,4,5,6,,,,,,7,8.5,,,\"RTK fixed\",1.2,\"9\",x",
        "1,A,3,0,1.5,2,3,4,5,6,,,,,,7,8.5,,,\"RTK fixed\",1.2,'9,x'",
        ",,,,,,,,,,,,,,,,,,,,,",
    };
    for (const std::string& line : lines) {
        DataFields fields;
        fields.Split(line);
        // NextField takes its field off the front of rest, so it works on a copy and must be
        // called in field order. Lines shorter than kFieldCount also compare what both give past
        // the end.
        std::string rest = line;
        for (int i = 0; i < kFieldCount; ++i) EXPECT_EQ(fields.f[i], NextField(rest, ",")) << line << " field " << i;
    }
}

}  // namespace
}  // namespace tally
