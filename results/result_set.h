// A result set: everything known about the result file loaded last. Only
// the load writes it; the grid, graphs, details panel and main window read
// it after a load has returned. The set on screen belongs to the window's
// load controller and stays at one place for the whole run, so graph setups
// may keep references to its groups; a load done elsewhere is brought in by
// swapping contents, never objects.
#pragma once

#include <array>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "results/accuracy.h"
#include "results/line_infos.h"
#include "results/load_cursor.h"
#include "results/reference.h"
#include "stats/stats.h"

namespace tally {

constexpr int kReceivers = 4;

using tGroup = std::array<tStats, kReceivers>;

struct tReceiverLines {
    // One entry per data line of the receiver, in file order.
    tLineInfos info;
    // The receiver's name as each line gave it: (first line, index into
    // tResultSet::Texts), one entry each time it changes.
    std::vector<std::pair<std::uint64_t, std::uint32_t>> names;
    // The first line read after the load's first time stamp; the lines
    // before it have no time to show.
    std::uint64_t firstTimed = std::numeric_limits<std::uint64_t>::max();
};

struct tResultSet {
    tGroup StatX, StatY, StatH, StatdXY, StatHrms, StatVrms, StatTTF;
    double FirstTime = 0;  // day-based date-time
    double LastTime = 0;
    std::string TestDesc;  // lines separated by CR LF
    std::array<tReceiverLines, kReceivers> Lines;
    std::vector<std::string> Texts;  // the distinct names and fix texts the lines refer to
    // Derived from the sets above whenever they are refilled.
    std::array<tAccuracy, kReceivers> Accuracy;
    // The surveyed antenna position the figures below are about. Set by the
    // caller before a load (a load keeps it); changing it asks for
    // ComputeAccuracy.
    std::optional<tReference> Reference;
    std::array<tReferenceAccuracy, kReceivers> RefAccuracy;
    // How far this set reflects which file; the follower continues from it.
    tLoadCursor Cursor;
};

// Rounds a set holds details for: the most data lines of any receiver.
std::size_t RoundCount(const tResultSet& results);

}  // namespace tally
