#include "viewer/graph/graph_setups.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

namespace tally {

namespace {

void Init(tGraphSetup& g, const char* title, const tGroup& group) {
    InitGraphSetup(g);
    g.Title = title;
    g.aSt = &group;
}

}  // namespace

void InitGraphSetups(tGraphSetups& s, const tResultSet& results) {
    Init(s.gX, "X", results.StatX);
    Init(s.gY, "Y", results.StatY);
    Init(s.gH, "H", results.StatH);
    s.gH.Yincr = 0.02;
    Init(s.gdXY, "dXY", results.StatdXY);
    s.gdXY.Bipolar = false;
    s.gdXY.Ynorm = false;
    Init(s.gTTF, "TTF", results.StatTTF);
    s.gTTF.Bipolar = false;
    s.gTTF.Ynorm = false;
    s.gTTF.Yincr = 10.0;
    s.gTTF.YNDP = 1;
}

void ApplyFixRange(tGraphSetups& s, bool checked) {
    tGraphSetup* fixed[] = {&s.gX, &s.gY, &s.gdXY, &s.gH};
    for (tGraphSetup* g : fixed) {
        g->YautoMax = !checked;
        g->YautoMin = !checked;
    }
    if (!checked) return;
    s.gX.YMax = 0.04;
    s.gX.YMin = -0.04;
    s.gY.YMax = 0.04;
    s.gY.YMin = -0.04;
    s.gdXY.YMax = 0.08;
    s.gdXY.YMin = 0;
    s.gH.YMax = 0.1;
    s.gH.YMin = -0.1;
}

int StartRoundOf(std::size_t pointCount, int position, int max) {
    const double newest = static_cast<double>(pointCount) - 1.0;
    // A scroll bar without a range would divide by zero; show the newest.
    if (max <= 0)
        return pointCount == 0 ? -1 : static_cast<int>(std::min<double>(newest, std::numeric_limits<int>::max()));
    if (position < 0) position = 0;
    if (position > max) position = max;
    const double r = std::nearbyint(static_cast<double>(position) / static_cast<double>(max) * newest);
    if (r >= static_cast<double>(std::numeric_limits<int>::max())) return std::numeric_limits<int>::max();
    return static_cast<int>(r);
}

int GraphStartRound(const tGraphSetup& setup, int position, int max) {
    const std::size_t n = setup.aSt ? (*setup.aSt)[0].Pnt.size() : 0;
    return StartRoundOf(n, position, max);
}

}  // namespace tally
