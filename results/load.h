// The result file load: reads a result file whole into a result set,
// computes the statistics of every receiver, logs their summaries and
// derives the horizontal offsets. Following a growing file: follower.h.
#pragma once

#include <string>
#include <string_view>

#include "results/details_text.h"
#include "results/follower.h"
#include "results/result_set.h"

namespace tally {

// Reads the whole file into `results` and logs what the load logs. A file
// that is missing or cannot be read leaves the set as it was.
LoadOutcome LoadResultFile(const std::string& fileName, tResultSet& results);

// The same load on the raw bytes of a result file that are already in memory.
LoadOutcome LoadResultBytes(std::string_view bytes, tResultSet& results);

// Sends a load's log lines to the log.
void LogLoadLines(const LoadOutcome& outcome);

}  // namespace tally
