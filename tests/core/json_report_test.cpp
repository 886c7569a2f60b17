/*
 * Checks the JSON form of a result report at three levels. Whole runs of `RunJsonReport` on a file
 * are parsed back and compared with a separate load of the same file. `ResultJsonText` gets a
 * hand-filled result set, to reach numbers and bytes that a fixture would hardly hold.
 * `IsoDateTimeText` is checked by itself.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>

#include "common/text.h"
#include "results/json_report.h"
#include "results/load.h"

namespace tally {
namespace {

using nlohmann::json;

class JsonReportTest : public ::testing::Test {
protected:
    void SetUp() override { SetNumberFormat({".", ","}); }
    // Clears both streams first, so a test can run several reports. Output is parsed only when
    // success is expected; otherwise a null document is returned, and the raw text stays in `out`
    // and `err` for the caller.
    json Run(const std::string& file, int expectedCode = 0) {
        out.str("");
        err.str("");
        EXPECT_EQ(RunJsonReport(file, out, err), expectedCode);
        return expectedCode == 0 ? json::parse(out.str()) : json();
    }
    std::ostringstream out, err;
};

TEST_F(JsonReportTest, ShapeAndValuesOfTheTwoReceiverFixture) {
    const std::string file = TALLY_TEST_DATA "/report_two_receivers.csv";
    const json doc = Run(file);
    EXPECT_EQ(err.str(), "");
    const std::string text = out.str();
    EXPECT_EQ(text.back(), '\n');
    // The document is a single line, so the line break inside the description has to appear
    // escaped.
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1);

    tResultSet rs;  // the same load, to compare every figure bit for bit
    LoadResultFile(file, rs);

    EXPECT_EQ(doc["file"], file);
    EXPECT_EQ(doc["description"], " Roof\nRun 2");  // as the load keeps it
    EXPECT_EQ(doc["first_time"], "2023-03-15T12:00:00.000");
    EXPECT_EQ(doc["last_time"], "2023-03-16T00:00:00.000");
    EXPECT_EQ(doc["skipped_lines"], 0);
    ASSERT_EQ(doc["receivers"].size(), 2u);

    const json& a = doc["receivers"][0];
    EXPECT_EQ(a["index"], 1);
    EXPECT_EQ(a["name"], "Alpha");
    EXPECT_EQ(a["rounds"], 3);
    EXPECT_EQ(a["fixed"], 2);
    EXPECT_EQ(a["nofix"], 1);
    EXPECT_EQ(a["badfix"], 0);
    for (const char* key : {"x", "y", "dxy", "h"}) {
        ASSERT_TRUE(a[key].is_object()) << key;
        EXPECT_EQ(a[key].size(), 7u) << key;
    }
    // Exact equality is intended: the printed digits must parse back to the very same double.
    EXPECT_EQ(a["x"]["avg"].get<double>(), rs.StatX[0].Avg);
    EXPECT_EQ(a["y"]["clean_sd"].get<double>(), rs.StatY[0].CleanStdDev);
    EXPECT_EQ(a["h"]["last_offset"].get<double>(), rs.StatH[0].Pnt.back().V - rs.StatH[0].CleanAvg);
    EXPECT_EQ(a["dxy"]["rng"].get<double>(), rs.StatdXY[0].Rng);
    EXPECT_EQ(a["hrms_avg"].get<double>(), 0.02);
    EXPECT_EQ(a["ttf"]["min"], 10.0);
    EXPECT_EQ(a["ttf"]["max"], 12.0);
    EXPECT_EQ(a["ttf"]["last"], 12.0);
    // Over all three rounds: the NOFIX round counts as never fixed.
    EXPECT_EQ(a["ttf"]["p50"], 12.0);
    EXPECT_TRUE(a["ttf"]["p95"].is_null());
    EXPECT_EQ(a["cep50"].get<double>(), *rs.Accuracy[0].CEP50);
    EXPECT_EQ(a["drms2"].get<double>(), *rs.Accuracy[0].DRMS2);
    EXPECT_EQ(a["v95"].get<double>(), *rs.Accuracy[0].V95);

    const json& b = doc["receivers"][1];
    EXPECT_EQ(b["index"], 2);
    EXPECT_EQ(b["name"], "Beta");
    EXPECT_EQ(b["ttf"]["p95"], 13.0);
}

TEST_F(JsonReportTest, MissingFileFailsAsTheReportDoes) {
    const std::string missing = "/nonexistent/none.csv";
    Run(missing, 1);
    EXPECT_EQ(err.str(), "Data file " + missing + " does not exist!\n");
    // Standard output stays empty on failure, so a reader never gets a partial document.
    EXPECT_EQ(out.str(), "");
}

TEST(JsonText, ShortestRoundTripNullsAndHostileText) {
    tResultSet rs;
    // Only the third slot is filled. The report must leave out the empty ones and still number
    // this receiver 3, its slot plus one.
    tStats& x = rs.StatX[2];
    // Two bytes that are not valid UTF-8, each of which must become its own U+FFFD. The " X" at
    // the end is not part of the receiver's name.
    x.Title = "Bad\xff\xfe name X";
    x.N = 3;
    x.Avg = 0.1 + 0.2;
    // JSON has no infinity or NaN, so this field and the next must come out as null.
    x.Rng = std::numeric_limits<double>::infinity();
    x.StdDev = std::numeric_limits<double>::quiet_NaN();
    x.CleanAvg = 5e-324;
    rs.Accuracy[2].DRMS2 = 2.0;
    rs.TestDesc = "a\r\nb\"c";
    const std::string text = ResultJsonText(rs, "f\x80.csv", 4, false);
    // The comma is part of the search so that extra digits after the expected ones would not
    // match.
    EXPECT_NE(text.find("\"avg\":0.30000000000000004,"), std::string::npos) << text;
    EXPECT_NE(text.find("\"clean_avg\":5e-324,"), std::string::npos) << text;
    EXPECT_NE(text.find("\"drms2\":2,"), std::string::npos) << text;

    const json doc = json::parse(text);
    // The last argument above is false, meaning no time was read, so both times are null.
    EXPECT_TRUE(doc["first_time"].is_null());
    EXPECT_TRUE(doc["last_time"].is_null());
    EXPECT_EQ(doc["skipped_lines"], 4);
    EXPECT_EQ(doc["description"], "a\nb\"c");
    EXPECT_EQ(doc["file"], "f\xEF\xBF\xBD.csv");
    ASSERT_EQ(doc["receivers"].size(), 1u);
    const json& r = doc["receivers"][0];
    EXPECT_EQ(r["index"], 3);
    EXPECT_EQ(r["name"], "Bad\xEF\xBF\xBD\xEF\xBF\xBD name");
    EXPECT_EQ(r["x"]["avg"].get<double>(), 0.1 + 0.2);
    EXPECT_TRUE(r["x"]["rng"].is_null());
    EXPECT_TRUE(r["x"]["sd"].is_null());
    EXPECT_TRUE(r["x"]["last_offset"].is_null());  // no points
    // Only DRMS2 was set, so the other accuracy figures are null and not 0.
    for (const char* key : {"cep50", "cep95", "v95"}) EXPECT_TRUE(r[key].is_null()) << key;
    EXPECT_TRUE(r["ttf"]["p50"].is_null());
}

TEST(JsonText, IsoTimes) {
    // Times are days counted from 1899-12-30, with the fraction as time of day: 45000 is
    // 2023-03-15 and .5 is noon.
    EXPECT_EQ(IsoDateTimeText(45000.5), "2023-03-15T12:00:00.000");
    // Day 2 is 1900-01-01, and 1.5 / 86400 of a day is one and a half seconds, which shows the
    // milliseconds.
    EXPECT_EQ(IsoDateTimeText(2.0 + 1.5 / 86400), "1900-01-01T00:00:01.500");
    // A day number too large for a calendar date gives no text at all, and so does NaN.
    EXPECT_EQ(IsoDateTimeText(1e12), std::nullopt);
    EXPECT_EQ(IsoDateTimeText(std::nan("")), std::nullopt);
}

}  // namespace
}  // namespace tally
