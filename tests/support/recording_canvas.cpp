/*
 * Turns each drawing call into a CanvasCall appended to calls_, which the query methods then read
 * in drawing order. Make stamps every record with the pen, brush and font state of that moment, so
 * a later colour change leaves earlier records as they were. MoveTo and LineTo also share a pen
 * position, curX_ and curY_.
 */
#include "tests/support/recording_canvas.h"

#include "common/text.h"

namespace tally {

CanvasCall RecordingCanvas::Make(CallKind kind, int x1, int y1, int x2, int y2) const {
    CanvasCall c;
    c.kind = kind;
    c.x1 = x1;
    c.y1 = y1;
    c.x2 = x2;
    c.y2 = y2;
    c.pen = PenColor();
    c.penWidth = PenWidth();
    c.brush = BrushColor();
    c.brushStyle = GetBrushStyle();
    c.font = FontColor();
    c.fontHeight = FontHeight();
    return c;
}

void RecordingCanvas::FillRect(int left, int top, int right, int bottom) {
    calls_.push_back(Make(CallKind::FillRect, left, top, right, bottom));
}

void RecordingCanvas::MoveTo(int x, int y) {
    calls_.push_back(Make(CallKind::MoveTo, x, y, x, y));
    curX_ = x;
    curY_ = y;
}

void RecordingCanvas::LineTo(int x, int y) {
    // The start is the pen position, so the record must be made before the pen moves: after
    // MoveTo(1, 2) and LineTo(5, 6), a LineTo(9, 9) is recorded from (5, 6).
    calls_.push_back(Make(CallKind::LineTo, curX_, curY_, x, y));
    curX_ = x;
    curY_ = y;
}

void RecordingCanvas::Ellipse(int left, int top, int right, int bottom) {
    calls_.push_back(Make(CallKind::Ellipse, left, top, right, bottom));
}

int RecordingCanvas::TextWidth(const std::string& text) { return kRecCharWidth * static_cast<int>(CharCount(text)); }

int RecordingCanvas::TextHeight(const std::string&) { return kRecTextHeight; }

void RecordingCanvas::TextOut(int x, int y, const std::string& text) {
    CanvasCall c = Make(CallKind::TextOut, x, y, x, y);
    c.text = text;
    calls_.push_back(std::move(c));
}

std::vector<CanvasCall> RecordingCanvas::CallsOf(CallKind kind) const {
    std::vector<CanvasCall> out;
    for (const CanvasCall& c : calls_)
        if (c.kind == kind) out.push_back(c);
    return out;
}

std::vector<std::string> RecordingCanvas::Texts() const {
    std::vector<std::string> out;
    for (const CanvasCall& c : calls_)
        if (c.kind == CallKind::TextOut) out.push_back(c.text);
    return out;
}

// The result points into calls_, so it holds only until the next drawing call or Clear.
const CanvasCall* RecordingCanvas::FindText(const std::string& text) const {
    for (const CanvasCall& c : calls_)
        if (c.kind == CallKind::TextOut && c.text == text) return &c;
    return nullptr;
}

}  // namespace tally
