// Statistic sets (the uStats unit): raw and 3-sigma-cleaned figures of one
// quantity of one receiver, bad-fix propagation across sister sets, and the
// texts written to the log and beside the graphs.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "stats/points.h"
#include "stats/title.h"

namespace tally {

struct tRankBand;

// Where the last computation of a set left its cleaning: the window, which
// side of it the nearest values lay on, and the clean running figures. Points
// appended later continue from it as long as the new window leaves every
// stored value on the side it was on; the sums then go on in the same order
// as a pass over all points, so the figures come out to the bit.
struct tStatsCarry {
    std::size_t size = 0;  // points covered; 0: nothing to continue from
    double nSig = 0;
    double low = 0, high = 0;
    // The largest value below the window, the smallest and largest inside,
    // the smallest above, each with whether there is one.
    double belowMax = 0, insideMin = 0, insideMax = 0, aboveMin = 0;
    bool below = false, inside = false, above = false;
    std::int64_t cleanN = 0;
    double cleanSum = 0, cleanMin = 0, cleanMax = 0;
    std::int64_t forced = 0;  // points marked ForceBadFIX

    // A value judged against the window, on the side it was found.
    void NoteSide(double x, bool isBelow, bool isAbove) {
        if (isBelow) {
            if (!below || x > belowMax) belowMax = x;
            below = true;
        } else if (isAbove) {
            if (!above || aboveMin > x) aboveMin = x;
            above = true;
        } else {
            if (!inside || insideMin > x) insideMin = x;
            if (!inside || x > insideMax) insideMax = x;
            inside = true;
        }
    }
};

struct tStats {
    tTitle Title;
    std::int32_t N = 0;
    std::int32_t CleanN = 0;
    std::int32_t NInvalid = 0;
    std::int32_t CleanRounds = 0;
    double NSig = 3.0;
    double Min = 0, Max = 0, Rng = 0, Avg = 0, StdDev = 0;
    double CleanMin = 0, CleanMax = 0, CleanRng = 0, CleanAvg = 0, CleanStdDev = 0;
    double Sum = 0;
    double mean = 0, m2 = 0;  // reserved
    taE Pnt;
    tStatsCarry Carry;
};

// Raised when the cleaning round's recount disagrees with CleanN; the
// selection is the same on both sides, so this means a broken invariant.
class StatsAssertion : public std::logic_error {
public:
    using std::logic_error::logic_error;
};

void StatsClear(tStats& S);
// Inline: the load calls it six times for every line of the file. The
// set's counts and figures stay as they were until StatsCompute; the raw
// ones are gathered along the way so that it need not pass over the values
// again.
inline void StatsAdd(tStats& S, double V, double err, bool valid) { S.Pnt.Append(V, err, valid); }
void StatsCompute(tStats& S);
// StatsCompute of each set, to the bit, with the passes of sets of one size
// run side by side. `spreadKnown`: each set's values and validity are those
// of its last computation, whose raw spread (StdDev) is taken again; only
// ForceBadFIX marks may have changed since.
void StatsComputeSets(tStats* const* sets, std::size_t count, bool spreadKnown);
// Whether the computations (the statistics and the accuracy figures) may
// use the processor's vector lanes (AVX2, where it has them; on by
// default). The figures are the same either way: tests compare the two.
void StatsUseVectors(bool on);
// Whether they may, as last set.
bool StatsVectorsAllowed();
// X, Y and H of one receiver (three sets) computed, their bad fixes
// propagated and computed again, to the bit as StatsComputeSets,
// StatsPropagateBadFIXs and StatsComputeSets with `spreadKnown` give after
// ClearForceBadFIX, in fewer passes. The number of points forced out, or
// -1 with the sets to be computed by those steps: sizes that differ, a set
// without a valid value.
std::int64_t StatsComputePropagated(tStats* const* sets);

// The figures of sets that only had points appended since their last
// computation, to the bit what StatsCompute (and, with `propagate`, the
// propagation between two computations) gives over all points, in one pass
// over the points instead of four. False, with the sets to be computed
// whole, when a set has nothing to continue from or its new window moved
// past a stored value. Sets computed together must have equal sizes; each
// continues from its own carry, all from the same point with `propagate`.
//
// With `bands` (one per set, or null), the one pass also fills each set's
// bands (stats/rank_band.h): `values` take its valid values, `cleanDistances`
// the distances of its clean points from the raw average. They hold what
// they met only when the call returns true.
struct tStatsBands {
    tRankBand* values[2] = {nullptr, nullptr};
    tRankBand* cleanDistances = nullptr;
};
//
// With `offsets`, three sets X, Y and H, and H's clean distances its one
// band, the same pass derives the horizontal offsets from X's and Y's raw
// averages while their values are loaded (see tOffsetsPass); `made` says,
// when the call returns true, whether it did.
struct tOffsetsPass;
bool StatsComputeAppended(tStats* const* sets, std::size_t count, bool propagate, const tStatsBands* bands = nullptr,
                          tOffsetsPass* offsets = nullptr);

// The horizontal offsets of the rounds, sqrt(dX*dX + dY*dY) from the raw
// averages, rewritten over a set whose points are all there (validity and
// errors), each judged by the window of its last computation: the raw
// figures, the sides and clean sums in index order, and the offsets of
// rounds without a bad fix in X met by `cep`.
struct tOffsetsPass {
    double* values = nullptr;
    std::uint8_t* flags = nullptr;
    tRankBand* cep[2] = {nullptr, nullptr};
    tStatsCarry carry;  // the window in; the sides, clean sums and size out
    RawFigures raw;
    bool made = false;
};

void StatsPropagateBadFIXs(const std::vector<tStats*>& Sets);
std::string StatsSummary(const tStats& S);
std::string StatsBrief(const tStats& S);
// Shorter briefs for a title line without room for the whole one: the two
// figures without the counts ("[Rng 7.000, SD 2.000]"), then the spread
// alone ("[SD 2.000]").
enum class BriefForm { Whole, Figures, SpreadOnly };
std::string StatsBrief(const tStats& S, BriefForm form);
void StatsSelfTest();

}  // namespace tally
