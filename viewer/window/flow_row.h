// A row of controls that wraps onto more rows when its panel is narrowed,
// so the right panel's width is the user's choice rather than the sum of
// its buttons.
#pragma once

#include <QLayout>
#include <QList>

namespace tally {

class FlowRow : public QLayout {
public:
    explicit FlowRow(QWidget* parent = nullptr, int spacing = 4);
    ~FlowRow() override;
    // Pushes the items added after it to the right end of their row.
    void addStretchBreak() { stretchAt_ = items_.size(); }

    void addItem(QLayoutItem* item) override;
    QLayoutItem* itemAt(int index) const override;
    QLayoutItem* takeAt(int index) override;
    int count() const override { return static_cast<int>(items_.size()); }
    Qt::Orientations expandingDirections() const override { return Qt::Horizontal; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override { return Arrange(QRect(0, 0, width, 0), false); }
    QSize minimumSize() const override;
    QSize sizeHint() const override;
    void setGeometry(const QRect& rect) override;

private:
    // Places the items (when `apply`) and returns the height they take.
    int Arrange(const QRect& rect, bool apply) const;
    QList<QLayoutItem*> items_;
    qsizetype stretchAt_ = -1;
    int gap_;
};

}  // namespace tally
