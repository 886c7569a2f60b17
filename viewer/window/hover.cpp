/*
 * Turns round and receiver indexes into a fix colour, and into hint and tooltip text. Both hint
 * functions gather RoundDetails through AppendHintLine, one using the same round for every
 * receiver and the other a separate point for each. Indexes are range-checked before they are used
 * to reach results.
 */
#include "viewer/window/hover.h"

#include "common/text.h"
#include "results/details_text.h"

namespace tally {

TColor FixColour(const tResultSet& results, int i, int r) {
    if (r < 0 || r >= kReceivers) return kFixNoRound;
    const taE& points = results.StatX[static_cast<std::size_t>(r)].Pnt;
    if (i < 0 || static_cast<std::size_t>(i) >= points.size()) return kFixNoRound;
    const tPnt& p = points[static_cast<std::size_t>(i)];
    // Validity comes before the bad-fix flags, so a point without a value is never shown as bad.
    if (!p.valid) return kFixNoValue;
    if (p.BadFIX || p.ForceBadFIX) return kFixBad;
    return kFixGood;
}

void AppendHintLine(std::string& text, std::string_view s) {
    const std::string_view trimmed = TrimView(s);
    if (trimmed.empty()) return;
    // The separator goes in only before a later paragraph, so the text neither starts nor ends
    // with blank lines.
    if (!text.empty()) text += "\r\n\r\n";
    text += trimmed;
}

std::optional<std::string> RoundHintText(const tResultSet& results, int i) {
    if (i < 0 || static_cast<std::size_t>(i) >= RoundCount(results)) return std::nullopt;
    std::string text;
    for (int r = 0; r < kReceivers; ++r) AppendHintLine(text, RoundDetails(results, static_cast<std::size_t>(i), r));
    // A valid round whose details are all blank gives an empty string, not an empty optional.
    return text;
}

std::optional<std::string> CursorHintText(const tResultSet& results,
                                          const std::array<std::int64_t, kReceivers>& points) {
    std::string text;
    // Records that an index was in range, even if its details turn out blank.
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

std::string ReceiverTitleTip(const GraphGeometry& geometry, int x, int y) {
    const int r = ReceiverAtTitle(geometry, x, y);
    // A negative receiver means the pointer is over no title.
    if (r < 0) return {};
    return geometry.titleText[static_cast<std::size_t>(r)] + "\nClick to hide/show this receiver.";
}

}  // namespace tally
