#include "viewer/graph/time_labels.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "common/datetime.h"
#include "results/result_set.h"

namespace tally {

namespace {

constexpr int kGap = 16;   // pixels between neighbouring labels
constexpr int kNudge = 2;  // pixels a label moves left off a taken column
constexpr double kSecondsPerDay = 86400.0;

std::string TwoDigits(int v) { return (v < 10 ? "0" : "") + std::to_string(v); }

}  // namespace

std::optional<double> RoundTimes::TimeOf(std::int64_t round) const {
    if (lines == nullptr || round < 0 || round >= static_cast<std::int64_t>(lines->info.size())) return std::nullopt;
    if (static_cast<std::uint64_t>(round) < lines->firstTimed) return std::nullopt;
    const double t = lines->info[static_cast<std::size_t>(round)].time;
    if (!std::isfinite(t) || t == 0) return std::nullopt;
    return t;
}

RoundTimes RoundTimesOf(const tResultSet& results) {
    RoundTimes times;
    times.lines = &results.Lines[0];
    times.crossesMidnight = results.FirstTime != 0 && results.LastTime != 0 &&
                            std::floor(results.FirstTime) != std::floor(results.LastTime);
    return times;
}

std::string TimeLabelText(double dateTime, bool seconds, bool withDate) {
    static constexpr std::array<const char*, 12> kMonths{"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    const DateTimeParts p = SplitDateTime(dateTime);
    if (!p.valid) return {};
    std::string text = TwoDigits(p.hour) + ":" + TwoDigits(p.minute);
    if (seconds) text += ":" + TwoDigits(p.second);
    if (withDate) text = std::to_string(p.day) + " " + kMonths[static_cast<std::size_t>(p.month - 1)] + " " + text;
    return text;
}

void TakenColumns::Take(int left, int right) {
    const int last = static_cast<int>(taken_.size()) - 1;
    for (int x = std::max(left, 0); x <= std::min(right, last); ++x) taken_[static_cast<std::size_t>(x)] = 1;
}

bool TakenColumns::AnyTaken(int left, int right) const {
    const int last = static_cast<int>(taken_.size()) - 1;
    for (int x = std::max(left, 0); x <= std::min(right, last); ++x)
        if (taken_[static_cast<std::size_t>(x)] != 0) return true;
    return false;
}

std::vector<TimeLabel> PlaceTimeLabels(const GraphGeometry& drawn, std::int64_t rounds, const RoundTimes& times,
                                       const std::function<int(const std::string&)>& widthOf, int rightLimit,
                                       const TakenColumns* taken) {
    std::vector<TimeLabel> labels;
    if (!drawn.HasRounds() || rounds <= 0 || times.lines == nullptr) return labels;
    const bool withDate = times.crossesMidnight;

    // Seconds only when a label's spacing covers less than two minutes: the
    // time between the rounds under two columns one spacing apart.
    const int roughSpacing = widthOf(TimeLabelText(0.5, false, withDate)) + kGap;
    bool seconds = false;
    {
        const std::optional<std::int64_t> a = drawn.RoundAtX(drawn.right);
        const std::optional<std::int64_t> b = drawn.RoundAtX(drawn.right - roughSpacing);
        if (a && b) {
            const std::optional<double> ta = times.TimeOf(std::min(*a, rounds - 1));
            const std::optional<double> tb = times.TimeOf(std::max<std::int64_t>(*b, 0));
            if (ta && tb && std::fabs(*ta - *tb) * kSecondsPerDay < 120.0) seconds = true;
        }
    }

    const int width = widthOf(TimeLabelText(0.5, seconds, withDate));
    const int spacing = width + kGap;
    // The first label ends a gap left of the edge round's number; each next
    // one a spacing further left, while it stays whole on the canvas.
    // Each step moves left, by a spacing or a nudge, so the loop ends at
    // the plot's left side.
    int right = rightLimit - kGap;
    for (;;) {
        const int x = right - width / 2;
        if (x - width / 2 < 0 || x <= drawn.left) break;
        const std::optional<std::int64_t> round = drawn.RoundAtX(x);
        if (round && *round >= 0 && *round < rounds) {
            if (const std::optional<double> t = times.TimeOf(*round)) {
                // Drawn on the round's own column, not the slot's centre.
                const int at = drawn.XOfRound(*round);
                std::string text = TimeLabelText(*t, seconds, withDate);
                const int w = widthOf(text);
                const bool clear =
                    labels.empty() ? at + (w + 1) / 2 <= rightLimit - kGap / 2
                                   : at + (w + 1) / 2 <= labels.back().x - widthOf(labels.back().text) / 2 - kGap / 2;
                if (clear && at - w / 2 >= 0) {
                    if (taken != nullptr && taken->AnyTaken(at - w / 2, at + (w + 1) / 2 - 1)) {
                        right -= kNudge;
                        continue;
                    }
                    labels.push_back({at, std::move(text)});
                }
            }
        }
        right -= spacing;
    }
    return labels;
}

}  // namespace tally
