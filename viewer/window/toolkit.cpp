/*
 * Wraps Qt widgets behind a small interface of byte strings and optional callbacks. Text comes in
 * as UTF-8, is shortened where it could be too long to show, and is converted at the edge by QStr
 * and StdStr. Qt's events and signals are handed to the On... callbacks, which are tested at each
 * call and so may be left unset. The memo and the grid keep their own line and row numbering over
 * Qt's, and their methods must keep the two in step.
 */
#include "viewer/window/toolkit.h"

#include <QApplication>
#include <QEnterEvent>
#include <QHeaderView>
#include <QMouseEvent>
#include <QPainter>
#include <QResizeEvent>
#include <QScreen>
#include <QStyledItemDelegate>
#include <QTextBlock>
#include <QTextCursor>

#include <algorithm>
#include <utility>

#include "common/text.h"
#include "common/text_elide.h"
#include "viewer/graph/qt_canvas.h"

namespace tally {

// Bytes that are not valid UTF-8 become replacement characters, so StdStr gives back the original
// bytes only for valid input.
QString QStr(std::string_view utf8) { return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size())); }

std::string StdStr(const QString& text) { return text.toUtf8().toStdString(); }

namespace {

// A line break at the very end of a memo's text opens no further line, and
// an empty text has no lines.
std::vector<std::string> MemoLines(std::string_view text) {
    return SplitLines(ElideLines(text), LineRules{.lastBreakEndsText = true});
}

}  // namespace

// Puts breaks between the lines and none after the last, so n lines make n blocks in a document.
// No lines give an empty text, which still makes one block.
static QString JoinLines(const std::vector<std::string>& lines) {
    QStringList parts;
    parts.reserve(static_cast<qsizetype>(lines.size()));
    for (const auto& line : lines) parts << QStr(line);
    return parts.join(QChar('\n'));
}

// --- TPaintBox -----------------------------------------------------------

TPaintBox::TPaintBox(QWidget* parent) : QWidget(parent) {
    // Without tracking, Qt would send move events only while a button is held.
    setMouseTracking(true);
    // The picture covers the whole box; Qt need not clear it first.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void TPaintBox::SetPicture(QImage picture) {
    picture_ = std::move(picture);
    // Inside paintEvent the picture is drawn right after; asking for another
    // paint from there would loop.
    if (!inPaintEvent_) update();
}

void TPaintBox::paintEvent(QPaintEvent*) {
    inPaintEvent_ = true;
    // OnPaint is expected to call SetPicture before it returns, so a first showing or a resize is
    // drawn within this same event. If it does not, the old picture is used below.
    if ((picture_.isNull() || picture_.size() != size()) && OnPaint) OnPaint();
    inPaintEvent_ = false;

    QPainter painter(this);
    // A picture of another size (a render that was dropped) is still better
    // than an empty box; white fills what it does not cover.
    if (picture_.width() < width() || picture_.height() < height()) painter.fillRect(rect(), Qt::white);
    // Drawn unscaled from the top left corner; whatever exceeds the box is cut off.
    if (!picture_.isNull()) painter.drawImage(0, 0, picture_);
}

void TPaintBox::enterEvent(QEnterEvent*) {
    if (OnMouseEnter) OnMouseEnter();
}

void TPaintBox::leaveEvent(QEvent*) {
    if (OnMouseLeave) OnMouseLeave();
}

void TPaintBox::mouseMoveEvent(QMouseEvent* event) {
    if (OnMouseMove) {
        const QPoint p = event->position().toPoint();
        OnMouseMove(p.x(), p.y());
    }
}

void TPaintBox::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && OnMouseDown) {
        const QPoint p = event->position().toPoint();
        OnMouseDown(p.x(), p.y());
    }
}

// --- TMemo ---------------------------------------------------------------

TMemo::TMemo(QWidget* parent) : QPlainTextEdit(parent) {
    setReadOnly(true);
    setLineWrapMode(QPlainTextEdit::NoWrap);
    document()->setDocumentMargin(1);
}

