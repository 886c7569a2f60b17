#include "viewer/graph/graph_view_state.h"

#include <algorithm>

namespace tally {

ZoomState ZoomOut(ZoomState zoom, std::int64_t rounds, int plotColumns, int roundStep) {
    if (zoom.fit) return zoom;
    const int next = std::min(zoom.level + 1, kMaxZoomLevel);
    if (ScaleShowsAll(ScaleOfLevel(zoom.level, roundStep), rounds, plotColumns) ||
        ScaleShowsAll(ScaleOfLevel(next, roundStep), rounds, plotColumns) || next == zoom.level)
        return ZoomState{zoom.level, true};
    return ZoomState{next, false};
}

ZoomState ZoomIn(ZoomState zoom, std::int64_t rounds, int plotColumns, int roundStep) {
    if (!zoom.fit) return ZoomState{std::max(zoom.level - 1, 1), false};
    int level = 1;
    while (level < kMaxZoomLevel && !ScaleShowsAll(ScaleOfLevel(level + 1, roundStep), rounds, plotColumns)) ++level;
    return ZoomState{level, false};
}

RoundScale ScaleOfZoom(ZoomState zoom, std::int64_t rounds, int plotColumns, int roundStep) {
    if (zoom.fit) return FitScale(rounds, plotColumns, roundStep);
    return ScaleOfLevel(zoom.level, roundStep);
}

std::string MaskText(const ReceiverMask& hidden) {
    std::string text;
    for (bool h : hidden) text += h ? '1' : '0';
    return text;
}

ReceiverMask MaskFromText(const std::string& text) {
    ReceiverMask hidden{};
    for (std::size_t r = 0; r < hidden.size() && r < text.size(); ++r) hidden[r] = text[r] == '1';
    return hidden;
}

std::array<std::int64_t, kReceivers> PointsAtStep(const tGroup& group, int edge, std::int64_t k) {
    std::array<std::int64_t, kReceivers> points{-1, -1, -1, -1};
    for (std::size_t r = 0; r < points.size(); ++r) {
        const std::int64_t last = static_cast<std::int64_t>(group[r].Pnt.size()) - 1;
        const std::int64_t i = std::min<std::int64_t>(edge, last) - k;
        if (i >= 0 && i <= last) points[r] = i;
    }
    return points;
}

}  // namespace tally
