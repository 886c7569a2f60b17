// A whole load split at line starts into parts read at once, each into a
// result set of its own, and joined in file order: joining a part leaves
// the set exactly as reading the part's lines on from the set would have
// (points, figures gathered so far, texts and their order, line numbers,
// times, names, the cursor a later load continues from).
#pragma once

#include "results/result_set.h"

namespace tally {

// Appends the lines of `part`, read from where `rs` ends (the bytes right
// after those of `rs`, by a reader that started afresh there), to `rs`.
// The part's points and texts are taken or copied; the part is left empty.
void AppendPart(tResultSet& rs, tResultSet& part);

}  // namespace tally
