/*
 * Lays out controls left to right and wraps them onto new rows when the width runs out. Arrange
 * does all the row computation: heightForWidth calls it to measure only, and setGeometry calls it
 * to place the items, so both agree on the wrapping.
 */
#include "viewer/window/flow_row.h"

#include <QWidget>

#include <algorithm>

namespace tally {

FlowRow::FlowRow(QWidget* parent, int spacing) : QLayout(parent), gap_(spacing) { setContentsMargins(0, 0, 0, 0); }

// The layout owns its items; takeAt returns null once the list is empty, which ends the loop.
FlowRow::~FlowRow() {
    while (QLayoutItem* item = takeAt(0)) delete item;
}

void FlowRow::addItem(QLayoutItem* item) { items_.append(item); }

QLayoutItem* FlowRow::itemAt(int index) const { return index >= 0 && index < items_.size() ? items_[index] : nullptr; }

QLayoutItem* FlowRow::takeAt(int index) {
    if (index < 0 || index >= items_.size()) return nullptr;
    // Keeps the stretch point in front of the same item: with it at 3, removing item 1 moves it to
    // 2, while removing item 3 leaves it.
    if (stretchAt_ > index) --stretchAt_;
    return items_.takeAt(index);
}

QSize FlowRow::minimumSize() const {
    // As narrow as the widest single control.
    QSize size;
    for (const QLayoutItem* item : items_) size = size.expandedTo(item->minimumSize());
    return size;
}

QSize FlowRow::sizeHint() const {
    int width = 0, height = 0;
    for (const QLayoutItem* item : items_) {
        if (item->isEmpty()) continue;
        // The gap is added only between items, not before the first.
        width += item->sizeHint().width() + (width > 0 ? gap_ : 0);
        height = std::max(height, item->sizeHint().height());
    }
    return {width, height};
}

void FlowRow::setGeometry(const QRect& rect) {
    QLayout::setGeometry(rect);
    Arrange(rect, true);
}

int FlowRow::Arrange(const QRect& rect, bool apply) const {
    // Rows are filled left to right; on the last row the items after the
    // stretch point sit at its right end, as in a single row.
    struct Placed {
        QLayoutItem* item;
        int row;
        int x;
    };
    QList<Placed> placed;
    // Starts with one row of height 0, so a layout without visible items measures 0.
    QList<int> rowHeights{0};
    int x = rect.x();
    int row = 0;
    for (QLayoutItem* item : items_) {
        if (item->isEmpty()) continue;
        const QSize hint = item->sizeHint();
        // The first test lets an item wider than the whole row stay at the row's start instead of
        // wrapping again. At width 100 with gap 4, a third 40-wide item would span 88 to 128, so
        // it wraps.
        if (x > rect.x() && x + hint.width() > rect.right() + 1) {
            ++row;
            rowHeights.append(0);
            x = rect.x();
        }
        placed.append({item, row, x});
        rowHeights[row] = std::max(rowHeights[row], hint.height());
        x += hint.width() + gap_;
    }
    if (apply) {
        // The items after the stretch point that share the last row with
        // items before it move to the row's right end.
        int shift = 0;
        if (stretchAt_ >= 0 && stretchAt_ < items_.size() && !placed.isEmpty()) {
            const Placed& last = placed.last();
            const int end = last.x + last.item->sizeHint().width();
            // If the last item ends at 84 in a row 100 wide, the shift is 16.
            shift = std::max(0, rect.right() + 1 - end);
        }
        int y = rect.y();
        QList<int> rowTops;
        for (int h : rowHeights) {
            rowTops.append(y);
            y += h + gap_;
        }
        const int lastRow = placed.isEmpty() ? 0 : placed.last().row;
        for (const Placed& p : placed) {
            // The stretch point counts hidden items too, so the position is looked up in items_
            // rather than in `placed`.
            const bool shifted = p.row == lastRow && items_.indexOf(p.item) >= stretchAt_ && stretchAt_ >= 0;
            const QSize hint = p.item->sizeHint();
            // Centres items of different heights within their row.
            const int top = rowTops[p.row] + (rowHeights[p.row] - hint.height()) / 2;
            p.item->setGeometry(QRect(QPoint(p.x + (shifted ? shift : 0), top), hint));
        }
    }
    int height = 0;
    for (int h : rowHeights) height += h;
    return height + gap_ * (static_cast<int>(rowHeights.size()) - 1);
}

}  // namespace tally
