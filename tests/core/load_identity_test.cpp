// The load reads a file in one pass over pieces of any size and must give
// exactly what reading the whole decoded text line by line gives: every
// figure, point, text, log line and grid cell, whatever the pieces, the
// encoding and the width of the byte scan.
#include <gtest/gtest.h>
#include <unistd.h>
#ifndef _WIN32
#include <sched.h>
#endif

#include <atomic>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "common/at_once.h"
#include "common/datetime.h"
#include "common/platform/platform.h"
#include "common/text.h"
#include "results/byte_scan.h"
#include "results/follower.h"
#include "results/json_report.h"
#include "results/report.h"
#include "tests/support/quirky_file.h"
#include "tests/support/reference_load.h"
#include "tests/support/result_compare.h"
#include "tests/support/test_dirs.h"
#include "tools/result_generator.h"

namespace tally {
namespace {

namespace fs = std::filesystem;
using testing::ResultDifference;

using testing::ReadAll;

std::vector<ScanLevel> Levels() {
    std::vector<ScanLevel> levels;
    for (ScanLevel l : {ScanLevel::Portable, ScanLevel::Sse2, ScanLevel::Avx2})
        if (l <= BestScanLevel()) levels.push_back(l);
    return levels;
}

class LoadIdentity : public ::testing::Test {
protected:
    void SetUp() override {
        SetNumberFormat({".", ","});
        SetDateTimeFormatter([](double t) { return "@" + FloatStr(t, 6); });
    }
    void TearDown() override {
        SetDateTimeFormatter({});
        UseScanLevel(BestScanLevel());
    }

