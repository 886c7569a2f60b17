// The graph summaries a following window keeps from tick to tick: a
// refreshed pyramid and the ranges read off it must be, to the bit, what a
// build from scratch and the scan over every point give.
#include "viewer/graph/zoom_summary.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

#include "viewer/graph/load_summaries.h"

namespace tally {
namespace {

std::uint64_t Bits(double x) { return std::bit_cast<std::uint64_t>(x); }

void ExpectSameSpan(const PointSpan& a, const PointSpan& b) {
    EXPECT_EQ(Bits(a.goodLo), Bits(b.goodLo));
    EXPECT_EQ(Bits(a.goodHi), Bits(b.goodHi));
    EXPECT_EQ(Bits(a.badLo), Bits(b.badLo));
    EXPECT_EQ(Bits(a.badHi), Bits(b.badHi));
    EXPECT_EQ(a.anyInvalid, b.anyInvalid);
}

void ExpectSameRange(const ReceiverRange& a, const ReceiverRange& b) {
    EXPECT_EQ(Bits(a.lo), Bits(b.lo));
    EXPECT_EQ(Bits(a.hi), Bits(b.hi));
    EXPECT_EQ(Bits(a.cleanLo), Bits(b.cleanLo));
    EXPECT_EQ(Bits(a.cleanHi), Bits(b.cleanHi));
    EXPECT_EQ(a.hitLo, b.hitLo);
    EXPECT_EQ(a.hitHi, b.hitHi);
    EXPECT_EQ(a.hitCleanLo, b.hitCleanLo);
    EXPECT_EQ(a.hitCleanHi, b.hitCleanHi);
}

// What a scan of the points finds; of +0 and -0 a span may keep either.
void ExpectScannedSpan(const PointSpan& span, const taE& points, std::size_t first, std::size_t last) {
    PointSpan scan;
    for (std::size_t k = first; k <= last; ++k) scan.Add(points[k]);
    EXPECT_TRUE(span.goodLo == scan.goodLo && span.goodHi == scan.goodHi && span.badLo == scan.badLo &&
                span.badHi == scan.badHi && span.anyInvalid == scan.anyInvalid)
        << "points " << first << ".." << last;
}

// Every query a drawing could make, over stretches of many lengths.
void ExpectSamePyramids(const PointPyramid& refreshed, const PointPyramid& built, const taE& points) {
    ASSERT_EQ(refreshed.Size(), built.Size());
    ExpectSameSpan(refreshed.Whole(), built.Whole());
    if (!points.empty()) ExpectScannedSpan(built.Whole(), points, 0, points.size() - 1);
    const std::size_t n = points.size();
    for (std::size_t first = 0; first < n; first += 37)
        for (std::size_t length : {1u, 31u, 32u, 64u, 1000u, 5000u})
            if (first + length <= n) {
                const PointSpan span = refreshed.Query(points, first, first + length - 1);
                ExpectSameSpan(span, built.Query(points, first, first + length - 1));
                ExpectScannedSpan(span, points, first, first + length - 1);
            }
}

TEST(PointPyramidRefresh, EqualsABuildAfterAppendsAndChangedFlags) {
    std::mt19937_64 rng(2468);
    std::normal_distribution<double> noise(0, 0.02);
    taE points;
    PointPyramid refreshed;
    refreshed.Build(points);
    struct Step {
        std::size_t append;  // points appended
        std::size_t flips;   // old points whose flags change
    };
    // Appends that end inside, at and across block ends, a first block that
    // was short, levels added, and flags changed anywhere in the old points.
    for (const Step step : {Step{5, 0}, Step{27, 0}, Step{1, 0}, Step{64, 3}, Step{0, 2}, Step{3000, 0}, Step{1, 40},
                            Step{4097, 1}, Step{0, 0}, Step{33, 500}}) {
        // Now and then a value no drawing can place.
        for (std::size_t i = 0; i < step.append; ++i) {
            // Stretches without a missing fix, whose blocks are all valid.
            const bool valid = (points.size() / 1000) % 2 == 1 || rng() % 7 != 0;
            const std::uint64_t odd = rng() % 400;
            const double v = odd == 0   ? std::numeric_limits<double>::quiet_NaN()
                             : odd == 1 ? std::numeric_limits<double>::infinity()
                             : odd == 2 ? -std::numeric_limits<double>::infinity()
                                        : 4123456.0 + noise(rng);
            points.Append(v, 0, valid);
        }
        for (std::size_t i = 0; i < step.flips && !points.empty(); ++i) {
            const std::size_t k = rng() % points.size();
            switch (rng() % 3) {
                case 0:
                    points.SetBadFIX(k, !points[k].BadFIX);
                    break;
                case 1:
                    points.SetForceBadFIX(k, !points[k].ForceBadFIX);
                    break;
                default:
                    points.SetValid(k, !points[k].valid);
                    break;
            }
        }
        refreshed.Refresh(points);
        PointPyramid built;
        built.Build(points);
        ExpectSamePyramids(refreshed, built, points);
    }
}

tGroup GroupOf(const std::vector<double>& values, bool withBad) {
    tGroup g;
    for (tStats& s : g) {
        for (std::size_t i = 0; i < values.size(); ++i) s.Pnt.Append(values[i], 0, i % 5 != 4);
        if (withBad && values.size() > 1) s.Pnt.SetBadFIX(1, true);
        s.Avg = values.empty() ? 0 : values[0] / 3;
    }
    return g;
}

TEST(GroupSummaryRange, TheRangeReadOffThePyramidIsTheScannedOne) {
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        const char* name;
        std::vector<double> values;
    };
    const Case cases[] = {
        {"plain", {1.5, -2.25, 3.0, 7.0, 0.5, 2.0}},
        {"zeros of both signs", {0.0, -0.0, 1.0, -0.0, 2.0, 0.0}},
        {"the last zero negative", {0.0, 1.0, 3.0, -0.0, 2.0, 5.0}},
        {"not a number among them", {nan, 1.0, nan, -4.0, 2.0, 2.0}},
        {"infinities", {inf, 1.0, -inf, 3.0, 2.0, 1.0}},
        {"beyond the scan's start", {2e30, 3e30, 5e30, 4e30, 6e30, 7e30}},
        {"nothing valid", {nan}},
        {"none", {}},
    };
    for (const Case& c : cases) {
        for (const bool relative : {false, true}) {
            for (const bool withBad : {false, true}) {
                SCOPED_TRACE(c.name);
                const tGroup g = GroupOf(c.values, withBad);
                GroupSummary fromPyramid, scanned;
                fromPyramid.BuildWithPyramids(g, relative);
                scanned.Build(g, relative);
                for (int r = 0; r < kReceivers; ++r) ExpectSameRange(fromPyramid.Range(r), scanned.Range(r));
            }
        }
    }
}

TEST(BuildSummaries, AFollowingLoadKeepsOnlyWhatStillHolds) {
    tResultSet rs;
    SummarySources sources{};
    sources[0] = {&tResultSet::StatX, true};
    sources[1] = {&tResultSet::StatdXY, false};
    GraphSummaries kept, fresh;
    std::mt19937_64 rng(99);
    std::normal_distribution<double> noise(0, 0.01);
    for (int tick = 0; tick < 6; ++tick) {
        for (int i = 0; i < 700; ++i)
            for (tGroup* g : {&rs.StatX, &rs.StatdXY})
                for (tStats& s : *g) s.Pnt.Append(10 + noise(rng), 0, true);
        // The offsets are computed again on every load: all their values move.
        for (tStats& s : rs.StatdXY) {
            double* v = s.Pnt.RewriteValues();
            for (std::size_t k = 0; k < s.Pnt.size(); ++k) v[k] += 0.001 * tick;
        }
        rs.StatX[1].Pnt.SetBadFIX(static_cast<std::size_t>(tick * 50), true);
        for (tGroup* g : {&rs.StatX, &rs.StatdXY})
            for (tStats& s : *g) s.Avg = 10 + 0.0001 * tick;
        // A graph without its group for a load forgets what it was of, so
        // a reload in between cannot leave it stale.
        SummarySources now = sources;
        if (tick == 3) now[0].group = nullptr;
        if (tick == 3) rs.StatX[0].Pnt.RewriteValues()[0] += 1;
        BuildSummaries(kept, now, rs, tick > 0 && tick != 3);
        if (tick == 3) continue;
        BuildSummaries(fresh, sources, rs, false);
        for (std::size_t graph : {0u, 1u}) {
            const tGroup& g = rs.*(sources[graph].group);
            EXPECT_TRUE(kept[graph].Matches(g, sources[graph].relative));
            for (int r = 0; r < kReceivers; ++r) {
                ExpectSameRange(kept[graph].Range(r), fresh[graph].Range(r));
                ExpectSamePyramids(kept[graph].Pyramid(g, r), fresh[graph].Pyramid(g, r), g[r].Pnt);
            }
        }
    }
}

}  // namespace
}  // namespace tally
