// Files a broken disk, a runaway rig or a hostile sender could leave behind.
// Each row is written to a scratch folder, loaded, put through the summary
// grid and the report, and must come out as figures, skipped lines or a
// clear error: never a crash, a hang, garbage text or unbounded memory.
#include <gtest/gtest.h>

#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "results/load.h"
#include "results/report.h"
#include "results/result_set.h"
#include "results/summary_grid.h"
#include "tests/support/test_dirs.h"

namespace fs = std::filesystem;

namespace tally {
namespace {

// One data line; `measured` holds fields 4 to 9 (TTF, X, Y, H, Hrms, Vrms).
std::string Line(int receiver, const std::string& name, long long round, const std::string& status,
                 const std::string& measured, const std::string& tail = "") {
    // Fields count from 0, so the receiver is field 0 and the status field 3. The tail is glued on
    // without a comma of its own and has to start with one. Receivers count from 1 in the file but
    // from 0 in the result set: receiver 1 is checked as StatX[0].
    return std::to_string(receiver) + "," + name + "," + std::to_string(round) + "," + status + "," + measured + tail +
           "\r\n";
}

// Rounds are numbered from 1 and all carry status 0, a fix, with identical measurements. Rounds(2,
// 3, m) gives rounds 1, 2 and 3 of receiver 2.
std::string Rounds(int receiver, int count, const std::string& measured) {
    std::string text;
    for (int k = 1; k <= count; ++k) text += Line(receiver, "A", k, "0", measured);
    return text;
}

// Holds what two separate passes over one file gave: outcome, rs and grid come from loading it
// directly, while code, report and error come from RunReport, which gets just the path. The -1 in
// code can be told from the 0 and 1 the checks expect.
struct Seen {
    LoadOutcome outcome;
    tResultSet rs;
    SummaryGrid grid;
    int code = -1;
    std::string report;
    std::string error;

