// What a load does besides reading lines: emptying the result set before a
// load of the whole file, and the passes over the points once the lines are
// read (statistics with bad-fix propagation, horizontal offsets, accuracy
// figures) with what they log.
#pragma once

#include "results/result_set.h"

namespace tally {

class Team;

// Empties the sets, the lines, the texts and the load cursor; FirstTime and
// LastTime stay.
void EmptyResultSet(tResultSet& rs);

// Logs what the line reading met, then computes and logs the statistics,
// the offsets and the accuracy figures over every point of the set. With
// `threads` above 1 that many threads (the team's, given one) compute
// different receivers at once; the log comes out in the same order.
void FinishLoad(tResultSet& rs, unsigned threads = 1, Team* team = nullptr);

}  // namespace tally
