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

// The pen, brush and font state every canvas keeps; a back end that must
// react to a change overrides the setter and calls this one first.
class CanvasWithState : public Canvas {
public:
    explicit CanvasWithState(int fontHeight) : fontHeight_(fontHeight) {}

    void SetPenColor(TColor c) override { penColor_ = c; }
    TColor PenColor() const override { return penColor_; }
    void SetPenWidth(int w) override { penWidth_ = w; }
    int PenWidth() const override { return penWidth_; }
    void SetBrushColor(TColor c) override { brushColor_ = c; }
    TColor BrushColor() const override { return brushColor_; }
    void SetBrushStyle(BrushStyle s) override { brushStyle_ = s; }
    BrushStyle GetBrushStyle() const override { return brushStyle_; }
    void SetFontColor(TColor c) override { fontColor_ = c; }
    TColor FontColor() const override { return fontColor_; }
    void SetFontHeight(int px) override { fontHeight_ = px; }
    int FontHeight() const override { return fontHeight_; }

private:
    TColor penColor_ = 0x00000000;
    int penWidth_ = 1;
    TColor brushColor_ = 0x00FFFFFF;
    BrushStyle brushStyle_ = BrushStyle::Solid;
    TColor fontColor_ = 0x00000000;
    int fontHeight_;
};

}  // namespace tally
