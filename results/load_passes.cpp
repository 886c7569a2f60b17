#include "results/load_passes.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <exception>
#include <limits>
#include <mutex>
#include <string>
#include <vector>

#include "common/at_once.h"
#include "common/logger.h"
#include "results/accuracy.h"
#include "results/details_text.h"
#include "results/line_reader.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace tally {
namespace {

// How far the offsets of a receiver got in its Statistics: their appended
// rounds added, or made too in the spread pass of X, Y and H.
struct tOffsetsState {
    bool appended = false;
    tOffsetsPass pass;
};

double OffsetError(const tStats& x, const tStats& y, std::size_t k) {
    const double xErr = x.Pnt.Error(k);
    const double yErr = y.Pnt.Error(k);
    return std::sqrt(xErr * xErr + yErr * yErr);
}

// The rounds appended to the offsets of a set that only had rounds appended
// (validity and errors; the values follow), and the pass that is to make
// them all, judged by the last window. False when there is nothing to
// continue from.
bool AppendOffsets(const tStats& x, const tStats& y, std::size_t n, tStats& dxy, tOffsetsPass& pass) {
    const std::size_t from = dxy.Pnt.size();
    const tStatsCarry& carry = dxy.Carry;
    if (from == 0 || carry.size != from || from > n || carry.nSig != dxy.NSig || std::isnan(carry.low) ||
        std::isnan(carry.high))
        return false;
    for (std::size_t k = from; k < n; ++k) StatsAdd(dxy, 0, OffsetError(x, y, k), x.Pnt.Valid(k) && y.Pnt.Valid(k));
    pass.carry = carry;
    pass.values = dxy.Pnt.RewriteValues();
    pass.flags = dxy.Pnt.Flags();
    return true;
}

// The figures a load derives from receiver r's points, over the whole set
// after every load, so a set that grew by a few lines ends exactly as one
// read whole. Sets that only had points appended since their last
// computation continue from it in one pass each (StatsComputeAppended);
// the rest, or a cleaning window that moved past a stored value, are
// computed whole.
//
// Here X, Y and H, whose appended pass also fills the band of V95 and
// makes the offsets where they continue. False, computing nothing, for
// fewer than two rounds.
bool Statistics(tResultSet& rs, int r, tAccuracyBands& bands, tOffsetsState& offsets) {
    tStats& x = rs.StatX[r];
    tStats& y = rs.StatY[r];
    tStats& h = rs.StatH[r];
    if (x.Pnt.size() < 2) return false;
    tStats* const xyh[] = {&x, &y, &h};
    tStatsBands hBands[3];
    hBands[2].cleanDistances = &bands.v95;
    // The offsets are made in the same pass where they can continue: X and
    // Y are read once for both. Equal raw counts make them derived.
    const RawFigures* xRaw = x.Pnt.Raw();
    const RawFigures* yRaw = y.Pnt.Raw();
    tOffsetsPass* pass = nullptr;
    if (xRaw != nullptr && yRaw != nullptr && xRaw->n > 0 && xRaw->n == yRaw->n && x.Pnt.size() == y.Pnt.size() &&
        x.Pnt.size() == h.Pnt.size()) {
        offsets.appended = AppendOffsets(x, y, x.Pnt.size(), rs.StatdXY[r], offsets.pass);
        if (offsets.appended) {
            offsets.pass.cep[0] = &bands.cep[0];
            offsets.pass.cep[1] = &bands.cep[1];
            pass = &offsets.pass;
        }
    }
    if (StatsComputeAppended(xyh, 3, true, hBands, pass)) {
        bands.vertical = true;
        LogMessage("StatsPropagateBadFIXs forced " + std::to_string(x.Carry.forced + y.Carry.forced + h.Carry.forced) +
                   " measurements bad.");
    } else if (const std::int64_t forced = StatsComputePropagated(xyh); forced >= 0) {
        LogMessage("StatsPropagateBadFIXs forced " + std::to_string(forced) + " measurements bad.");
    } else {
        // Marks of an earlier pass over fewer points; StatsCompute renews
        // the others itself.
        for (tStats* s : xyh) s->Pnt.ClearForceBadFIX();
        StatsComputeSets(xyh, 3, false);
        StatsPropagateBadFIXs({&x, &y, &h});
        // Propagation only marks points forced out: values, validity and
        // so the raw spreads stay.
        StatsComputeSets(xyh, 3, true);
    }
    LogMessage("STATS " + ReceiverName(r));
    LogMessage("X " + StatsSummary(x) + "\r\n");
    LogMessage("Y " + StatsSummary(y) + "\r\n");
    LogMessage("H " + StatsSummary(h) + "\r\n");
    return true;
}

// How the offsets are to be computed after Offsets has made them.
enum class OffsetsLeft { Appended, Whole };

// The TTF, Hrms and Vrms sets and the offsets: made anew on the appended
// path, their spreads go in the same pass as the three, which also fills
// the bands of the TTF figures; made whole, they are computed whole beside
// the three where those are too, four sets of a size in one pass.
void OtherStatistics(tResultSet& rs, int r, tAccuracyBands& bands, OffsetsLeft left) {
    tStats* const dxy = left == OffsetsLeft::Appended ? &rs.StatdXY[r] : nullptr;
    tStats* const sets[] = {&rs.StatTTF[r], &rs.StatHrms[r], &rs.StatVrms[r], &rs.StatdXY[r]};
    tStatsBands ttfBands[4];
    ttfBands[0].values[0] = &bands.ttf[0];
    ttfBands[0].values[1] = &bands.ttf[1];
    if (dxy != nullptr) {
        if (StatsComputeAppended(sets, 4, false, ttfBands)) {
            bands.ttfTaken = true;
            return;
        }
        // One of them cannot continue: each on its own, the bands afresh.
        bands.ttf[0].Restart();
        bands.ttf[1].Restart();
        tStats* const one[] = {dxy};
        if (!StatsComputeAppended(one, 1, false)) StatsCompute(*dxy);
    }
    const bool whole = left == OffsetsLeft::Whole;
    if (StatsComputeAppended(sets, 3, false, ttfBands)) {
        bands.ttfTaken = true;
        if (whole) StatsCompute(rs.StatdXY[r]);
    } else {
        StatsComputeSets(sets, whole ? 4 : 3, false);
    }
}

// A round's horizontal offset from the raw averages.
double Offset(double x, double y, double xAvg, double yAvg) {
    const double dX = x - xAvg;
    const double dY = y - yAvg;
    return std::sqrt(dX * dX + dY * dY);
}

// The offsets of `count` rounds from the raw averages, as Offset gives
// them: two at a time where SSE2 is there, so that the square roots of one
// block overlap instead of each holding up the serial sums after it.
void OffsetBlock(const double* x, const double* y, double xAvg, double yAvg, std::size_t count, double* out) {
    std::size_t k = 0;
#if defined(__SSE2__)
    const __m128d xa = _mm_set1_pd(xAvg), ya = _mm_set1_pd(yAvg);
    for (; k + 2 <= count; k += 2) {
        const __m128d dX = _mm_sub_pd(_mm_loadu_pd(x + k), xa);
        const __m128d dY = _mm_sub_pd(_mm_loadu_pd(y + k), ya);
        _mm_storeu_pd(out + k, _mm_sqrt_pd(_mm_add_pd(_mm_mul_pd(dX, dX), _mm_mul_pd(dY, dY))));
    }
#endif
    for (; k < count; ++k) out[k] = Offset(x[k], y[k], xAvg, yAvg);
}

constexpr std::size_t kOffsetBlock = 256;

// The offsets of `count` rounds made whole: each valid where X and Y both
// are (else 0), its error sqrt(xErr*xErr + yErr*yErr), two rounds at a time
// where SSE2 is there, with the same operations as one at a time.
void WholeOffsetBlock(const double* x, const double* y, double xAvg, double yAvg, const std::uint8_t* xf,
                      const std::uint8_t* yf, const double* xe, const double* ye, std::size_t count, double* values,
                      double* errors, bool* valid) {
    std::size_t k = 0;
#if defined(__SSE2__)
    const __m128d xa = _mm_set1_pd(xAvg), ya = _mm_set1_pd(yAvg);
    for (; k + 2 <= count; k += 2) {
        const bool v0 = (xf[k] & yf[k] & PointFlag::kValid) != 0;
        const bool v1 = (xf[k + 1] & yf[k + 1] & PointFlag::kValid) != 0;
        valid[k] = v0;
        valid[k + 1] = v1;
        const __m128d dX = _mm_sub_pd(_mm_loadu_pd(x + k), xa);
        const __m128d dY = _mm_sub_pd(_mm_loadu_pd(y + k), ya);
        const __m128d root = _mm_sqrt_pd(_mm_add_pd(_mm_mul_pd(dX, dX), _mm_mul_pd(dY, dY)));
        // An invalid round's offset is +0, all bits clear.
        const __m128i keep = _mm_set_epi64x(-static_cast<std::int64_t>(v1), -static_cast<std::int64_t>(v0));
        _mm_storeu_pd(values + k, _mm_and_pd(root, _mm_castsi128_pd(keep)));
        const __m128d xErr = _mm_loadu_pd(xe + k), yErr = _mm_loadu_pd(ye + k);
        _mm_storeu_pd(errors + k, _mm_sqrt_pd(_mm_add_pd(_mm_mul_pd(xErr, xErr), _mm_mul_pd(yErr, yErr))));
    }
#endif
    for (; k < count; ++k) {
        valid[k] = (xf[k] & yf[k] & PointFlag::kValid) != 0;
        values[k] = valid[k] ? Offset(x[k], y[k], xAvg, yAvg) : 0;
        errors[k] = std::sqrt(xe[k] * xe[k] + ye[k] * ye[k]);
    }
}

// The offsets of a set that only had rounds appended, by a pass of their
// own (AppendOffsets readied `pass`): every offset moves with the averages,
// but validity and errors of the old rounds stay, and the cleaning continues
// from the last one when its window still leaves every offset on the side
// it was on. The horizontal samples of the CEP figures (an offset of a
// round without a bad fix in X) go to their bands on the way.
void OffsetsPass(const tStats& x, const tStats& y, std::size_t n, tOffsetsPass& pass) {
    using namespace PointFlag;
    double* const v = pass.values;
    std::uint8_t* const f = pass.flags;
    const double* const xv = x.Pnt.Values();
    const double* const yv = y.Pnt.Values();
    const std::uint8_t* const xf = x.Pnt.Flags();
    tRankBandPairTally cep(pass.cep[0], pass.cep[1], n);
    const double xAvg = x.Avg, yAvg = y.Avg;
    RawFigures raw;
    tStatsCarry& carry = pass.carry;
    carry.below = carry.inside = carry.above = false;
    carry.cleanN = 0;
    carry.cleanSum = carry.cleanMin = carry.cleanMax = 0;
    carry.forced = 0;
    constexpr std::size_t kBlock = 256;
    double block[kBlock];
    for (std::size_t start = 0; start < n; start += kBlock) {
        const std::size_t count = std::min(kBlock, n - start);
        OffsetBlock(xv + start, yv + start, xAvg, yAvg, count, block);
        for (std::size_t j = 0; j < count; ++j) {
            const std::size_t k = start + j;
            const std::uint8_t flags = f[k];
            const bool valid = (flags & kValid) != 0;
            const double value = valid ? block[j] : 0;
            if (std::bit_cast<std::uint64_t>(v[k]) != std::bit_cast<std::uint64_t>(value)) v[k] = value;
            raw.Add(value, valid);
            if (!valid) continue;
            if ((xf[k] & (kBadFIX | kForceBadFIX)) == 0) cep.Take(value);
            const bool below = carry.low > value;
            const bool above = value > carry.high;
            carry.NoteSide(value, below, above);
            // No offset is forced out, so the clean ones are those inside
            // and their extremes are the inside ones, taken after the loop.
            if (!below && !above) {
                ++carry.cleanN;
                carry.cleanSum += value;
            }
            const std::uint8_t marked = below || above ? kValid | kBadFIX | kCleaned : kValid;
            if (marked != flags) f[k] = marked;
        }
    }
    if (carry.inside) {
        carry.cleanMin = carry.insideMin;
        carry.cleanMax = carry.insideMax;
    }
    cep.Done(pass.cep[0], pass.cep[1]);
    pass.raw = raw;
    carry.size = n;
}

// The made offsets taken in, for StatsComputeAppended to check the new
// window against the one they were judged by.
void TakeOffsets(tStats& dxy, const tOffsetsPass& pass, tAccuracyBands& bands) {
    bands.horizontal = true;
    dxy.Pnt.SetRaw(pass.raw);
    dxy.Carry = pass.carry;
}

// The offsets made, anew on the appended path or whole; their statistics
// are still to be computed.
OffsetsLeft Offsets(tResultSet& rs, int r, tAccuracyBands& bands, tOffsetsState& offsets) {
    const tStats& x = rs.StatX[r];
    const tStats& y = rs.StatY[r];
    const tStats& h = rs.StatH[r];
    tStats& dxy = rs.StatdXY[r];
    // The six parsed sets of a receiver always have equal lengths; the
    // bound is taken over all three so no index can run past.
    const std::size_t n = std::min({x.Pnt.size(), y.Pnt.size(), h.Pnt.size()});
    const bool derived = x.N > 0 && x.N == y.N;
    if (offsets.pass.made) {
        TakeOffsets(dxy, offsets.pass, bands);
        return OffsetsLeft::Appended;
    }
    if (derived && (offsets.appended || AppendOffsets(x, y, n, dxy, offsets.pass))) {
        // A pass of X, Y and H that made them before its sets were
        // computed whole may have fed the bands already.
        bands.cep[0].Restart();
        bands.cep[1].Restart();
        offsets.pass.cep[0] = &bands.cep[0];
        offsets.pass.cep[1] = &bands.cep[1];
        OffsetsPass(x, y, n, offsets.pass);
        TakeOffsets(dxy, offsets.pass, bands);
        return OffsetsLeft::Appended;
    }
    std::string title = std::move(dxy.Title);
    StatsClear(dxy);
    dxy.Title = std::move(title);
    if (derived) {
        dxy.Pnt.reserve(n);
        const double* const xv = x.Pnt.Values();
        const double* const yv = y.Pnt.Values();
        const double* const xe = x.Pnt.Errors();
        const double* const ye = y.Pnt.Errors();
        const std::uint8_t* const xf = x.Pnt.Flags();
        const std::uint8_t* const yf = y.Pnt.Flags();
        // A set without errors reads 0 for each.
        static constexpr double kNoErrors[kOffsetBlock] = {};
        double values[kOffsetBlock], errors[kOffsetBlock];
        bool valid[kOffsetBlock];
        for (std::size_t start = 0; start < n; start += kOffsetBlock) {
            const std::size_t count = std::min(kOffsetBlock, n - start);
            WholeOffsetBlock(xv + start, yv + start, x.Avg, y.Avg, xf + start, yf + start,
                             xe != nullptr ? xe + start : kNoErrors, ye != nullptr ? ye + start : kNoErrors, count,
                             values, errors, valid);
            dxy.Pnt.AppendArrays(values, errors, valid, count);
        }
    }
    return OffsetsLeft::Whole;
}

// A receiver's statistics and offsets.
void ReceiverFigures(tResultSet& rs, int r, tAccuracyBands& bands) {
    tOffsetsState offsets;
    const bool computed = Statistics(rs, r, bands, offsets);
    const OffsetsLeft left = Offsets(rs, r, bands, offsets);
    tStats& dxy = rs.StatdXY[r];
    if (computed) {
        OtherStatistics(rs, r, bands, left);
        return;
    }
    tStats* const one[] = {&dxy};
    if (left == OffsetsLeft::Whole || !StatsComputeAppended(one, 1, false)) StatsCompute(dxy);
}

// The receivers' passes on several threads, each receiver's log kept and
// sent on in receiver order. A receiver whose passes fail ends the load
// there as it would in order (its log so far is sent, then the failure),
// though the receivers after it may have been computed meanwhile.
void ReceiversAtOnce(tResultSet& rs, unsigned threads, Team* team, std::array<tAccuracyBands, kReceivers>& bands) {
    struct Done {
        std::vector<std::string> log;
        std::exception_ptr error;
    };
    std::array<Done, kReceivers> done;
    // False when the receiver's passes failed.
    auto receiver = [&](int r) {
        Done& d = done[static_cast<std::size_t>(r)];
        LogCapture capture;
        try {
            ReceiverFigures(rs, r, bands[static_cast<std::size_t>(r)]);
        } catch (...) {
            d.error = std::current_exception();
        }
        for (LogCapture::Line& line : capture.lines) d.log.push_back(std::move(line.text));
        return !d.error;
    };
    auto accuracy = [&](int first, int last) {
        if (first == last) return;
        try {
            ComputeAccuracy(rs, first, last, bands.data());
        } catch (...) {
            done[static_cast<std::size_t>(last - 1)].error = std::current_exception();
        }
    };
    // Consecutive receivers to each thread: the accuracy figures of a
    // thread's receivers share their buffers, which cost more to fault in
    // afresh than to fill. Two threads take them from either end as they
    // come free, so that one slowed down takes fewer; more take fixed
    // shares.
    const int count = static_cast<int>(std::min<unsigned>(threads, kReceivers));
    std::mutex mutex;
    int front = 0, back = kReceivers;  // the receivers not taken yet, under the mutex
    auto work = [&](int t) {
        if (count == 2) {
            int first = t == 0 ? 0 : kReceivers, last = first;
            for (;;) {
                int r = 0;
                {
                    const std::lock_guard<std::mutex> lock(mutex);
                    if (front == back) break;
                    r = t == 0 ? front++ : --back;
                }
                if (t == 0)
                    last = r + 1;
                else
                    first = r;
                if (!receiver(r)) return;
            }
            accuracy(first, last);
            return;
        }
        const int first = kReceivers * t / count, last = kReceivers * (t + 1) / count;
        for (int r = first; r < last; ++r)
            if (!receiver(r)) return;
        accuracy(first, last);
    };
    AtOnce(team, count, work);
    for (Done& d : done) {
        for (const std::string& line : d.log) LogMessage(line);
        if (d.error) std::rethrow_exception(d.error);
    }
}

}  // namespace