// Replaces the whole content. setText_ holds the last text given here, and calls that change the
// content in another way must reset it, or setting that same text again would wrongly be skipped.
void TMemo::SetText(std::string_view text) {
    if (setText_ && *setText_ == text) return;
    setText_ = std::string(text);
    // Megabytes of text would be laid out again on every call.
    auto lines = MemoLines(text);
    lineCount_ = static_cast<int>(lines.size());
    // In this mode lines_ holds the full content and the document only a shortened first line;
    // otherwise the document itself is the store.
    if (elide_) {
        lines_ = std::move(lines);
        ShowElided();
        return;
    }
    setPlainText(JoinLines(lines));
}

void TMemo::SetElideToWidth(bool elide) {
    if (elide == elide_) return;
    // Must be read before elide_ changes, because Line() chooses its source by that flag.
    const std::string text = Text();
    elide_ = elide;
    // The text read back may equal the one set last; without the reset SetText would return early
    // and the display would stay in the old mode.
    setText_.reset();
    if (!elide_) {
        lines_.clear();
        setToolTip(QString());
    }
    SetText(text);
}

// Shows the first line cut to the visible width. The tool tip carries the full text whenever
// something is missing, so a second line brings it up even if the first one fits.
void TMemo::ShowElided() {
    const QString whole = JoinLines(lines_);
    const QString first = lines_.empty() ? QString() : QStr(lines_.front());
    // Both document margins and two spare pixels come off: a viewport of 200 with a margin of 1
    // leaves 196. A very narrow memo can go below zero, hence the limit in the next line.
    const int room = viewport()->width() - 2 * static_cast<int>(document()->documentMargin()) - 2;
    const QString shown = fontMetrics().elidedText(first, Qt::ElideRight, std::max(room, 0));
    setPlainText(shown);
    setToolTip(shown == whole ? QString() : whole);
}

void TMemo::resizeEvent(QResizeEvent* event) {
    QPlainTextEdit::resizeEvent(event);
    if (elide_) ShowElided();
}

// Ends every line with a break, the last included. As a final break opens no further line in
// SetText, the lines {"a", ""} come back from "a\r\n\r\n" as the same two.
std::string TMemo::Text() const {
    std::string out;
    for (int i = 0; i < lineCount_; ++i) {
        out += Line(i);
        out += "\r\n";
    }
    return out;
}

std::string TMemo::Line(int index) const {
    if (index < 0 || index >= lineCount_) return {};
    if (elide_) return lines_[static_cast<std::size_t>(index)];
    return StdStr(document()->findBlockByNumber(index).text());
}

// Each entry must be a single line without breaks: the count grows by one per entry, and Line()
// finds its block by that number.
void TMemo::AppendLines(const std::vector<std::string>& lines) {
    setText_.reset();
    if (elide_) {
        lines_.insert(lines_.end(), lines.begin(), lines.end());
        lineCount_ = static_cast<int>(lines_.size());
        ShowElided();
        return;
    }
    // The document always holds one block, so the first line of an empty
    // memo goes into it; every other line opens a block of its own. Keeping
    // our own count lets an empty line still count.
    QTextCursor cursor(document());
    cursor.movePosition(QTextCursor::End);
    // The edit block makes the whole batch one change to the document, rather than one per line.
    cursor.beginEditBlock();
    for (const auto& line : lines) {
        if (lineCount_ > 0) cursor.insertBlock();
        cursor.insertText(QStr(line));
        ++lineCount_;
    }
    cursor.endEditBlock();
}

