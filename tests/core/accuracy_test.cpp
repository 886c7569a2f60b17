#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numeric>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "common/text.h"
#include "results/accuracy.h"
#include "results/load.h"
#include "results/summary_grid.h"
#include "stats/rank_band.h"
#include "stats/stats.h"

namespace tally {
namespace {

std::vector<double> Shuffled1ToN(int n) {
    std::vector<double> v(static_cast<std::size_t>(n));
    std::iota(v.begin(), v.end(), 1.0);
    std::shuffle(v.begin(), v.end(), std::mt19937(static_cast<unsigned>(n)));
    return v;
}

TEST(Percentile, RankIsCeilingOfPTimesNOverHundred) {
    const struct {
        int n, p;
        double rank;  // of the values 1..n, so value == rank
    } cases[] = {
        {1, 50, 1},   {1, 95, 1},   {2, 50, 1},   {2, 95, 2},   {19, 50, 10},
        {19, 95, 19}, {20, 50, 10}, {20, 95, 19}, {21, 50, 11}, {21, 95, 20},
    };
    for (const auto& c : cases) {
        std::vector<double> v = Shuffled1ToN(c.n);
        EXPECT_EQ(Percentile(v, c.p), c.rank) << "n " << c.n << " p " << c.p;
        std::vector<double> w = Shuffled1ToN(c.n);
        std::optional<double> p50, p95;
        Percentiles50And95(w, p50, p95);
        EXPECT_EQ(c.p == 50 ? p50 : p95, c.rank) << "n " << c.n << " p " << c.p << " (paired)";
    }
}

TEST(Percentile, TiesAndEmptySets) {
    std::vector<double> ties = {5, 1, 5, 5};
    std::optional<double> p50, p95;
    Percentiles50And95(ties, p50, p95);
    EXPECT_EQ(p50, 5.0);  // rank 2 of 1, 5, 5, 5
    EXPECT_EQ(p95, 5.0);
    std::vector<double> low = {2, 2, 2, 9};
    Percentiles50And95(low, p50, p95);
    EXPECT_EQ(p50, 2.0);
    EXPECT_EQ(p95, 9.0);

    std::vector<double> none;
    EXPECT_FALSE(Percentile(none, 50));
    Percentiles50And95(none, p50, p95);
    EXPECT_FALSE(p50);
    EXPECT_FALSE(p95);
}

TEST(Percentile, PairedSelectionAgreesWithAFullSort) {
    std::mt19937 gen(7);
    std::normal_distribution<double> d(0, 1);
    for (int n : {3, 50, 999, 10000}) {
        std::vector<double> v(static_cast<std::size_t>(n));
        for (double& x : v) x = std::round(d(gen) * 20) / 10;  // many ties
        std::vector<double> sorted = v;
        std::sort(sorted.begin(), sorted.end());
        std::optional<double> p50, p95;
        Percentiles50And95(v, p50, p95);
        EXPECT_EQ(*p50, sorted[static_cast<std::size_t>((50 * n + 99) / 100 - 1)]) << n;
        EXPECT_EQ(*p95, sorted[static_cast<std::size_t>((95 * n + 99) / 100 - 1)]) << n;
    }
}

// A band around a guessed figure: where the rank falls inside it, the value
// a full sort gives; otherwise no value. Bands met in two loops (Restart in
// between), dense runs of ties, a band with no figure and NaNs at both ends.
TEST(RankBand, AgreesWithAFullSortOrDeclines) {
    std::mt19937 gen(11);
    std::normal_distribution<double> d(20, 2);
    std::vector<double> v(5000);
    for (double& x : v) x = std::round(d(gen) * 4) / 4;  // runs of equal values
    v[7] = std::nan("");
    v[9] = -std::nan("");
    std::vector<double> sorted = v;
    std::sort(sorted.begin(), sorted.end(), [](double a, double c) { return OrderKey(a) < OrderKey(c); });
    struct Case {
        std::optional<double> around;
        int percent;
        bool found;
    };
    const Case cases[] = {
        {20.0, 50, true},  {20.3, 50, true},          {23.5, 95, true}, {30.0, 95, false},
        {10.0, 50, false}, {std::nullopt, 50, false}, {0.0, 50, false},
    };
    for (const Case& c : cases) {
        // A band sized for a larger set is narrower; where it holds the
        // rank, the value is the same.
        for (const std::size_t scale : {v.size(), std::size_t{1} << 20}) {
            for (const bool twice : {false, true}) {
                SCOPED_TRACE(std::to_string(c.around.value_or(-1)) + " p" + std::to_string(c.percent) + " of " +
                             std::to_string(scale));
                tRankBand band;
                band.Around(c.around, scale);
                if (twice) {
                    tRankBandTally first(&band, v.size());
                    for (double x : v) first.Take(x);
                    first.Done(&band);
                    band.Restart();
                }
                // Two loops over halves, as passes over two sets would meet them.
                const std::size_t half = v.size() / 2;
                {
                    tRankBandTally one(&band, half);
                    for (std::size_t k = 0; k < half; ++k) one.Take(v[k]);
                    one.Done(&band);
                }
                {
                    tRankBandTally two(&band, v.size() - half);
                    for (std::size_t k = half; k < v.size(); ++k) two.Take(v[k]);
                    two.Done(&band);
                }
                ASSERT_EQ(band.taken, v.size());
                const std::size_t rank = PercentileIndex(v.size(), c.percent);
                const std::optional<double> got = band.At(rank);
                if (scale == v.size()) {
                    ASSERT_EQ(got.has_value(), c.found);
                }
                if (got) {
                    EXPECT_EQ(OrderKey(*got), OrderKey(sorted[rank]));
                }
            }
        }
    }
}

// Receiver 1 over 13 rounds: an X outlier in round 5 (BadFIX in X, forced
// into Y and H), an H outlier in round 8 (forced into X and Y) and a NOFIX
// round 12 whose TTF of 99 must not count.
std::string FilterFixture() {
    std::string text;
    for (int k = 0; k < 13; ++k) {
        const double x = k == 5 ? 110 : 100;
        const double y = 200 + 0.01 * k;
        const double h = k == 8 ? 90 : 50;
        const int status = k == 12 ? 1 : 0;
        const double ttf = k == 12 ? 99 : 10 + k;
        text += "1,Rov," + std::to_string(k + 1) + "," + std::to_string(status) + "," + FloatStr(ttf, 1) + "," +
                FloatStr(x, 3) + "," + FloatStr(y, 3) + "," + FloatStr(h, 3) + ",0.02,0.03\n";
    }
    // Receiver 2 has a single line, receiver 3 only NOFIX rounds.
    text += "2,One,1,0,10,1,2,3,0.02,0.03\n";
    text += "3,Nof,1,1,10,1,2,3,0.02,0.03\n3,Nof,2,1,10,1,2,3,0.02,0.03\n";
    return text;
}

class AccuracyLoadTest : public ::testing::Test {
protected:
    void SetUp() override { SetNumberFormat({".", ","}); }
    tResultSet rs;
};

TEST_F(AccuracyLoadTest, SampleSetsLeaveOutBadFixesPropagatedOnesAndNofix) {
    LoadResultBytes(FilterFixture(), rs);
    ASSERT_TRUE(rs.StatX[0].Pnt[5].BadFIX);
    ASSERT_TRUE(rs.StatX[0].Pnt[8].ForceBadFIX);
    ASSERT_TRUE(rs.StatH[0].Pnt[5].ForceBadFIX);

    const std::vector<double> horizontal = HorizontalOffsetSamples(rs, 0);
    EXPECT_EQ(horizontal.size(), 10u);  // 12 valid, minus rounds 5 and 8
    const std::vector<double> vertical = VerticalOffsetSamples(rs, 0);
    ASSERT_EQ(vertical.size(), 10u);
    // Measured from the raw average (11 x 50 and one 90), not the clean one.
    for (double v : vertical) EXPECT_NEAR(v, 40.0 / 12, 1e-9);
    std::vector<double> ttf = TtfSamples(rs, 0);
    EXPECT_EQ(ttf.size(), 12u);
    EXPECT_EQ(std::count(ttf.begin(), ttf.end(), 99.0), 0);

    const tAccuracy& a = rs.Accuracy[0];
    EXPECT_NEAR(*a.V95, 40.0 / 12, 1e-9);
    // Ranks over all 13 rounds, the NOFIX one never fixed: rank 7 of
    // 10..21, and rank 13 lies past the 12 fixed rounds.
    EXPECT_EQ(*a.TTF50, 16.0);
    EXPECT_FALSE(a.TTF50NoFix);
    EXPECT_FALSE(a.TTF95);
    EXPECT_TRUE(a.TTF95NoFix);
    const double xsd = rs.StatX[0].CleanStdDev, ysd = rs.StatY[0].CleanStdDev;
    EXPECT_DOUBLE_EQ(*a.DRMS2, 2 * std::sqrt(xsd * xsd + ysd * ysd));
    ASSERT_TRUE(a.CEP50 && a.CEP95);
    EXPECT_LE(*a.CEP50, *a.CEP95);

    // A single line and only NOFIX rounds: no figures at all.
    for (int r : {1, 2, 3}) {
        const tAccuracy& e = rs.Accuracy[r];
        EXPECT_FALSE(e.CEP50 || e.CEP95 || e.DRMS2 || e.V95 || e.TTF50 || e.TTF95) << r;
    }
}

TEST_F(AccuracyLoadTest, GridRowsFiftySevenToSixtyThree) {
    LoadResultBytes(FilterFixture(), rs);
    const SummaryGrid g = BuildSummaryGrid(rs);
    const char* labels[] = {"-Accuracy-", "CEP50", "CEP95", "2DRMS", "V95", "TTF50", "TTF95"};
    for (int i = 0; i < 7; ++i) EXPECT_EQ(g.cells[57 + i][0], labels[i]);
    EXPECT_EQ(g.cells[57][1], "");
    EXPECT_EQ(g.cells[58][1], AlignDecimal(FloatStrGrouped(*rs.Accuracy[0].CEP50, 3)));
    EXPECT_EQ(g.cells[61][1], "         3.333");
    EXPECT_EQ(g.cells[62][1], "        16.0");
    EXPECT_EQ(g.cells[63][1], "     NoFIX");
    for (int row = 57; row < 64; ++row)
        for (int col : {2, 3, 4}) EXPECT_EQ(g.cells[row][col], "") << row << "," << col;
    EXPECT_EQ(g.cells[64][0], "");
}

// Sets past the size that is selected among whole, so their figures come
// from the histogram's buckets: each figure is the full sort's value at its
// rank, with runs of ties, signed zeros, negative times, NOFIX rounds, a
// length that is no multiple of four and spreads that put both ranks in one
// bucket or in two; with the vector lanes and without.
TEST_F(AccuracyLoadTest, LargeSetsGiveTheFullSortsFigures) {
    auto sortedByKey = [](std::vector<double> v) {
        std::sort(v.begin(), v.end(), [](double a, double c) { return OrderKey(a) < OrderKey(c); });
        return v;
    };
    for (const int spread : {0, 3, 40}) {
        std::string text;
        const int rounds = 6003;
        for (int k = 0; k < rounds; ++k) {
            const int step = spread == 0 ? 0 : (k * 7919) % (2 * spread + 1) - spread;
            const std::string ttf = step == 0 && k % 2 == 0 ? "-0.0" : FloatStr(step * 0.5, 1);
            const double x = 100 + step * 0.001 + (k % 97 == 0 ? 1 : 0);
            const double y = 200 - step * 0.002;
            const double h = 50 + (k % 5) * 0.01 * spread;
            text += "1,Rov," + std::to_string(k + 1) + "," + (k % 41 == 0 ? "1" : "0") + "," + ttf + "," +
                    FloatStr(x, 3) + "," + FloatStr(y, 3) + "," + FloatStr(h, 3) + ",0.02,0.03\n";
        }
        for (const bool vectors : {true, false}) {
            StatsUseVectors(vectors);
            LoadResultBytes(text, rs);
            const tAccuracy& a = rs.Accuracy[0];
            SCOPED_TRACE("spread " + std::to_string(spread) + (vectors ? "" : ", without vectors"));
            const std::vector<double> horizontal = sortedByKey(HorizontalOffsetSamples(rs, 0));
            ASSERT_GT(horizontal.size(), 4096u);
            ASSERT_TRUE(a.CEP50 && a.CEP95);
            EXPECT_EQ(OrderKey(*a.CEP50), OrderKey(horizontal[PercentileIndex(horizontal.size(), 50)]));
            EXPECT_EQ(OrderKey(*a.CEP95), OrderKey(horizontal[PercentileIndex(horizontal.size(), 95)]));
            const std::vector<double> vertical = sortedByKey(VerticalOffsetSamples(rs, 0));
            ASSERT_TRUE(a.V95);
            EXPECT_EQ(OrderKey(*a.V95), OrderKey(vertical[PercentileIndex(vertical.size(), 95)]));
            const std::vector<double> ttf = sortedByKey(TtfSamples(rs, 0));
            ASSERT_TRUE(a.TTF50 && a.TTF95);
            EXPECT_EQ(OrderKey(*a.TTF50), OrderKey(ttf[(50 * rounds + 99) / 100 - 1]));
            EXPECT_EQ(OrderKey(*a.TTF95), OrderKey(ttf[(95 * rounds + 99) / 100 - 1]));
        }
    }
    StatsUseVectors(true);
}

TEST_F(AccuracyLoadTest, EveryLoadRecomputesOrClearsTheFigures) {
    LoadResultBytes(FilterFixture(), rs);
    ASSERT_TRUE(rs.Accuracy[0].CEP50);
    LoadResultBytes("; nothing\n", rs);
    EXPECT_FALSE(rs.Accuracy[0].CEP50);
    EXPECT_FALSE(rs.Accuracy[0].TTF95);
}

}  // namespace
}  // namespace tally
