// The details text of one receiver's round, built when the round is shown
// from the points and the figures the load kept for that line.
#pragma once

#include <cstddef>
#include <string>

#include "results/result_set.h"

namespace tally {

// Receiver r's text for round k: the header with round number, name and
// time, the fix line, the position line and, once the offsets were derived,
// the offset line; every line ends in CR LF. Empty when receiver r has no
// k-th data line.
std::string RoundDetails(const tResultSet& results, std::size_t k, int r);

// "GPSA" to "GPSD" for the receiver indexes 0 to 3.
std::string ReceiverName(int index);

}  // namespace tally
