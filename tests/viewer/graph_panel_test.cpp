#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "viewer/window/graph_panel.h"

namespace tally {
namespace {

TEST(GraphPanelStack, FifthOfTheHeightAboveTheScrollBarEach) {
    const GraphStack s = StackGraphs(503, 640);
    EXPECT_EQ(s.width, 640);
    for (int g = 0; g < 5; ++g) {
        EXPECT_EQ(s.height[static_cast<std::size_t>(g)], 100);
        EXPECT_EQ(s.top[static_cast<std::size_t>(g)], 100 * g);
    }
    // The three rows left over stay empty above the scroll bar.
    EXPECT_EQ(s.top.back() + s.height.back(), 500);
}

TEST(GraphPanelStack, TinyPanelsGiveEmptyGraphs) {
    const std::vector<std::pair<int, int>> cases = {{5, 1}, {4, 0}, {0, 0}, {-7, 0}, {-1000, 0}};
    for (const auto& [top, height] : cases) {
        const GraphStack s = StackGraphs(top, 100);
        for (int g = 0; g < 5; ++g) {
            EXPECT_EQ(s.height[static_cast<std::size_t>(g)], height) << "scroll bar top " << top;
            EXPECT_EQ(s.top[static_cast<std::size_t>(g)], height * g) << "scroll bar top " << top;
        }
    }
}

}  // namespace
}  // namespace tally