void TMemo::DropFirstLines(int n) {
    // A larger n empties the memo; zero or a negative one changes nothing.
    n = std::min(n, lineCount_);
    if (n <= 0) return;
    setText_.reset();
    if (elide_) {
        lines_.erase(lines_.begin(), lines_.begin() + n);
        lineCount_ -= n;
        ShowElided();
        return;
    }
    // No block number n exists when all lines go, so there would be no position to select up to.
    if (n == lineCount_) {
        clear();
    } else {
        QTextCursor cursor(document());
        cursor.movePosition(QTextCursor::Start);
        // Selecting up to the start of block n takes the break before it too. Dropping 2 of 5
        // lines removes blocks 0 and 1, and the old block 2 becomes block 0.
        cursor.setPosition(document()->findBlockByNumber(n).position(), QTextCursor::KeepAnchor);
        cursor.removeSelectedText();
    }
    lineCount_ -= n;
}

// --- TStringGrid -----------------------------------------------------------

namespace {

// Draws a cell's text centred on its row by the font's own height, whatever
// the style's item margins, so a 15-pixel row keeps its descenders.
class CentredCellDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        QStyleOptionViewItem cell(option);
        initStyleOption(&cell, index);
        const QString text = cell.text;
        // The style still draws the background, selection and focus, but with the text left in it
        // would be drawn twice.
        cell.text.clear();
        const QWidget* widget = cell.widget;
        QStyle* style = widget ? widget->style() : QApplication::style();
        style->drawControl(QStyle::CE_ItemViewItem, &cell, painter, widget);

        const QRect box = cell.rect.adjusted(kTextInset, 0, -kTextInset, 0);
        const QFontMetrics metrics(cell.font);
        const QString shown = metrics.elidedText(text, Qt::ElideRight, std::max(box.width(), 0));
        // For a row of 15 with ascent 11 and descent 3 the spare pixel halves to 0, so the
        // baseline lies 11 below the top and the descenders end at 14.
        const int baseline = box.top() + (box.height() - metrics.ascent() - metrics.descent()) / 2 + metrics.ascent();
        painter->save();
        painter->setFont(cell.font);
        const bool selected = cell.state & QStyle::State_Selected;
        painter->setPen(cell.palette.color(selected ? QPalette::HighlightedText : QPalette::Text));
        // Keeps a font taller than the row from painting over the neighbouring cells.
        painter->setClipRect(cell.rect);
        painter->drawText(box.left(), baseline, shown);
        painter->restore();
    }

private:
    static constexpr int kTextInset = 2;
};

}  // namespace

// Row 0 of this grid is the horizontal header, so the table has one row fewer: a rowCount of 10
// makes 9 table rows, and 1 or less makes none.
TStringGrid::TStringGrid(int colCount, int rowCount, QWidget* parent)
    : QTableWidget(rowCount > 1 ? rowCount - 1 : 0, colCount, parent) {
    verticalHeader()->hide();
    horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    horizontalHeader()->setHighlightSections(false);
    horizontalHeader()->setMinimumSectionSize(4);
    horizontalHeader()->setStretchLastSection(false);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionMode(QAbstractItemView::ContiguousSelection);
    setSelectionBehavior(QAbstractItemView::SelectItems);
    setShowGrid(true);
    setWordWrap(false);
    // A figure too long for its column ends in an ellipsis: a silently cut
    // number would read as a different one. The visible part stays aligned.
    setTextElideMode(Qt::ElideRight);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    setItemDelegate(new CentredCellDelegate(this));
    // SetCell uses the header items without a null test, so each column needs one from the start.
    for (int c = 0; c < colCount; ++c) setHorizontalHeaderItem(c, new QTableWidgetItem(QString()));
}

void TStringGrid::SetCell(int col, int row, std::string_view text) {
    if (col < 0 || col >= columnCount() || row < 0 || row >= RowCount()) return;
    const QString value = QStr(ElideText(text));
    if (row == 0) {
        horizontalHeaderItem(col)->setText(value);
        return;
    }
    // Grid row 1 is table row 0. A cell without an item already reads as empty in Cell(), so an
    // item is made only for text; an existing one is also set to empty.
    if (QTableWidgetItem* item = this->item(row - 1, col)) {
        item->setText(value);
    } else if (!value.isEmpty()) {
        auto* created = new QTableWidgetItem(value);
        created->setTextAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        setItem(row - 1, col, created);
    }
}

