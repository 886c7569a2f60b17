/*
 * Formats one receiver's round by appending piece after piece to a single string. RoundDetails
 * first checks k against the arrays it needs, then reads them all at that same index, since they
 * run in step, one entry per data line. Names are the exception: they are kept as a list of
 * changes, which NameAt searches.
 */
#include "results/details_text.h"

#include <algorithm>
#include <string_view>

#include "common/datetime.h"
#include "common/text.h"

namespace tally {
namespace {

constexpr std::string_view kCrLf = "\r\n";

std::string WithDecimals(double value, int decimals) { return FloatStr(value, decimals); }

// "value(error)", both with three decimals.
void AppendWithError(std::string& s, double value, double error) {
    s += WithDecimals(value, 3);
    s += '(';
    s += WithDecimals(error, 3);
    s += ')';
}

const std::string& NameAt(const tResultSet& rs, const tReceiverLines& lines, std::size_t k) {
    // Static because the function returns a reference, which must outlive the call. The other
    // results refer into rs.Texts and hold only as long as that text stays in place.
    static const std::string kNone;
    // The last change of name at or before line k.
    auto it = std::upper_bound(lines.names.begin(), lines.names.end(), k,
                               [](std::size_t line, const auto& run) { return line < run.first; });
    if (it == lines.names.begin()) return kNone;
    const std::uint32_t text = std::prev(it)->second;
    return text < rs.Texts.size() ? rs.Texts[text] : kNone;
}

void AppendOffsetLine(std::string& s, double dX, double dY, double dXY, double dH) {
    s += "dX ";
    s += SpacePad(WithDecimals(dX, 3), 7);
    s += "  dY ";
    s += SpacePad(WithDecimals(dY, 3), 7);
    s += "  dXY ";
    s += SpacePad(WithDecimals(dXY, 3), 7);
    s += "  dH ";
    s += SpacePad(WithDecimals(dH, 3), 7);
    s += kCrLf;
}

}  // namespace

std::string ReceiverName(int index) {
    std::string name = "GPS";
    // Indexes outside 0 to 25 give "GPS?" instead of a character beyond 'Z'.
    name += index >= 0 && index < 26 ? static_cast<char>('A' + index) : '?';
    return name;
}

std::string RoundDetails(const tResultSet& rs, std::size_t k, int r) {
    if (r < 0 || r >= kReceivers) return {};
    const auto ri = static_cast<std::size_t>(r);
    const tReceiverLines& lines = rs.Lines[ri];
    const tStats& x = rs.StatX[ri];
    const tStats& y = rs.StatY[ri];
    const tStats& h = rs.StatH[ri];
    const tStats& ttf = rs.StatTTF[ri];
    const tStats& hrms = rs.StatHrms[ri];
    // Each array is checked by itself, so one shorter than the others gives an empty text and not
    // a read past its end. StatdXY is left out here because its absence drops only the offset
    // line.
    if (k >= lines.info.size() || k >= x.Pnt.size() || k >= y.Pnt.size() || k >= h.Pnt.size() || k >= ttf.Pnt.size() ||
        k >= hrms.Pnt.size())
        return {};
    const tLineInfo& info = lines.info[k];
    const tPnt& px = x.Pnt[k];
    const tPnt& py = y.Pnt[k];
    const tPnt& ph = h.Pnt[k];

    std::string s;
    s.reserve(256);
    s += ReceiverName(r);
    s += "  Rnd ";
    s += IntStr(info.round);
    s += " '";
    s += NameAt(rs, lines, k);
    s += "'";
    // A line before the first time stamp of the load has no time to show;
    // printing the zero date instead would suggest a time that is not there.
    if (k >= lines.firstTimed) {
        s += ' ';
        s += DateTimeText(info.time);
    }
    s += kCrLf;

    s += px.valid ? "FIXED" : "NOFIX";
    s += " TTF ";
    s += SpacePad(WithDecimals(ttf.Pnt[k].V, 1), 5);
    s += "s   ";
    s += IntStr(info.svs);
    s += "SVs ";
    s += SpacePad(WithDecimals(info.age, 1), 4);
    s += "s Age, ";
    const std::string_view fixText = info.fixText < rs.Texts.size() ? std::string_view(rs.Texts[info.fixText]) : "";
    s += fixText.empty() ? std::string_view("????") : fixText;
    s += kCrLf;

    s += '#';
    s += IntStr(info.number);
    s += ' ';
    AppendWithError(s, px.V, px.err);
    s += ' ';
    AppendWithError(s, py.V, py.err);
    s += ' ';
    // The error shown for the height comes from the separate StatHrms set, while X and Y carry
    // theirs in the point.
    AppendWithError(s, ph.V, hrms.Pnt[k].V);
    s += kCrLf;

    // The offset pass gives every line of a receiver a dXY point, or none.
    if (k < rs.StatdXY[ri].Pnt.size()) {
        // These stay zero for a round without a valid X and Y, whose difference from the average
        // would mean nothing.
        double dX = 0, dY = 0, dH = 0, dXY = 0;
        if (px.valid && py.valid) {
            dX = px.V - x.Avg;
            dY = py.V - y.Avg;
            dH = ph.V - h.Avg;
            dXY = rs.StatdXY[ri].Pnt[k].V;
        }
        AppendOffsetLine(s, dX, dY, dXY, dH);
    }
    return s;
}

}  // namespace tally
