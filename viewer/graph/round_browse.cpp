/*
 * Turns a run's length and the rounds one screen shows into scroll bar limits, wheel steps and
 * cursor moves. The functions share no state: each takes the counts afresh, and Browse returns a
 * new place. ScrollRangeOf and Browse bound the right edge alike, within int's range, so keys and
 * bar cover the same views.
 */
#include "viewer/graph/round_browse.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace tally {

namespace {

constexpr std::int64_t kIntMax = std::numeric_limits<int>::max();

int ToInt(std::int64_t v) { return static_cast<int>(std::clamp<std::int64_t>(v, 0, kIntMax)); }

}  // namespace

ScrollRange ScrollRangeOf(std::int64_t rounds, std::int64_t visible, std::int64_t roundsPerColumn) {
    ScrollRange range;
    if (rounds <= 0) return range;
    visible = std::max<std::int64_t>(visible, 1);
    range.max = ToInt(rounds - 1);
    // 1000 rounds with 100 visible give 99..999; with only 30 rounds both ends are 29.
    range.min = ToInt(std::min(visible - 1, rounds - 1));
    range.page = ToInt(visible);
    range.single = ToInt(std::max<std::int64_t>(roundsPerColumn, 1));
    return range;
}

std::int64_t WheelRounds(int wheelDelta, std::int64_t visible) {
    if (wheelDelta == 0) return 0;
    const double notches = wheelDelta / 120.0;
    const double perNotch = std::max(1.0, std::floor(static_cast<double>(std::max<std::int64_t>(visible, 1)) / 10.0));
    const double rounds = notches * perNotch;
    // A touchpad sends fractions of a notch: each still moves.
    if (std::fabs(rounds) < 1.0) return rounds > 0 ? 1 : -1;
    // With 95 visible, a delta of 60 is 0.5 * 9 = 4.5, which the default rounding mode takes to
    // the even 4.
    return static_cast<std::int64_t>(std::nearbyint(rounds));
}

BrowsePlace Browse(BrowsePlace place, BrowseKey key, std::int64_t rounds, std::int64_t visible) {
    if (rounds <= 0) return place;
    visible = std::max<std::int64_t>(visible, 1);
    const std::int64_t last = rounds - 1;
    const std::int64_t lowestEdge = std::min(visible - 1, last);
    std::int64_t edge = std::clamp(place.edge, lowestEdge, last);
    std::int64_t cursor = place.cursor;
    if (cursor < 0 || cursor > last) {
        // The key is spent on placing the cursor; only Home and End still act, below.
        cursor = edge;
    } else {
        switch (key) {
            case BrowseKey::Left:
                --cursor;
                break;
            case BrowseKey::Right:
                ++cursor;
                break;
            case BrowseKey::PageUp:
                cursor -= visible;
                edge -= visible;
                break;
            case BrowseKey::PageDown:
                cursor += visible;
                edge += visible;
                break;
            case BrowseKey::Home:
                cursor = 0;
                break;
            case BrowseKey::End:
                cursor = last;
                break;
        }
    }
    if (key == BrowseKey::Home) cursor = 0;
    if (key == BrowseKey::End) cursor = last;
    cursor = std::clamp<std::int64_t>(cursor, 0, last);
    if (cursor > edge) edge = cursor;
    if (cursor < edge - visible + 1) edge = cursor + visible - 1;
    // Paging can overshoot: of 100 rounds, 20 visible, PageDown from cursor 90, edge 99 gives 99
    // and 118, cut to 99 here.
    edge = std::clamp(edge, lowestEdge, last);
    return BrowsePlace{cursor, edge};
}

}  // namespace tally
