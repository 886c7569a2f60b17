#include "results/summary_grid.h"

#include <cstdint>
#include <optional>

#include "common/datetime.h"
#include "common/text.h"

namespace tally {
namespace {

constexpr int kAlignWidth = 10;

std::string ThreeDecimals(double v) { return FloatStrGrouped(v, 3); }
std::string OneDecimal(double v) { return FloatStrGrouped(v, 1); }

// The V of the set's last measurement minus `minus`. A receiver whose X
// column is filled always has points in all five sets read here; the empty
// text only keeps a set that breaks that rule from being read past its end.
std::string LastOffset(const tStats& s, double minus) {
    if (s.Pnt.empty()) return {};
    return ThreeDecimals(s.Pnt.back().V - minus);
}

// An accuracy figure whose sample set was empty leaves its cell empty.
std::string Figure(const std::optional<double>& v, int decimals) {
    return v ? FloatStrGrouped(*v, decimals) : std::string();
}

std::string NoFixText(const tStats& x) {
    const std::int64_t rounds = std::int64_t{x.N} + x.NInvalid;
    const double percent = rounds > 0 ? x.NInvalid * 100.0 / static_cast<double>(rounds) : 0.0;
    // Built by appending: GCC 12 warns falsely (-Wrestrict) on "(" + text.
    std::string s = "(";
    s += FloatStr(percent, 0);
    s += "%) ";
    s += IntStr(x.NInvalid);
    return s;
}

void ComputeReceiverColumn(const tResultSet& rs, int r, SummaryGrid& grid) {
    const tStats& x = rs.StatX[r];
    const tStats& y = rs.StatY[r];
    const tStats& dxy = rs.StatdXY[r];
    const tStats& h = rs.StatH[r];
    const tStats& ttf = rs.StatTTF[r];

    grid.title = DateTimeText(rs.FirstTime) + " - " + DateTimeText(rs.LastTime) + " Run " +
                 DurationText(rs.FirstTime, rs.LastTime, 0);

    int row = 0;
    // Rows whose value the layout leaves empty stay empty: only values are
    // aligned, and the row-0 title is shown as it is.
    auto put = [&](std::string_view label, const std::string& value) {
        grid.cells[row][0] = std::string(label);
        grid.cells[row][r + 1] = row == 0 || value.empty() ? value : AlignDecimal(value);
        ++row;
    };
    auto block = [&](const tStats& s, const std::string& name) {
        const std::string raw = "(" + name;
        put(raw + "avg)", ThreeDecimals(s.Avg));
        put(raw + "rng)", ThreeDecimals(s.Rng));
        put(raw + "σ)", ThreeDecimals(s.StdDev));
        put("", "");
        put(name + "avg", ThreeDecimals(s.CleanAvg));
        put(name + "rng", ThreeDecimals(s.CleanRng));
        put(name + "σ", ThreeDecimals(s.CleanStdDev));
        put("", "");
    };

    put("-", x.Title.str());
    put("Rounds", IntStr(std::int64_t{x.N} + x.NInvalid));
    put("FIXED", IntStr(x.N));
    put("NoFIX", NoFixText(x));
    put("BadFIX", IntStr(std::int64_t{x.N} - x.CleanN));
    put("", "");
    put("XXXXXX", "");
    block(x, "X");
    put("YYYYYY", "");
    block(y, "Y");
    put("ΔΔΔΔΔΔΔ", "");
    block(dxy, "ΔXY");
    put("HHHHHH", "");
    block(h, "H");
    put("_XYRMSavg", ThreeDecimals(rs.StatHrms[r].Avg));
    put("_HRMSavg", ThreeDecimals(rs.StatVrms[r].Avg));
    put("", "");
    put("TTFmin", OneDecimal(ttf.Min));
    put("TTFmax", OneDecimal(ttf.Max));
    put("TTFavg", OneDecimal(ttf.Avg));
    put("TTFσ", OneDecimal(ttf.StdDev));
    put("", "");
    put("--Last--", "");
    put("ΔX", LastOffset(x, x.CleanAvg));
    put("ΔY", LastOffset(y, y.CleanAvg));
    put("ΔXY", LastOffset(dxy, dxy.CleanAvg));
    put("ΔH", LastOffset(h, h.CleanAvg));
    put("TTF", LastOffset(ttf, 0));
    put("", "");
    const tAccuracy& a = rs.Accuracy[r];
    put("-Accuracy-", "");
    put("CEP50", Figure(a.CEP50, 3));
    put("CEP95", Figure(a.CEP95, 3));
    put("2DRMS", Figure(a.DRMS2, 3));
    put("V95", Figure(a.V95, 3));
    put("TTF50", a.TTF50NoFix ? std::string("NoFIX") : Figure(a.TTF50, 1));
    put("TTF95", a.TTF95NoFix ? std::string("NoFIX") : Figure(a.TTF95, 1));
    if (!rs.Reference) return;
    const tReferenceAccuracy& ref = rs.RefAccuracy[r];
    put("-vs Reference-", "");
    put("Bias X", Figure(ref.BiasX, 3));
    put("Bias Y", Figure(ref.BiasY, 3));
    put("Bias H", Figure(ref.BiasH, 3));
    put("CEP50 ref", Figure(ref.CEP50, 3));
    put("CEP95 ref", Figure(ref.CEP95, 3));
    put("2DRMS ref", Figure(ref.DRMS2, 3));
    put("V95 ref", Figure(ref.V95, 3));
}

}  // namespace

std::string AlignDecimal(std::string_view text) {
    const std::size_t stop = text.find('.');
    if (stop == std::string_view::npos) return SpacePad(text, kAlignWidth);
    const std::size_t before = CharCount(text.substr(0, stop));
    if (before >= kAlignWidth) return std::string(text);
    return std::string(kAlignWidth - before, ' ') + std::string(text);
}

SummaryGrid BuildSummaryGrid(const tResultSet& results) {
    SummaryGrid grid;
    if (results.Reference) grid.writtenRows = kGridWrittenRowsWithReference;
    for (int r = 0; r < kReceivers; ++r) {
        if (results.StatX[r].N > 0) {
            ComputeReceiverColumn(results, r, grid);
            grid.filled = true;
        }
    }
    return grid;
}

std::vector<std::string> SummaryGridLabels(bool withReference) {
    // The labels do not depend on the figures: one column of an empty set
    // lays out every row there can be.
    tResultSet empty;
    if (withReference) empty.Reference = tReference{};
    SummaryGrid grid;
    ComputeReceiverColumn(empty, 0, grid);
    std::vector<std::string> labels;
    for (const auto& row : grid.cells)
        if (!row[0].empty()) labels.push_back(row[0]);
    return labels;
}

}  // namespace tally
