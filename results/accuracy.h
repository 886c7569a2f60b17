// The accuracy figures test engineers judge a receiver by: CEP50/CEP95 of
// the horizontal offsets, 2DRMS, the vertical 95 % bound and time-to-fix
// percentiles. Computed once per load from the finished sets, so readers
// (grid, map, reports) never pay a pass over the points.
#pragma once

#include <cstddef>
#include <optional>
#include <vector>

#include "stats/rank_band.h"

namespace tally {

struct tResultSet;
struct tStats;

// One receiver's figures; an empty optional means the sample set was empty.
struct tAccuracy {
    std::optional<double> CEP50, CEP95;  // percentiles of the horizontal offsets
    std::optional<double> DRMS2;         // 2 x sqrt(Xsd^2 + Ysd^2), cleaned sds
    std::optional<double> V95;           // 95th percentile of |H - Havg|
    // Percentiles over every round, a round without a fix counting as never
    // fixed: the k-th smallest time of the fixed rounds, k = ceil(p * rounds
    // / 100). When k passes the fixed rounds the figure is empty and its
    // NoFix mark set: the receiver did not fix in that share of its rounds.
    std::optional<double> TTF50, TTF95;
    bool TTF50NoFix = false, TTF95NoFix = false;
};

// One receiver's figures about the surveyed reference position; empty
// optionals without a reference or without samples.
struct tReferenceAccuracy {
    std::optional<double> BiasX, BiasY, BiasH;  // cleaned average minus the reference
    std::optional<double> CEP50, CEP95;         // percentiles of the horizontal errors
    std::optional<double> DRMS2;                // 2 x the RMS of the horizontal errors
    std::optional<double> V95;                  // 95th percentile of |H - reference H|
};

// 0-based index of the value at 1-based rank ceil(p * n / 100) of n > 0
// values sorted ascending: the rule of every percentile figure.
std::size_t PercentileIndex(std::size_t n, int p);

// The value at 1-based rank ceil(p * n / 100) of the values sorted
// ascending; empty for no values. Selection, not a sort: linear in n.
std::optional<double> Percentile(const std::vector<double>& values, int p);

// Both the 50th and the 95th percentile, sharing one pass over the values.
void Percentiles50And95(const std::vector<double>& values, std::optional<double>& p50, std::optional<double>& p95);

// The sample sets of receiver r, as the figures use them.
std::vector<double> HorizontalOffsetSamples(const tResultSet& rs, int r);
std::vector<double> VerticalOffsetSamples(const tResultSet& rs, int r);
std::vector<double> TtfSamples(const tResultSet& rs, int r);
// Each kept round's horizontal distance from the reference, in round order.
std::vector<double> ReferenceErrorSamples(const tResultSet& rs, int r, double refX, double refY);

tAccuracy ComputeReceiverAccuracy(const tResultSet& rs, int r);

// Bands around one receiver's last figures (stats/rank_band.h) that the
// passes computing its sets fill on their way: the horizontal offsets for
// CEP50 and CEP95, |H - Havg| for V95, the times to fix for TTF50 and TTF95.
// A part not marked filled is gathered by a pass of its own.
struct tAccuracyBands {
    tRankBand cep[2], v95, ttf[2];
    bool horizontal = false, vertical = false, ttfTaken = false;

    // Around the figures of the last load, of a set of `rounds` rounds.
    void Around(const tAccuracy& last, std::size_t rounds);
};

// Recomputes rs.Accuracy for every receiver, and rs.RefAccuracy about
// rs.Reference (cleared without one); the load calls it once after the
// offsets are derived, and every path that refills the sets or changes the
// reference must too.
void ComputeAccuracy(tResultSet& rs);
// The same for the receivers [first, last) only: threads may compute
// different receivers of one set at once.
// With `bands` (one per receiver of the set), the figures are taken from
// them where their ranks fall inside.
void ComputeAccuracy(tResultSet& rs, int first, int last, tAccuracyBands* bands = nullptr);

}  // namespace tally
