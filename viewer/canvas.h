// The drawing surface the graph code paints on. It is an interface so that
// one renderer serves the screen, image export and tests: QtCanvas paints
// with a QPainter, RecordingCanvas (tests) records every call.
#pragma once

#include <cstdint>
#include <string>

namespace tally {

// Colours as the rig's tools write them: 32-bit $00BBGGRR.
using TColor = std::uint32_t;

enum class BrushStyle { Solid, Clear };

class Canvas {
public:
    virtual ~Canvas() = default;

    virtual void SetPenColor(TColor c) = 0;
    virtual TColor PenColor() const = 0;
    virtual void SetPenWidth(int w) = 0;
    virtual int PenWidth() const = 0;

    virtual void SetBrushColor(TColor c) = 0;
    virtual TColor BrushColor() const = 0;
    virtual void SetBrushStyle(BrushStyle s) = 0;
    virtual BrushStyle GetBrushStyle() const = 0;

    virtual void SetFontColor(TColor c) = 0;
    virtual TColor FontColor() const = 0;
    // Character height in pixels.
    virtual void SetFontHeight(int px) = 0;
    virtual int FontHeight() const = 0;

    // Fills the rectangle [left, right) x [top, bottom) with the brush
    // colour; the two rows (or columns) may come in either order.
    virtual void FillRect(int left, int top, int right, int bottom) = 0;
    virtual void MoveTo(int x, int y) = 0;
    // Line from the current position to (x, y), which becomes current.
    virtual void LineTo(int x, int y) = 0;
    // Ellipse in the box, filled with the brush, outlined with the pen.
    virtual void Ellipse(int left, int top, int right, int bottom) = 0;
    virtual int TextWidth(const std::string& text) = 0;
    virtual int TextHeight(const std::string& text) = 0;
    // Text (UTF-8) with its top-left corner at (x, y), in the font colour.
    virtual void TextOut(int x, int y, const std::string& text) = 0;
};

}  // namespace tally
