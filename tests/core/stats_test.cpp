#include <gtest/gtest.h>

#include <memory>

#include <array>
#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "common/logger.h"
#include "common/text.h"
#include "stats/stats.h"
#include "tests/support/result_compare.h"

namespace tally {
namespace {

const std::vector<double> kSample = {2, 4, 4, 4, 5, 5, 7, 9};

tStats MakeSet(const std::vector<double>& values, const std::string& title = "") {
    tStats s;
    StatsClear(s);
    s.Title = title;
    for (double v : values) StatsAdd(s, v, 0, true);
    return s;
}

std::vector<int> BadIndexes(const tStats& s) {
    std::vector<int> out;
    for (std::size_t i = 0; i < s.Pnt.size(); ++i)
        if (s.Pnt[i].BadFIX) out.push_back(static_cast<int>(i));
    return out;
}

// Captures log lines and pins the number format, so the texts are exact.
class StatsText : public ::testing::Test {
protected:
    void SetUp() override {
        SetNumberFormat({".", ","});
        RegisterLogHandler([this](const std::string& s) { log.push_back(s); });
    }
    void TearDown() override {
        RegisterLogHandler(nullptr);
        SetNumberFormat({".", ","});
    }
    std::vector<std::string> log;
};

TEST(StatsCompute, SelfCheckSampleRawAndClean) {
    tStats s = MakeSet(kSample);
    StatsCompute(s);
    EXPECT_EQ(s.N, 8);
    EXPECT_EQ(s.NInvalid, 0);
    EXPECT_EQ(s.Sum, 40.0);
    EXPECT_EQ(s.Avg, 5.0);
    EXPECT_EQ(s.Min, 2.0);
    EXPECT_EQ(s.Max, 9.0);
    EXPECT_EQ(s.Rng, 7.0);
    EXPECT_EQ(s.StdDev, 2.0);  // population form; the sample form gives ~2.14
    EXPECT_EQ(s.CleanRounds, 1);
    EXPECT_EQ(s.CleanN, 8);
    EXPECT_EQ(s.CleanAvg, 5.0);
    EXPECT_EQ(s.CleanMin, 2.0);
    EXPECT_EQ(s.CleanMax, 9.0);
    EXPECT_EQ(s.CleanRng, 7.0);
    EXPECT_EQ(s.CleanStdDev, 2.0);
    EXPECT_TRUE(BadIndexes(s).empty());
}

TEST(StatsCompute, ElevenValuesRejectTheOutlierOnce) {
    std::vector<double> v(11, 0.0);
    v[6] = 1;
    tStats s = MakeSet(v);
    StatsCompute(s);
    EXPECT_EQ(s.N, 11);
    EXPECT_DOUBLE_EQ(s.Avg, 1.0 / 11);
    EXPECT_DOUBLE_EQ(s.StdDev, std::sqrt(10.0) / 11);
    EXPECT_EQ(BadIndexes(s), std::vector<int>{6});
    EXPECT_EQ(s.Pnt[6].CleanedCycle, 1);
    EXPECT_EQ(s.Pnt[5].CleanedCycle, 0);
    EXPECT_EQ(s.CleanN, 10);
    EXPECT_EQ(s.CleanAvg, 0.0);
    EXPECT_EQ(s.CleanStdDev, 0.0);
    EXPECT_EQ(s.CleanMin, 0.0);
    EXPECT_EQ(s.CleanMax, 0.0);
    EXPECT_EQ(s.CleanRng, 0.0);
    // The raw figures keep the outlier.
    EXPECT_EQ(s.Max, 1.0);
}

struct CleanCase {
    const char* name;
    std::vector<double> values;
    std::vector<int> bad;
    int cleanN;
};

TEST(StatsCompute, CleaningRoundTable) {
    std::vector<double> edge(10, 0.0);
    edge[3] = 10;  // avg 1, sd 3: the value sits exactly on the upper edge 10
    std::vector<double> once(20, 0.0);
    once.push_back(1);    // outside the clean window, but judged against the raw one
    once.push_back(100);  // the raw outlier
    const CleanCase cases[] = {
        {"edge retained", edge, {}, 10},
        {"judged once against raw window", once, {21}, 21},
        {"nine values never reject", {0, 0, 0, 0, 0, 0, 0, 0, 1e6}, {}, 9},
        {"single value", {42.5}, {}, 1},
    };
    for (const CleanCase& c : cases) {
        SCOPED_TRACE(c.name);
        tStats s = MakeSet(c.values);
        StatsCompute(s);
        EXPECT_EQ(BadIndexes(s), c.bad);
        EXPECT_EQ(s.CleanN, c.cleanN);
        EXPECT_EQ(s.N, static_cast<int>(c.values.size()));
    }

    tStats one = MakeSet({42.5});
    StatsCompute(one);
    EXPECT_EQ(one.Avg, 42.5);
    EXPECT_EQ(one.StdDev, 0.0);
    EXPECT_EQ(one.CleanMin, 42.5);
    EXPECT_EQ(one.CleanMax, 42.5);
    EXPECT_EQ(one.CleanRng, 0.0);
    EXPECT_EQ(one.CleanAvg, 42.5);
}

TEST(StatsCompute, InvalidEmptyAndRepeatedComputes) {
    tStats s;
    StatsClear(s);
    s.Avg = 7;  // an empty set keeps every field
    StatsCompute(s);
    EXPECT_EQ(s.Avg, 7.0);
    EXPECT_EQ(s.CleanRounds, 0);

    StatsClear(s);
    StatsAdd(s, 5, 0, false);
    StatsAdd(s, -3, 0, false);
    StatsCompute(s);
    EXPECT_EQ(s.N, 0);
    EXPECT_EQ(s.NInvalid, 2);
    EXPECT_EQ(s.CleanRounds, 0);
    EXPECT_EQ(s.Min, 0.0);
    EXPECT_EQ(s.Max, 0.0);
    EXPECT_EQ(s.Avg, 0.0);

    // Invalid points take no part in any figure and get no flag, even when
    // the valid ones around them produce a rejection.
    std::vector<double> v(11, 0.0);
    v[2] = 1;
    s = MakeSet(v);
    StatsAdd(s, 1000, 0, false);
    StatsCompute(s);
    EXPECT_EQ(s.N, 11);
    EXPECT_EQ(s.NInvalid, 1);
    EXPECT_EQ(s.Max, 1.0);
    EXPECT_FALSE(s.Pnt[11].BadFIX);
    EXPECT_EQ(BadIndexes(s), std::vector<int>{2});

    // Recomputing gives the same outcome; a point added since is included.
    const tStats before = s;
    StatsCompute(s);
    EXPECT_EQ(s.CleanN, before.CleanN);
    EXPECT_EQ(s.StdDev, before.StdDev);
    EXPECT_EQ(BadIndexes(s), BadIndexes(before));
    StatsAdd(s, 0, 0, true);
    StatsCompute(s);
    EXPECT_EQ(s.N, 12);
    EXPECT_EQ(s.CleanN, 11);
}

TEST(StatsCompute, ForcedPointCountsRawButNotClean) {
    tStats s = MakeSet(kSample);
    s.Pnt.SetForceBadFIX(7, true);  // the 9
    for (int pass = 0; pass < 2; ++pass) {
        SCOPED_TRACE(pass);
        StatsCompute(s);
        EXPECT_EQ(s.N, 8);
        EXPECT_EQ(s.Max, 9.0);
        EXPECT_EQ(s.Avg, 5.0);
        EXPECT_EQ(s.StdDev, 2.0);
        EXPECT_EQ(s.CleanN, 7);
        EXPECT_EQ(s.CleanMax, 7.0);
        EXPECT_DOUBLE_EQ(s.CleanAvg, 31.0 / 7);
        EXPECT_FALSE(s.Pnt[7].BadFIX);
        EXPECT_TRUE(s.Pnt[7].ForceBadFIX);
    }
}

TEST(StatsCompute, UnderTwoRetainedKeepRawAverageAndSpread) {
    // Forcing all but the first (the 2), then all: the clean average and
    // spread stay the raw ones while min/max describe what is retained.
    for (int retained : {1, 0}) {
        SCOPED_TRACE(retained);
        tStats s = MakeSet(kSample);
        for (std::size_t i = static_cast<std::size_t>(retained); i < s.Pnt.size(); ++i) s.Pnt.SetForceBadFIX(i, true);
        StatsCompute(s);
        EXPECT_EQ(s.CleanN, retained);
        EXPECT_EQ(s.CleanAvg, 5.0);
        EXPECT_EQ(s.CleanStdDev, 2.0);
        EXPECT_EQ(s.CleanMin, retained ? 2.0 : 0.0);
        EXPECT_EQ(s.CleanMax, retained ? 2.0 : 0.0);
        EXPECT_EQ(s.CleanRng, 0.0);
    }
}

TEST(StatsCompute, OverflowAndNaNStaySane) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const std::vector<std::vector<double>> cases = {
        {1e308, 1e308, 1e308},
        {1e308, -1e308, 1e308, -1e308},
        {1e200, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},  // squares overflow, sum does not
        {nan, 1, 2},
        {1, 2, nan, 3},
        {-1e308, -1e308, 5, 0, 0, 0, 0, 0, 0, 0, 0, 0},
    };
    for (std::size_t k = 0; k < cases.size(); ++k) {
        SCOPED_TRACE(k);
        tStats s = MakeSet(cases[k]);
        ASSERT_NO_THROW(StatsCompute(s));
        EXPECT_EQ(s.N, static_cast<int>(cases[k].size()));
        EXPECT_LE(s.CleanN, s.N);
        EXPECT_EQ(s.CleanN + static_cast<int>(BadIndexes(s).size()), s.N);
        EXPECT_NO_THROW(StatsSummary(s));
        EXPECT_NO_THROW(StatsBrief(s));
    }
}

// Three sets of eleven zeros; the second has a 1 at index 4, its outlier.
class StatsPropagate : public StatsText {
protected:
    void SetUp() override {
        StatsText::SetUp();
        std::vector<double> v(11, 0.0);
        x = MakeSet(v, "GPS_A X");
        v[4] = 1;
        y = MakeSet(v, "GPS_A Y");
        h = MakeSet(std::vector<double>(11, 0.0), "GPS_A H");
    }
    void ComputeAll() {
        StatsCompute(x);
        StatsCompute(y);
        StatsCompute(h);
    }
    tStats x, y, h;
};

// Sets computed once, then given more points: continuing from the last
// computation must give, to the bit, what computing everything gives, and
// must decline exactly when the new window puts a stored value on the other
// side. Three sets (X, Y, H of one receiver) with propagation between them.
std::string CarryDifference(const tStatsCarry& a, const tStatsCarry& b) {
    using testing::SameBits;
    const bool same = a.size == b.size && SameBits(a.low, b.low) && SameBits(a.high, b.high) &&
                      SameBits(a.belowMax, b.belowMax) && SameBits(a.insideMin, b.insideMin) &&
                      SameBits(a.insideMax, b.insideMax) && SameBits(a.aboveMin, b.aboveMin) && a.below == b.below &&
                      a.inside == b.inside && a.above == b.above && a.cleanN == b.cleanN &&
                      SameBits(a.cleanSum, b.cleanSum) && SameBits(a.cleanMin, b.cleanMin) &&
                      SameBits(a.cleanMax, b.cleanMax) && a.forced == b.forced;
    return same ? "" : "carry";
}

// Sets computed side by side (in vector lanes where there are some), and
// again with their raw spread taken over after propagation, give what each
// computed alone without the lanes gives: sets of other sizes, outliers on
// both sides, signed zeros, NaN, invalid and forced points among them.
TEST(StatsComputeSets, SideBySideIsToTheBitOneAtATime) {
    std::mt19937 rng(9);
    const std::vector<double> odd = {0.0, -0.0, 1e300, -1e300, std::nan(""), 5};
    std::vector<tStats> alone(7), together(7);
    for (std::size_t i = 0; i < alone.size(); ++i) {
        const std::size_t n = i == 5 ? 300 : i == 6 ? 1 : 1000;
        for (std::size_t k = 0; k < n; ++k) {
            double v = std::uniform_real_distribution<double>(-1, 1)(rng);
            if (k % 97 == 0) v = 40 * (k % 2 == 0 ? 1 : -1);
            if (i == 4 && k % 50 == 0) v = odd[k / 50 % odd.size()];
            StatsAdd(alone[i], v, 0, k % 13 != 0);
        }
        together[i] = alone[i];
    }
    std::vector<tStats*> first, second;
    for (std::size_t i = 0; i < alone.size(); ++i) {
        first.push_back(&alone[i]);
        second.push_back(&together[i]);
    }
    for (const bool again : {false, true}) {
        if (again) {
            // Forced marks as propagation sets them between two computations.
            StatsPropagateBadFIXs({first[0], first[1], first[2]});
            StatsPropagateBadFIXs({second[0], second[1], second[2]});
        }
        StatsUseVectors(false);
        for (tStats* s : first) StatsCompute(*s);
        StatsUseVectors(true);
        StatsComputeSets(second.data(), second.size(), again);
        for (std::size_t i = 0; i < alone.size(); ++i) {
            EXPECT_EQ(testing::StatsDifference(alone[i], together[i]), "") << i << (again ? " again" : "");
            EXPECT_EQ(CarryDifference(alone[i].Carry, together[i].Carry), "") << i << (again ? " again" : "");
        }
    }
}

// Signed zeros tied for a set's clean minimum or maximum, within a block of
// four rounds or across blocks: the lanes keep the first of them, as one
// value at a time does, alone and with propagation.
TEST(StatsComputeSets, TiedSignedZeroExtremesKeepTheFirstWithOrWithoutVectors) {
    const double p = 0.0, m = -0.0;
    const std::vector<std::vector<double>> cases = {
        {1, 2, m, p, 1, 2, 1, 2, 1},    {1, 2, p, m, 1, 2, 1, 2, 1},    {m, 1, 2, 1, p, 2, 1, 2, 1},
        {p, 1, 2, 1, m, 2, 1, 2, 1},    {-1, -2, m, p, -1, -2, -1, -2}, {-1, -2, p, m, -1, -2, -1, -2},
        {p, m, p, m, m, p, m, p, m, p}, {m, p, m, p, p, m, p, m},
    };
    auto make = [](const std::vector<double>& values) {
        tStats s;
        for (double v : values) StatsAdd(s, v, 0, true);
        return s;
    };
    for (std::size_t c = 0; c + 3 <= cases.size(); ++c) {
        for (const bool propagate : {false, true}) {
            std::array<tStats, 3> want{}, got{};
            for (const bool vectors : {false, true}) {
                StatsUseVectors(vectors);
                std::array<tStats, 3>& s = vectors ? got : want;
                // Three sets of one size: the shorter cases padded with their last value.
                for (std::size_t i = 0; i < 3; ++i) {
                    std::vector<double> values = cases[c + i];
                    values.resize(10, values.back());
                    s[i] = make(values);
                }
                tStats* const sets[] = {&s[0], &s[1], &s[2]};
                if (propagate)
                    ASSERT_GE(StatsComputePropagated(sets), 0);
                else
                    StatsComputeSets(sets, 3, false);
            }
            for (std::size_t i = 0; i < 3; ++i) {
                EXPECT_EQ(testing::StatsDifference(want[i], got[i]), "") << c + i << " propagate " << propagate;
                EXPECT_EQ(CarryDifference(want[i].Carry, got[i].Carry), "") << c + i << " propagate " << propagate;
            }
        }
    }
    StatsUseVectors(true);
}

// X, Y and H cleaned with their bad fixes propagated in one pass give what
// cleaning, propagating and cleaning again give, with and without the
// vector lanes: lengths around the lanes' blocks of four, outliers on both
// sides, odd values, invalid points and marks of an earlier load.
TEST(StatsComputePropagated, IsToTheBitCleanPropagateCleanWithOrWithoutVectors) {
    const std::vector<double> odd = {0.0, -0.0, 1e300, -1e300, std::nan(""), std::numeric_limits<double>::infinity()};
    for (const std::size_t n : {1u, 2u, 3u, 4u, 5u, 7u, 8u, 9u, 13u, 1001u}) {
        std::mt19937 rng(static_cast<unsigned>(n));
        std::array<tStats, 3> base;
        for (std::size_t i = 0; i < base.size(); ++i) {
            for (std::size_t k = 0; k < n; ++k) {
                double v = std::uniform_real_distribution<double>(-1, 1)(rng);
                if ((k + i) % 31 == 0) v = 40 * (k % 2 == 0 ? 1 : -1);
                if (i == 2 && k % 40 == 7) v = odd[k / 40 % odd.size()];
                StatsAdd(base[i], v, 0, (k + i + 1) % 11 != 0);
                if (k % 17 == 3) base[i].Pnt.SetForceBadFIX(k, true);
                if (k % 23 == 5) base[i].Pnt.SetBadFIX(k, true);
            }
        }
        auto stepwise = [&](bool vectors) {
            StatsUseVectors(vectors);
            std::array<tStats, 3> s = base;
            tStats* const sets[] = {&s[0], &s[1], &s[2]};
            for (tStats* t : sets) t->Pnt.ClearForceBadFIX();
            StatsComputeSets(sets, 3, false);
            StatsPropagateBadFIXs({sets[0], sets[1], sets[2]});
            StatsComputeSets(sets, 3, true);
            return s;
        };
        const std::array<tStats, 3> want = stepwise(false);
        const std::array<tStats, 3> stepwiseVectors = stepwise(true);
        for (const bool vectors : {false, true}) {
            StatsUseVectors(vectors);
            std::array<tStats, 3> s = base;
            tStats* const sets[] = {&s[0], &s[1], &s[2]};
            const std::int64_t forced = StatsComputePropagated(sets);
            EXPECT_EQ(forced, want[0].Carry.forced + want[1].Carry.forced + want[2].Carry.forced) << n;
            for (std::size_t i = 0; i < s.size(); ++i) {
                EXPECT_EQ(testing::StatsDifference(want[i], s[i]), "") << n << " set " << i << " lanes " << vectors;
                EXPECT_EQ(CarryDifference(want[i].Carry, s[i].Carry), "") << n << " set " << i << " lanes " << vectors;
                EXPECT_EQ(testing::StatsDifference(want[i], stepwiseVectors[i]), "") << n << " set " << i;
                EXPECT_EQ(CarryDifference(want[i].Carry, stepwiseVectors[i].Carry), "") << n << " set " << i;
            }
        }
    }
    StatsUseVectors(true);
}

TEST(StatsComputePropagated, DeclinesUnequalSizesAndASetWithoutAValidValue) {
    tStats x = MakeSet({1, 2, 3}), y = MakeSet({1, 2, 3}), h = MakeSet({1, 2});
    tStats* const unequal[] = {&x, &y, &h};
    EXPECT_EQ(StatsComputePropagated(unequal), -1);
    tStats none;
    for (int k = 0; k < 3; ++k) StatsAdd(none, 0, 0, false);
    tStats* const invalid[] = {&x, &y, &none};
    EXPECT_EQ(StatsComputePropagated(invalid), -1);
}

TEST(StatsComputeAppended, ContinuesToTheBitOrDeclinesWhenTheWindowPassesAValue) {
    using Values = std::vector<double>;
    struct Case {
        const char* what;
        Values first, appended;  // the first set's; the others add a small offset
        bool continues;
    };
    Values base;
    for (int k = 0; k < 40; ++k) base.push_back(10 + 0.01 * ((k * 7) % 13));
    Values withOutlier = base;
    withOutlier.push_back(10.5);  // rejected, but near the window
    const Case cases[] = {
        {"more of the same", base, {10.03, 10.05, 10.01}, true},
        {"nothing appended", base, {}, true},
        {"an appended outlier, rejected", base, {25}, true},
        {"a far outlier widens the window over a rejected one", withOutlier, {1000}, false},
        {"a tight run narrows the window onto stored values", withOutlier, Values(4000, 10.06), false},
        {"a NaN makes the window NaN", base, {std::nan("")}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::array<tStats, 3> sets, whole;
        for (std::size_t i = 0; i < 3; ++i) {
            sets[i] = MakeSet(c.first);
            // Y gets an outlier of its own, forced out of the others.
            if (i == 1) sets[i].Pnt.Set(5, {30, 0, 0, true});
        }
        std::vector<tStats*> all = {&sets[0], &sets[1], &sets[2]};
        for (tStats* s : all) StatsCompute(*s);
        StatsPropagateBadFIXs(all);
        for (tStats* s : all) StatsCompute(*s);
        for (std::size_t i = 0; i < 3; ++i) {
            for (double v : c.appended) StatsAdd(sets[i], v + 0.001 * static_cast<double>(i), 0, true);
            // An appended round without a fix.
            StatsAdd(sets[i], 0, 0, false);
        }
        EXPECT_EQ(StatsComputeAppended(all.data(), all.size(), true), c.continues);
        if (!c.continues) {
            for (tStats* s : all) s->Pnt.ClearForceBadFIX();
            for (tStats* s : all) StatsCompute(*s);
            StatsPropagateBadFIXs(all);
            for (tStats* s : all) StatsCompute(*s);
        }
        for (std::size_t i = 0; i < 3; ++i) {
            whole[i] = MakeSet(c.first);
            if (i == 1) whole[i].Pnt.Set(5, {30, 0, 0, true});
            for (double v : c.appended) StatsAdd(whole[i], v + 0.001 * static_cast<double>(i), 0, true);
            StatsAdd(whole[i], 0, 0, false);
        }
        std::vector<tStats*> fresh = {&whole[0], &whole[1], &whole[2]};
        for (tStats* s : fresh) StatsCompute(*s);
        StatsPropagateBadFIXs(fresh);
        for (tStats* s : fresh) StatsCompute(*s);
        for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(testing::StatsDifference(sets[i], whole[i]), "") << i;
        // The next append continues from either path.
        for (std::size_t i = 0; i < 3; ++i) {
            StatsAdd(sets[i], 10.02, 0, true);
            StatsAdd(whole[i], 10.02, 0, true);
        }
        if (StatsComputeAppended(all.data(), all.size(), true)) {
            for (tStats* s : fresh) s->Pnt.ClearForceBadFIX();
            for (tStats* s : fresh) StatsCompute(*s);
            StatsPropagateBadFIXs(fresh);
            for (tStats* s : fresh) StatsCompute(*s);
            for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(testing::StatsDifference(sets[i], whole[i]), "") << i;
        }
    }
}

// Nothing to continue from: never computed, computed with no valid value,
// unequal sizes.
TEST(StatsComputeAppended, DeclinesWithoutALastComputation) {
    tStats fresh = MakeSet(kSample);
    tStats* one[] = {&fresh};
    EXPECT_FALSE(StatsComputeAppended(one, 1, false));
    tStats invalid;
    StatsAdd(invalid, 1, 0, false);
    StatsAdd(invalid, 2, 0, false);
    StatsCompute(invalid);
    StatsAdd(invalid, 3, 0, true);
    tStats* none[] = {&invalid};
    EXPECT_FALSE(StatsComputeAppended(none, 1, false));
    tStats a = MakeSet(kSample), b = MakeSet(kSample);
    StatsCompute(a);
    StatsCompute(b);
    StatsAdd(a, 5, 0, true);
    tStats* unequal[] = {&a, &b};
    EXPECT_FALSE(StatsComputeAppended(unequal, 2, false));
}

TEST_F(StatsPropagate, OutlierOfOneSetIsForcedInTheOthers) {
    ComputeAll();
    StatsPropagateBadFIXs({&x, &y, &h});
    EXPECT_EQ(log, std::vector<std::string>{"StatsPropagateBadFIXs forced 2 measurements bad."});
    EXPECT_TRUE(x.Pnt[4].ForceBadFIX);
    EXPECT_TRUE(h.Pnt[4].ForceBadFIX);
    EXPECT_FALSE(y.Pnt[4].ForceBadFIX);
    EXPECT_TRUE(y.Pnt[4].BadFIX);
    for (const tStats* s : {&x, &y, &h})
        for (int i = 0; i < 11; ++i)
            if (i != 4) {
                EXPECT_FALSE(s->Pnt[i].ForceBadFIX);
            }

    ComputeAll();
    EXPECT_EQ(x.CleanN, 10);
    EXPECT_EQ(y.CleanN, 10);
    EXPECT_EQ(h.CleanN, 10);
    EXPECT_EQ(x.N, 11);

    // The flag list marks forced points with an F.
    const std::string xs = StatsSummary(x), ys = StatsSummary(y);
    EXPECT_EQ(xs.substr(xs.rfind("\r\n") + 2), ">> BadFIXs 1 @ F5");
    EXPECT_EQ(ys.substr(ys.rfind("\r\n") + 2), ">> BadFIXs 1 @ 5");

    // A second call on the same flags forces the same points again, and a
    // forced flag does not spread further.
    log.clear();
    StatsPropagateBadFIXs({&x, &y, &h});
    StatsPropagateBadFIXs({&x, &y, &h});
    EXPECT_EQ(log, std::vector<std::string>(2, "StatsPropagateBadFIXs forced 2 measurements bad."));
}

TEST_F(StatsPropagate, InvalidPointsAreNeverForced) {
    h.Pnt.SetValid(4, false);
    ComputeAll();
    StatsPropagateBadFIXs({&x, &y, &h});
    EXPECT_EQ(log, std::vector<std::string>{"StatsPropagateBadFIXs forced 1 measurements bad."});
    EXPECT_TRUE(x.Pnt[4].ForceBadFIX);
    EXPECT_FALSE(h.Pnt[4].ForceBadFIX);
    EXPECT_FALSE(h.Pnt[4].BadFIX);
}

TEST_F(StatsPropagate, TooFewOrUnequalSetsChangeNothing) {
    ComputeAll();
    StatsPropagateBadFIXs({&x, &y});
    EXPECT_EQ(log, std::vector<std::string>{"StatsPropagateBadFIXs called with only 2 stat sets!"});
    EXPECT_FALSE(x.Pnt[4].ForceBadFIX);

    log.clear();
    tStats a = MakeSet(std::vector<double>(10, 0.0), "A");
    tStats b = MakeSet(std::vector<double>(10, 0.0), "B");
    tStats c = MakeSet(std::vector<double>(9, 0.0), "C");
    a.Pnt.SetBadFIX(1, true);
    StatsPropagateBadFIXs({&a, &b, &c});
    EXPECT_EQ(log, (std::vector<std::string>{
                       "StatsPropagateBadFIXs All stat sets MUST have the same number of measurements!",
                       "0 has 10 values; A",
                       "1 has 10 values; B",
                       "2 has 9 values; C",
                   }));
    EXPECT_FALSE(b.Pnt[1].ForceBadFIX);
    EXPECT_FALSE(c.Pnt[1].ForceBadFIX);
}

const std::string kSelfCheckSummary =
    ">> Stat summary for ''  1 Cleaning rounds; High 8\r\n"
    ">>       Avg 5.000  Min 2.000  Max 9.000  Rng 7.000  StdDev 2.000  N 8\r\n"
    ">> Clean Avg 5.000  Min 2.000  Max 9.000  Rng 7.000  StdDev 2.000  N 8\r\n"
    ">> BadFIXs 0 @";
const std::string kExpectedLine = "Expected Avg 5.000  Min 2.000  Max 9.000  Rng 7.000  StdDev 2.000  N 8";

TEST_F(StatsText, SummaryOfSelfCheckAndClearedSet) {
    tStats s = MakeSet(kSample);
    StatsCompute(s);
    EXPECT_EQ(StatsSummary(s), kSelfCheckSummary);

    s.Title = "GPS_B H";
    StatsAdd(s, 0, 0, false);  // the count after High includes invalid points
    const std::string t = StatsSummary(s);
    EXPECT_EQ(t.substr(0, t.find("\r\n")), ">> Stat summary for 'GPS_B H'  1 Cleaning rounds; High 9");

    StatsClear(s);
    EXPECT_EQ(StatsSummary(s),
              ">> Stat summary for ''  0 Cleaning rounds; High 0\r\n"
              ">>       Avg 0.000  Min 0.000  Max 0.000  Rng 0.000  StdDev 0.000  N 0\r\n"
              ">> Clean Avg 0.000  Min 0.000  Max 0.000  Rng 0.000  StdDev 0.000  N 0\r\n"
              ">> BadFIXs 0 @");
}

// A name of megabytes would be copied into three log lines of every load;
// the summary cuts the title where the log window cuts a line.
TEST_F(StatsText, ALongTitleIsCutWhereTheLogWindowCutsALine) {
    tStats s = MakeSet(kSample);
    StatsCompute(s);
    for (const std::size_t chars : {std::size_t{1998}, std::size_t{1 << 20}}) {
        s.Title = tTitle(std::make_shared<const std::string>(std::string(chars, 'N')), " X");
        const std::string t = StatsSummary(s);
        const std::string head = t.substr(0, t.find("\r\n"));
        const std::string shown =
            chars + 2 <= 2000 ? std::string(chars, 'N') + " X" : std::string(2000, 'N') + "\u2026";
        EXPECT_EQ(head, ">> Stat summary for '" + shown + "'  1 Cleaning rounds; High 8");
    }
}

TEST_F(StatsText, FlagListIsCutAfterPassing110Characters) {
    tStats s = MakeSet(std::vector<double>(200, 0.0));
    for (int i = 100; i < 160; ++i) s.Pnt.SetBadFIX(i, true);
    s.N = 200;
    s.CleanN = 140;
    std::string expected;
    for (int k = 101; k <= 123; ++k) expected += (expected.empty() ? " " : ", ") + std::to_string(k);
    ASSERT_EQ(expected.size(), 114u);

    const std::string t = StatsSummary(s);
    EXPECT_EQ(t.substr(t.rfind("\r\n") + 2), ">> BadFIXs 60 @" + expected);

    // A list of exactly 110 characters takes no more: 15 plain entries of
    // " 1001".. then 3 forced " F1016".. give 5 + 14*6 + 3*7 = 110.
    tStats x = MakeSet(std::vector<double>(1100, 0.0));
    for (int i = 1000; i < 1015; ++i) x.Pnt.SetBadFIX(i, true);
    for (int i = 1015; i < 1018; ++i) x.Pnt.SetForceBadFIX(i, true);
    x.Pnt.SetBadFIX(1018, true);
    const std::string xt = StatsSummary(x);
    const std::string xl = xt.substr(xt.rfind(" @") + 2);
    EXPECT_EQ(xl.size(), 110u);
    EXPECT_EQ(xl.substr(xl.size() - 6), " F1018");

    // BadFIX takes precedence over a forced flag on the same point.
    tStats m = MakeSet({0, 0, 0, 0});
    m.Pnt.SetForceBadFIX(0, true);
    m.Pnt.SetBadFIX(2, true);
    m.Pnt.SetForceBadFIX(2, true);
    const std::string mt = StatsSummary(m);
    EXPECT_EQ(mt.substr(mt.rfind(" @")), " @ F1, 3");
}

TEST_F(StatsText, BriefUsesRawFiguresAndAllMeasurements) {
    tStats s = MakeSet(kSample);
    StatsAdd(s, 100, 0, false);
    StatsCompute(s);
    EXPECT_EQ(StatsBrief(s), "[Rng 7.000, SD 2.000 8/9]");
    EXPECT_EQ(StatsBrief(s, BriefForm::Figures), "[Rng 7.000, SD 2.000]");
    EXPECT_EQ(StatsBrief(s, BriefForm::SpreadOnly), "[SD 2.000]");
    tStats cleared;
    StatsClear(cleared);
    EXPECT_EQ(StatsBrief(cleared), "[Rng 0.000, SD 0.000 0/0]");
}

TEST_F(StatsText, SelfTestLogsSummaryAndFixedExpectedLine) {
    StatsSelfTest();
    EXPECT_EQ(log, std::vector<std::string>{kSelfCheckSummary + "\r\n" + kExpectedLine});

    // With a decimal comma the figures follow the locale; the fixed expected
    // line does not.
    SetNumberFormat({",", "."});
    log.clear();
    StatsSelfTest();
    std::string commaSummary = kSelfCheckSummary;
    for (std::size_t p = 0; (p = commaSummary.find(".000", p)) != std::string::npos; ++p) commaSummary[p] = ',';
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0], commaSummary + "\r\n" + kExpectedLine);

    tStats s = MakeSet(kSample);
    StatsCompute(s);
    EXPECT_EQ(StatsBrief(s), "[Rng 7,000, SD 2,000 8/8]");
}

}  // namespace
}  // namespace tally
