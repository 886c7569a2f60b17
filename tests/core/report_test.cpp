/*
 * Runs the plain-text report over small files and checks its return code and both output streams.
 * The fixture pins the number formats and gives each test a fresh directory, and its helper clears
 * the captured streams before a call. Expected lines are addressed by index, so one line added or
 * dropped near the top shifts the checks after it.
 */
#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/stat.h>
#endif

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "common/datetime.h"
#include "common/logger.h"
#include "common/text.h"
#include "results/report.h"
#include "tests/support/fixed_formats.h"
#include "tests/support/test_dirs.h"

namespace tally {
namespace {

namespace fs = std::filesystem;

// getline drops the closing line break without adding an entry, but an empty line in between still
// counts as one.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

class ReportTest : public testing::FixedFormatsTest {
protected:
    void SetUp() override {
        FixedFormatsTest::SetUp();
        dir = testing::FreshTestDir("report_test");
    }
    void TearDown() override {
        FixedFormatsTest::TearDown();
        fs::remove_all(dir);
    }
    // Clearing both streams first keeps a second run in the same test from seeing the text of the
    // first.
    int Run(const std::string& file) {
        out.str("");
        err.str("");
        return RunReport(file, out, err);
    }
    std::ostringstream out, err;
    fs::path dir;
};

TEST_F(ReportTest, PrintsTitleGridAndLog) {
    ASSERT_EQ(Run(TALLY_TEST_DATA "/report_two_receivers.csv"), 0);
    EXPECT_EQ(err.str(), "");
    const std::string text = out.str();
    ASSERT_FALSE(text.empty());
    EXPECT_EQ(text.back(), '\n');
    const std::vector<std::string> lines = Lines(text);
    // Title, 64 grid rows, an empty line, then per receiver the propagation
    // line, "STATS ..." and three five-line summaries (the last line of each
    // is the empty part after its closing line break).
    ASSERT_EQ(lines.size(), 1u + 64u + 1u + 2u * 17u);
    // The times are day numbers: 45001.0 - 45000.5 is half a day, hence 12 h.
    EXPECT_EQ(lines[0], "@45000.5000 - @45001.0000 Run 12 h 0 m 0.0 seconds");
    EXPECT_EQ(lines[1], "-\tAlpha X\tBeta X\t\t");
    EXPECT_EQ(lines[2], "Rounds\t         3\t         3\t\t");
    EXPECT_EQ(lines[4], "NoFIX\t   (33%) 1\t    (0%) 0\t\t");
    EXPECT_EQ(lines[8], "(Xavg)\t       100.001\t       100.020\t\t");
    EXPECT_EQ(lines[7], "XXXXXX\t\t\t\t");
    EXPECT_EQ(lines[57], "\t\t\t\t");
    EXPECT_EQ(lines[58], "-Accuracy-\t\t\t\t");
    EXPECT_EQ(lines[64], "TTF95\t     NoFIX\t        13.0\t\t");
    EXPECT_EQ(lines[65], "");
    EXPECT_EQ(lines[66], "StatsPropagateBadFIXs forced 0 measurements bad.");
    EXPECT_EQ(lines[67], "STATS GPSA");
    EXPECT_EQ(lines[68], "X >> Stat summary for 'Alpha X'  1 Cleaning rounds; High 3");
    EXPECT_EQ(lines[71], ">> BadFIXs 0 @");
    EXPECT_EQ(lines[72], "");
    // Each receiver takes 17 lines from index 66, so Beta's block starts at 83 and its STATS line
    // is 84.
    EXPECT_EQ(lines[84], "STATS GPSB");
}

TEST_F(ReportTest, FileWithoutDataPrintsAnEmptyGrid) {
    const std::string path = (dir / "comments.csv").string();
    std::ofstream(path) << ";Test Description: x\n; nothing else\n";
    ASSERT_EQ(Run(path), 0);
    const std::vector<std::string> lines = Lines(out.str());
    ASSERT_EQ(lines.size(), 66u);
    EXPECT_EQ(lines[0], "");
    // Five cells joined by four tabs, all empty.
    for (int row = 1; row <= 64; ++row) EXPECT_EQ(lines[row], "\t\t\t\t");
    EXPECT_EQ(lines[65], "");
}

TEST_F(ReportTest, MissingOrUnreadableFileFails) {
    const std::string missing = (dir / "none.csv").string();
    EXPECT_EQ(Run(missing), 1);
    EXPECT_EQ(err.str(), "Data file " + missing + " does not exist!\n");
    EXPECT_EQ(out.str(), "");

#ifdef _WIN32
    GTEST_SKIP() << "the unreadable file is a FIFO, which Windows lacks";
#else
    const std::string fifo = (dir / "pipe.csv").string();
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    // The path exists but has no writer, so a blocking open would hang here; the call must return
    // with an error instead.
    EXPECT_EQ(Run(fifo), 1);
    const std::string message = err.str();
    // rfind from position 0 matches only at the start; the reason after the colon is left open.
    EXPECT_EQ(message.rfind("Could not read " + fifo + ": ", 0), 0u);
    EXPECT_EQ(std::count(message.begin(), message.end(), '\n'), 1);
#endif
}

}  // namespace
}  // namespace tally
