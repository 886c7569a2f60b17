// The headless live monitor: follows a result file as the window's "Auto"
// does, with the same following code, printing one status line per load,
// and at the end the report of the file as it stands.
#pragma once

#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

#include "results/reference.h"

namespace tally {

// args: --follow FILE [--for SECONDS]. Runs until SECONDS have passed, or
// until asked to stop (StopRequests); then loads the file afresh and prints
// and returns what --report prints and returns for it. Returns 2 for a wrong
// command line, 1 as soon as `out` fails.
int RunFollow(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
              const std::optional<tReference>& reference = std::nullopt);

}  // namespace tally
