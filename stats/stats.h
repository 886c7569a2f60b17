// Statistic sets (the uStats unit): raw and 3-sigma-cleaned figures of one
// quantity of one receiver, bad-fix propagation across sister sets, and the
// texts written to the log and beside the graphs.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "stats/point_allocator.h"

namespace tally {

// One measurement. The members are ordered for size, not as the rig writes
// them: millions of points are held at once, and 24 bytes instead of 32 per
// point keeps the load within its memory budget.
struct tPnt {
    double V = 0;                  // measured value
    double err = 0;                // reported uncertainty, drawn as an error bar
    std::int32_t CleanedCycle = 0;  // cleaning round that rejected it (1), else 0
    bool valid = false;            // round produced a fix
    bool BadFIX = false;           // outlier of this set
    bool ForceBadFIX = false;      // outlier of a sister set of the same round
};

using taE = std::vector<tPnt, PointAllocator<tPnt>>;

struct tStats {
    std::string Title;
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
};

// Raised when the cleaning round's recount disagrees with CleanN; the
// selection is the same on both sides, so this means a broken invariant.
class StatsAssertion : public std::logic_error {
public:
    using std::logic_error::logic_error;
};

void StatsClear(tStats& S);
// Inline: the load calls it six times for every line of the file.
inline void StatsAdd(tStats& S, double V, double err, bool valid) {
    tPnt p;
    p.V = V;
    p.err = err;
    p.valid = valid;
    S.Pnt.push_back(p);
}
void StatsCompute(tStats& S);

void StatsPropagateBadFIXs(const std::vector<tStats*>& Sets);
std::string StatsSummary(const tStats& S);
std::string StatsBrief(const tStats& S);
void StatsSelfTest();

}  // namespace tally
