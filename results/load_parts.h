// A whole load split at line starts into parts read at once, each into a
// result set of its own, and joined in file order: joining a part leaves
// the set exactly as reading the part's lines on from the set would have
// (points, figures gathered so far, texts and their order, line numbers,
// times, names, the cursor a later load continues from).
//
// The parts' points and line figures are written straight into the set's
// arrays: each part's arrays are windows onto them at the place its lines
// are expected to start, with some room to spare, so that joining moves
// each part down over the little room left between them, in memory already
// faulted in, rather than copying it into fresh memory.
#pragma once

#include <array>
#include <cstddef>
#include <vector>

#include "results/result_set.h"

namespace tally {

class Team;

// The data lines each part is given room for, per receiver, in file order.
using PartRooms = std::vector<std::array<std::size_t, kReceivers>>;

// Gives the set's arrays room for every part and makes each part's arrays
// windows onto them. The set stays empty, and must not change until the
// parts are joined or gone.
void PlaceParts(tResultSet& rs, const std::vector<tResultSet*>& parts, const PartRooms& rooms);

// Joins the parts, in file order, into the set they were placed in.
class PartsJoin {
public:
    PartsJoin(tResultSet& rs, const std::vector<tResultSet*>& parts, const PartRooms& rooms);

    // The parts joined so far: the first ones in file order.
    std::size_t Joined() const { return joined_; }
    // Joins the next part, if that writes only up to where the window of
    // the part after it begins (and so grows no array): the parts after it
    // may still be being read. False, having done nothing, otherwise, and
    // for the last part.
    bool JoinNextInPlace();
    // Joins every part left (AppendPart), all of them read. A window that
    // joining an earlier part would write over, or that outgrew the set's
    // arrays, is moved out of them first. Up to `threads` threads (the
    // team's, given one) join the receivers at once.
    void JoinRest(unsigned threads, Team* team = nullptr);

private:
    tResultSet& rs_;
    const std::vector<tResultSet*>& parts_;
    // Where each part's windows begin, per receiver; one more for the end.
    PartRooms offsets_;
    std::size_t joined_ = 0;
};

// Appends the lines of `part`, read from where `rs` ends (the bytes right
// after those of `rs`, by a reader that started afresh there), to `rs`.
// The part's points and texts are taken or copied; the part is left empty.
// Up to `threads` threads (the team's, given one) append the receivers at
// once.
void AppendPart(tResultSet& rs, tResultSet& part, unsigned threads = 1, Team* team = nullptr);

}  // namespace tally
