// A thin layer over Qt Widgets with the few controls the windows use, in the
// shape the window code expects them: callbacks instead of signals, texts as
// UTF-8 std::string (multi-line texts separated by CR LF), colours as TColor.
#pragma once

#include <QCheckBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QStatusBar>
#include <QTableWidget>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "viewer/graph/canvas.h"

namespace tally {

using Callback = std::function<void()>;

QString QStr(std::string_view utf8);
std::string StdStr(const QString& text);

// A widget that shows a picture its owner renders. OnPaint is asked for a
// fresh picture when the box has none of its current size; otherwise a
// repaint shows the last picture, so an expose never leaves the box blank.
class TPaintBox : public QWidget {
public:
    explicit TPaintBox(QWidget* parent = nullptr);

    int Width() const { return width(); }
    int Height() const { return height(); }

    // Keeps the image as the current picture and schedules its display.
    void SetPicture(QImage picture);
    const QImage& Picture() const { return picture_; }

    Callback OnPaint;
    Callback OnMouseEnter;
    Callback OnMouseLeave;
    std::function<void(int x, int y)> OnMouseMove;
    std::function<void(int x, int y)> OnMouseDown;  // left button

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    QImage picture_;
    bool inPaintEvent_ = false;
};

// Multi-line text display. Keeps its own line count so that a text ending in
// an empty line and an empty text stay distinct.
class TMemo : public QPlainTextEdit {
public:
    explicit TMemo(QWidget* parent = nullptr);

    void SetText(std::string_view text);
    std::string Text() const;  // lines joined with CR LF
    // Adds each string as a line of its own at the end, an empty one too.
    void AppendLines(const std::vector<std::string>& lines);
    // Drops the oldest n lines in one removal.
    void DropFirstLines(int n);
    int LineCount() const { return lineCount_; }
    std::string Line(int index) const;

    // A one-line memo that shows its first line cut to the visible width
    // with an ellipsis, the whole text as its tooltip; Text and Line still
    // give the whole text.
    void SetElideToWidth(bool elide);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void ShowElided();
    // The text last given to SetText while the memo still shows it, so that
    // setting the same text again (every reload) lays nothing out again.
    std::optional<std::string> setText_;
    int lineCount_ = 0;
    bool elide_ = false;
    std::vector<std::string> lines_;  // the whole text while elided
};

// A grid of texts whose row 0 is a fixed header row: it is drawn as the
// table's shaded header and stays in view while the other rows scroll. Cell
// texts sit vertically centred on their row, so that the descenders of a
// small row height are not cut off, and a text too long for its column
// ends in an ellipsis.
class TStringGrid : public QTableWidget {
public:
    TStringGrid(int colCount, int rowCount, QWidget* parent = nullptr);

    int ColCount() const { return columnCount(); }
    int RowCount() const { return rowCount() + 1; }
    void SetCell(int col, int row, std::string_view text);
    std::string Cell(int col, int row) const;
    int ColWidth(int col) const;
    void SetColWidth(int col, int width);
    void SetDefaultRowHeight(int height);
};

class TStatusBar : public QStatusBar {
public:
    explicit TStatusBar(QWidget* parent = nullptr);
    void SetSimpleText(std::string_view text);
    std::string SimpleText() const;

private:
    QLabel* label_;
};

class TTimer : public QTimer {
public:
    explicit TTimer(QObject* parent = nullptr);
    void SetEnabled(bool enabled);
    Callback OnTimer;
};

// Horizontal scroll bar. Position is clamped to Min..Max; OnChange runs only
// when the position actually changes.
class TScrollBar : public QScrollBar {
public:
    explicit TScrollBar(QWidget* parent = nullptr);
    int Min() const { return minimum(); }
    int Max() const { return maximum(); }
    int Position() const { return value(); }
    void SetMin(int v) { setMinimum(v); }
    void SetMax(int v) { setMaximum(v); }
    void SetPosition(int v) { setValue(v); }
    Callback OnChange;
};

// A rectangle filled with its brush colour and outlined in black.
class TShape : public QWidget {
public:
    explicit TShape(QWidget* parent = nullptr);
    TColor BrushColor() const { return brush_; }
    void SetBrushColor(TColor colour);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    TColor brush_ = 0x00FFFFFF;
};

// Check box whose OnClick runs on every change of state, also when the state
// is set by the program.
class TCheckBox : public QCheckBox {
public:
    explicit TCheckBox(const QString& caption, QWidget* parent = nullptr);
    bool Checked() const { return isChecked(); }
    void SetChecked(bool checked) { setChecked(checked); }
    Callback OnClick;
};

class TEdit : public QLineEdit {
public:
    explicit TEdit(QWidget* parent = nullptr);
    // The text as set, byte for byte: a file name need not be UTF-8, and
    // only the screen shows it with replacement characters.
    std::string Text() const { return bytes_; }
    void SetText(std::string_view t);

private:
    std::string bytes_;
};

}  // namespace tally
