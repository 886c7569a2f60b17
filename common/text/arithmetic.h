// Four arithmetic one-liners shared by the statistics and the drawing.
#pragma once

namespace tally {

inline double AddTo(double& accumulator, double x) {
    accumulator += x;
    return accumulator;
}

inline double MinF(double a, double b) { return a < b ? a : b; }
inline double MaxF(double a, double b) { return a > b ? a : b; }
inline bool Between(double x, double a, double b) { return x >= MinF(a, b) && x <= MaxF(a, b); }

}  // namespace tally
