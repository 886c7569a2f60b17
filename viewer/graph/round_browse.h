// Browsing a run of any length: the scroll bar's range in rounds at the
// current zoom, the wheel, and the keys that move the cursor round by round
// or a screen at a time. Plain arithmetic, so every case is a table row.
#pragma once

#include <cstdint>

namespace tally {

// The scroll bar's value is the round at the right edge. Its lowest value
// puts the first round at the left edge (a short run: at the right edge),
// its highest the newest round; a page is one screen of rounds and a
// single step one pixel column.
struct ScrollRange {
    int min = 0;
    int max = 0;
    int page = 1;
    int single = 1;
    bool operator==(const ScrollRange&) const = default;
};
// `visible` is the rounds one screen shows, `roundsPerColumn` how many
// rounds one pixel column covers (1 when each round has columns of its
// own).
ScrollRange ScrollRangeOf(std::int64_t rounds, std::int64_t visible, std::int64_t roundsPerColumn);

// Rounds one wheel movement scrolls: a tenth of the screen per notch of
// 120, at least one round per notch; positive moves toward newer rounds.
std::int64_t WheelRounds(int wheelDelta, std::int64_t visible);

enum class BrowseKey { Left, Right, PageUp, PageDown, Home, End };

// The cursor's round and the round at the right edge. A cursor of -1 is
// none: the first key puts it on the edge round.
struct BrowsePlace {
    std::int64_t cursor = -1;
    std::int64_t edge = -1;
    bool operator==(const BrowsePlace&) const = default;
};

// Left/Right move the cursor one round, PageUp/PageDown a screen (the view
// goes with it), Home/End to the first/last round; the edge then moves
// just enough to keep the cursor in view. An empty run stays as it is.
BrowsePlace Browse(BrowsePlace place, BrowseKey key, std::int64_t rounds, std::int64_t visible);

}  // namespace tally
