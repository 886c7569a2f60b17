#include "results/load_passes.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

#include "common/logger.h"
#include "results/accuracy.h"
#include "results/details_text.h"
#include "results/line_reader.h"

namespace tally {
namespace {

// The figures a load derives from the points: recomputed over the whole set
// after every load, so a set that grew by a few lines ends exactly as one
// read whole.
void StatisticsPass(tResultSet& rs) {
    for (int r = 0; r < kReceivers; ++r) {
        tStats& x = rs.StatX[r];
        tStats& y = rs.StatY[r];
        tStats& h = rs.StatH[r];
        if (x.Pnt.size() < 2) continue;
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
}

void OffsetPass(tResultSet& rs) {
    for (int r = 0; r < kReceivers; ++r) {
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

// Logs what the line reading met, then computes and logs the statistics.
void FinishLoad(tResultSet& rs) {
    const tLineState& st = rs.Cursor.lines;
    for (const std::string& message : st.skipMessages) LogMessage(message);
    if (st.skipped > static_cast<std::int64_t>(kMaxSkipMessages))
        LogMessage("Skipped " + std::to_string(st.skipped) + " malformed lines in all");
    StatisticsPass(rs);
    OffsetPass(rs);
    ComputeAccuracy(rs);
}

}  // namespace tally
