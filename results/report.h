// The headless report: loads a result file as the viewer's reload does and
// prints the summary grid's title and cells and the lines the load logged.
#pragma once

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "results/follower.h"
#include "results/result_set.h"

namespace tally {

// Loads the file into a result set of its own and writes to `out`, one
// line each: the grid's title (empty when no receiver column was filled),
// the grid's rows with their five cells joined by a TAB, an empty line,
// then every line the load logged. Returns 0 when the file was read and
// `out` took the text; 1 with a one-line message on `err` when the file
// could not be read, and 1 when `out` failed (its owner says why).
// With a reference, its figures come after the accuracy rows (72 rows).
int RunReport(const std::string& fileName, std::ostream& out, std::ostream& err,
              const std::optional<tReference>& reference = std::nullopt);

// The report's text for a result set and the lines its load logged.
void WriteReport(const tResultSet& results, const std::vector<std::string>& logged, std::ostream& out);

// The one-line message of a load that read nothing.
std::string LoadFailureText(const std::string& fileName, const LoadOutcome& outcome);

// The output modes' load of a whole file: `log` true logs its lines as
// LoadResultFile does; `details` false for an output that shows only
// figures (LoadOptions::details). A failure, thrown or not, is put on `err`
// as that message; false then.
bool LoadForOutput(const std::string& fileName, tResultSet& results, LoadOutcome& outcome, std::ostream& err, bool log,
                   bool details = true);

}  // namespace tally
