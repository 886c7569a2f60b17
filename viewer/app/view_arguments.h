// The command line's words for how the modes without a window draw a run,
// the same for the image export and the HTML report.
#pragma once

#include <string>
#include <vector>

#include "viewer/graph/view_options.h"

namespace tally {

// Reads "--size WxH", "--zoom N" (a level from -1) or "--zoom fit",
// "--robust", "--all-receivers", "--hide MASK", "--map-axes xnorth|xeast"
// and "--force", in any order. False with a message naming the option for
// anything else.
bool ParseViewOptions(const std::vector<std::string>& args, ViewOptions& options, std::string& error);

}  // namespace tally
