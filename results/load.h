// The result file load: reads a result file whole into a result set,
// computes the statistics of every receiver, logs their summaries and
// derives the horizontal offsets.
#pragma once

#include <string>
#include <string_view>

#include "results/result_set.h"

namespace tally {

struct LoadOutcome {
    // The file's text was in memory and the result set was refilled from it.
    bool read = false;
    // No such file (or a directory): the set was emptied and the status line
    // says so.
    bool missing = false;
    // Why an existing file could not be read; the set was left untouched.
    std::string readError;
    // Data lines left out because one of TTF, X, Y, H, Hrms, Vrms was empty
    // or not a number. The first 1000 are logged each with its line number,
    // and a load that skips more logs their total once at the end.
    int linesSkipped = 0;
};

LoadOutcome LoadResultFile(const std::string& fileName, tResultSet& results = Results());

// The same load on the raw bytes of a result file that are already in memory.
LoadOutcome LoadResultBytes(std::string_view bytes, tResultSet& results = Results());

// "GPSA" to "GPSD" for the receiver indexes 0 to 3.
std::string ReceiverName(int index);

}  // namespace tally
