// The one program-wide result set: everything known about the result file
// loaded last. Only the load writes it; the grid, graphs, details panel and
// main window read it after a load has returned. The groups stay at one
// place for the whole run, so graph setups may keep references to them.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "results/accuracy.h"
#include "stats/stats.h"

namespace tally {

constexpr int kReceivers = 4;
// Round details texts are kept for round indexes 0..kMaxRoundIndex.
constexpr int kMaxRoundIndex = 10000;

using tGroup = std::array<tStats, kReceivers>;

struct tRoundResult {
    std::array<std::string, kReceivers> A;  // details text per receiver index
};

struct tResultSet {
    tGroup StatX, StatY, StatH, StatdXY, StatHrms, StatVrms, StatTTF;
    double FirstTime = 0;  // day-based date-time
    double LastTime = 0;
    std::string TestDesc;  // lines separated by CR LF
    std::vector<tRoundResult> Rounds;
    // Derived from the sets above whenever they are refilled.
    std::array<tAccuracy, kReceivers> Accuracy;
};

// The program-wide instance.
tResultSet& Results();

}  // namespace tally