std::string TStringGrid::Cell(int col, int row) const {
    if (col < 0 || col >= columnCount() || row < 0 || row >= RowCount()) return {};
    const QTableWidgetItem* item = row == 0 ? horizontalHeaderItem(col) : this->item(row - 1, col);
    return item ? StdStr(item->text()) : std::string();
}

int TStringGrid::ColWidth(int col) const { return columnWidth(col); }

void TStringGrid::SetColWidth(int col, int width) {
    // A stored width is no reason for a column wider than the screen.
    const int widest = screen() ? screen()->availableGeometry().width() : 16384;
    if (col >= 0 && col < columnCount()) setColumnWidth(col, std::clamp(width, 0, widest));
}

// The minimum is lowered first so that the style's own does not stand in the way of low rows. A
// height of 15 gives a header of 17.
void TStringGrid::SetDefaultRowHeight(int height) {
    verticalHeader()->setMinimumSectionSize(1);
    verticalHeader()->setDefaultSectionSize(height);
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    horizontalHeader()->setFixedHeight(height + 2);
}

// --- TStatusBar --------------------------------------------------------------

TStatusBar::TStatusBar(QWidget* parent) : QStatusBar(parent), label_(new QLabel(this)) {
    // Plain text keeps a file name or message that looks like markup from being interpreted.
    label_->setTextFormat(Qt::PlainText);
    addWidget(label_, 1);
    setSizeGripEnabled(true);
}

void TStatusBar::SetSimpleText(std::string_view text) { label_->setText(QStr(ElideText(text))); }

// Returns the text as shown, which may be shorter than the one given.
std::string TStatusBar::SimpleText() const { return StdStr(label_->text()); }

// --- TTimer -----------------------------------------------------------------

TTimer::TTimer(QObject* parent) : QTimer(parent) {
    connect(this, &QTimer::timeout, this, [this] {
        if (OnTimer) OnTimer();
    });
}

// Enabling a timer that already runs restarts its interval.
void TTimer::SetEnabled(bool enabled) {
    if (enabled)
        start();
    else
        stop();
}

// --- TScrollBar --------------------------------------------------------------

TScrollBar::TScrollBar(QWidget* parent) : QScrollBar(Qt::Horizontal, parent) {
    setSingleStep(1);
    setPageStep(1);
    // The signal also comes when code changes the value, not only the user, so OnChange must cope
    // with being called from a setter.
    connect(this, &QScrollBar::valueChanged, this, [this](int) {
        if (OnChange) OnChange();
    });
}

// --- TShape -----------------------------------------------------------------

TShape::TShape(QWidget* parent) : QWidget(parent) {}

void TShape::SetBrushColor(TColor colour) {
    if (colour == brush_) return;
    brush_ = colour;
    update();
}

void TShape::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setPen(QPen(Qt::black, 1));
    painter.setBrush(ToQColor(brush_));
    // The one-pixel outline falls one pixel beyond the rectangle's width and height, so both
    // shrink by one to keep the right and bottom edges visible.
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
}

// --- TCheckBox --------------------------------------------------------------

TCheckBox::TCheckBox(const QString& caption, QWidget* parent) : QCheckBox(caption, parent) {
    // Despite the callback's name, setChecked() from code calls it too when the state changes.
    connect(this, &QCheckBox::toggled, this, [this](bool) {
        if (OnClick) OnClick();
    });
}

// --- TEdit ------------------------------------------------------------------

TEdit::TEdit(QWidget* parent) : QLineEdit(parent) {}

void TEdit::SetText(std::string_view t) {
    // The bytes are kept as given, since the shown text may be shortened or hold replacement
    // characters and could not be turned back into them.
    bytes_.assign(t);
    setText(QStr(ElideText(t, kShownPaneLineChars)));
}

}  // namespace tally
