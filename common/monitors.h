// Pulling a window back onto the visible screen (the uMonitors routine), as
// a pure computation so that it can be checked without a display.
#pragma once

#include <cstdint>

namespace tally {

enum class WindowState { Normal, Minimised, Maximised };

// A window's outer rectangle.
struct WindowRect {
    std::int32_t left = 0;
    std::int32_t top = 0;
    std::int32_t width = 0;
    std::int32_t height = 0;
    bool operator==(const WindowRect&) const = default;
};

// A screen area; right and bottom lie just past its last column and row.
struct ScreenArea {
    std::int32_t left = 0;
    std::int32_t top = 0;
    std::int32_t right = 0;
    std::int32_t bottom = 0;
};

struct ScreenLayout {
    int monitorCount = 1;
    ScreenArea primaryWorkArea;  // the primary monitor less task bar and docks
    ScreenArea virtualScreen;    // bounding rectangle of all monitors
};

struct WindowPlacement {
    WindowRect rect;
    WindowState state = WindowState::Normal;
    bool operator==(const WindowPlacement&) const = default;
};

struct ScreenSize {
    std::int32_t width = 0;
    std::int32_t height = 0;
};

// The largest outer size a window may have: the size of the area that
// KeepOnScreen pulls windows into, or, with no monitor attached, a fixed
// bound that still keeps a window's pictures to a sane size.
ScreenSize LargestWindowSize(const ScreenLayout& screens);
constexpr std::int32_t kLargestWindowSideWithoutScreen = 8192;

// A minimised window becomes normal, a maximised one stays maximised. The
// area is the primary work area with one monitor and the virtual screen with
// more; the window is cut to the area's size and then moved inside it, top
// and left winning over bottom and right. With no monitor at all there is
// no area, and only the state changes.
WindowPlacement KeepOnScreen(const WindowPlacement& window, const ScreenLayout& screens);

}  // namespace tally
