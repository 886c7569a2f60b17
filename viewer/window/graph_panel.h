// The graph panel: the five graphs stacked above a scroll bar, moved by the
// wheel.
#pragma once

#include <QWidget>

#include <array>

#include "viewer/window/toolkit.h"

namespace tally {

// Places of the five graphs inside the graph panel, from the top: X, Y,
// dXY, H, TTF. Each gets a fifth of the height above the scroll bar; the
// rows left over stay empty.
struct GraphStack {
    enum { X, Y, dXY, H, TTF };
    std::array<int, 5> top{};
    std::array<int, 5> height{};
    int width = 0;
};
GraphStack StackGraphs(int scrollBarTop, int clientWidth);

// Scroll-bar positions one wheel movement moves: 4 per notch of 120.
int WheelStep(int wheelDelta);

// Its scroll bar sits at the bottom; the graphs above it are placed by the
// window's FormResize whenever the panel changes size.
class TGraphPanel : public QWidget {
public:
    explicit TGraphPanel(QWidget* parent = nullptr) : QWidget(parent) {}
    int ClientWidth() const { return width(); }
    TScrollBar* ScrollBar = nullptr;
    Callback OnResize;

protected:
    void resizeEvent(QResizeEvent* event) override;
};

}  // namespace tally