    // The first difference between the load of `bytes` in pieces of
    // `piece` and the reference, or "".
    std::string Compare(const std::string& bytes, std::size_t piece, const std::string& what) {
        tResultSet got, want;
        const LoadOutcome outcome = LoadBytesInto(bytes, got, piece);
        const std::vector<std::string> wantLog = testing::ReferenceLoad().Run(bytes, want);
        const std::string where = what + ", pieces of " + std::to_string(piece) + ": ";
        if (!outcome.read) return where + "not read: " + outcome.readError;
        const std::string d = ResultDifference(got, want);
        if (!d.empty()) return where + d;
        if (outcome.log != wantLog) {
            for (std::size_t i = 0; i < std::min(outcome.log.size(), wantLog.size()); ++i)
                if (outcome.log[i] != wantLog[i])
                    return where + "log line " + std::to_string(i) + ": " + outcome.log[i] + " / " + wantLog[i];
            return where + "log of " + std::to_string(outcome.log.size()) + " / " + std::to_string(wantLog.size()) +
                   " lines";
        }
        return {};
    }
};

// Lines that put the field rules and the line breaks to work.
const std::string kHostileLines[] = {
    "  1, Rover A ,1,0,14.9,4123456.787,512345.678,245.135,0.0146,0.0121,,,,,,24,45292.375,,,RTK fixed,0.9,1\t",
    "2,\"Rover, B\",1,0,23.0,4123456.799,512345.666,245.133,0.0141,0.0187,,,,,, 10 , 45292.4 ,0.01, 0.02 , fix ,0.5, "
    "7 ",
    "3,'Base',2,2,1e1,+4123456.775,-512345.709,245.082,.5,5.,,,,,,11,45292.5,,,,1.1,1",
    "4,''x,3,1,13.6,4123456.832,512345.703,245.155,0.0099,0.0138",
    "1,\"unterminated, name,1,0,1,2,3,4,5,6",
    "1,\"A\"xyz,1,0,1,2,3,4,5,6,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,end",
    "2,\"" + std::string(70, ',') + "\",1,0,1,2,3,4,5,6,,,,,,3,45293,,,\"q,q\",2,3",
    "1,Rover A,1,0,,2,3,4,5,6",
    "1,Rover A,1,0,1,x,3,4,5,6",
    "1,Rover A,1,0,1,2,3,4,5",
    "9,Nobody,1,0,1,2,3,4,5,6",
    "1,Röver Ä,1,0,12345678901234567890,0.000000000000000000001,99999999999999999999999,1.5e400,1e-400,-0",
    ";Test Description: a | b",
    ";test description: lower case is a comment",
    "   ; indented comment",
    "",
    "\x01\x02",
    "2,\"B\"\xC3\xA9,1,0,1,2,3,4,5,6",
    "1,A,1,0,4123456.78901234567,0.1,0.2,0.3,0.4,0.5,,,,,,,,,,,,",
};

std::string HostileText() {
    std::string text;
    const char* const breaks[] = {"\r\n", "\n", "\r", "\n\r", "\r\r\n"};
    int k = 0;
    for (int round = 0; round < 3; ++round)
        for (const std::string& line : kHostileLines) text += line + breaks[k++ % 5];
    text += "2,Rover B,99,0,7.5,4123456.8,512345.6,245.1,0.01,0.02";  // no break at the end
    return text;
}

// The fixtures and the load target's fuzz corpus and regressions, by name.
std::vector<std::pair<std::string, std::string>> FixturesAndCorpus() {
    std::vector<std::pair<std::string, std::string>> inputs;
    for (const char* dir : {TALLY_TEST_DATA, TALLY_FUZZ_DIR "/corpus/load", TALLY_FUZZ_DIR "/regressions/load"})
        for (const auto& entry : fs::directory_iterator(dir))
            if (entry.is_regular_file()) inputs.emplace_back(entry.path().string(), ReadAll(entry.path()));
    return inputs;
}

TEST_F(LoadIdentity, FixturesCorpusAndGeneratedFilesLoadAsTheReference) {
    std::vector<std::pair<std::string, std::string>> inputs = FixturesAndCorpus();
    for (std::uint64_t seed : {1u, 7u, 20240601u}) inputs.emplace_back("generated", GenerateResultText(300, seed));
    std::mt19937 rng(5);
    for (int i = 0; i < 4; ++i) inputs.emplace_back("quirky", testing::QuirkyFile(rng, 60));
    inputs.emplace_back("hostile lines", HostileText());
    inputs.emplace_back("hostile lines, UTF-8 mark", "\xEF\xBB\xBF" + HostileText());
    inputs.emplace_back("hostile lines, UTF-16 LE", testing::Utf16(HostileText(), false));
    inputs.emplace_back("hostile lines, UTF-16 BE", testing::Utf16(HostileText(), true));
    inputs.emplace_back("hostile lines, Windows-1252", HostileText() + "\n1,Caf\xE9 \x80,1,0,1,2,3,4,5,6\n");
    constexpr char kNuls[] = "1,A\0B,1,0,1,2,3,4,5,6\n1,A,2,0,1,2,\0,4,5,6\n";
    inputs.emplace_back("NUL bytes", std::string(kNuls, sizeof kNuls - 1));

    for (const ScanLevel level : Levels()) {
        UseScanLevel(level);
        for (const auto& [name, bytes] : inputs) {
            const std::string what = name + " (scan level " + std::to_string(static_cast<int>(level)) + ")";
            EXPECT_EQ(Compare(bytes, kPieceBytes, what), "");
            EXPECT_EQ(Compare(bytes, 61, what), "");
        }
    }
}

// A small file split between pieces at every byte: lines, CR LF, quoted
// fields and characters of every encoding fall across piece ends.
TEST_F(LoadIdentity, PiecesSplitAnywhereGiveTheSameLoad) {
    const std::string text =
        ";Test Description: Dach | Nord\r\n"
        "1,\"Röver, A\",1,0,14.9,4123456.787,512345.678,245.135,0.0146,0.0121,,,,,,24,45292.375,,,RTK 😀,0.9,1\r\n"
        "2,'B ß',1,2,23.0,4123456.799,512345.666,245.133,0.0141,0.0187\r"
        "1,\"Röver, A\",2,0,15.2,4123456.780,512345.670,245.130,0.0150,0.0120,,,,,,23,45292.4,0.01,,fix,1,2\n"
        "\r\n"
        "2,'B ß',2,0,22.0,4123456.790,512345.660,245.140,0.0140,0.0180,,,,,,9,45292.41,,,€ fix,0.5,1";
    const std::string cp1252 =
        "1,Caf\xE9,1,0,14.9,4123456.787,512345.678,245.135,0.0146,0.0121,,,,,,24,45292.375,,,\x80 fix,0.9,1\r\n"
        "1,Caf\xE9,2,1,15.2,4123456.780,512345.670,245.130,0.0150,0.0120\r\n"
        "2,\"B\xDF\",1,0,1,2,3,4,5,6\r";
    const std::pair<const char*, std::string> files[] = {
        {"UTF-8", text},
        {"UTF-8 with mark", "\xEF\xBB\xBF" + text},
        {"UTF-16 LE", testing::Utf16(text, false)},
        {"UTF-16 BE", testing::Utf16(text, true)},
        {"Windows-1252", cp1252},
    };
    for (const auto& [name, bytes] : files)
        for (std::size_t piece = 1; piece <= bytes.size(); ++piece) {
            const std::string d = Compare(bytes, piece, name);
            EXPECT_EQ(d, "");
            if (!d.empty()) break;
        }

    // The same through a file read in pieces.
    const fs::path dir = testing::FreshTestDir("tally_pieces");
    for (const auto& [name, bytes] : files) {
        const std::string path = (dir / "results.csv").string();
        std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
        tResultSet want;
        const std::vector<std::string> wantLog = testing::ReferenceLoad().Run(bytes, want);
        for (std::size_t piece : {1, 2, 3, 5, 17, 64, 1 << 20}) {
            tResultSet got;
            LoadOptions options;
            options.follow = false;
            options.pieceBytes = piece;
            const LoadOutcome outcome = LoadInto(path, got, options);
            ASSERT_TRUE(outcome.read) << outcome.readError;
            EXPECT_EQ(ResultDifference(got, want), "") << name << ", file pieces of " << piece;
            EXPECT_EQ(outcome.log, wantLog) << name << ", file pieces of " << piece;
        }
    }
    fs::remove_all(dir);
}

// The first difference between a load of `bytes` in parts cut near
// `splitAt` and the one-thread load `want` (with its log), or "".
std::string PartsDifference(const std::string& bytes, const tResultSet& want, const LoadOutcome& wantOutcome,
                            std::vector<std::uint64_t> splitAt, std::size_t piece = kPieceBytes) {
    LoadOptions options;
    options.splitAt = std::move(splitAt);
    options.pieceBytes = piece;
    tResultSet got;
    const LoadOutcome outcome = LoadBytesInto(bytes, got, options);
    std::string where = "cut near";
    for (const std::uint64_t at : options.splitAt) where += " " + std::to_string(at);
    where += ": ";
    if (!outcome.read) return where + "not read: " + outcome.readError;
    if (std::string d = ResultDifference(got, want); !d.empty()) return where + d;
    if (std::string d = testing::CursorDifference(got, want); !d.empty()) return where + "cursor: " + d;
    if (outcome.log != wantOutcome.log) return where + "log";
    if (outcome.linesSkipped != wantOutcome.linesSkipped) return where + "lines skipped";
    return {};
}

LoadOutcome OneThreadLoad(const std::string& bytes, tResultSet& set) {
    LoadOptions options;
    options.threads = 1;
    return LoadBytesInto(bytes, set, options);
}

// A whole load in parts read at once gives what one thread reading the file
// alone gives, wherever the parts are cut: lines, CR LF pairs and quoted
// fields at the cut, descriptions, names, fix texts and time stamps on
// either side, line numbers of skipped lines after it, the encoding decided
// before it and the cursor a later load continues from.
TEST_F(LoadIdentity, PartsReadAtOnceGiveTheOneThreadLoadWhereverTheyAreCut) {
    std::vector<std::pair<std::string, std::string>> inputs = FixturesAndCorpus();
    inputs.emplace_back("generated", GenerateResultText(12, 3));
    std::mt19937 rng(9);
    for (int i = 0; i < 2; ++i) inputs.emplace_back("quirky", testing::QuirkyFile(rng, 12));
    inputs.emplace_back("hostile lines", HostileText());
    inputs.emplace_back("hostile lines, UTF-8 mark", "\xEF\xBB\xBF" + HostileText());
    inputs.emplace_back("Windows-1252", "1,Caf\xE9,1,0,1,2,3,4,5,6,,,,,,,45292.5,,,\x80,1,1\n" + HostileText() +
                                            "\n1,Caf\xE9 \x80,1,0,1,2,3,4,5,6\n");
    // Texts too long for the index, repeated across the cut; time stamps
    // that start only after it.
    const std::string longName(5000, 'n'), longFix(4100, 'f');
    std::string longTexts;
    for (int round = 1; round <= 4; ++round)
        for (int r = 1; r <= 2; ++r)
            longTexts += std::to_string(r) + "," + longName + "," + std::to_string(round) + ",0,1,2,3,4,5,6,,,,,,9," +
                         (round > 2 ? "45293." + std::to_string(round) : "") + ",,," + longFix + ",1,1\n";
    inputs.emplace_back("long texts", longTexts);

    for (const auto& [name, bytes] : inputs) {
        SCOPED_TRACE(name);
        tResultSet want;
        const LoadOutcome wantOutcome = OneThreadLoad(bytes, want);
        ASSERT_TRUE(wantOutcome.read);
        // A cut anywhere moves on to the next line start, so every line
        // start is every place a part can begin.
        std::vector<std::uint64_t> starts;
        for (std::uint64_t at = 1; at < bytes.size(); ++at)
            if (bytes[at - 1] == '\n') starts.push_back(at);
        for (std::size_t i = 0; i < starts.size(); ++i) {
            ASSERT_EQ(PartsDifference(bytes, want, wantOutcome, {starts[i]}), "");
            // Three parts, the middle one a single line (and a cut inside it).
            if (i + 1 < starts.size()) {
                ASSERT_EQ(PartsDifference(bytes, want, wantOutcome, {starts[i] - 1, starts[i + 1] - 2}), "");
            }
        }
        ASSERT_EQ(PartsDifference(bytes, want, wantOutcome, {bytes.size() / 3, bytes.size() / 2}, 7), "");
    }
}

// Parts fill the set's arrays where their lines are guessed to go; a guess
// too small on either side of a cut (a part outgrowing its room, or a part
// before it running into it) costs a copy, never a different result. With
// fewer threads than parts, parts read early are joined while later ones
// are read, up to the first that does not fit, the rest at the end.
TEST_F(LoadIdentity, PartsGiveTheOneThreadLoadWhateverRoomTheyWereGiven) {
    const std::string bytes = GenerateResultText(40, 5);
    tResultSet want;
    const LoadOutcome wantOutcome = OneThreadLoad(bytes, want);
    const std::vector<std::uint64_t> cuts = {bytes.size() / 5, bytes.size() / 2, bytes.size() * 3 / 5};
    for (const unsigned threads : {0u, 1u, 2u})
        for (const std::size_t room : {1, 2, 8, 9, 10, 11, 30}) {
            LoadOptions options;
            options.splitAt = cuts;
            options.partRoom = room;
            options.threads = threads;
            tResultSet got;
            const LoadOutcome outcome = LoadBytesInto(bytes, got, options);
            const std::string where = std::to_string(threads) + " threads, room " + std::to_string(room);
            ASSERT_TRUE(outcome.read) << where << ": " << outcome.readError;
            EXPECT_EQ(ResultDifference(got, want), "") << where;
            EXPECT_EQ(testing::CursorDifference(got, want), "") << where;
            EXPECT_EQ(outcome.log, wantOutcome.log) << where;
        }
}

// Skipped lines on both sides of a cut: the first thousand are logged with
// their line numbers in the file, however many each part met.
TEST_F(LoadIdentity, PartsLogTheFirstSkippedLinesOfTheWholeFile) {
    std::string bytes;
    for (int line = 0; line < 1500; ++line)
        bytes +=
            line % 3 == 0 ? "1,A,1,0,1,2,3,4,5,6\n" : "2,B,1,0," + std::string(line % 2 ? "x" : "") + ",2,3,4,5,6\n";
    tResultSet want;
    const LoadOutcome wantOutcome = OneThreadLoad(bytes, want);
    ASSERT_EQ(wantOutcome.linesSkipped, 1000);
    for (const std::uint64_t at : {bytes.size() / 10, bytes.size() / 2, bytes.size() * 9 / 10})
        EXPECT_EQ(PartsDifference(bytes, want, wantOutcome, {at}), "");
}

// The first difference in anything a figures-only output shows between a
// load that kept only the figures and a full one: the report (figures and
// log), the JSON, every point's value and marks, the times; or "". The
// figures-only set must also hold no line details and no uncertainties.
std::string FiguresDifference(const tResultSet& got, const LoadOutcome& gotOutcome, const tResultSet& want,
                              const LoadOutcome& wantOutcome) {
    if (!gotOutcome.read) return "not read: " + gotOutcome.readError;
    std::ostringstream gotReport, wantReport;
    WriteReport(got, gotOutcome.log, gotReport);
    WriteReport(want, wantOutcome.log, wantReport);
    if (gotReport.str() != wantReport.str()) return "report";
    if (ResultJsonText(got, "f", gotOutcome.linesSkipped, got.Cursor.lines.haveTime) !=
        ResultJsonText(want, "f", wantOutcome.linesSkipped, want.Cursor.lines.haveTime))
        return "JSON";
    if (!testing::SameBits(got.FirstTime, want.FirstTime) || !testing::SameBits(got.LastTime, want.LastTime))
        return "times";
    for (tGroup tResultSet::*g : {&tResultSet::StatX, &tResultSet::StatY, &tResultSet::StatH, &tResultSet::StatdXY,
                                  &tResultSet::StatHrms, &tResultSet::StatVrms, &tResultSet::StatTTF})
        for (std::size_t r = 0; r < kReceivers; ++r) {
            const taE& a = (got.*g)[r].Pnt;
            const taE& b = (want.*g)[r].Pnt;
            if (a.Errors() != nullptr) return (got.*g)[r].Title.str() + ": uncertainties kept";
            if (a.size() != b.size()) return (got.*g)[r].Title.str() + ": points";
            for (std::size_t k = 0; k < a.size(); ++k)
                if (!testing::SameBits(a.Value(k), b.Value(k)) || a.Flags()[k] != b.Flags()[k])
                    return (got.*g)[r].Title.str() + ": point " + std::to_string(k);
        }
    for (const tReceiverLines& lines : got.Lines)
        if (!lines.info.empty()) return "line details kept";
    return {};
}

// An output that shows only figures loads without the lines' details and
// the points' uncertainties, and shows exactly what a full load shows,
// however the file is cut into pieces and parts: time stamps taken only as
// the last of a piece, stamps in apostrophes (rewritten out of the line,
// into room the next line's fields take), stamps that are no number, lines
// without one.
TEST_F(LoadIdentity, AFiguresOnlyLoadShowsWhatAFullLoadShows) {
    std::vector<std::pair<std::string, std::string>> inputs = FixturesAndCorpus();
    inputs.emplace_back("generated", GenerateResultText(200, 11));
    std::mt19937 rng(13);
    inputs.emplace_back("quirky", testing::QuirkyFile(rng, 40));
    inputs.emplace_back("hostile lines", HostileText());
    const std::string stamps =
        "1,A,1,0,1,2,3,4,5,6,,,,,,9,45292.5,,,fix,1,1\n"
        "2,B,1,0,1,2,3,4,5,6,,,,,,9,'45293.25',,,fix,1,1\n"
        "1,A,2,0,1,2,3,4,5,6,,,,,,9,'  ',,,fix,1,2\n"
        "2,'B',2,0,1,2,3,4,5,6,,,,,,9,45294,,,fix,1,2\n"
        "1,A,3,0,1,2,3,4,5,6,,,,,,9,x,,,fix,1,3\n"
        "2,B,3,0,1,2,3,4,5,6,,,,,,9, 45295.5 ,,,fix,1,3\n"
        "1,A,4,0,1,2,3,4,5,6,,,,,,9,\"45296\",,,fix,1,4\n"
        "2,B,4,0,1,2,3,4,5,6\n";
    inputs.emplace_back("stamps", stamps);
    // The last stamp in apostrophes, its room then taken by a longer field
    // of a line skipped after it.
    inputs.emplace_back("stamp rewritten last",
                        "1,A,1,0,1,2,3,4,5,6,,,,,,9,45292.5,,,fix,1,1\n"
                        "2,B,1,0,1,2,3,4,5,6,,,,,,9,'45293.250000000000',,,fix,1,1\n"
                        "2,B,1,0,x,2,3,4,5,6,,,,,,9,'" +
                            std::string(200, '7') +
                            "',,,fix,1,1\n"
                            "1,A,2,0,1,2,3,4,5,6\n");

    for (const auto& [name, bytes] : inputs) {
        SCOPED_TRACE(name);
        tResultSet want;
        const LoadOutcome wantOutcome = OneThreadLoad(bytes, want);
        ASSERT_TRUE(wantOutcome.read);
        std::vector<std::vector<std::uint64_t>> cuts = {{}, {bytes.size() / 3, bytes.size() / 2}};
        if (name.starts_with("stamp"))
            for (std::uint64_t at = 1; at < bytes.size(); ++at)
                if (bytes[at - 1] == '\n') cuts.push_back({at});
        for (const auto& cut : cuts)
            for (const std::size_t piece : {kPieceBytes, std::size_t{7}}) {
                LoadOptions options;
                options.details = false;
                options.threads = 1;
                options.splitAt = cut;
                options.pieceBytes = piece;
                tResultSet got;
                const LoadOutcome outcome = LoadBytesInto(bytes, got, options);
                EXPECT_EQ(FiguresDifference(got, outcome, want, wantOutcome), "")
                    << cut.size() << " cuts, pieces of " << piece;
            }
    }
}

// A set kept without details is no set to follow on from with them: the
// load reads the file whole, and every line has its details again.
TEST_F(LoadIdentity, AFullLoadAfterAFiguresOnlyOneReadsTheFileWhole) {
    const fs::path dir = testing::FreshTestDir("tally_figures");
    const std::string path = (dir / "results.csv").string();
    std::ofstream(path, std::ios::binary | std::ios::trunc) << GenerateResultText(20, 3);
    tResultSet set;
    LoadOptions options;
    options.details = false;
    ASSERT_TRUE(LoadInto(path, set, options).read);
    std::ofstream(path, std::ios::binary | std::ios::app) << "1,Rover A,21,0,1,2,3,4,5,6\n";
    options.details = true;
    const LoadOutcome outcome = LoadInto(path, set, options);
    ASSERT_TRUE(outcome.read);
    EXPECT_FALSE(outcome.appended);
    tResultSet fresh;
    LoadInto(path, fresh, options);
    EXPECT_EQ(ResultDifference(set, fresh), "");
    fs::remove_all(dir);
}

// A file large enough to be split by size is cut into parts the threads
// take as they come free, and its unterminated last line is held back or counted by the
// last part as one thread would; a later load continues from the parts.
TEST_F(LoadIdentity, AFileReadInPartsLoadsAndContinuesAsReadByOneThread) {
    const fs::path dir = testing::FreshTestDir("tally_parts");
    const std::string path = (dir / "results.csv").string();
    std::string bytes = GenerateResultText(400, 17);
    bytes += "1,Rover A,401,0,1,2,3,4,5,6";  // no line break yet
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
    for (const bool holdBack : {false, true}) {
        SCOPED_TRACE(holdBack ? "held back" : "counted");
        LoadOptions options;
        options.follow = false;
        options.holdBack = holdBack;
        options.threads = 1;
        tResultSet want;
        const LoadOutcome wantOutcome = LoadInto(path, want, options);
        for (const unsigned threads : {2u, 3u, 5u}) {
            options.threads = threads;
            options.partBytes = bytes.size() / threads;
            options.pieceBytes = 4096;
            tResultSet got;
            const LoadOutcome outcome = LoadInto(path, got, options);
            ASSERT_TRUE(outcome.read) << outcome.readError;
            EXPECT_EQ(ResultDifference(got, want), "") << threads << " threads";
            EXPECT_EQ(testing::CursorDifference(got, want), "") << threads << " threads";
            EXPECT_EQ(outcome.log, wantOutcome.log);
            EXPECT_EQ(outcome.heldBack, holdBack);
            if (!holdBack) continue;
            // The held line completed, a round more: read on from the parts.
            const std::string more = ",,,,,,7,45300,,,fix,1,1\n2,Rover B,401,0,1,2,3,4,5,6\n";
            std::ofstream(path, std::ios::binary | std::ios::app) << more;
            options.follow = true;
            const LoadOutcome appended = LoadInto(path, got, options);
            options.follow = false;
            tResultSet fresh;
            const LoadOutcome freshOutcome = OneThreadLoad(bytes + more, fresh);
            EXPECT_TRUE(appended.appended);
            EXPECT_EQ(ResultDifference(got, fresh), "") << threads << " threads, then appended";
            EXPECT_EQ(appended.log, freshOutcome.log);
            std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
        }
    }
    fs::remove_all(dir);
}

// A team runs every share of each step once, however many shares a step
// has against its threads: those beyond them on the calling thread.
TEST(Team, RunsEveryShareOfEveryStepOnce) {
    for (const int helpers : {0, 2}) {
        Team team(helpers);
        for (int step = 0; step < 50; ++step) {
            const int count = step % 6;
            std::vector<std::atomic<int>> runs(static_cast<std::size_t>(count));
            std::vector<std::thread::id> ranOn(static_cast<std::size_t>(count));
            team.AtOnce(count, [&](int t) {
                ++runs[static_cast<std::size_t>(t)];
                ranOn[static_cast<std::size_t>(t)] = std::this_thread::get_id();
            });
            for (int t = 0; t < count; ++t) {
                ASSERT_EQ(runs[static_cast<std::size_t>(t)].load(), 1) << helpers << " helpers, share " << t;
                if (t == 0 || t > helpers)
                    EXPECT_EQ(ranOn[static_cast<std::size_t>(t)], std::this_thread::get_id()) << "share " << t;
                else
                    EXPECT_NE(ranOn[static_cast<std::size_t>(t)], std::this_thread::get_id()) << "share " << t;
            }
        }
    }
}

#ifndef _WIN32
// A load reads with one thread per core it may run on: a container or
// taskset that allows fewer cores than the machine has must count, or two
// cores run eight threads.
TEST(UsableCores, AreTheCoresTheAffinityAllows) {
    cpu_set_t all;
    ASSERT_EQ(sched_getaffinity(0, sizeof all, &all), 0);
    EXPECT_EQ(platform::UsableCores(), static_cast<unsigned>(CPU_COUNT(&all)));
    int first = 0;
    while (!CPU_ISSET(first, &all)) ++first;
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(first, &one);
    ASSERT_EQ(sched_setaffinity(0, sizeof one, &one), 0);
    EXPECT_EQ(platform::UsableCores(), 1u);
    ASSERT_EQ(sched_setaffinity(0, sizeof all, &all), 0);
}
#endif

// Every form of the byte scans finds the same bytes as a plain look at each.
TEST(ByteScan, EveryFormFindsWhatABytewiseLookFinds) {
    std::mt19937 rng(11);
    const char alphabet[] = {',', '\r', '\n', 'a', '0', '"', '\0', '\x7F', '\x80', '\xFF', ' ', ';'};
    std::vector<char> bytes(4096);
    for (char& c : bytes) c = alphabet[rng() % sizeof alphabet];
    for (const ScanLevel level : Levels()) {
        UseScanLevel(level);
        for (std::size_t at = 0; at + 64 <= bytes.size(); at += 37) {
            const BlockMasks m = ScanBlock(bytes.data() + at);
            for (int i = 0; i < 64; ++i) {
                const char c = bytes[at + static_cast<std::size_t>(i)];
                ASSERT_EQ((m.comma >> i) & 1, c == ',' ? 1u : 0u) << "level " << static_cast<int>(level);
                ASSERT_EQ((m.lineBreak >> i) & 1, c == '\r' || c == '\n' ? 1u : 0u)
                    << "level " << static_cast<int>(level);
            }
        }
        // Runs of plain ASCII of every length, ended by each kind of stop.
        for (std::size_t run = 0; run < 80; ++run)
            for (const char stop : {'\0', '\x80', '\xC3'}) {
                std::string s(run, 'x');
                s += stop;
                s += "yyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyy";
                ASSERT_EQ(PlainAsciiPrefix(s.data(), s.size()), run) << "level " << static_cast<int>(level);
                ASSERT_EQ(PlainAsciiPrefix(s.data(), run), run);
            }
    }
    UseScanLevel(BestScanLevel());
}

}  // namespace
}  // namespace tally
