#include "results/load_passes.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <exception>
#include <limits>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "common/logger.h"
#include "results/accuracy.h"
#include "results/details_text.h"
#include "results/line_reader.h"

namespace tally {
namespace {

// The figures a load derives from receiver r's points: recomputed over the
// whole set after every load, so a set that grew by a few lines ends
// exactly as one read whole.
void Statistics(tResultSet& rs, int r) {
    tStats& x = rs.StatX[r];
    tStats& y = rs.StatY[r];
    tStats& h = rs.StatH[r];
    if (x.Pnt.size() < 2) return;
    // Marks of an earlier pass over fewer points; StatsCompute renews
    // the others itself.
    for (tStats* s : {&x, &y, &h}) s->Pnt.ClearForceBadFIX();
    StatsCompute(x);
    StatsCompute(y);
    StatsCompute(h);
    StatsPropagateBadFIXs({&x, &y, &h});
    StatsCompute(x);
    StatsCompute(y);
    StatsCompute(h);
    LogMessage("STATS " + ReceiverName(r));
    LogMessage("X " + StatsSummary(x) + "\r\n");
    LogMessage("Y " + StatsSummary(y) + "\r\n");
    LogMessage("H " + StatsSummary(h) + "\r\n");
    StatsCompute(rs.StatTTF[r]);
    StatsCompute(rs.StatHrms[r]);
    StatsCompute(rs.StatVrms[r]);
}

void Offsets(tResultSet& rs, int r) {
    const tStats& x = rs.StatX[r];
    const tStats& y = rs.StatY[r];
    const tStats& h = rs.StatH[r];
    tStats& dxy = rs.StatdXY[r];
    std::string title = std::move(dxy.Title);
    StatsClear(dxy);
    dxy.Title = std::move(title);
    if (x.N > 0 && x.N == y.N) {
        // The six parsed sets of a receiver always have equal lengths;
        // the bound is taken over all three so no index can run past.
        const std::size_t n = std::min({x.Pnt.size(), y.Pnt.size(), h.Pnt.size()});
        dxy.Pnt.reserve(n);
        for (std::size_t k = 0; k < n; ++k) {
            const bool valid = x.Pnt.Valid(k) && y.Pnt.Valid(k);
            const double xErr = x.Pnt.Error(k);
            const double yErr = y.Pnt.Error(k);
            const double err = std::sqrt(xErr * xErr + yErr * yErr);
            double dXY = 0;
            if (valid) {
                const double dX = x.Pnt.Value(k) - x.Avg;
                const double dY = y.Pnt.Value(k) - y.Avg;
                dXY = std::sqrt(dX * dX + dY * dY);
            }
            StatsAdd(dxy, dXY, err, valid);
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
    std::vector<std::thread> helpers;
    int t = 1;
    try {
        for (; t < count; ++t) helpers.emplace_back(work, t);
    } catch (const std::system_error&) {
        // Fewer helpers; this thread takes what they would have done.
    }
    work(0);
    for (; t < count; ++t) work(t);
    for (std::thread& h : helpers) h.join();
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
    for (int r = 0; r < kReceivers; ++r) Statistics(rs, r);
    for (int r = 0; r < kReceivers; ++r) Offsets(rs, r);
    ComputeAccuracy(rs);
}

}  // namespace tally
