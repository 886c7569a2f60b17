// A time span in words.
#pragma once

#include <string>

namespace tally {

// Start and finish are day-based date-times; style 0 writes short unit
// words, style 1 long ones.
std::string DurationText(double start, double finish, int style);

}  // namespace tally
