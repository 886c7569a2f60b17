// A Canvas that draws nothing and records every drawing call together with
// the pen, brush and font state at that moment. Tests read the record.
//
// Fixed text metrics, independent of the font height: every character
// (code point) is kRecCharWidth pixels wide, every text kRecTextHeight high.
// The font height starts at kRecTextHeight.
#pragma once

#include <string>
#include <vector>

#include "viewer/graph/canvas.h"

namespace tally {

constexpr int kRecCharWidth = 6;
constexpr int kRecTextHeight = 13;

enum class CallKind { FillRect, MoveTo, LineTo, Ellipse, TextOut };

struct CanvasCall {
    CallKind kind = CallKind::MoveTo;
    // FillRect, Ellipse: the box as given. LineTo: from (x1, y1) to (x2, y2).
    // MoveTo, TextOut: the point in (x1, y1), copied into (x2, y2).
    int x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    std::string text;  // TextOut only
    TColor pen = 0;
    int penWidth = 1;
    TColor brush = 0;
    BrushStyle brushStyle = BrushStyle::Solid;
    TColor font = 0;
    int fontHeight = kRecTextHeight;
};

class RecordingCanvas : public CanvasWithState {
public:
    RecordingCanvas() : CanvasWithState(kRecTextHeight) {}

    void FillRect(int left, int top, int right, int bottom) override;
    void MoveTo(int x, int y) override;
    void LineTo(int x, int y) override;
    void Ellipse(int left, int top, int right, int bottom) override;
    int TextWidth(const std::string& text) override;
    int TextHeight(const std::string& text) override;
    void TextOut(int x, int y, const std::string& text) override;

    const std::vector<CanvasCall>& Calls() const { return calls_; }
    std::vector<CanvasCall> CallsOf(CallKind kind) const;
    // The texts drawn, in order.
    std::vector<std::string> Texts() const;
    // The first TextOut of `text`, or nullptr.
    const CanvasCall* FindText(const std::string& text) const;
    void Clear() { calls_.clear(); }

private:
    CanvasCall Make(CallKind kind, int x1, int y1, int x2, int y2) const;

    std::vector<CanvasCall> calls_;
    int curX_ = 0, curY_ = 0;
};

}  // namespace tally
