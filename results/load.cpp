/*
 * Runs a load to its end, then sends the lines it gathered to the log in order and returns the
 * outcome unchanged.
 */
#include "results/load.h"

#include "common/logger.h"

namespace tally {

void LogLoadLines(const LoadOutcome& outcome) {
    for (const std::string& line : outcome.log) LogMessage(line);
}

LoadOutcome LoadResultFile(const std::string& fileName, tResultSet& results) {
    LoadOptions options;
    options.follow = false;
    LoadOutcome outcome = LoadInto(fileName, results, options);
    LogLoadLines(outcome);
    return outcome;
}

LoadOutcome LoadResultBytes(std::string_view bytes, tResultSet& results) {
    LoadOutcome outcome = LoadBytesInto(bytes, results);
    // Reached only once the load has returned; one that throws logs nothing from here.
    LogLoadLines(outcome);
    return outcome;
}

}  // namespace tally
