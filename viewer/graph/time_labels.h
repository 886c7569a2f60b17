// Time of day under a graph's bottom axis: a few labels spread over the
// plot, so a moment ("the sky was blocked at 14:10") can be found without
// hovering round by round. Plain placement rules, drawn by the graph.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "viewer/graph/graph_geometry.h"

namespace tally {

struct tReceiverLines;

// The time stamp of each round as receiver 0's lines give it (the receiver
// whose rounds the edge counts), and whether the run spans midnight.
struct RoundTimes {
    const tReceiverLines* lines = nullptr;
    bool crossesMidnight = false;
    // The day-based time of `round`; none before the first stamp or
    // beyond the lines.
    std::optional<double> TimeOf(std::int64_t round) const;
};

struct tResultSet;
RoundTimes RoundTimesOf(const tResultSet& results);

struct TimeLabel {
    int x = 0;  // the centre of the label, on the round's column
    std::string text;
};

// "14:10", "14:10:05" with seconds, "2 Jan 00:10" across midnight.
std::string TimeLabelText(double dateTime, bool seconds, bool withDate);

// Columns of the label row that already hold marks (the row of rounds
// without a fix shares it): a label keeps off them, so it never hides one.
class TakenColumns {
public:
    explicit TakenColumns(int width = 0) : taken_(static_cast<std::size_t>(width > 0 ? width : 0), 0) {}
    // Columns left..right, both included; those off the row are ignored.
    void Take(int left, int right);
    bool AnyTaken(int left, int right) const;

private:
    std::vector<std::uint8_t> taken_;
};

// Labels at rounds spread from right to left over the plot of `drawn`,
// each at least one label's width plus a gap from the next, all left of
// `rightLimit` (where the edge round's number starts) and right of the
// canvas's left side. Rounds without a time get none; seconds show when
// neighbouring labels would be less than two minutes apart. A label that
// would cover a taken column moves left until it covers none.
std::vector<TimeLabel> PlaceTimeLabels(const GraphGeometry& drawn, std::int64_t rounds, const RoundTimes& times,
                                       const std::function<int(const std::string&)>& widthOf, int rightLimit,
                                       const TakenColumns* taken = nullptr);

}  // namespace tally
