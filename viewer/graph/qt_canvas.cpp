/*
 * Carries out the canvas operations on a QPainter, either one made for a device or one borrowed
 * from the caller. Pen and font height changes go through the base class state and reach the
 * painter at once, while brush and font colour are read from that state at each draw. Lines start
 * from a current point kept here, which MoveTo sets and LineTo advances.
 */
#include "viewer/graph/qt_canvas.h"

#include <QFontMetrics>
#include <QPaintDevice>
#include <QPen>
#include <QString>
#include <algorithm>

namespace tally {

// Red sits in the lowest byte: 0xFF8000 gives blue 255, green 128, red 0.
QColor ToQColor(TColor c) {
    return QColor(static_cast<int>(c & 0xFF), static_cast<int>((c >> 8) & 0xFF), static_cast<int>((c >> 16) & 0xFF));
}

TColor FromQColor(const QColor& c) {
    const QColor rgb = c.toRgb();
    return static_cast<TColor>(rgb.red()) | (static_cast<TColor>(rgb.green()) << 8) |
           (static_cast<TColor>(rgb.blue()) << 16);
}

// own_ is declared before painter_, so it is already built when painter_ takes its pointer.
QtCanvas::QtCanvas(QPaintDevice& device)
    : CanvasWithState(kDefaultFontPixels), own_(std::make_unique<QPainter>(&device)), painter_(own_.get()) {
    Init();
}

QtCanvas::QtCanvas(QPainter& painter) : CanvasWithState(kDefaultFontPixels), painter_(&painter) { Init(); }

QtCanvas::~QtCanvas() {
    // With a borrowed painter own_ is null, and that painter stays active for its caller.
    if (own_ && own_->isActive()) own_->end();
}

void QtCanvas::Init() {
    // Crisp one-pixel lines and dots, as on a plain bitmap canvas.
    painter_->setRenderHint(QPainter::Antialiasing, false);
    painter_->setRenderHint(QPainter::TextAntialiasing, true);
    font_ = painter_->font();
    font_.setStyleHint(QFont::SansSerif);
    font_.setPixelSize(FontHeight());
    painter_->setFont(font_);
    ApplyPen();
}

void QtCanvas::ApplyPen() {
    QPen pen(ToQColor(PenColor()));
    pen.setWidth(std::max(1, PenWidth()));
    // Flat ends keep a wide mark exactly between the columns it is drawn to.
    pen.setCapStyle(PenWidth() > 1 ? Qt::FlatCap : Qt::SquareCap);
    painter_->setPen(pen);
}

void QtCanvas::SetPenColor(TColor c) {
    CanvasWithState::SetPenColor(c);
    ApplyPen();
}

void QtCanvas::SetPenWidth(int w) {
    CanvasWithState::SetPenWidth(w);
    ApplyPen();
}

void QtCanvas::SetFontHeight(int px) {
    CanvasWithState::SetFontHeight(px);
    // Qt refuses sizes below one pixel; a graph squeezed to nothing asks
    // for such a size.
    font_.setPixelSize(std::max(1, px));
    painter_->setFont(font_);
}

void QtCanvas::FillRect(int left, int top, int right, int bottom) {
    if (GetBrushStyle() == BrushStyle::Clear) return;
    if (left > right) std::swap(left, right);
    if (top > bottom) std::swap(top, bottom);
    // Right and bottom are exclusive: left 10 and right 14 fill columns 10 to 13.
    painter_->fillRect(QRect(left, top, right - left, bottom - top), ToQColor(BrushColor()));
}

void QtCanvas::MoveTo(int x, int y) {
    curX_ = x;
    curY_ = y;
}

void QtCanvas::LineTo(int x, int y) {
    painter_->drawLine(QPoint(curX_, curY_), QPoint(x, y));
    curX_ = x;
    curY_ = y;
}

void QtCanvas::Ellipse(int left, int top, int right, int bottom) {
    if (GetBrushStyle() == BrushStyle::Clear)
        painter_->setBrush(Qt::NoBrush);
    else
        painter_->setBrush(ToQColor(BrushColor()));
    painter_->drawEllipse(QRect(left, top, right - left, bottom - top));
}

int QtCanvas::TextWidth(const std::string& text) {
    return QFontMetrics(font_).horizontalAdvance(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
}

int QtCanvas::TextHeight(const std::string&) { return QFontMetrics(font_).height(); }

void QtCanvas::TextOut(int x, int y, const std::string& text) {
    // Qt draws text in the pen's colour, so the line pen is saved and put back; otherwise later
    // lines would take the font colour.
    const QPen pen = painter_->pen();
    painter_->setPen(ToQColor(FontColor()));
    // y is the top of the text, but drawText wants the baseline: y 20 with an ascent of 10 draws
    // at 30.
    painter_->drawText(QPoint(x, y + QFontMetrics(font_).ascent()),
                       QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
    painter_->setPen(pen);
}

}  // namespace tally
