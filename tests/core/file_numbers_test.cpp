// The result file's numbers read the same on every desk: a full stop is its
// decimal point whatever the user's locale says.
#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "common/datetime.h"
#include "common/logger.h"
#include "common/text.h"
#include "results/load.h"
#include "results/report.h"
#include "results/result_set.h"
#include "results/summary_grid.h"
#include "tools/result_generator.h"

namespace tally {
namespace {

struct Locale {
    const char* name;
    NumberFormat format;
    bool commaDecimal() const { return format.decimalSep == ","; }
};

const Locale kLocales[] = {
    {"C", {".", ","}},
    {"de_DE", {",", "."}},
    {"fr_FR blank", {",", " "}},
    {"fr_FR no-break space", {",", "\u00A0"}},
    {"fr_FR narrow no-break space", {",", "\u202F"}},
    {"de_CH apostrophe", {".", "'"}},
    {"de_CH right quote", {".", "\u2019"}},
};

enum class Routine { Int, IntDef, Float, FloatDef };

// nullopt: ParseFloat fails (the line is malformed) or Def gives the default.
struct Case {
    Routine routine;
    const char* text;
    std::optional<double> dotLocale;
    std::optional<double> commaLocale;
};

const std::optional<double> kFails;

const Case kCases[] = {
    // Fields 4 to 9: the file's plain decimals, exponents and signs.
    {Routine::Float, "19.2", 19.2, 19.2},
    {Routine::Float, " 19.2 ", 19.2, 19.2},
    {Routine::Float, "-0.029", -0.029, -0.029},
    {Routine::Float, "+4123456.788", 4123456.788, 4123456.788},
    {Routine::Float, "45292.375", 45292.375, 45292.375},
    {Routine::Float, "1.5e3", 1500, 1500},
    {Routine::Float, "-2E-3", -0.002, -0.002},
    {Routine::Float, ".5", 0.5, 0.5},
    {Routine::Float, "7", 7, 7},
    // A locale decimal can only stand in a field when quoted.
    {Routine::Float, "\"19,2\"", kFails, 19.2},
    {Routine::Float, "\"-0.5\"", kFails, -0.5},
    // Junk stays malformed everywhere.
    {Routine::Float, "", kFails, kFails},
    {Routine::Float, "abc", kFails, kFails},
    {Routine::Float, "12abc", kFails, kFails},
    {Routine::Float, "1e", kFails, kFails},
    {Routine::Float, ".", kFails, kFails},
    {Routine::Float, "--1", kFails, kFails},
    {Routine::Float, "\"x\"", kFails, kFails},
    // Fields 16 to 18 and 20: letters end the number, as before.
    {Routine::FloatDef, "0.01", 0.01, 0.01},
    {Routine::FloatDef, "45292.375", 45292.375, 45292.375},
    {Routine::FloatDef, "-1.25", -1.25, -1.25},
    {Routine::FloatDef, "1.5e3", 1.5, 1.5},
    {Routine::FloatDef, "\"0,01\"", kFails, 0.01},
    {Routine::FloatDef, "abc", kFails, kFails},
    // Fields 0, 2, 3, 15 and 21.
    {Routine::Int, "17", 17, 17},
    {Routine::Int, "+17", 17, 17},
    {Routine::Int, "-3", -3, -3},
    {Routine::Int, " 3 ", 3, 3},
    {Routine::Int, "2.0", 2, 2},
    {Routine::Int, "\"3\"", 0, 3},
    {Routine::Int, "x", 0, 0},
    {Routine::IntDef, "", kFails, kFails},
    {Routine::IntDef, "21", 21, 21},
    {Routine::IntDef, "-21", -21, -21},
};

constexpr double kDefault = -999;

std::optional<double> Read(Routine routine, const std::string& text) {
    switch (routine) {
        case Routine::Int:
            return ParseFileInt(text);
        case Routine::IntDef: {
            const std::int32_t v = ParseFileIntDef(text, static_cast<std::int32_t>(kDefault));
            return v == kDefault ? kFails : std::optional<double>(v);
        }
        case Routine::Float: {
            double v = 0;
            return TryParseFileFloat(text, v) ? std::optional<double>(v) : kFails;
        }
        case Routine::FloatDef: {
            const double v = ParseFileFloatDef(text, kDefault);
            return v == kDefault ? kFails : std::optional<double>(v);
        }
    }
    return kFails;
}

// The same text by the locale routine, which the file readers must match
// exactly under a full-stop locale.
std::optional<double> ReadByLocale(Routine routine, const std::string& text) {
    switch (routine) {
        case Routine::Int:
            return ParseInt(text);
        case Routine::IntDef: {
            const std::int32_t v = ParseIntDef(text, static_cast<std::int32_t>(kDefault));
            return v == kDefault ? kFails : std::optional<double>(v);
        }
        case Routine::Float: {
            double v = 0;
            return TryParseFloat(text, v) ? std::optional<double>(v) : kFails;
        }
        case Routine::FloatDef: {
            const double v = ParseFloatDef(text, kDefault);
            return v == kDefault ? kFails : std::optional<double>(v);
        }
    }
    return kFails;
}

class FileNumbersTest : public ::testing::Test {
protected:
    void TearDown() override { SetNumberFormat({".", ","}); }
};

TEST_F(FileNumbersTest, FieldsReadTheSameUnderEveryLocale) {
    for (const Locale& locale : kLocales) {
        SetNumberFormat(locale.format);
        for (const Case& c : kCases) {
            SCOPED_TRACE(std::string(locale.name) + " '" + c.text + "'");
            const std::optional<double> want = locale.commaDecimal() ? c.commaLocale : c.dotLocale;
            const std::optional<double> got = Read(c.routine, c.text);
            ASSERT_EQ(got.has_value(), want.has_value());
            if (want) {
                EXPECT_EQ(*got, *want);
            }
            if (!locale.commaDecimal()) {
                EXPECT_EQ(got, ReadByLocale(c.routine, c.text));
            }
        }
    }
}

// What a comma locale still reads by its own rules: a text that is not in
// the file's format (grouped, as a locale writer might quote it).
TEST_F(FileNumbersTest, OtherTextsFollowTheLocale) {
    SetNumberFormat({",", "."});
    double v = 0;
    ASSERT_TRUE(TryParseFileFloat("\"1.234,5\"", v));
    EXPECT_EQ(v, 1234.5);
    SetNumberFormat({",", "\u00A0"});
    ASSERT_TRUE(TryParseFileFloat("\"1\u00A0234,5\"", v));
    EXPECT_EQ(v, 1234.5);
}

const std::string kLine = "2,Rover B,17,2,23.4,-10.5,20.5,5.25,0.02,0.03,,,,,,14,45292.375,0.01,0.015,RTK,1.5,3";

// Every numeric field of a data line goes through the file's reading.
TEST_F(FileNumbersTest, EveryNumericFieldOfALine) {
    SetDateTimeFormatter([](double d) { return "@" + FloatStr(d, 3); });
    for (const Locale& locale : kLocales) {
        SCOPED_TRACE(locale.name);
        SetNumberFormat(locale.format);
        tResultSet rs;
        LoadResultBytes(kLine + "\r\n", rs);
        const int r = 1;  // field 0
        ASSERT_EQ(rs.StatX[r].Pnt.size(), 1u);
        EXPECT_TRUE(rs.StatX[r].Pnt[0].valid);  // field 3: status 2
        EXPECT_EQ(rs.StatTTF[r].Pnt[0].V, 23.4);
        EXPECT_EQ(rs.StatX[r].Pnt[0].V, -10.5);
        EXPECT_EQ(rs.StatY[r].Pnt[0].V, 20.5);
        EXPECT_EQ(rs.StatH[r].Pnt[0].V, 5.25);
        EXPECT_EQ(rs.StatHrms[r].Pnt[0].V, 0.02);
        EXPECT_EQ(rs.StatVrms[r].Pnt[0].V, 0.03);
        EXPECT_EQ(rs.StatH[r].Pnt[0].err, 0.03);
        EXPECT_EQ(rs.StatX[r].Pnt[0].err, 0.01);
        EXPECT_EQ(rs.StatY[r].Pnt[0].err, 0.015);
        EXPECT_EQ(rs.FirstTime, 45292.375);
        EXPECT_EQ(rs.LastTime, 45292.375);
        // Fields 2, 15, 20 and 21 are seen in the details text only, written
        // in the locale.
        const std::string dec = locale.format.decimalSep;
        const std::string details = RoundDetails(rs, 0, r);
        EXPECT_NE(details.find("Rnd 17 'Rover B' @45292" + dec + "375"), std::string::npos) << details;
        EXPECT_NE(details.find("14SVs  1" + dec + "5s Age"), std::string::npos) << details;
        EXPECT_NE(details.find("#3 -10" + dec + "500(0" + dec + "010)"), std::string::npos) << details;
    }
    SetDateTimeFormatter({});
}

// Keeps everything a user sees of a load into `rs`: the grid's title and
// cells and the log.
std::string ShownText(const std::string& fileText, tResultSet& rs) {
    std::vector<std::string> log;
    RegisterLogHandler([&log](const std::string& s) { log.push_back(s); });
    LoadResultBytes(fileText, rs);
    RegisterLogHandler({});
    const SummaryGrid grid = BuildSummaryGrid(rs);
    std::string shown = grid.title + "\n";
    // Cells are aligned on a full stop whatever the locale, so their blanks
    // differ.
    for (const auto& row : grid.cells)
        for (const std::string& cell : row) shown += Trim(cell) + "\t";
    for (const std::string& line : log) shown += line + "\n";
    for (std::size_t k = 0; k < RoundCount(rs); ++k)
        for (int r = 0; r < kReceivers; ++r) shown += RoundDetails(rs, k, r);
    return shown;
}

// The numbers of a text, each a run of digits with the separators between
// them.
std::vector<std::string> NumbersIn(const std::string& text) {
    std::vector<std::string> numbers;
    auto digit = [&](std::size_t i) { return i < text.size() && text[i] >= '0' && text[i] <= '9'; };
    for (std::size_t i = 0; i < text.size();) {
        if (!digit(i)) {
            ++i;
            continue;
        }
        std::size_t end = i;
        while (digit(end) || ((text[end] == '.' || text[end] == ',') && digit(end + 1))) ++end;
        numbers.push_back(text.substr(i, end - i));
        i = end;
    }
    return numbers;
}

std::string SwapSeparators(std::string text) {
    for (char& c : text) c = c == '.' ? ',' : c == ',' ? '.' : c;
    return text;
}

TEST_F(FileNumbersTest, WholeFileGivesTheSameFiguresUnderDotAndCommaLocales) {
    SetDateTimeFormatter([](double d) { return "@" + IntStr(static_cast<std::int64_t>(std::llround(d * 86400))); });
    const std::string file = GenerateResultText(200, 7);

    SetNumberFormat({".", ","});
    tResultSet dotSet, commaSet;
    const std::string dotShown = ShownText(file, dotSet);
    SetNumberFormat({",", "."});
    const std::string commaShown = ShownText(file, commaSet);

    EXPECT_EQ(commaSet.FirstTime, dotSet.FirstTime);
    EXPECT_EQ(commaSet.LastTime, dotSet.LastTime);
    EXPECT_GT(dotSet.LastTime, dotSet.FirstTime);
    for (int r = 0; r < 4; ++r) {
        for (auto group : {&tResultSet::StatX, &tResultSet::StatY, &tResultSet::StatH, &tResultSet::StatdXY,
                           &tResultSet::StatTTF, &tResultSet::StatHrms, &tResultSet::StatVrms}) {
            const tStats& a = (dotSet.*group)[r];
            const tStats& b = (commaSet.*group)[r];
            ASSERT_EQ(a.Pnt.size(), b.Pnt.size());
            EXPECT_GT(a.N, 0);
            EXPECT_EQ(a.N, b.N);
            EXPECT_EQ(a.Avg, b.Avg);
            EXPECT_EQ(a.StdDev, b.StdDev);
            EXPECT_EQ(a.CleanAvg, b.CleanAvg);
            for (std::size_t k = 0; k < a.Pnt.size(); ++k) {
                EXPECT_EQ(a.Pnt[k].V, b.Pnt[k].V);
                EXPECT_EQ(a.Pnt[k].err, b.Pnt[k].err);
            }
        }
    }
    // Every number shown is the same but for its separators (the seconds of
    // a duration always have a full stop).
    EXPECT_NE(commaShown, dotShown);
    const std::vector<std::string> dotNumbers = NumbersIn(dotShown);
    const std::vector<std::string> commaNumbers = NumbersIn(commaShown);
    ASSERT_EQ(commaNumbers.size(), dotNumbers.size());
    for (std::size_t i = 0; i < dotNumbers.size(); ++i) {
        if (commaNumbers[i] != dotNumbers[i]) {
            EXPECT_EQ(SwapSeparators(commaNumbers[i]), dotNumbers[i]);
        }
    }
    SetDateTimeFormatter({});
}

}  // namespace
}  // namespace tally
