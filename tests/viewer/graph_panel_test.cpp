/*
 * Checks how StackGraphs shares the rows above the scroll bar: each graph gets the same whole
 * number of rows, and its top is that height times its index.
 */
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "viewer/window/graph_panel.h"

namespace tally {
namespace {

constexpr int kGraphs = static_cast<int>(kGraphCount);

TEST(GraphPanelStack, AnEqualShareOfTheHeightAboveTheScrollBarEach) {
    const GraphStack s = StackGraphs(100 * kGraphs + 3, 640);
    EXPECT_EQ(s.width, 640);
    for (int g = 0; g < kGraphs; ++g) {
        EXPECT_EQ(s.height[static_cast<std::size_t>(g)], 100);
        EXPECT_EQ(s.top[static_cast<std::size_t>(g)], 100 * g);
    }
    // The three rows left over stay empty above the scroll bar.
    EXPECT_EQ(s.top.back() + s.height.back(), 100 * kGraphs);
}

TEST(GraphPanelStack, TinyPanelsGiveEmptyGraphs) {
    // One row short of a row each already gives height 0. Negative tops need a lower limit, since
    // plain division of -1000 would give negative heights and tops.
    const std::vector<std::pair<int, int>> cases = {{kGraphs, 1}, {kGraphs - 1, 0}, {0, 0}, {-7, 0}, {-1000, 0}};
    for (const auto& [top, height] : cases) {
        const GraphStack s = StackGraphs(top, 100);
        for (int g = 0; g < kGraphs; ++g) {
            EXPECT_EQ(s.height[static_cast<std::size_t>(g)], height) << "scroll bar top " << top;
            EXPECT_EQ(s.top[static_cast<std::size_t>(g)], height * g) << "scroll bar top " << top;
        }
    }
}

}  // namespace
}  // namespace tally
