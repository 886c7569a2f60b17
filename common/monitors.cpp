/*
 * Fits window sizes and positions to a screen area with plain arithmetic, keeping no state. Both
 * functions choose the area by the same monitor count test, so the size limit and the pulled-back
 * rectangle agree; a change to one choice belongs in the other too.
 */
#include "common/monitors.h"

#include <algorithm>

namespace tally {

ScreenSize LargestWindowSize(const ScreenLayout& screens) {
    if (screens.monitorCount < 1) return {kLargestWindowSideWithoutScreen, kLargestWindowSideWithoutScreen};
    const ScreenArea& area = screens.monitorCount == 1 ? screens.primaryWorkArea : screens.virtualScreen;
    auto side = [](std::int64_t from, std::int64_t to) {
        // Clamped to 0..65536 (8192 * 8), so an area whose edges are reversed gives 0, not a
        // negative size.
        return static_cast<std::int32_t>(std::clamp<std::int64_t>(to - from, 0, kLargestWindowSideWithoutScreen * 8));
    };
    return {side(area.left, area.right), side(area.top, area.bottom)};
}

WindowPlacement KeepOnScreen(const WindowPlacement& window, const ScreenLayout& screens) {
    WindowPlacement result = window;
    if (result.state == WindowState::Minimised) result.state = WindowState::Normal;
    if (screens.monitorCount < 1) return result;

    const ScreenArea& area = screens.monitorCount == 1 ? screens.primaryWorkArea : screens.virtualScreen;
    // 64-bit sums: a stored rectangle far off screen must not overflow.
    const std::int64_t areaHeight = std::int64_t{area.bottom} - area.top;
    const std::int64_t areaWidth = std::int64_t{area.right} - area.left;
    std::int64_t top = result.rect.top, left = result.rect.left;
    std::int64_t height = result.rect.height, width = result.rect.width;

    if (height > areaHeight) height = areaHeight;
    if (width > areaWidth) width = areaWidth;
    if (top + height > area.bottom) top = area.bottom - height;
    if (top < area.top) top = area.top;
    // In an area from 0 to 1920, a window at left 1800 and 400 wide would end at 2200, so left
    // becomes 1920 - 400 = 1520.
    if (left + width > area.right) left = area.right - width;
    if (left < area.left) left = area.left;

    result.rect = {static_cast<std::int32_t>(left), static_cast<std::int32_t>(top), static_cast<std::int32_t>(width),
                   static_cast<std::int32_t>(height)};
    return result;
}

}  // namespace tally
