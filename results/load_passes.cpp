#include "results/load_passes.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <exception>
#include <limits>
#include <string>
#include <vector>

#include "common/at_once.h"
#include "common/logger.h"
#include "results/accuracy.h"
#include "results/details_text.h"
#include "results/line_reader.h"

namespace tally {
namespace {

// The figures a load derives from receiver r's points, over the whole set
// after every load, so a set that grew by a few lines ends exactly as one
// read whole. Sets that only had points appended since their last
// computation continue from it in one pass each (StatsComputeAppended);
// the rest, or a cleaning window that moved past a stored value, are
// computed whole.
void Statistics(tResultSet& rs, int r) {
    tStats& x = rs.StatX[r];
    tStats& y = rs.StatY[r];
    tStats& h = rs.StatH[r];
    if (x.Pnt.size() < 2) return;
    tStats* const xyh[] = {&x, &y, &h};
    if (StatsComputeAppended(xyh, 3, true)) {
        LogMessage("StatsPropagateBadFIXs forced " + std::to_string(x.Carry.forced + y.Carry.forced + h.Carry.forced) +
                   " measurements bad.");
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
    tStats* const others[] = {&rs.StatTTF[r], &rs.StatHrms[r], &rs.StatVrms[r]};
    if (!StatsComputeAppended(others, 3, false)) StatsComputeSets(others, 3, false);
}

// A round's horizontal offset from the raw averages.
double Offset(double x, double y, double xAvg, double yAvg) {
    const double dX = x - xAvg;
    const double dY = y - yAvg;
    return std::sqrt(dX * dX + dY * dY);
}

double OffsetError(const tStats& x, const tStats& y, std::size_t k) {
    const double xErr = x.Pnt.Error(k);
    const double yErr = y.Pnt.Error(k);
    return std::sqrt(xErr * xErr + yErr * yErr);
}

// The offsets of a set that only had rounds appended: every offset moves
// with the averages, but validity and errors of the old rounds stay, and
// the cleaning continues from the last one when its window still leaves
// every offset on the side it was on. False when there is nothing to
// continue from.
bool OffsetsAppended(const tStats& x, const tStats& y, std::size_t n, tStats& dxy) {
    using namespace PointFlag;
    const std::size_t from = dxy.Pnt.size();
    tStatsCarry carry = dxy.Carry;
    if (from == 0 || carry.size != from || from > n || carry.nSig != dxy.NSig || std::isnan(carry.low) ||
        std::isnan(carry.high))
        return false;
    for (std::size_t k = from; k < n; ++k) StatsAdd(dxy, 0, OffsetError(x, y, k), x.Pnt.Valid(k) && y.Pnt.Valid(k));
    // Every offset anew, judged by the old window, with the raw and the
    // clean sums in index order; StatsComputeAppended then checks the new
    // window against it.
    double* const v = dxy.Pnt.RewriteValues();
    std::uint8_t* const f = dxy.Pnt.Flags();
    const double* const xv = x.Pnt.Values();
    const double* const yv = y.Pnt.Values();
    const double xAvg = x.Avg, yAvg = y.Avg;
    RawFigures raw;
    carry.below = carry.inside = carry.above = false;
    carry.cleanN = 0;
    carry.cleanSum = carry.cleanMin = carry.cleanMax = 0;
    carry.forced = 0;
    for (std::size_t k = 0; k < n; ++k) {
        const std::uint8_t flags = f[k];
        const bool valid = (flags & kValid) != 0;
        const double value = valid ? Offset(xv[k], yv[k], xAvg, yAvg) : 0;
        if (std::bit_cast<std::uint64_t>(v[k]) != std::bit_cast<std::uint64_t>(value)) v[k] = value;
        raw.Add(value, valid);
        if (!valid) continue;
        const bool below = carry.low > value;
        const bool above = value > carry.high;
        if (below) {
            if (!carry.below || value > carry.belowMax) carry.belowMax = value;
            carry.below = true;
        } else if (above) {
            if (!carry.above || carry.aboveMin > value) carry.aboveMin = value;
            carry.above = true;
        } else {
            if (!carry.inside || carry.insideMin > value) carry.insideMin = value;
            if (!carry.inside || value > carry.insideMax) carry.insideMax = value;
            carry.inside = true;
            if (carry.cleanN == 0) {
                carry.cleanMin = carry.cleanMax = value;
            } else {
                if (carry.cleanMin > value) carry.cleanMin = value;
                if (value > carry.cleanMax) carry.cleanMax = value;
            }
            ++carry.cleanN;
            carry.cleanSum += value;
        }
        const std::uint8_t marked = below || above ? kValid | kBadFIX | kCleaned : kValid;
        if (marked != flags) f[k] = marked;
    }
    dxy.Pnt.SetRaw(raw);
    carry.size = n;
    dxy.Carry = carry;
    tStats* const one[] = {&dxy};
    if (!StatsComputeAppended(one, 1, false)) StatsCompute(dxy);
    return true;
}

void Offsets(tResultSet& rs, int r) {
    const tStats& x = rs.StatX[r];
    const tStats& y = rs.StatY[r];
    const tStats& h = rs.StatH[r];
    tStats& dxy = rs.StatdXY[r];
    // The six parsed sets of a receiver always have equal lengths; the
    // bound is taken over all three so no index can run past.
    const std::size_t n = std::min({x.Pnt.size(), y.Pnt.size(), h.Pnt.size()});
    const bool derived = x.N > 0 && x.N == y.N;
    if (derived && OffsetsAppended(x, y, n, dxy)) return;
    std::string title = std::move(dxy.Title);
    StatsClear(dxy);
    dxy.Title = std::move(title);
    if (derived) {
        dxy.Pnt.reserve(n);
        for (std::size_t k = 0; k < n; ++k) {
            const bool valid = x.Pnt.Valid(k) && y.Pnt.Valid(k);
            StatsAdd(dxy, valid ? Offset(x.Pnt.Value(k), y.Pnt.Value(k), x.Avg, y.Avg) : 0, OffsetError(x, y, k),
                     valid);
        }
    }
    StatsCompute(dxy);
}

// The receivers' passes on several threads, each receiver's log kept and
// sent on in receiver order. A receiver whose passes fail ends the load
// there as it would in order (its log so far is sent, then the failure),
// though the receivers after it may have been computed meanwhile.
void ReceiversAtOnce(tResultSet& rs, unsigned threads) {
    struct Done {
        std::vector<std::string> log;
        std::exception_ptr error;
    };
    std::array<Done, kReceivers> done;
    // Consecutive receivers to each thread: the accuracy figures of a
    // thread's receivers share their buffers, which cost more to fault in
    // afresh than to fill.
    const int count = static_cast<int>(std::min<unsigned>(threads, kReceivers));
    auto work = [&](int t) {
        const int first = kReceivers * t / count, last = kReceivers * (t + 1) / count;
        for (int r = first; r < last; ++r) {
            Done& d = done[static_cast<std::size_t>(r)];
            LogCapture capture;
            try {
                Statistics(rs, r);
                Offsets(rs, r);
            } catch (...) {
                d.error = std::current_exception();
            }
            for (LogCapture::Line& line : capture.lines) d.log.push_back(std::move(line.text));
            if (d.error) return;
        }
        try {
            ComputeAccuracy(rs, first, last);
        } catch (...) {
            done[static_cast<std::size_t>(last - 1)].error = std::current_exception();
        }
    };
    AtOnce(count, work);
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

void FinishLoad(tResultSet& rs, unsigned threads) {
    const tLineState& st = rs.Cursor.lines;
    for (const tSkippedLine& skip : st.skips) LogMessage(SkipMessage(skip));
    if (st.skipped > static_cast<std::int64_t>(kMaxSkipMessages))
        LogMessage("Skipped " + std::to_string(st.skipped) + " malformed lines in all");
    if (threads > 1) {
        ReceiversAtOnce(rs, threads);
        return;
    }
    // Receiver by receiver, so each one's sets are still in the caches when
    // the next step reads them.
    for (int r = 0; r < kReceivers; ++r) {
        Statistics(rs, r);
        Offsets(rs, r);
        ComputeAccuracy(rs, r, r + 1);
    }
}

}  // namespace tally
