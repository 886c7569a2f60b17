// What the status line says about the monitored file, in the same words in
// the window and in the headless follower.
#pragma once

#include <string>

#include "results/follower.h"

namespace tally {

// "NAME is a folder" or "File not found: NAME".
std::string AbsentFileText(const std::string& fileName, bool folder);

// "NAME loaded: COUNT", with the malformed lines skipped where there were
// any; for a load that read nothing, why (as --report says it).
std::string LoadedText(const std::string& fileName, int loadCount, const LoadOutcome& outcome);

// The log's line for the same load.
std::string LoadedLogText(const std::string& fileName, int loadCount);

}  // namespace tally
