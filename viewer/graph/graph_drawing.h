// Drawing of one graph of a quantity group: range, ticks, traces with error
// bars, bad fixes in red, markers of rounds without a fix, summary bars.
// Everything is drawn on the Canvas it is given.
#pragma once

#include <string>

#include "results/result_set.h"
#include "viewer/graph/canvas.h"
#include "viewer/graph/colours.h"
#include "viewer/graph/graph_view_state.h"

namespace tally {

struct tGraphSetup {
    bool valid = true;
    std::string Title;
    bool Bipolar = true;
    TColor cPaper = 0x00FFFFFF;
    TColor cAxis = 0x00000000;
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

// Tick loops stop after this many ticks whatever the range; a proper range
// has at most 21 (a little more through the running sum's rounding).
constexpr int kMaxTicks = 48;

// Where a text lies against the point it is drawn at.
enum class TextAnchor {
    Centre,        // centred on the point both ways
    BottomCentre,  // centred above the point
    BottomLeft,    // above and right of the point
    MiddleLeft,    // right of the point, centred on its row
    TopLeft,       // below and right of the point
    TopCentre,     // centred below the point
    TopRight,      // left of the point, starting one row below it
    MiddleRight,   // left of the point, centred on its row
    BottomRight,   // above and left of the point
};

void InitGraphSetup(tGraphSetup& setup);
// Returns the x pixel just right of the drawn text.
int DrawAlignedText(Canvas& canvas, int x, int y, const std::string& text, TextAnchor anchor);
void DrawDot(Canvas& canvas, int x, int y, int r, int e);
// Draws one complete graph into a W x H canvas at the view's zoom, range
// mode, receivers and cursor, and returns where it drew it, the range it
// chose included. The setup is only read.
GraphGeometry DrawGraph(Canvas& canvas, const tGraphSetup& setup, int W, int H, int startRound,
                        const GraphView& view = GraphView{});

}  // namespace tally
