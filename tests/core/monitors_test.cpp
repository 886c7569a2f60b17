/*
 * Runs KeepOnScreen over a table of window placements and monitor layouts and compares the result
 * field by field. The cases cover windows that fit, windows that are too large or lie outside, the
 * choice of bounding area, and the window state. The two layouts above the test supply the bounds
 * for nearly all of them.
 */
#include "common/monitors.h"

#include <gtest/gtest.h>

namespace {

using tally::ScreenLayout;
using tally::WindowPlacement;
using tally::WindowRect;
using tally::WindowState;

// One 1920 x 1080 monitor with a 40-pixel task bar at the bottom.
const ScreenLayout kOne{1, {0, 0, 1920, 1040}, {0, 0, 1920, 1080}};
// Two monitors side by side, the second one taller; the virtual screen is
// their bounding rectangle.
const ScreenLayout kTwo{2, {0, 0, 1920, 1040}, {-1280, -200, 1920, 1080}};

// Size is cut before position is settled: a window 2000 tall at top 200 becomes 1040 tall, which
// leaves only top 0. One that fits but lies too far right is moved until its right edge touches
// the area, so left is 1920 - 925 = 995.
TEST(KeepOnScreen, PullsTheWindowIntoTheArea) {
    struct Case {
        const char* what;
        // The layout's rectangles hold edges, not sizes. With one monitor the first rectangle, the
        // work area, is the bound; with two it is the second, whose height is 1080 - (-200) =
        // 1280.
        ScreenLayout screens;
        // Placements hold left, top, width and height. In the far case left + width is 2147483925,
        // beyond the 32-bit maximum of 2147483647.
        WindowPlacement in;
        // Minimised turns into Normal even when there is no monitor and the rectangle is left as
        // it was.
        WindowPlacement out;
    } cases[] = {
        {"inside stays",
         kOne,
         {{100, 100, 925, 512}, WindowState::Normal},
         {{100, 100, 925, 512}, WindowState::Normal}},
        {"exactly the area stays",
         kOne,
         {{0, 0, 1920, 1040}, WindowState::Normal},
         {{0, 0, 1920, 1040}, WindowState::Normal}},
        {"too tall is cut to the work area",
         kOne,
         {{10, 200, 800, 2000}, WindowState::Normal},
         {{10, 0, 800, 1040}, WindowState::Normal}},
        {"too wide is cut",
         kOne,
         {{-50, 10, 3000, 500}, WindowState::Normal},
         {{0, 10, 1920, 500}, WindowState::Normal}},
        {"off to the right",
         kOne,
         {{5000, 100, 925, 512}, WindowState::Normal},
         {{995, 100, 925, 512}, WindowState::Normal}},
        {"off to the left",
         kOne,
         {{-3000, 100, 925, 512}, WindowState::Normal},
         {{0, 100, 925, 512}, WindowState::Normal}},
        {"off the top", kOne, {{100, -700, 925, 512}, WindowState::Normal}, {{100, 0, 925, 512}, WindowState::Normal}},
        {"below the task bar",
         kOne,
         {{100, 900, 925, 512}, WindowState::Normal},
         {{100, 528, 925, 512}, WindowState::Normal}},
        {"minimised becomes normal",
         kOne,
         {{100, 100, 925, 512}, WindowState::Minimised},
         {{100, 100, 925, 512}, WindowState::Normal}},
        {"maximised stays maximised",
         kOne,
         {{0, 0, 1920, 1040}, WindowState::Maximised},
         {{0, 0, 1920, 1040}, WindowState::Maximised}},
        {"second monitor counts with two",
         kTwo,
         {{-1200, -150, 925, 512}, WindowState::Normal},
         {{-1200, -150, 925, 512}, WindowState::Normal}},
        {"virtual screen bounds with two",
         kTwo,
         {{-3000, -900, 925, 512}, WindowState::Normal},
         {{-1280, -200, 925, 512}, WindowState::Normal}},
        {"virtual screen height with two",
         kTwo,
         {{0, 0, 800, 2000}, WindowState::Normal},
         {{0, -200, 800, 1280}, WindowState::Normal}},
        {"far values do not overflow",
         kOne,
         {{2147483000, 2147483000, 925, 512}, WindowState::Normal},
         {{995, 528, 925, 512}, WindowState::Normal}},
        {"no monitor leaves the rectangle",
         {0, {}, {}},
         {{5000, 5000, 925, 512}, WindowState::Minimised},
         {{5000, 5000, 925, 512}, WindowState::Normal}},
    };
    for (const auto& c : cases) {
        WindowPlacement got = tally::KeepOnScreen(c.in, c.screens);
        EXPECT_EQ(got.rect.left, c.out.rect.left) << c.what;
        EXPECT_EQ(got.rect.top, c.out.rect.top) << c.what;
        EXPECT_EQ(got.rect.width, c.out.rect.width) << c.what;
        EXPECT_EQ(got.rect.height, c.out.rect.height) << c.what;
        EXPECT_EQ(got.state, c.out.state) << c.what;
    }
}

}  // namespace
