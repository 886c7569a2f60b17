// Drawing of one graph of a quantity group: range, ticks, traces with error
// bars, bad fixes in red, markers of rounds without a fix, summary bars.
// Everything is drawn on the Canvas it is given.
#pragma once

#include <string>

#include "results/result_set.h"
#include "viewer/graph/canvas.h"
#include "viewer/graph/graph_view_state.h"

namespace tally {

struct tGraphSetup {
    bool valid = true;
    std::string Title;
    bool Bipolar = true;
    TColor cPaper = 0x00FFFFFF;
    TColor cAxis = 0x00000000;
    TColor cGrid = 0x00D0D0D0;
    TColor cTick = 0x00707070;
    TColor cAvg = 0x00008FFF;
    int Hairline = 1;
    int OnePoint = 1;
    int TwoPoint = 2;
    int ThreePoint = 3;
    int DotWidth = 2;
    int BarWidth = 11;
    int BarSpace = 3;
    double YMax = 0;
    double YMin = 0;
    bool YautoMax = true;
    bool YautoMin = true;
    bool Ynorm = true;
    int YNDP = 3;
    double Yincr = 0.01;
    const tGroup* aSt = nullptr;  // not owned; a group of the result set
};

constexpr TColor kColourRed = 0x000000FF;
constexpr TColor kColourYellow = 0x0000FFFF;
constexpr TColor kColourGrey = 0x00808080;
constexpr TColor kColourBlack = 0x00000000;
constexpr TColor kColourWhite = 0x00FFFFFF;
constexpr TColor kColourGreen = 0x00008000;

// Pixel coordinates never leave +-kPixelLimit: a hostile file can hold
// values whose rows would not fit an int.
constexpr int kPixelLimit = 1000000;
// Tick loops stop after this many ticks whatever the range; a proper range
// has at most 21 (a little more through the running sum's rounding).
constexpr int kMaxTicks = 48;

// The vertical mapping of one graph: YMin sits on row B, and k (pixels per
// unit, negative because rows grow downwards) scales the rest.
struct GraphScale {
    double YMin = 0;
    double k = 1.0;
    int B = 0;
    // Round((v - YMin) * k) + B, clamped to +-kPixelLimit; a value that is
    // not a number lands on row +kPixelLimit, below any canvas.
    int ValueToY(double v) const;
};

// Rounds to nearest, ties to even, clamped to +-kPixelLimit; not a number
// gives 0.
int PixelOf(double v);

void InitGraphSetup(tGraphSetup& setup);
TColor ReceiverColour(int receiver);
// Returns the x pixel just right of the drawn text.
int DrawAlignedText(Canvas& canvas, int x, int y, const std::string& text, int anchor);
void DrawDot(Canvas& canvas, int x, int y, int r, int e);
// Draws one complete graph into a W x H canvas. Updates YMin/YMax of the
// setup it is given (callers pass a copy).
void DrawGraph(Canvas& canvas, tGraphSetup& setup, int W, int H, int startRound);
// The same at the view's zoom, range mode, receivers and cursor; `plot`
// receives the geometry for hover and clicks. The default view draws
// exactly what the call above draws.
void DrawGraph(Canvas& canvas, tGraphSetup& setup, int W, int H, int startRound, const GraphView& view,
               GraphPlot* plot);

// Horizontal geometry of the last graph drawn, read by the hover logic.
extern int GraphRightEdge;
extern int GraphRoundStep;
extern int GraphEdgeRound;

}  // namespace tally
