// Canvas on a QPainter: a widget in its paint event, or a QImage for the
// off-screen render and the PNG export.
#pragma once

#include <QColor>
#include <QFont>
#include <QPainter>
#include <memory>

#include "viewer/graph/canvas.h"

class QPaintDevice;

namespace tally {

// Pixel height of the font a new canvas starts with: the size of a small
// dialog font on a 96 dpi screen. The graph code sets no face or size of
// its own, so this fixes the look of the graph texts.
constexpr int kDefaultFontPixels = 11;

// Where the rig's $00BBGGRR colours meet Qt's.
QColor ToQColor(TColor c);
TColor FromQColor(const QColor& c);

class QtCanvas : public CanvasWithState {
public:
    // Paints on `device` through a painter of its own, ended on destruction.
    explicit QtCanvas(QPaintDevice& device);
    // Paints through a painter the caller has begun and still owns.
    explicit QtCanvas(QPainter& painter);
    ~QtCanvas() override;
    QtCanvas(const QtCanvas&) = delete;
    QtCanvas& operator=(const QtCanvas&) = delete;

    void SetPenColor(TColor c) override;
    void SetPenWidth(int w) override;
    void SetFontHeight(int px) override;

    void FillRect(int left, int top, int right, int bottom) override;
    void MoveTo(int x, int y) override;
    void LineTo(int x, int y) override;
    void Ellipse(int left, int top, int right, int bottom) override;
    int TextWidth(const std::string& text) override;
    int TextHeight(const std::string& text) override;
    void TextOut(int x, int y, const std::string& text) override;

private:
    void Init();
    void ApplyPen();

    std::unique_ptr<QPainter> own_;
    QPainter* painter_ = nullptr;
    QFont font_;
    int curX_ = 0;
    int curY_ = 0;
};

}  // namespace tally