void EmptyResultSet(tResultSet& rs) {
    rs.TestDesc.clear();
    for (int r = 0; r < kReceivers; ++r) {
        for (tGroup* g : {&rs.StatX, &rs.StatY, &rs.StatH, &rs.StatTTF, &rs.StatHrms, &rs.StatVrms, &rs.StatdXY})
            StatsClear((*g)[r]);
        tReceiverLines& lines = rs.Lines[r];
        lines.info.clear();
        lines.names.clear();
        lines.firstTimed = std::numeric_limits<std::uint64_t>::max();
    }
    rs.Texts.clear();
    rs.Accuracy = {};
    rs.RefAccuracy = {};
    rs.Cursor = tLoadCursor{};
}

void FinishLoad(tResultSet& rs, unsigned threads, Team* team) {
    const tLineState& st = rs.Cursor.lines;
    for (const tSkippedLine& skip : st.skips) LogMessage(SkipMessage(skip));
    if (st.skipped > static_cast<std::int64_t>(kMaxSkipMessages))
        LogMessage("Skipped " + std::to_string(st.skipped) + " malformed lines in all");
    // The figures of the last load, a guess where the new ones lie.
    std::array<tAccuracyBands, kReceivers> bands;
    for (int r = 0; r < kReceivers; ++r)
        bands[static_cast<std::size_t>(r)].Around(rs.Accuracy[r], rs.StatX[r].Pnt.size());
    if (threads > 1) {
        ReceiversAtOnce(rs, threads, team, bands);
        return;
    }
    // Receiver by receiver, so each one's sets are still in the caches when
    // the next step reads them.
    for (int r = 0; r < kReceivers; ++r) {
        ReceiverFigures(rs, r, bands[static_cast<std::size_t>(r)]);
        ComputeAccuracy(rs, r, r + 1, bands.data());
    }
}

}  // namespace tally