    // The cell of receiver `r` in the row labelled `label`, trimmed.
    std::string Cell(const std::string& label, int r = 0) const {
        // Column 0 of a grid row is its label, so receiver r sits in column r + 1. The first row
        // with a matching label wins.
        for (const auto& row : grid.cells) {
            if (row[0] != label) continue;
            const std::string& cell = row[r + 1];
            const auto first = cell.find_first_not_of(' ');
            return first == std::string::npos ? std::string() : cell.substr(first);
        }
        // A label that is not in the grid fails the test here; the empty string returned
        // afterwards would otherwise look like a blank cell.
        ADD_FAILURE() << "no grid row " << label;
        return {};
    }
};

// make returns a path rather than bytes because some rows need a folder, a link or a file with
// changed permissions. check runs once loading, grid and report are done, while the input still
// exists.
struct Row {
    const char* name;
    // Writes the file below `dir` and returns the name to load.
    std::function<fs::path(const fs::path& dir)> make;
    std::function<void(const Seen&)> check;
};

fs::path Write(const fs::path& dir, const std::string& bytes) {
    const fs::path path = dir / "results.csv";
    // Binary mode keeps line ends and NUL bytes as given. The temporary stream closes at the end
    // of this statement, so the bytes are flushed before the caller gets the path.
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return path;
}

// Turns a generator of bytes into a make function. The bytes are built when the row runs, so the
// table does not hold the 20 MB line or the three million fields from the start. The lambda copies
// the generator because it outlives this call.
std::function<fs::path(const fs::path&)> File(std::function<std::string()> bytes) {
    return [bytes](const fs::path& dir) { return Write(dir, bytes()); };
}

// Points are counted for receiver 1 alone; a file with nothing but receiver 2 passes with 0. A
// point is not necessarily a fix, since rounds without one are counted in Pnt too.
void ReadWithPoints(const Seen& s, std::size_t points, int skipped = 0) {
    EXPECT_TRUE(s.outcome.read);
    EXPECT_EQ(s.outcome.linesSkipped, skipped);
    EXPECT_EQ(s.rs.StatX[0].Pnt.size(), points);
    EXPECT_EQ(s.code, 0) << s.error;
}

void NotLoaded(const Seen& s, bool missing) {
    EXPECT_FALSE(s.outcome.read);
    EXPECT_EQ(s.outcome.missing, missing);
    // A missing file carries no read error, whereas one that exists but cannot be read must give a
    // reason.
    EXPECT_EQ(s.outcome.readError.empty(), missing);
    EXPECT_EQ(s.code, 1);
    // The folder case is asked first because the directory row is also expected to count as
    // missing, and its message has to name the real cause.
    EXPECT_NE(s.error.find(s.outcome.folder ? "is a folder"
                           : missing        ? "does not exist!"
                                            : "Could not read"),
              std::string::npos)
        << s.error;
    EXPECT_FALSE(s.grid.filled);
}

const std::vector<Row>& HostileRows() {
    // Static, so every call returns the same vector. The test depends on this when it works out a
    // row's index from its address.
    static const std::vector<Row> rows = {
        {"a 20 MB line without a line break", File([] {
             // The tail lands in field 21 and must neither be copied into the
             // round texts nor stop the line from counting.
             return Rounds(1, 2, "20,1,2,3,0.02,0.03") + "1,A,3,0,20,1,2,3,0.02,0.03,,,,,,8,,,,fix,1," +
                    std::string(20u << 20, '7');
         }),
         [](const Seen& s) {
             // Two short rounds plus the giant one make three points, with no line counted as
             // skipped.
             ReadWithPoints(s, 3);
             EXPECT_EQ(s.rs.StatX[0].N, 3);
             ASSERT_EQ(RoundCount(s.rs), 3u);
             // Index 2 is the giant round. Its details and the whole report stay tiny next to the
             // 20 MB tail, which shows that the tail was not carried along.
             EXPECT_LT(RoundDetails(s.rs, 2, 0).size(), 1000u);
             EXPECT_LT(s.report.size(), 100000u);
         }},
        {"three million fields on one line", File([] {
             std::string line = "1,A,1,0,20,1,2,3,0.02,0.03";
             // Each added field is two characters, so three million of them need 6,000,000 bytes;
             // reserving them up front avoids repeated regrowth.
             line.reserve(line.size() + 6'000'010);
             for (int i = 0; i < 3'000'000; ++i) line += ",9";
             return line + "\n" + Line(1, "A", 2, "0", "20,1.5,2,3,0.02,0.03");
         }),
         [](const Seen& s) {
             // Surplus fields neither reject the line nor disturb the one after it, which still
             // gives the second point.
             ReadWithPoints(s, 2);
             // (1 + 1.5) / 2 is 1.25, which binary floating point holds exactly, so an exact
             // comparison works.
             EXPECT_EQ(s.rs.StatX[0].Avg, 1.25);
         }},
        {"NUL bytes and invalid UTF-8", File([] {
             using namespace std::string_literals;
             // The s suffix keeps the full length of the literal. As a plain C string the name
             // would end at the NUL and arrive as "Ro".
             return Line(1, "Ro\0ver"s, 1, "0", "20,1,2,3,0.02,0.03") +
                    Line(1, "Ro\0ver"s, 2, "0", "20,1\0,2,3,0.02,0.03"s) +
                    Line(1, "Ro\0ver"s, 3, "0", "20,\xff,2,3,0.02,0.03") +
                    Line(1, "Ro\0ver"s, 4, "0", "20,2,2,3,0.02,0.03") + "\xc3\x28\0\n"s;
         }),
         [](const Seen& s) {
             ReadWithPoints(s, 2, 2);
             // The NUL comes out as U+FFFD, the rest as Windows-1252 text.
             EXPECT_EQ(s.rs.StatX[0].Title, "Ro\xEF\xBF\xBDver X");
             EXPECT_EQ(s.report.find('\0'), std::string::npos);
         }},
        {"UTF-16 with an odd number of bytes", File([] {
             std::string bytes = "\xFF\xFE";
             for (char c :
                  Line(2, "Rover B", 1, "0", "20,1,2,3,0.02,0.03") + Line(2, "Rover B", 2, "2", "20,1,2,3,0.02,0.03")) {
                 bytes += c;
                 bytes += '\0';
             }
             // One byte more leaves half a UTF-16 code unit at the end, which must not spoil the
             // two complete lines before it.
             return bytes + "\x41";
         }),
         [](const Seen& s) {
             // All data belongs to receiver 2, so receiver 1 stays empty and both points are found
             // at index 1. N is 2 because statuses 0 and 2 both count as fixes.
             ReadWithPoints(s, 0);
             EXPECT_EQ(s.rs.StatX[1].Pnt.size(), 2u);
             EXPECT_EQ(s.rs.StatX[1].N, 2);
             EXPECT_EQ(s.rs.StatX[1].Title, "Rover B X");
         }},
        {"values of plus and minus 1e308", File([] {
             // Time stamps read only their leading digits, so theirs are
             // written out in full: 1 and 300 zeros.
             const std::string huge = "1" + std::string(300, '0');
             std::string text;
             for (int k = 1; k <= 4; ++k) {
                 // The signs alternate, so the four values cancel to a mean of 0. The range is
                 // 1e308 - (-1e308) = 2e308, beyond the largest double of about 1.8e308, and
                 // therefore INF.
                 const std::string v = k % 2 ? "1e308" : "-1e308";
                 text += Line(1, "A", k, "0", "1," + v + "," + v + "," + v + ",1e308,1e308",
                              ",,,,,,1," + (k % 2 ? huge : "-" + huge));
             }
             return text;
         }),
         [](const Seen& s) {
             ReadWithPoints(s, 4);
             EXPECT_EQ(s.Cell("(Xavg)"), "0.000");
             EXPECT_EQ(s.Cell("(Xrng)"), "INF");
             EXPECT_EQ(s.Cell("(Xσ)"), "INF");
             EXPECT_EQ(s.Cell("_XYRMSavg"), "INF");
             // Time stamps far outside any calendar give no date, not garbage.
             EXPECT_EQ(s.rs.FirstTime, 1e300);
             EXPECT_TRUE(s.grid.title.ends_with(" Run *?*")) << s.grid.title;
             EXPECT_EQ(s.grid.title.find_first_of("0123456789"), std::string::npos) << s.grid.title;
         }},
        {"sums that overflow to infinity", File([] { return Rounds(1, 4, "1e308,1e308,1e308,1e308,1,1"); }),
         [](const Seen& s) {
             ReadWithPoints(s, 4);
             // The second addition already gives 2e308, which overflows; the mean of an infinite
             // sum stays infinite although each value is finite.
             EXPECT_TRUE(std::isinf(s.rs.StatX[0].Sum));
             EXPECT_EQ(s.Cell("(Xavg)"), "INF");
             EXPECT_EQ(s.Cell("TTFavg"), "INF");
             // Every offset is infinite, so their spread is not a number.
             EXPECT_EQ(s.Cell("(ΔXYσ)"), "NAN");
         }},
        {"denormal values", File([] {
             return Line(1, "A", 1, "0", "4.9e-324,4.9e-324,-4.9e-324,2.2e-308,1e-310,0") +
                    Line(1, "A", 2, "0", "0,0,0,0,0,0") + Line(1, "A", 3, "0", "4.9e-324,4.9e-324,4.9e-324,0,1e-320,0");
         }),
         [](const Seen& s) {
             ReadWithPoints(s, 3);
             // Values next to zero, and zero itself, are ordinary measurements: all three rounds
             // enter the statistics.
             EXPECT_EQ(s.rs.StatX[0].N, 3);
             EXPECT_EQ(s.Cell("(Xavg)"), "0.000");
             EXPECT_EQ(s.Cell("(Yavg)"), "0.000");  // no "-0.000"
             EXPECT_EQ(s.Cell("(Xσ)"), "0.000");
         }},
        {"every status code and junk in its place", File([] {
             // "12abc" and "99999999999" tell whole-text parsing from prefix parsing or clamping:
             // a 12 or a huge code would be no fix, while the fallback to 0 makes both rounds
             // fixes.
             std::string text;
             int k = 0;
             for (const char* status : {"-1", "0", "1", "2", "3", "4", "5", "6", "7", "8", "9", "x", "", " 2 ",
                                        "99999999999", "12abc", "$2", "-0"})
                 text += Line(1, "A", ++k, status, "20,1,2,3,0.02,0.03");
             return text;
         }),
         [](const Seen& s) {
             // An unreadable status does not cost the line; all 18 rounds are kept with none
             // skipped.
             ReadWithPoints(s, 18);
             // 0 and 2 are fixes; text that is no 32-bit number reads as 0.
             const std::vector<bool> fixed = {false, true,  false, true, false, false, false, false, false,
                                              false, false, true,  true, true,  true,  true,  true,  true};
             ASSERT_EQ(RoundCount(s.rs), fixed.size());
             for (std::size_t k = 0; k < fixed.size(); ++k) {
                 EXPECT_EQ(s.rs.StatX[0].Pnt[k].valid, fixed[k]) << "round " << k + 1;
                 EXPECT_NE(RoundDetails(s.rs, k, 0).find(fixed[k] ? "FIXED" : "NOFIX"), std::string::npos) << k + 1;
             }
             // Statuses 0 and 2 plus the seven texts at the end make 9 fixes out of 18 rounds,
             // hence the 50% for the rest.
             EXPECT_EQ(s.Cell("FIXED"), "9");
             EXPECT_EQ(s.Cell("NoFIX"), "(50%) 9");
         }},
        {"10,050 rounds of one receiver", File([] {
             // Receiver 2 has just three rounds and comes first in the file, so the round count
             // has to follow the longest receiver and not the first one read.
             std::string text = Rounds(2, 3, "20,5,6,7,0.02,0.03");
             for (int k = 1; k <= 10'050; ++k)
                 text += Line(1, "A", k, k % 10 ? "0" : "1", "20," + std::to_string(k % 7) + ",2,3,0.02,0.03");
             return text;
         }),
         [](const Seen& s) {
             ReadWithPoints(s, 10'050);
             ASSERT_EQ(RoundCount(s.rs), 10'050u);
             EXPECT_FALSE(RoundDetails(s.rs, 10'049, 0).empty());
             // Round 10,001 exists for receiver 1 alone. Asking for it at receiver 2 must give
             // empty text, not reach past that receiver's three points.
             EXPECT_TRUE(RoundDetails(s.rs, 10'000, 1).empty());
             EXPECT_EQ(s.rs.StatdXY[0].Pnt.size(), 10'050u);
             EXPECT_EQ(s.Cell("Rounds"), "10050");
             // Every tenth round has status 1 and is no fix: 10,050 - 1,005 = 9,045. Counts appear
             // without a thousands separator.
             EXPECT_EQ(s.Cell("FIXED"), "9045");
         }},
        {"an empty file", File([] { return std::string(); }),
         [](const Seen& s) {
             // An empty file is a successful read with exit code 0, unlike a missing one; it
             // merely leaves the grid unfilled.
             ReadWithPoints(s, 0);
             EXPECT_FALSE(s.grid.filled);
             EXPECT_TRUE((RoundCount(s.rs) == 0));
             EXPECT_EQ(s.report.substr(0, 1), "\n");  // empty title line
         }},
        {"a directory",
         [](const fs::path& dir) {
             // The folder ends in .csv, so its name alone does not give it away.
             fs::create_directory(dir / "folder.csv");
             return dir / "folder.csv";
         },
         [](const Seen& s) { NotLoaded(s, true); }},
#ifndef _WIN32
        // Links and permission bits are POSIX things: Windows runs neither row.
        {"a dangling link",
         [](const fs::path& dir) {
             // gone.csv is never created. The link itself exists, but following it fails, and that
             // has to count as missing.
             fs::create_symlink(dir / "gone.csv", dir / "link.csv");
             return dir / "link.csv";
         },
         [](const Seen& s) { NotLoaded(s, true); }},
        {"a path through a file",
         [](const fs::path& dir) { return Write(dir, "1,A,1,0,20,1,2,3,0.02,0.03\n") / "inner.csv"; },
         [](const Seen& s) { NotLoaded(s, true); }},
        {"a file that cannot be read",
         [](const fs::path& dir) {
             const fs::path path = Write(dir, Rounds(1, 3, "20,1,2,3,0.02,0.03"));
             if (::geteuid() != 0) {
                 ::chmod(path.c_str(), 0);
                 // Mode 0 does not hinder the cleanup, because deleting a file takes rights on its
                 // folder, not on the file.
                 return path;
             }
             // Permissions do not stop root. Reading this process's memory
             // file from offset 0 fails with an I/O error instead.
             fs::create_symlink("/proc/self/mem", dir / "unreadable.csv");
             // The cleanup removes this link, not what it points to.
             return dir / "unreadable.csv";
         },
         [](const Seen& s) { NotLoaded(s, false); }},
#endif
    };
    return rows;
}

// A receiver column holds counts, fixed-point figures (grouped), INF, -INF
// or NAN; anything else in a number's place would be garbage.
void ExpectOnlyNumbers(const SummaryGrid& grid) {
    // The whole cell has to match. "  -12,345.678" and "1.5E+10" pass; "nan" in small letters or a
    // number with text after it does not.
    static const std::regex number(R"( *-?(INF|NAN|[0-9][0-9,]*(\.[0-9]+)?(E\+[0-9]+)?))");
    for (int row = 1; row < kGridWrittenRows; ++row) {
        // This row mixes a share with a count, as in "(50%) 9", which the pattern would reject.
        if (grid.cells[row][0] == "NoFIX") continue;
        for (int col = 1; col < kGridColumns; ++col) {
            const std::string& cell = grid.cells[row][col];
            // A TTF percentile past the fixed rounds says so.
            const bool ttfNoFix = grid.cells[row][0].starts_with("TTF9") || grid.cells[row][0].starts_with("TTF5");
            // A blank cell is accepted, as for a receiver without data. The NoFIX text is compared
            // with its padding, so a shifted cell fails.
            if (!cell.empty() && !(ttfNoFix && cell == "     NoFIX")) {
                EXPECT_TRUE(std::regex_match(cell, number)) << grid.cells[row][0] << ": [" << cell << "]";
            }
        }
    }
}

// The number check runs for every row, including files that could not be loaded, so even an
// unfilled grid must have cells that can be indexed.
TEST(HostileInput, EveryRowEndsInFiguresSkippedLinesOrAClearError) {
    const fs::path root = testing::FreshTestDir("tally_hostile");
    for (const Row& row : HostileRows()) {
        SCOPED_TRACE(row.name);
        // The distance from the first element is the row's index, giving folders "0", "1" and so
        // on. Names of rows contain blanks and commas and are used for the trace alone.
        const fs::path dir = root / std::to_string(&row - HostileRows().data());
        fs::create_directories(dir);
        const fs::path path = row.make(dir);

        // A new object per row, so no points, grid cells or messages carry over from the row
        // before.
        auto seen = std::make_unique<Seen>();
        seen->outcome = LoadResultFile(path.string(), seen->rs);
        seen->grid = BuildSummaryGrid(seen->rs);
        std::ostringstream out, err;
        // Loads the file a second time through the report's own path, so both ways in are tested
        // on the same input.
        seen->code = RunReport(path.string(), out, err);
        seen->report = out.str();
        seen->error = err.str();

        ExpectOnlyNumbers(seen->grid);
        row.check(*seen);

        // The error_code overload does not throw when removal fails, so a cleanup problem cannot
        // fail the test. Removing per row also keeps the large inputs from piling up on disk.
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
    std::error_code ec;
    fs::remove_all(root, ec);
}

}  // namespace
}  // namespace tally
