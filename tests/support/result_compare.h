// The first difference between two result sets in anything the program
// shows or logs: every figure and point of the 28 sets, titles, times, the
// test description, the details text of every round and the grid's cells.
#pragma once

#include <cmath>
#include <cstring>
#include <sstream>
#include <string>
#include <utility>

#include "results/details_text.h"
#include "results/result_set.h"
#include "results/summary_grid.h"

namespace tally::testing {

// Compares the stored bytes instead of using ==, so 0.0 and -0.0 count as different although ==
// calls them equal. Two NaNs count as the same whatever their bits, where == would never match
// them.
inline bool SameBits(double a, double b) {
    return std::memcmp(&a, &b, sizeof a) == 0 || (std::isnan(a) && std::isnan(b));
}

// Returns an empty text when the sets match, else a message for the first kind of difference, as
// the else-if chain stops there. Coarse differences come first: sets with N 5 and 6 are reported
// as "counts N 5/6 ..." even when their averages and points differ too.
inline std::string StatsDifference(const tStats& a, const tStats& b) {
    std::ostringstream out;
    // Seventeen significant digits tell any two different doubles apart; the default six would
    // print 0.1 and 0.1000000001 alike.
    out.precision(17);
    if (a.Title != b.Title) {
        out << "Title " << a.Title << " / " << b.Title;
    } else if (a.N != b.N || a.CleanN != b.CleanN || a.NInvalid != b.NInvalid || a.CleanRounds != b.CleanRounds) {
        // CleanRounds is tested but not printed, so when all the printed pairs agree, it is what
        // differs.
        out << "counts N " << a.N << "/" << b.N << " CleanN " << a.CleanN << "/" << b.CleanN << " NInvalid "
            << a.NInvalid << "/" << b.NInvalid;
    } else if (!SameBits(a.Min, b.Min) || !SameBits(a.Max, b.Max) || !SameBits(a.Rng, b.Rng) ||
               !SameBits(a.Avg, b.Avg) || !SameBits(a.StdDev, b.StdDev) || !SameBits(a.Sum, b.Sum) ||
               !SameBits(a.NSig, b.NSig) || !SameBits(a.mean, b.mean) || !SameBits(a.m2, b.m2)) {
        // Avg stands in for all the figures tested above; when the two printed values agree, the
        // difference lies in another one.
        out << "raw figures, Avg " << a.Avg << " / " << b.Avg;
    } else if (!SameBits(a.CleanMin, b.CleanMin) || !SameBits(a.CleanMax, b.CleanMax) ||
               !SameBits(a.CleanRng, b.CleanRng) || !SameBits(a.CleanAvg, b.CleanAvg) ||
               !SameBits(a.CleanStdDev, b.CleanStdDev)) {
        out << "clean figures, CleanAvg " << a.CleanAvg << " / " << b.CleanAvg;
    } else if (a.Pnt.size() != b.Pnt.size()) {
        out << "points " << a.Pnt.size() << " / " << b.Pnt.size();
    } else {
        // Both lists have the same length here, so k is in range for b too. The break ends the
        // walk at the first differing point.
        for (std::size_t k = 0; k < a.Pnt.size(); ++k) {
            const tPnt& p = a.Pnt[k];
            const tPnt& q = b.Pnt[k];
            if (!SameBits(p.V, q.V) || !SameBits(p.err, q.err) || p.valid != q.valid || p.BadFIX != q.BadFIX ||
                p.ForceBadFIX != q.ForceBadFIX || p.CleanedCycle != q.CleanedCycle) {
                out << "point " << k << ": V " << p.V << "/" << q.V << " err " << p.err << "/" << q.err << " valid "
                    << p.valid << "/" << q.valid << " BadFIX " << p.BadFIX << "/" << q.BadFIX << " ForceBadFIX "
                    << p.ForceBadFIX << "/" << q.ForceBadFIX;
                break;
            }
        }
    }
    return out.str();
}

// Returns an empty text when nothing differs. The statistics sets come first, so a differing
// figure is named by group and zero-based receiver index, such as "StatX[2]: ...", before the
// details and grid texts are built and compared.
inline std::string ResultDifference(const tResultSet& a, const tResultSet& b) {
    // Member pointers let one loop fetch the same group from a and from b; the name beside each
    // serves only the message.
    const std::pair<const char*, tGroup tResultSet::*> groups[] = {
        {"StatX", &tResultSet::StatX},     {"StatY", &tResultSet::StatY},       {"StatH", &tResultSet::StatH},
        {"StatdXY", &tResultSet::StatdXY}, {"StatHrms", &tResultSet::StatHrms}, {"StatVrms", &tResultSet::StatVrms},
        {"StatTTF", &tResultSet::StatTTF}};
    for (const auto& [name, group] : groups)
        for (std::size_t r = 0; r < kReceivers; ++r) {
            const std::string d = StatsDifference((a.*group)[r], (b.*group)[r]);
            if (!d.empty()) return std::string(name) + "[" + std::to_string(r) + "]: " + d;
        }
    if (a.TestDesc != b.TestDesc) return "TestDesc '" + a.TestDesc + "' / '" + b.TestDesc + "'";
    if (!SameBits(a.FirstTime, b.FirstTime) || !SameBits(a.LastTime, b.LastTime)) return "FirstTime or LastTime";
    if (RoundCount(a) != RoundCount(b))
        return "rounds " + std::to_string(RoundCount(a)) + " / " + std::to_string(RoundCount(b));
    for (std::size_t k = 0; k < RoundCount(a); ++k)
        for (int r = 0; r < kReceivers; ++r) {
            const std::string ta = RoundDetails(a, k, r);
            const std::string tb = RoundDetails(b, k, r);
            if (ta != tb) return "details of round " + std::to_string(k) + ":\n" + ta + "----\n" + tb;
        }
    const SummaryGrid ga = BuildSummaryGrid(a);
    const SummaryGrid gb = BuildSummaryGrid(b);
    // Titles are compared only when both grids are filled: a differing filled flag ends the test
    // first, and two unfilled grids may hold different titles. The cells below are compared in
    // either case.
    if (ga.filled != gb.filled || (ga.filled && ga.title != gb.title)) return "grid title";
    for (int row = 0; row < kGridRows; ++row)
        for (int col = 0; col < kGridColumns; ++col)
            if (ga.cells[row][col] != gb.cells[row][col])
                return "grid cell " + std::to_string(row) + "," + std::to_string(col) + ": " + ga.cells[row][col] +
                       " / " + gb.cells[row][col];
    return {};
}

// The first difference in what a later load of the same file continues
// from: where the load stopped, the state its line reading carries on, and
// the texts the next lines' indexes point into.
inline std::string CursorDifference(const tResultSet& a, const tResultSet& b) {
    const tLoadCursor& c = a.Cursor;
    const tLoadCursor& d = b.Cursor;
    if (c.read != d.read) return "read " + std::to_string(c.read) + " / " + std::to_string(d.read);
    if (c.tail != d.tail) return "tail";
    if (c.heldBack != d.heldBack || c.tailCounted != d.tailCounted || c.pendingCr != d.pendingCr)
        return "held back, tail counted or pending CR";
    if (c.encoding != d.encoding) return "encoding";
    const tLineState& s = c.lines;
    const tLineState& t = d.lines;
    if (s.lineNumber != t.lineNumber)
        return "line number " + std::to_string(s.lineNumber) + " / " + std::to_string(t.lineNumber);
    if (s.skipped != t.skipped || s.skips != t.skips) return "skipped lines";
    if (s.named != t.named || s.nameText != t.nameText) return "names in use";
    if (s.described != t.described || s.haveTime != t.haveTime || !SameBits(s.lastStampValue, t.lastStampValue))
        return "description or time stamp marks";
    if (s.textIndex != t.textIndex) return "text index";
    // Names and fix texts are held as indexes into Texts, so the index comparisons below mean
    // equal texts only once these lists match.
    if (a.Texts != b.Texts) return "texts";
    for (int r = 0; r < kReceivers; ++r) {
        const tReceiverLines& l = a.Lines[static_cast<std::size_t>(r)];
        const tReceiverLines& m = b.Lines[static_cast<std::size_t>(r)];
        if (l.names != m.names || l.firstTimed != m.firstTimed)
            return "names or first timed line of receiver " + std::to_string(r);
        // Walks only the lines both sides hold, so a difference in length alone is not reported
        // here.
        for (std::size_t k = 0; k < l.info.size() && k < m.info.size(); ++k)
            if (l.info[k].fixText != m.info[k].fixText || !SameBits(l.info[k].time, m.info[k].time))
                return "line " + std::to_string(k) + " of receiver " + std::to_string(r);
    }
    return {};
}

}  // namespace tally::testing
