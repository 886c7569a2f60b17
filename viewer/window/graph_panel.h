// The graph panel: the graphs stacked above a scroll bar, moved by the
// wheel and the browsing keys.
#pragma once

#include <QLabel>
#include <QWidget>

#include <array>
#include <functional>

#include "viewer/graph/graph_table.h"
#include "viewer/window/toolkit.h"

namespace tally {

// Places of the graphs inside the graph panel by their slots (SlotOf),
// from the top. Each gets an equal share of the height above the scroll
// bar; the rows left over stay empty.
struct GraphStack {
    std::array<int, kGraphCount> top{};
    std::array<int, kGraphCount> height{};
    int width = 0;
};
GraphStack StackGraphs(int scrollBarTop, int clientWidth);

// Its scroll bar sits at the bottom with the zoom level to its right; the
// graphs above it are placed by the window's FormResize whenever the panel
// changes size. It takes the keyboard focus when a graph is clicked, so the
// browsing keys reach it.
class TGraphPanel : public QWidget {
public:
    explicit TGraphPanel(QWidget* parent = nullptr);
    int ClientWidth() const { return width(); }
    TScrollBar* ScrollBar = nullptr;
    QLabel* ZoomLabel = nullptr;
    Callback OnResize;
    // A key pressed while the panel has the focus; true when it was used.
    std::function<bool(int key)> OnKey;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
};

}  // namespace tally
