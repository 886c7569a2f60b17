// The compact point storage: what goes in comes out, and the statistics
// over it equal, to the last bit, those of a plain array of points
// computed the way the figures were always computed (kept here as the
// reference).
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <random>
#include <vector>

#include "stats/point_allocator.h"
#include "stats/stats.h"
#include "tests/support/point_memory.h"

namespace tally {
namespace {

bool SameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

void ExpectSamePoint(const tPnt& a, const tPnt& b, std::size_t k) {
    EXPECT_TRUE(SameBits(a.V, b.V)) << "V of point " << k;
    EXPECT_TRUE(SameBits(a.err, b.err)) << "err of point " << k;
    EXPECT_EQ(a.valid, b.valid) << "point " << k;
    EXPECT_EQ(a.BadFIX, b.BadFIX) << "point " << k;
    EXPECT_EQ(a.ForceBadFIX, b.ForceBadFIX) << "point " << k;
    EXPECT_EQ(a.CleanedCycle, b.CleanedCycle) << "point " << k;
}

tPnt Point(double v, double err, bool valid, bool bad = false, bool forced = false) {
    tPnt p;
    p.V = v;
    p.err = err;
    p.valid = valid;
    p.BadFIX = bad;
    p.ForceBadFIX = forced;
    p.CleanedCycle = bad ? 1 : 0;
    return p;
}

TEST(Points, EveryFlagCombinationAndErrorComesBack) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    std::vector<tPnt> in;
    for (int flags = 0; flags < 8; ++flags)
        in.push_back(Point(flags * 1.5, 0, (flags & 1) != 0, (flags & 2) != 0, (flags & 4) != 0));
    // Errors start only at the ninth point; the ones before still read 0.
    for (double err : {0.25, 0.0, -0.0, nan, inf, 1e-300}) in.push_back(Point(-err, err, true));
    in.push_back(Point(nan, 0, true));

    taE points;
    for (const tPnt& p : in) points.push_back(p);
    ASSERT_EQ(points.size(), in.size());
    for (std::size_t k = 0; k < in.size(); ++k) ExpectSamePoint(points[k], in[k], k);
    std::size_t k = 0;
    for (const tPnt& p : points) ExpectSamePoint(p, in[k], k), ++k;

