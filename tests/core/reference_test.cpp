// Accuracy against the surveyed antenna position: figures known in closed
// form, through the grid, the report and the JSON text.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "common/text.h"
#include "results/json_report.h"
#include "results/load.h"
#include "results/reference.h"
#include "results/report.h"
#include "results/summary_grid.h"
#include "tests/support/fixed_formats.h"
#include "tests/support/test_dirs.h"

namespace tally {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

TEST(Reference, ParsesOnlyThreeFullStopNumbers) {
    const struct {
        const char* text;
        bool good;
        tReference value;
    } cases[] = {
        {"4123456.125,512345.5,310.25", true, {4123456.125, 512345.5, 310.25}},
        {" -1 , +2.5e1 ,0 ", true, {-1, 25, 0}},
        {"1,2", false, {}},
        {"1,2,3,4", false, {}},
        {"1,5;2,5;3,5", false, {}},  // comma decimals of a German desk
        {"1.5,,3", false, {}},
        {"1.5,2,inf", false, {}},
        {"1.5,2,nan", false, {}},
        {"1 000,2,3", false, {}},
        {"", false, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const std::optional<tReference> r = ParseReference(c.text);
        ASSERT_EQ(r.has_value(), c.good);
        if (c.good) {
            EXPECT_EQ(*r, c.value);
        }
    }
    for (double v : {4123456.125, 0.1, -512345.25, 1e-7}) {
        EXPECT_EQ(ParseReferenceNumber(ReferenceNumberText(v)), v);
    }
}

// Reference (1000, 2000, 100). Receiver A: twelve fixes on a circle of
// radius 5 about it (3-4-5 triangles, so every coordinate is exact), H
// alternating 1 above and below, and a thirteenth round without a fix.
// Receiver B: twelve fixes all 3 off in X, 4 in Y and 2.5 in H: no
// scatter at all, but 5 from the reference everywhere.
std::string CircleFile() {
    const int offsets[12][2] = {{5, 0},  {4, 3},   {3, 4},   {0, 5},  {-3, 4}, {-4, 3},
                                {-5, 0}, {-4, -3}, {-3, -4}, {0, -5}, {3, -4}, {4, -3}};
    std::string text;
    for (int k = 0; k < 13; ++k) {
        const bool fixed = k < 12;
        const int* o = offsets[k % 12];
        text += "1,Circle," + std::to_string(k + 1) + "," + (fixed ? "0" : "1") + "," + std::to_string(10 + k) + "," +
                std::to_string(1000 + o[0]) + "," + std::to_string(2000 + o[1]) + "," +
                std::to_string(k % 2 == 0 ? 101 : 99) + ",0.02,0.03\n";
        if (k < 12)
            text +=
                "2,Offset," + std::to_string(k + 1) + ",0," + std::to_string(20 + k) + ",1003,2004,102.5,0.02,0.03\n";
    }
    return text;
}

class ReferenceFigures : public testing::FixedFormatsTest {
protected:
    void SetUp() override {
        FixedFormatsTest::SetUp();
        dir_ = testing::FreshTestDir("tally_reference");
        std::ofstream(dir_ / "circle.csv", std::ios::binary) << CircleFile();
    }
    void TearDown() override {
        fs::remove_all(dir_);
        FixedFormatsTest::TearDown();
    }
    std::string File() const { return (dir_ / "circle.csv").string(); }
    fs::path dir_;
    const tReference ref_{1000, 2000, 100};
};

TEST_F(ReferenceFigures, GridRowsSixtyFourToSeventyOneHoldTheClosedForm) {
    tResultSet rs;
    rs.Reference = ref_;
    LoadResultBytes(CircleFile(), rs);
    const SummaryGrid g = BuildSummaryGrid(rs);
    ASSERT_EQ(g.writtenRows, 72);
    const struct {
        const char* label;
        const char* a;
        const char* b;
    } rows[] = {
        {"-vs Reference-", "", ""},
        {"Bias X", "         0.000", "         3.000"},
        {"Bias Y", "         0.000", "         4.000"},
        {"Bias H", "         0.000", "         2.500"},
        {"CEP50 ref", "         5.000", "         5.000"},
        {"CEP95 ref", "         5.000", "         5.000"},
        {"2DRMS ref", "        10.000", "        10.000"},
        {"V95 ref", "         1.000", "         2.500"},
    };
    for (int i = 0; i < 8; ++i) {
        SCOPED_TRACE(rows[i].label);
        EXPECT_EQ(g.cells[64 + i][0], rows[i].label);
        EXPECT_EQ(g.cells[64 + i][1], rows[i].a);
        EXPECT_EQ(g.cells[64 + i][2], rows[i].b);
    }
    // About its own mean receiver B scatters not at all: the reference rows
    // are what shows it is 5 off.
    EXPECT_EQ(g.cells[58][2], "         0.000");
    // TTF over every round: A's 95 % lies past its twelve fixed rounds.
    EXPECT_EQ(g.cells[62][1], "        16.0");
    EXPECT_EQ(g.cells[63][1], "     NoFIX");
    EXPECT_EQ(g.cells[63][2], "        31.0");

    // Without a reference nothing is added, and a load keeps the reference.
    rs.Reference.reset();
    LoadResultBytes(CircleFile(), rs);
    const SummaryGrid plain = BuildSummaryGrid(rs);
    EXPECT_EQ(plain.writtenRows, 64);
    EXPECT_EQ(plain.cells[64][0], "");
    EXPECT_FALSE(rs.RefAccuracy[0].CEP50);
}

TEST_F(ReferenceFigures, ReportAndJsonCarryTheFigures) {
    std::ostringstream out, err;
    ASSERT_EQ(RunReport(File(), out, err, ref_), 0) << err.str();
    std::vector<std::string> lines;
    std::istringstream in(out.str());
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    ASSERT_GT(lines.size(), 73u);
    EXPECT_EQ(lines[65], "-vs Reference-\t\t\t\t");
    EXPECT_EQ(lines[71], "2DRMS ref\t        10.000\t        10.000\t\t");
    EXPECT_EQ(lines[72], "V95 ref\t         1.000\t         2.500\t\t");
    EXPECT_EQ(lines[73], "") << "72 rows, then the empty line";

    out.str("");
    ASSERT_EQ(RunJsonReport(File(), out, err, ref_), 0) << err.str();
    const json doc = json::parse(out.str());
    EXPECT_EQ(doc["reference"], (json{{"x", 1000.0}, {"y", 2000.0}, {"h", 100.0}}));
    const json& a = doc["receivers"][0]["vs_reference"];
    const json& b = doc["receivers"][1]["vs_reference"];
    EXPECT_NEAR(a["bias_x"].get<double>(), 0, 1e-9);
    EXPECT_NEAR(b["bias_y"].get<double>(), 4, 1e-9);
    EXPECT_NEAR(b["bias_h"].get<double>(), 2.5, 1e-9);
    for (const json* r : {&a, &b}) {
        EXPECT_NEAR((*r)["cep50"].get<double>(), 5, 1e-9);
        EXPECT_NEAR((*r)["cep95"].get<double>(), 5, 1e-9);
        EXPECT_NEAR((*r)["drms2"].get<double>(), 10, 1e-9);
    }
    EXPECT_NEAR(a["v95"].get<double>(), 1, 1e-9);
    EXPECT_TRUE(doc["receivers"][0]["ttf"]["p95"].is_null());
    EXPECT_EQ(doc["receivers"][1]["ttf"]["p95"], 31.0);

    out.str("");
    ASSERT_EQ(RunJsonReport(File(), out, err), 0);
    const json plain = json::parse(out.str());
    EXPECT_TRUE(plain["reference"].is_null());
    EXPECT_TRUE(plain["receivers"][0]["vs_reference"].is_null());
}

}  // namespace
}  // namespace tally
