#include "viewer/graph/graph_view_state.h"

#include <algorithm>

namespace tally {

namespace {

// True when `a` gives a round more pixels than `b` does.
bool Finer(const RoundScale& a, const RoundScale& b) { return a.num * b.den > b.num * a.den; }

}  // namespace

ZoomState ZoomOut(ZoomState zoom, std::int64_t rounds, int plotColumns, int roundStep) {
    if (zoom.fit) return zoom;
    // A level that shows the whole run already: fit would only magnify.
    if (ScaleShowsAll(ScaleOfLevel(zoom.level, roundStep), rounds, plotColumns)) return zoom;
    const int next = std::min(zoom.level + 1, kMaxZoomLevel);
    if (next == zoom.level || ScaleShowsAll(ScaleOfLevel(next, roundStep), rounds, plotColumns))
        return ZoomState{zoom.level, true};
    return ZoomState{next, false};
}

ZoomState ZoomIn(ZoomState zoom, std::int64_t rounds, int plotColumns, int roundStep) {
    if (!zoom.fit) return ZoomState{std::max(zoom.level - 1, kMinZoomLevel), false};
    // The coarsest level that still magnifies the whole-run view; a run
    // spread wider than the finest level stays as it is.
    const RoundScale fit = FitScale(rounds, plotColumns, roundStep);
    for (int level = kMaxZoomLevel; level >= kMinZoomLevel; --level)
        if (Finer(ScaleOfLevel(level, roundStep), fit)) return ZoomState{level, false};
    return zoom;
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
