#include "viewer/window/graph_panel.h"

#include <QKeyEvent>

#include <algorithm>

namespace tally {

GraphStack StackGraphs(int scrollBarTop, int clientWidth) {
    GraphStack stack;
    // A scroll bar pushed above the panel's top would give negative heights.
    const int h = scrollBarTop > 0 ? scrollBarTop / static_cast<int>(kGraphCount) : 0;
    int top = 0;
    for (std::size_t slot = 0; slot < kGraphCount; ++slot) {
        stack.top[slot] = top;
        stack.height[slot] = h;
        top += h;
    }
    stack.width = clientWidth > 0 ? clientWidth : 0;
    return stack;
}

TGraphPanel::TGraphPanel(QWidget* parent) : QWidget(parent) { setFocusPolicy(Qt::ClickFocus); }

void TGraphPanel::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (ScrollBar) {
        const int h = ScrollBar->sizeHint().height();
        // Wide enough for the longest level, so the bar does not jump as the
        // level changes.
        const int widest =
            ZoomLabel ? ZoomLabel->fontMetrics().horizontalAdvance(QStringLiteral("Fit 9999.99 rounds/px")) : 0;
        const int label = ZoomLabel ? std::min(widest + 8, width() / 3) : 0;
        ScrollBar->setGeometry(0, height() - h, width() - label, h);
        if (ZoomLabel) ZoomLabel->setGeometry(width() - label, height() - h, label, h);
    }
    if (OnResize) OnResize();
}

void TGraphPanel::keyPressEvent(QKeyEvent* event) {
    if (OnKey && OnKey(event->key())) {
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

}  // namespace tally
