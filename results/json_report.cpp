#include "results/json_report.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <exception>
#include <limits>
#include <memory>
#include <nlohmann/json.hpp>

#include "common/datetime.h"
#include "common/logger.h"
#include "results/load.h"
#include "results/report.h"

namespace tally {
namespace {

// Keys stay in the order written, as a reader of the text expects them.
using json = nlohmann::ordered_json;

// Not finite (an empty figure, a NaN or an infinity from hostile input)
// becomes null, as JSON has no such numbers.
json Number(double v) { return std::isfinite(v) ? json(v) : json(nullptr); }
json Number(const std::optional<double>& v) { return v ? Number(*v) : json(nullptr); }

json LastOffset(const tStats& s, double minus) {
    return s.Pnt.empty() ? json(nullptr) : Number(s.Pnt.back().V - minus);
}

json StatsBlock(const tStats& s) {
    return json{{"avg", Number(s.Avg)},
                {"rng", Number(s.Rng)},
                {"sd", Number(s.StdDev)},
                {"clean_avg", Number(s.CleanAvg)},
                {"clean_rng", Number(s.CleanRng)},
                {"clean_sd", Number(s.CleanStdDev)},
                {"last_offset", LastOffset(s, s.CleanAvg)}};
}

// The name the file gave the receiver: the X set's title without " X".
std::string NameOf(const tStats& x) {
    if (x.Title.Suffix() == " X") return std::string(x.Title.Name());
    std::string name = x.Title;
    if (name.size() >= 2 && name.ends_with(" X")) name.resize(name.size() - 2);
    return name;
}

json VsReference(const tResultSet& rs, int r) {
    if (!rs.Reference) return nullptr;
    const tReferenceAccuracy& a = rs.RefAccuracy[r];
    return json{{"bias_x", Number(a.BiasX)}, {"bias_y", Number(a.BiasY)}, {"bias_h", Number(a.BiasH)},
                {"cep50", Number(a.CEP50)},  {"cep95", Number(a.CEP95)},  {"drms2", Number(a.DRMS2)},
                {"v95", Number(a.V95)}};
}

json ReferenceObject(const tResultSet& rs) {
    if (!rs.Reference) return nullptr;
    return json{{"x", rs.Reference->X}, {"y", rs.Reference->Y}, {"h", rs.Reference->H}};
}

json ReceiverObject(const tResultSet& rs, int r) {
    const tStats& x = rs.StatX[r];
    const tStats& ttf = rs.StatTTF[r];
    const tAccuracy& a = rs.Accuracy[r];
    return json{{"index", r + 1},
                {"name", NameOf(x)},
                {"rounds", std::int64_t{x.N} + x.NInvalid},
                {"fixed", x.N},
                {"nofix", x.NInvalid},
                {"badfix", std::int64_t{x.N} - x.CleanN},
                {"x", StatsBlock(x)},
                {"y", StatsBlock(rs.StatY[r])},
                {"dxy", StatsBlock(rs.StatdXY[r])},
                {"h", StatsBlock(rs.StatH[r])},
                {"hrms_avg", Number(rs.StatHrms[r].Avg)},
                {"vrms_avg", Number(rs.StatVrms[r].Avg)},
                {"ttf",
                 {{"min", Number(ttf.Min)},
                  {"max", Number(ttf.Max)},
                  {"avg", Number(ttf.Avg)},
                  {"sd", Number(ttf.StdDev)},
                  {"last", LastOffset(ttf, 0)},
                  {"p50", Number(a.TTF50)},
                  {"p95", Number(a.TTF95)}}},
                {"cep50", Number(a.CEP50)},
                {"cep95", Number(a.CEP95)},
                {"drms2", Number(a.DRMS2)},
                {"v95", Number(a.V95)},
                {"vs_reference", VsReference(rs, r)}};
}

std::string WithLfLineBreaks(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
        out += text[i];
    }
    return out;
}

json TimeValue(double dateTime, bool timesRead) {
    if (!timesRead) return nullptr;
    const std::optional<std::string> text = IsoDateTimeText(dateTime);
    return text ? json(*text) : json(nullptr);
}

std::string DumpString(const json& j) { return j.dump(-1, ' ', false, json::error_handler_t::replace); }

// Like dump(), but every double is the shortest text that reads back to the
// same double (the library's own printer does not promise shortest).
// Strings go through the library's escaping, with invalid UTF-8 replaced:
// names and descriptions come from the file, file names from the command
// line, and neither is sure to be UTF-8.
void Write(const json& j, std::string& out) {
    switch (j.type()) {
        case json::value_t::object: {
            out += '{';
            bool first = true;
            for (const auto& item : j.items()) {
                if (!first) out += ',';
                first = false;
                out += DumpString(json(item.key()));
                out += ':';
                Write(item.value(), out);
            }
            out += '}';
            break;
        }
        case json::value_t::array: {
            out += '[';
            bool first = true;
            for (const json& value : j) {
                if (!first) out += ',';
                first = false;
                Write(value, out);
            }
            out += ']';
            break;
        }
        case json::value_t::number_float: {
            char buf[32];
            const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, j.get<double>());
            out.append(buf, ec == std::errc() ? end : buf);
            break;
        }
        default:
            out += DumpString(j);
    }
}

}  // namespace

std::optional<std::string> IsoDateTimeText(double dateTime) {
    const DateTimeParts p = SplitDateTime(dateTime);
    if (!p.valid) return std::nullopt;
    char buf[40];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d.%03d", p.year, p.month, p.day, p.hour, p.minute,
                  p.second, p.millisecond);
    return std::string(buf);
}

std::string ResultJsonText(const tResultSet& rs, const std::string& fileName, int skippedLines, bool timesRead) {
    json receivers = json::array();
    // The same receivers the grid fills a column for.
    for (int r = 0; r < kReceivers; ++r) {
        if (rs.StatX[r].N > 0) receivers.push_back(ReceiverObject(rs, r));
    }
    const json doc{{"file", fileName},
                   {"description", WithLfLineBreaks(rs.TestDesc)},
                   {"first_time", TimeValue(rs.FirstTime, timesRead)},
                   {"last_time", TimeValue(rs.LastTime, timesRead)},
                   {"skipped_lines", skippedLines},
                   {"reference", ReferenceObject(rs)},
                   {"receivers", std::move(receivers)}};
    std::string text;
    Write(doc, text);
    return text;
}

int RunJsonReport(const std::string& fileName, std::ostream& out, std::ostream& err,
                  const std::optional<tReference>& reference) {
    // Held on the heap: a full result set is large, and this one is private
    // to the report so that its time range starts unread.
    auto rs = std::make_unique<tResultSet>();
    rs->Reference = reference;
    const double unread = std::numeric_limits<double>::quiet_NaN();
    rs->FirstTime = unread;
    rs->LastTime = unread;
    // The load's log lines have no place in the JSON text.
    RegisterLogHandler(TextHandler{});
    LoadOutcome outcome;
    if (!LoadForOutput(fileName, *rs, outcome, err, false, false)) return 1;
    // The load sets the first time with the first stamp it reads.
    const bool timesRead = !std::isnan(rs->FirstTime);
    out << ResultJsonText(*rs, fileName, outcome.linesSkipped, timesRead) << "\n";
    out.flush();
    // The caller knows the stream and says why it failed.
    return out ? 0 : 1;
}

}  // namespace tally