    const taE copy = points;
    taE moved = taE(copy);
    taE swapped;
    std::swap(swapped, moved);
    EXPECT_TRUE(moved.empty());
    for (std::size_t i = 0; i < in.size(); ++i) {
        ExpectSamePoint(copy[i], in[i], i);
        ExpectSamePoint(swapped[i], in[i], i);
    }
    EXPECT_THROW(points.at(in.size()), std::out_of_range);
}

TEST(Points, SetsWithoutErrorsHoldNone) {
    taE points;
    for (int k = 0; k < 100; ++k) points.Append(k, 0, true);
    EXPECT_EQ(points.Errors(), nullptr);
    EXPECT_EQ(points[7].err, 0.0);

    // A refill after one with errors does not read the old ones.
    points.clear();
    for (int k = 0; k < 100; ++k) points.Append(k, 0.5, true);
    ASSERT_NE(points.Errors(), nullptr);
    points.clear();
    for (int k = 0; k < 200; ++k) points.Append(k, 0, k % 3 != 0);
    EXPECT_EQ(points.Errors(), nullptr);
    for (std::size_t k = 0; k < points.size(); ++k) EXPECT_EQ(points[k].err, 0.0) << k;

    // An error given to one point by Set leaves the others at 0.
    points.Set(150, Point(1, 0.75, true));
    EXPECT_EQ(points[150].err, 0.75);
    EXPECT_EQ(points[149].err, 0.0);
    EXPECT_EQ(points[151].err, 0.0);
}

// Points appended by field equal the same points appended one by one:
// errors none, all zero, starting part way, a negative zero; after points
// already there, past the room reserved.
TEST(Points, AppendedByFieldEqualsAppendedOneByOne) {
    struct Case {
        const char* name;
        std::size_t before, n;
        double firstError;  // from point n / 2 on; the earlier ones are zero
        bool errors;
    };
    const Case cases[] = {
        {"no errors", 0, 5, 0, false},           {"zero errors", 3, 9, 0, true},
        {"errors part way", 2, 40, 0.5, true},   {"negative zero", 0, 7, -0.0, true},
        {"past the room", 70, 3000, 0.25, true},
    };
    for (const Case& c : cases) {
        taE one, fields;
        fields.reserve(64);
        for (std::size_t k = 0; k < c.before; ++k) {
            one.Append(static_cast<double>(k), 0, k % 3 != 0);
            fields.Append(static_cast<double>(k), 0, k % 3 != 0);
        }
        std::vector<double> values(c.n), errors(c.n, 0.0);
        std::vector<char> valid(c.n);
        for (std::size_t k = 0; k < c.n; ++k) {
            values[k] = k % 7 == 0 ? -0.0 : 1.5 * static_cast<double>(k);
            if (k >= c.n / 2) errors[k] = k == c.n / 2 ? c.firstError : 0.125 * static_cast<double>(k);
            valid[k] = k % 5 != 1;
            one.Append(values[k], c.errors ? errors[k] : 0, valid[k] != 0);
        }
        const std::unique_ptr<bool[]> flags(new bool[c.n]);
        for (std::size_t k = 0; k < c.n; ++k) flags[k] = valid[k] != 0;
        fields.AppendArrays(values.data(), c.errors ? errors.data() : nullptr, flags.get(), c.n);
        ASSERT_EQ(one.size(), fields.size()) << c.name;
        EXPECT_EQ(one.Errors() == nullptr, fields.Errors() == nullptr) << c.name;
        for (std::size_t k = 0; k < one.size(); ++k) ExpectSamePoint(one[k], fields[k], k);
        ASSERT_TRUE(one.Raw() != nullptr && fields.Raw() != nullptr) << c.name;
        EXPECT_EQ(one.Raw()->n, fields.Raw()->n) << c.name;
        EXPECT_EQ(one.Raw()->nInvalid, fields.Raw()->nInvalid) << c.name;
        EXPECT_TRUE(SameBits(one.Raw()->sum, fields.Raw()->sum)) << c.name;
        EXPECT_TRUE(SameBits(one.Raw()->min, fields.Raw()->min)) << c.name;
        EXPECT_TRUE(SameBits(one.Raw()->max, fields.Raw()->max)) << c.name;
    }
}

TEST(Points, GrowingPastLargeBlocksKeepsEveryPoint) {
    // Far past the size at which arrays move to blocks of their own, with
    // errors starting midway and no room reserved ahead.
    constexpr std::size_t kCount = 600'000;
    taE points;
    for (std::size_t k = 0; k < kCount; ++k)
        points.Append(static_cast<double>(k) * 0.5, k < 1000 ? 0.0 : static_cast<double>(k), k % 7 != 0);
    ASSERT_EQ(points.size(), kCount);
    for (std::size_t k = 0; k < kCount; k += 997) {
        EXPECT_EQ(points[k].V, static_cast<double>(k) * 0.5) << k;
        EXPECT_EQ(points[k].err, k < 1000 ? 0.0 : static_cast<double>(k)) << k;
        EXPECT_EQ(points[k].valid, k % 7 != 0) << k;
    }
    EXPECT_EQ(points.back().V, static_cast<double>(kCount - 1) * 0.5);
}

TEST(Points, RunningOutOfRoomLeavesTheSetWhole) {
    taE points;
    for (int k = 0; k < 1000; ++k) points.Append(k, 1, true);
    SetPointMemoryLimit(std::size_t{64} << 10);
    bool threw = false;
    try {
        for (int k = 0; k < 1'000'000; ++k) points.Append(k, 1, true);
    } catch (const std::bad_alloc&) {
        threw = true;
    }
    SetPointMemoryLimit(0);
    ASSERT_TRUE(threw);
    const std::size_t kept = points.size();
    for (std::size_t k = 0; k < kept; k += 101)
        EXPECT_EQ(points[k].V, static_cast<double>(k < 1000 ? k : k - 1000)) << k;
    points.Append(-1, 2, false);
    EXPECT_EQ(points.size(), kept + 1);
    EXPECT_EQ(points.back().V, -1);
    EXPECT_EQ(points.back().err, 2);
}

TEST(Points, ACopyWithoutRoomForEveryArrayGivesBackTheOnesItTook) {
    taE points;
    for (int k = 0; k < 300'000; ++k) points.Append(k, 0.5, k % 3 != 0);
    const std::size_t before = tally::testing::HeldPointMemory();
    const std::size_t values = points.size() * sizeof(double);
    // Room for the values, not for the flags or the errors after them.
    for (const std::size_t room : {values + 1000, 2 * values}) {
        SetPointMemoryLimit(before + room);
        EXPECT_THROW(taE copy(points), std::bad_alloc);
        SetPointMemoryLimit(0);
        EXPECT_EQ(tally::testing::HeldPointMemory(), before) << "room " << room;
    }
}

// The figures as they were computed over a plain array of points, pass by
// pass; the storage must not change a bit of them.
struct Reference {
    std::int32_t N = 0, CleanN = 0, NInvalid = 0, CleanRounds = 0;
    double Min = 0, Max = 0, Rng = 0, Avg = 0, StdDev = 0, Sum = 0;
    double CleanMin = 0, CleanMax = 0, CleanRng = 0, CleanAvg = 0, CleanStdDev = 0;
};

void ReferenceCompute(std::vector<tPnt>& pnt, double nSig, Reference& S) {
    if (pnt.empty()) return;
    S = Reference{};
    std::int64_t n = 0, nInvalid = 0;
    double sum = 0, mn = 0, mx = 0;
    bool first = true;
    for (tPnt& p : pnt) {
        if (!p.valid) {
            ++nInvalid;
            continue;
        }
        ++n;
        if (first) {
            mn = mx = p.V;
            first = false;
        } else {
            if (mn > p.V) mn = p.V;
            if (p.V > mx) mx = p.V;
        }
        sum += p.V;
        p.BadFIX = false;
        p.CleanedCycle = 0;
    }
    S.N = static_cast<std::int32_t>(n);
    S.NInvalid = static_cast<std::int32_t>(nInvalid);
    S.Sum = sum;
    S.Min = mn;
    S.Max = mx;
    S.Rng = mx - mn;
    if (n == 0) return;
    const double avg = sum / static_cast<double>(n);
    double sq = 0;
    for (const tPnt& p : pnt)
        if (p.valid) sq += (p.V - avg) * (p.V - avg);
    S.Avg = S.CleanAvg = avg;
    S.StdDev = S.CleanStdDev = std::sqrt(sq / static_cast<double>(n));
    S.CleanRounds = 1;
    const double low = avg - nSig * S.StdDev, high = avg + nSig * S.StdDev;
    std::int64_t cleanN = 0;
    double cleanSum = 0, cMin = 0, cMax = 0;
    for (tPnt& p : pnt) {
        if (!p.valid || p.BadFIX || p.ForceBadFIX) continue;
        if (low > p.V || p.V > high) {
            p.BadFIX = true;
            p.CleanedCycle = 1;
            continue;
        }
        if (cleanN == 0) {
            cMin = cMax = p.V;
        } else {
            if (cMin > p.V) cMin = p.V;
            if (p.V > cMax) cMax = p.V;
        }
        ++cleanN;
        cleanSum += p.V;
    }
    S.CleanN = static_cast<std::int32_t>(cleanN);
    S.CleanMin = cMin;
    S.CleanMax = cMax;
    S.CleanRng = cMax - cMin;
    if (cleanN < 2) return;
    const double cleanAvg = cleanSum / static_cast<double>(cleanN);
    double cleanSq = 0;
    for (const tPnt& p : pnt)
        if (p.valid && !p.BadFIX && !p.ForceBadFIX) cleanSq += (p.V - cleanAvg) * (p.V - cleanAvg);
    S.CleanAvg = cleanAvg;
    S.CleanStdDev = std::sqrt(cleanSq / static_cast<double>(cleanN));
}

void ExpectSameFigures(const tStats& s, const Reference& r, const std::vector<tPnt>& pnt, const char* when) {
    SCOPED_TRACE(when);
    EXPECT_EQ(s.N, r.N);
    EXPECT_EQ(s.CleanN, r.CleanN);
    EXPECT_EQ(s.NInvalid, r.NInvalid);
    EXPECT_EQ(s.CleanRounds, r.CleanRounds);
    const double mine[] = {s.Min,      s.Max,      s.Rng,      s.Avg,      s.StdDev,     s.Sum,
                           s.CleanMin, s.CleanMax, s.CleanRng, s.CleanAvg, s.CleanStdDev};
    const double theirs[] = {r.Min,      r.Max,      r.Rng,      r.Avg,      r.StdDev,     r.Sum,
                             r.CleanMin, r.CleanMax, r.CleanRng, r.CleanAvg, r.CleanStdDev};
    for (std::size_t i = 0; i < std::size(mine); ++i)
        EXPECT_TRUE(SameBits(mine[i], theirs[i]) || (std::isnan(mine[i]) && std::isnan(theirs[i])))
            << "figure " << i << ": " << mine[i] << " / " << theirs[i];
    ASSERT_EQ(s.Pnt.size(), pnt.size());
    for (std::size_t k = 0; k < pnt.size(); ++k) ExpectSamePoint(s.Pnt[k], pnt[k], k);
}

// Sets of every kind the load meets: noise with outliers, long runs of no
// fix, values that overflow the sums, NaNs, a single point, none valid.
std::vector<tPnt> RandomPoints(std::mt19937_64& rng, int kind, std::size_t count) {
    std::normal_distribution<double> noise(4123456.7, 0.02);
    std::uniform_real_distribution<double> unit(0, 1);
    std::vector<tPnt> out;
    for (std::size_t k = 0; k < count; ++k) {
        double v = noise(rng);
        if (unit(rng) < 0.01) v += 5;
        if (kind == 1 && unit(rng) < 0.3) v = 1e308;
        if (kind == 2 && unit(rng) < 0.05) v = std::numeric_limits<double>::quiet_NaN();
        const bool valid = kind == 3 ? false : unit(rng) > 0.05;
        out.push_back(Point(v, unit(rng) < 0.5 ? 0.0 : unit(rng), valid));
    }
    return out;
}

// Windows onto a set's arrays, joined in order, hold what appending every
// point to the set gives: with and without errors on either side (the
// owner's room for errors reserved or not), a window that outgrew its room
// and moved out, one joined in place or moved down, and the raw figures
// summed in order.
TEST(Points, WindowsJoinedInOrderEqualPointsAppendedInOrder) {
    std::mt19937_64 rng(3);
    for (const bool ownerErrors : {false, true}) {
        for (const std::size_t firstRoom : {std::size_t{2}, std::size_t{3}, std::size_t{9}}) {
            SCOPED_TRACE("owner errors " + std::to_string(ownerErrors) + ", room " + std::to_string(firstRoom));
            const std::vector<tPnt> first = {Point(1.5, 0, true), Point(-2, 0, false), Point(7, 0, true)};
            const std::vector<tPnt> second = RandomPoints(rng, 1, 6);
            taE owner, direct;
            owner.reserve(firstRoom + 6);
            if (ownerErrors) owner.ReserveErrors();
            taE a, b;
            a.BorrowFrom(owner, 0, firstRoom);
            b.BorrowFrom(owner, firstRoom, 6);
            for (const tPnt& p : first) a.Append(p.V, p.err, p.valid);
            for (const tPnt& p : second) b.Append(p.V, p.err, p.valid);
            EXPECT_EQ(a.Borrowed(), firstRoom >= first.size());
            EXPECT_TRUE(b.Borrowed());
            for (const tPnt& p : first) direct.Append(p.V, p.err, p.valid);
            for (const tPnt& p : second) direct.Append(p.V, p.err, p.valid);
            // What the join does: a window the points before it would
            // overrun moves out first.
            if (a.size() > firstRoom) b.Detach();
            owner.AppendPoints(a);
            owner.AppendPoints(b);
            a = taE();
            b = taE();
            ASSERT_EQ(owner.size(), direct.size());
            for (std::size_t k = 0; k < owner.size(); ++k) ExpectSamePoint(owner[k], direct[k], k);
            ASSERT_NE(owner.Raw(), nullptr);
            EXPECT_TRUE(SameBits(owner.Raw()->sum, direct.Raw()->sum));
            EXPECT_EQ(owner.Raw()->n, direct.Raw()->n);
            EXPECT_TRUE(SameBits(owner.Raw()->min, direct.Raw()->min));
        }
    }
}

TEST(Points, FiguresEqualThoseOfPlainPointsThroughAppendsAndPropagation) {
    std::mt19937_64 rng(14);
    for (int kind = 0; kind < 4; ++kind) {
        for (std::size_t count : {std::size_t{1}, std::size_t{2}, std::size_t{57}, std::size_t{5000}}) {
            SCOPED_TRACE("kind " + std::to_string(kind) + ", " + std::to_string(count) + " points");
            std::vector<tPnt> ref = RandomPoints(rng, kind, count);
            tStats s;
            StatsClear(s);
            for (const tPnt& p : ref) StatsAdd(s, p.V, p.err, p.valid);
            Reference r;
            StatsCompute(s);
            ReferenceCompute(ref, 3.0, r);
            ExpectSameFigures(s, r, ref, "first computation");

            // Forced marks as a sister set would give, then again.
            for (std::size_t k = 0; k < count; k += 13)
                if (ref[k].valid && !ref[k].BadFIX) {
                    ref[k].ForceBadFIX = true;
                    s.Pnt.SetForceBadFIX(k, true);
                }
            StatsCompute(s);
            ReferenceCompute(ref, 3.0, r);
            ExpectSameFigures(s, r, ref, "after forcing");

            // Lines appended to a followed file: the same set continues.
            for (const tPnt& p : RandomPoints(rng, kind, count / 2 + 1)) {
                StatsAdd(s, p.V, p.err, p.valid);
                ref.push_back(p);
            }
            s.Pnt.ClearForceBadFIX();
            for (tPnt& p : ref) p.ForceBadFIX = false;
            StatsCompute(s);
            StatsCompute(s);
            ReferenceCompute(ref, 3.0, r);
            ExpectSameFigures(s, r, ref, "after appending");

            // A point changed in place: the figures gathered while adding
            // no longer hold and are taken afresh.
            s.Pnt.SetValid(0, !ref[0].valid);
            ref[0].valid = !ref[0].valid;
            ref[0].BadFIX = false;
            ref[0].CleanedCycle = 0;
            s.Pnt.SetBadFIX(0, false);
            s.Pnt.SetCleanedCycle(0, 0);
            StatsCompute(s);
            ReferenceCompute(ref, 3.0, r);
            ExpectSameFigures(s, r, ref, "after a point changed");
            StatsAdd(s, 1.0, 0, true);
            ref.push_back(Point(1.0, 0, true));
            StatsCompute(s);
            ReferenceCompute(ref, 3.0, r);
            ExpectSameFigures(s, r, ref, "after an append to a changed set");

            // Cleared and refilled, as every whole reload does.
            StatsClear(s);
            ref = RandomPoints(rng, kind, count);
            for (const tPnt& p : ref) StatsAdd(s, p.V, p.err, p.valid);
            StatsCompute(s);
            ReferenceCompute(ref, 3.0, r);
            ExpectSameFigures(s, r, ref, "after a refill");
        }
    }
}

}  // namespace
}  // namespace tally
