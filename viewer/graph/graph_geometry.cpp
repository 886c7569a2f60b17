#include "viewer/graph/graph_geometry.h"

#include <algorithm>
#include <cmath>

namespace tally {

namespace {

// Floor and ceiling of a / b for b > 0, for negative a too.
std::int64_t FloorDiv(std::int64_t a, std::int64_t b) {
    const std::int64_t q = a / b;
    return (a % b != 0 && a < 0) ? q - 1 : q;
}

std::int64_t CeilDiv(std::int64_t a, std::int64_t b) { return -FloorDiv(-a, b); }

// Round a / b to nearest, ties to even, b > 0.
std::int64_t RoundDiv(std::int64_t a, std::int64_t b) {
    const std::int64_t q = FloorDiv(a, b);
    const std::int64_t twice = 2 * (a - q * b);
    if (twice > b || (twice == b && (q & 1) != 0)) return q + 1;
    return q;
}

}  // namespace

RoundScale ScaleOfLevel(int level, int roundStep) {
    level = std::clamp(level, 1, kMaxZoomLevel);
    RoundScale s;
    s.num = std::max(roundStep, 1);
    s.den = std::int64_t{1} << (level - 1);
    return s;
}

bool ScaleShowsAll(const RoundScale& scale, std::int64_t rounds, int plotColumns) {
    if (rounds <= 1) return true;
    return ColumnOfStep(scale, rounds - 1) <= static_cast<std::int64_t>(plotColumns) - 1;
}

RoundScale FitScale(std::int64_t rounds, int plotColumns, int roundStep) {
    const RoundScale first = ScaleOfLevel(1, roundStep);
    if (plotColumns < 1 || ScaleShowsAll(first, rounds, plotColumns)) return first;
    return RoundScale{plotColumns, rounds};
}

std::int64_t ColumnOfStep(const RoundScale& scale, std::int64_t k) {
    if (scale.PerRound()) return RoundDiv(k * scale.num, scale.den);
    return FloorDiv(k * scale.num, scale.den);
}

std::int64_t FirstStepOfColumn(const RoundScale& scale, std::int64_t j) { return CeilDiv(j * scale.den, scale.num); }

std::int64_t StepAtX(const RoundScale& scale, int R, int x) {
    const std::int64_t j = static_cast<std::int64_t>(R) - x;
    if (scale.PerRound()) return RoundDiv(j * scale.den, scale.num);
    return FirstStepOfColumn(scale, j);
}

int ClampToPixel(double v) {
    if (std::isnan(v)) return 0;
    if (v > kPixelLimit) return kPixelLimit;
    if (v < -kPixelLimit) return -kPixelLimit;
    return static_cast<int>(v);
}

int PixelOf(double v) { return ClampToPixel(std::nearbyint(v)); }

int GraphScale::ValueToY(double v) const {
    const double row = std::nearbyint((v - YMin) * k) + B;
    if (std::isnan(row)) return kPixelLimit;
    return ClampToPixel(row);
}

double GraphScale::YToValue(int y) const {
    if (k == 0) return std::nan("");
    return YMin + (static_cast<double>(y) - B) / k;
}

int GraphGeometry::XOfStep(std::int64_t k) const {
    return ClampToPixel(static_cast<double>(R - ColumnOfStep(scale, k)));
}

std::int64_t GraphGeometry::StepAtX(int x) const { return tally::StepAtX(scale, R, x); }

std::optional<std::int64_t> GraphGeometry::RoundAtX(int x) const {
    if (!HasRounds()) return std::nullopt;
    return edgeRound - StepAtX(x);
}

int ReceiverAtTitle(const GraphGeometry& geometry, int x, int y) {
    if (y < 0 || y > geometry.T) return -1;
    for (int r = 0; r < kReceivers; ++r) {
        const auto& span = geometry.titleSpan[static_cast<std::size_t>(r)];
        if (span[0] < span[1] && x >= span[0] && x < span[1]) return r;
    }
    return -1;
}

}  // namespace tally
