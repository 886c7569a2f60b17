#include "viewer/window/hover.h"

#include <cmath>
#include <limits>

#include "common/text.h"
#include "results/details_text.h"

namespace tally {

std::optional<int> PointerToRound(int x, int rightEdge, int roundStep, int edgeRound) {
    if (roundStep <= 0)
        return std::nullopt;
    // nearbyint rounds half to even in the default rounding mode.
    const double steps = std::nearbyint((static_cast<double>(rightEdge) - x) / roundStep);
    const double round = static_cast<double>(edgeRound) - steps;
    if (round < std::numeric_limits<int>::min() || round > std::numeric_limits<int>::max())
        return std::nullopt;
    return static_cast<int>(round);
}

TColor FixColour(const tResultSet& results, int i, int r) {
    if (r < 0 || r >= kReceivers)
        return kFixNoRound;
    const taE& points = results.StatX[static_cast<std::size_t>(r)].Pnt;
    if (i < 0 || static_cast<std::size_t>(i) >= points.size())
        return kFixNoRound;
    const tPnt& p = points[static_cast<std::size_t>(i)];
    if (!p.valid)
        return kFixNoValue;
    if (p.BadFIX || p.ForceBadFIX)
        return kFixBad;
    return kFixGood;
}

void AppendHintLine(std::string& text, std::string_view s) {
    const std::string_view trimmed = TrimView(s);
    if (trimmed.empty())
        return;
    if (!text.empty())
        text += "\r\n\r\n";
    text += trimmed;
}

std::optional<std::string> RoundHintText(const tResultSet& results, int i) {
    if (i < 0 || static_cast<std::size_t>(i) >= RoundCount(results))
        return std::nullopt;
    std::string text;
    for (int r = 0; r < kReceivers; ++r)
        AppendHintLine(text, RoundDetails(results, static_cast<std::size_t>(i), r));
    return text;
}

std::optional<std::string> CursorHintText(const tResultSet& results, const std::array<std::int64_t, kReceivers>& points) {
    std::string text;
    bool any = false;
    for (std::size_t r = 0; r < points.size(); ++r) {
        const std::int64_t i = points[r];
        if (i < 0 || static_cast<std::size_t>(i) >= RoundCount(results)) continue;
        any = true;
        AppendHintLine(text, RoundDetails(results, static_cast<std::size_t>(i), static_cast<int>(r)));
    }
    if (!any) return std::nullopt;
    return text;
}

int WheelStep(int wheelDelta) {
    return static_cast<int>(std::nearbyint(wheelDelta / 30.0));
}

GraphStack StackGraphs(int scrollBarTop, int clientWidth) {
    GraphStack stack;
    // A scroll bar pushed above the panel's top would give negative heights.
    const int h = scrollBarTop > 0 ? scrollBarTop / 5 : 0;
    int top = 0;
    for (int g = 0; g < 5; ++g) {
        stack.top[static_cast<std::size_t>(g)] = top;
        stack.height[static_cast<std::size_t>(g)] = h;
        top += h;
    }
    stack.width = clientWidth > 0 ? clientWidth : 0;
    return stack;
}

}  // namespace tally
