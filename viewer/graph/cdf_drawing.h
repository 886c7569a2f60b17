// The distribution of each receiver's horizontal errors as a curve: for an
// error e, the share of the receiver's kept fixes whose error is at most e,
// as a step per fix from 0 to 100 %, with the 50 % and 95 % lines and the
// error where each curve crosses them. The errors are the distances from
// the reference position when one is in use, else the offsets from the
// receiver's own mean (those of the CEP rows). The error axis turns
// logarithmic, with its decades labelled, when the receivers differ a lot
// (single point beside RTK). Drawn on the Canvas it is given.
#pragma once

#include <optional>
#include <vector>

#include "results/result_set.h"
#include "viewer/graph/canvas.h"
#include "viewer/graph/graph_view_state.h"

namespace tally {

enum class CdfScale { Auto, Linear, Log };

// CEP95 values spanning more than this factor make the Auto axis log.
constexpr double kCdfLogSpan = 30;

struct CdfCurve {
    int receiver = 0;
    std::vector<double> errors;  // ascending
    // By the nearest-rank rule of the CEP rows.
    std::optional<double> p50, p95;
};

// One curve per receiver with kept fixes.
std::vector<CdfCurve> CdfCurves(const tResultSet& rs);

// Whether Auto means log for these curves.
bool CdfWantsLog(const std::vector<CdfCurve>& curves);

// Where the plot lies and how errors and shares map to pixels.
struct CdfGeometry {
    int left = 0, top = 0, right = 1, bottom = 1;
    bool log = false;
    double low = 0, high = 1;  // the error axis' ends (decade exponents when log)
    int X(double error) const;
    int Y(double share) const;  // share 0..1, 1 at the top
};

// The receivers in `hidden` are left out of the curves, the axis and its
// Auto choice, as the map leaves them out; the legend names them.
CdfGeometry DrawCdf(Canvas& canvas, const tResultSet& rs, int width, int height, CdfScale scale = CdfScale::Auto,
                    const ReceiverMask& hidden = {});
// With the curves of `rs` made beforehand: sorting every fix is the costly
// part, and a window repainting the same results need not do it again.
CdfGeometry DrawCdf(Canvas& canvas, const tResultSet& rs, const std::vector<CdfCurve>& curves, int width, int height,
                    CdfScale scale = CdfScale::Auto, const ReceiverMask& hidden = {});

}  // namespace tally
