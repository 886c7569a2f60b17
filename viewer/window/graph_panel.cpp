#include "viewer/window/graph_panel.h"

#include <cmath>

namespace tally {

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

int WheelStep(int wheelDelta) { return static_cast<int>(std::nearbyint(wheelDelta / 30.0)); }

void TGraphPanel::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (ScrollBar) {
        const int h = ScrollBar->sizeHint().height();
        ScrollBar->setGeometry(0, height() - h, width(), h);
    }
    if (OnResize) OnResize();
}

}  // namespace tally
