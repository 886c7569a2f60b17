/*
 * Converts between rounds, pixel columns and value rows. A step counts rounds back from the one at
 * the right edge, and a RoundScale gives columns per step as the fraction num/den. ColumnOfStep
 * rounds when scale.PerRound() holds and floors otherwise; FirstStepOfColumn, StepAtX and
 * VisibleSteps depend on that choice, so they must change together. Column arithmetic stays in
 * 64-bit integers, and results are clamped only when they become int pixels.
 */
#include "viewer/graph/graph_geometry.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace tally {

namespace {

// Floor and ceiling of a / b for b > 0, for negative a too.
std::int64_t FloorDiv(std::int64_t a, std::int64_t b) {
    // Integer division truncates toward zero: -7 / 2 gives -3 with remainder -1, which is
    // corrected to -4.
    const std::int64_t q = a / b;
    return (a % b != 0 && a < 0) ? q - 1 : q;
}

std::int64_t CeilDiv(std::int64_t a, std::int64_t b) { return -FloorDiv(-a, b); }

// Round a / b to nearest, ties to even, b > 0.
std::int64_t RoundDiv(std::int64_t a, std::int64_t b) {
    // With a floored quotient the remainder is never negative, so one comparison serves both
    // signs. 5/2 ties and stays at the even 2, while 7/2 ties at 3 and goes up to 4.
    const std::int64_t q = FloorDiv(a, b);
    const std::int64_t twice = 2 * (a - q * b);
    if (twice > b || (twice == b && (q & 1) != 0)) return q + 1;
    return q;
}

}  // namespace

// Level 1 gives roundStep columns per round, each level above halves that and each level below
// doubles it. With roundStep 5, level 3 is 5/4 and level -1, if the clamp admits it, is 20/1.
RoundScale ScaleOfLevel(int level, int roundStep) {
    level = std::clamp(level, kMinZoomLevel, kMaxZoomLevel);
    RoundScale s;
    s.num = std::int64_t{std::max(roundStep, 1)} << (level < 1 ? 1 - level : 0);
    s.den = std::int64_t{1} << (level > 1 ? level - 1 : 0);
    return s;
}

bool ScaleShowsAll(const RoundScale& scale, std::int64_t rounds, int plotColumns) {
    if (rounds <= 1) return true;
    return ColumnOfStep(scale, rounds - 1) <= static_cast<std::int64_t>(plotColumns) - 1;
}

RoundScale FitScale(std::int64_t rounds, int plotColumns, int roundStep) {
    // Smaller counts would put a zero or negative term in the fraction, and both terms serve as
    // divisors.
    if (plotColumns < 2 || rounds < 2) return ScaleOfLevel(1, roundStep);
    // Step rounds-1 lands exactly on column plotColumns-1, in both the
    // rounded (a column per round) and the floored (rounds per column) form.
    return RoundScale{plotColumns - 1, rounds - 1};
}

std::int64_t VisibleSteps(const RoundScale& scale, int plotColumns) {
    if (plotColumns < 1) return 1;
    // The first step of the column just outside equals the number of steps inside: at 1/4 with 10
    // columns, steps 0 to 39, so 40.
    if (!scale.PerRound()) return FirstStepOfColumn(scale, plotColumns);
    // The last step whose rounded column is still inside: start from the
    // exact quotient and settle the rounding either way.
    std::int64_t k = (static_cast<std::int64_t>(plotColumns) - 1) * scale.den / scale.num;
    while (ColumnOfStep(scale, k + 1) <= plotColumns - 1) ++k;
    while (k > 0 && ColumnOfStep(scale, k) > plotColumns - 1) --k;
    // Step 0 counts too. At 3/2 with 11 columns the quotient starts at 6, step 7 falls on 10.5 and
    // rounds to column 10, so the result is 8.
    return k + 1;
}

std::string ScaleText(const RoundScale& scale) {
    const bool perRound = scale.PerRound();
    const double ratio = perRound ? static_cast<double>(scale.num) / static_cast<double>(scale.den)
                                  : static_cast<double>(scale.den) / static_cast<double>(scale.num);
    // Two decimals at most, trailing zeros dropped: 5, 2.5, 1.25, 204.8.
    char text[64];
    const auto end = std::to_chars(text, text + sizeof text, ratio, std::chars_format::fixed, ratio >= 100 ? 0 : 2).ptr;
    std::string number(text, end);
    // Without a decimal point the zeros are significant: 100 must not shrink to 1.
    if (number.find('.') != std::string::npos) {
        while (number.back() == '0') number.pop_back();
        if (number.back() == '.') number.pop_back();
    }
    return number + (perRound ? " px/round" : " rounds/px");
}

// At 1/4, steps 0 to 3 share column 0 and step 4 opens column 1.
std::int64_t ColumnOfStep(const RoundScale& scale, std::int64_t k) {
    if (scale.PerRound()) return RoundDiv(k * scale.num, scale.den);
    return FloorDiv(k * scale.num, scale.den);
}

std::int64_t FirstStepOfColumn(const RoundScale& scale, std::int64_t j) { return CeilDiv(j * scale.den, scale.num); }

// An x right of the edge gives a negative j, and so steps newer than the edge round.
std::int64_t StepAtX(const RoundScale& scale, int edgeColumn, int x) {
    const std::int64_t j = static_cast<std::int64_t>(edgeColumn) - x;
    if (scale.PerRound()) return RoundDiv(j * scale.den, scale.num);
    return FirstStepOfColumn(scale, j);
}

// Converting a double outside the range of int is undefined, so the limits come before the cast.
// NaN fails both comparisons and needs its own test.
int ClampToPixel(double v) {
    if (std::isnan(v)) return 0;
    if (v > kPixelLimit) return kPixelLimit;
    if (v < -kPixelLimit) return -kPixelLimit;
    return static_cast<int>(v);
}

int PixelOf(double v) { return ClampToPixel(std::nearbyint(v)); }

int GraphScale::ValueToY(double v) const {
    const double row = std::nearbyint((v - YMin) * k) + bottom;
    // Must come before ClampToPixel, which would turn NaN into row 0.
    if (std::isnan(row)) return kPixelLimit;
    return ClampToPixel(row);
}

int GraphGeometry::XOfStep(std::int64_t k) const {
    return ClampToPixel(static_cast<double>(right - ColumnOfStep(scale, k)));
}

std::int64_t GraphGeometry::StepAtX(int x) const { return tally::StepAtX(scale, right, x); }

// The result is not held to rounds that exist; callers must check it against their data.
std::optional<std::int64_t> GraphGeometry::RoundAtX(int x) const {
    if (!HasRounds()) return std::nullopt;
    return edgeRound - StepAtX(x);
}

// Spans are half-open, so adjoining titles never both match, and an empty span matches nothing.
int ReceiverAtTitle(const GraphGeometry& geometry, int x, int y) {
    if (y < 0 || y > geometry.top) return -1;
    for (int r = 0; r < kReceivers; ++r) {
        const auto& span = geometry.titleSpan[static_cast<std::size_t>(r)];
        if (span[0] < span[1] && x >= span[0] && x < span[1]) return r;
    }
    return -1;
}

}  // namespace tally
