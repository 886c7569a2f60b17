/*
 * Turns a result file into a single HTML page with its images embedded. RunHtmlReport checks the
 * output path, loads the results while gathering the log messages, and then has WriteHtmlReport
 * stream the page through a CheckedOutput into an OutputFile, which is committed last.
 * WriteHtmlReport emits the page strictly from top to bottom; file name, description, grid cells
 * and log lines pass through WriteEscaped, while fixed markup is written directly. BuildHtmlReport
 * collects the same page in a string.
 */
#include "viewer/app/html_report.h"

#include <QBuffer>
#include <QByteArray>
#include <QDateTime>
#include <QImage>
#include <QString>

#include <array>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <sstream>
#include <string_view>

#include "common/checked_output.h"
#include "common/logger.h"
#include "common/output_file.h"
#include "common/text.h"
#include "common/version.h"
#include "results/load.h"
#include "results/report.h"
#include "results/summary_grid.h"
#include "viewer/graph/graph_drawing.h"
#include "viewer/graph/graph_image.h"
#include "viewer/graph/graph_setups.h"
#include "viewer/graph/map_image.h"
#include "viewer/window/file_names.h"
#include "viewer/window/settings_file.h"

namespace tally {
namespace {

// Escaped for HTML text and attribute values; invalid UTF-8 (a file name
// from the command line, say) becomes U+FFFD instead of reaching the page.
// Streamed in runs, so a text of many megabytes is never held twice.
void WriteEscaped(std::ostream& out, std::string_view text) {
    std::size_t plain = 0;  // start of the run not yet written
    // Writes the pending run up to `at`, then the replacement, and starts the next run behind the
    // replaced bytes. For "a<b" it writes "a" and "&lt;" and sets plain to 2; the write after the
    // loop adds "b".
    auto replace = [&](std::size_t at, std::size_t length, std::string_view with) {
        out.write(text.data() + plain, static_cast<std::streamsize>(at - plain));
        out << with;
        plain = at + length;
    };
    for (std::size_t i = 0; i < text.size();) {
        const char c = text[i];
        // Apostrophes pass unchanged, so an attribute filled with this text must stand in double
        // quotes.
        if (c == '&' || c == '<' || c == '>' || c == '"') {
            replace(i, 1, c == '&' ? "&amp;" : c == '<' ? "&lt;" : c == '>' ? "&gt;" : "&quot;");
            ++i;
        } else if (static_cast<unsigned char>(c) < 0x80) {
            ++i;
        } else if (const std::size_t n = Utf8SequenceAt(text, i); n > 0) {
            // The whole sequence is skipped at once and stays part of the pending run.
            i += n;
        } else {
            // Only one byte is replaced, so a good character right after a stray byte survives,
            // and two stray bytes give two replacement characters.
            replace(i, 1, "\xEF\xBF\xBD");
            ++i;
        }
    }
    // Writes what follows the last replacement, or the whole text when nothing was replaced.
    out.write(text.data() + plain, static_cast<std::streamsize>(text.size() - plain));
}

// Makes a copy, so it suits short texts such as image captions; long ones go straight to
// WriteEscaped.
std::string Esc(std::string_view text) {
    std::ostringstream out;
    WriteEscaped(out, text);
    return out.str();
}

// Red sits in the lowest byte of a TColor and comes first in CSS, so 0x0000FF becomes "#ff0000".
// The buffer holds exactly the hash, six digits and the terminator.
std::string CssColour(TColor c) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "#%02x%02x%02x", c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF);
    return buf;
}

// Black or white, whichever reads better on the colour.
std::string TextOn(TColor c) {
    // The weights add up to 1, so the result runs from 0 to 255. Pure red gives about 76 and white
    // text; 0x00FFFF, red and green together, gives about 226 and black text.
    const double luminance = 0.299 * (c & 0xFF) + 0.587 * ((c >> 8) & 0xFF) + 0.114 * ((c >> 16) & 0xFF);
    return luminance > 150 ? "#000000" : "#ffffff";
}

// Returns an empty string for a null image or a failed encoding, which AppendImage tests for. The
// buffer writes into `bytes`, so `bytes` is declared first and outlives it.
std::string PngDataUri(const QImage& image) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (image.isNull() || !image.save(&buffer, "PNG")) return {};
    return "data:image/png;base64," + bytes.toBase64().toStdString();
}

// How the graphs and the map were drawn, so that a reader knows whether a
// value on an edge is an outlier cut off or the end of the range.
std::string ViewText(const tResultSet& rs, const ViewOptions& view) {
    std::string text =
        view.zoom.fit ? "Graphs: the whole run" : "Graphs: zoom level " + std::to_string(view.zoom.level);
    text += view.robust ? ", robust range; map: Robust (framed on the CEP95 circles)"
                        : ", full range; map: Fit (framed on every fix)";
    // Counts a hidden receiver only when it has X values; one without data would not have been
    // drawn anyway and is not mentioned.
    int leftOut = 0;
    for (int r = 0; r < kReceivers; ++r) leftOut += view.hidden[static_cast<std::size_t>(r)] && rs.StatX[r].N > 0;
    if (leftOut > 0)
        text += "; " + std::to_string(leftOut) + (leftOut == 1 ? " receiver" : " receivers") +
                " hidden in the viewer left out";
    return text;
}

void AppendImage(std::ostream& html, const QImage& image, const std::string& alt) {
    const std::string uri = PngDataUri(image);
    if (uri.empty()) {
        // A failed image costs only its own place: the page goes on and names what is lacking.
        html << "<p class=\"missing\">" << Esc(alt) << ": the image could not be drawn.</p>\n";
        return;
    }
    // The URI needs no escaping, since base64 has none of the characters that WriteEscaped
    // replaces.
    html << "<img src=\"" << uri << "\" width=\"" << image.width() << "\" height=\"" << image.height() << "\" alt=\""
         << Esc(alt) << "\">\n";
}

// Row 0 of the cells holds the column heads and column 0 the row labels, so receiver r, counted
// from 0, is found in column r + 1.
void AppendGrid(std::ostream& html, const SummaryGrid& grid) {
    html << "<table class=\"grid\">\n<thead><tr><th>-</th>";
    // A receiver without a filled column gets no colour, as it has no
    // trace in the graphs or the map either.
    std::array<std::string, kReceivers> border;
    for (int r = 0; r < kReceivers; ++r) {
        // The first row below the heads decides: an empty cell there marks the receiver's whole
        // column as unfilled.
        const bool filled = !grid.cells[1][r + 1].empty();
        const TColor c = ReceiverColour(r);
        border[r] = filled ? CssColour(c) : std::string("#dddddd");
        html << (filled ? "<th style=\"background:" + CssColour(c) + ";color:" + TextOn(c) + "\">"
                        : std::string("<th>"));
        WriteEscaped(html, grid.cells[0][r + 1]);
        html << "</th>";
    }
    html << "</tr></thead>\n<tbody>\n";
    for (int row = 1; row < grid.writtenRows; ++row) {
        bool values = false;
        for (int r = 1; r <= kReceivers; ++r) values = values || !grid.cells[row][r].empty();
        // A label without a value in any receiver column is a section heading. A row with neither
        // label nor values stays an ordinary, blank row.
        const bool heading = !values && !grid.cells[row][0].empty();
        html << (heading ? "<tr class=\"head\">" : "<tr>") << "<td>";
        WriteEscaped(html, grid.cells[row][0]);
        html << "</td>";
        for (int r = 0; r < kReceivers; ++r) {
            html << "<td style=\"border-left:3px solid " << border[r] << "\">";
            WriteEscaped(html, grid.cells[row][r + 1]);
            html << "</td>";
        }
        html << "</tr>\n";
    }
    html << "</tbody></table>\n";
}

// The class names must match those written by AppendImage, AppendGrid and WriteHtmlReport. The
// white-space rules matter too: .desc and pre.log show the plain newlines written into them as
// line breaks, and the grid cells keep their runs of blanks.
const char* const kStyle = R"(
body { font-family: "DejaVu Sans", Tahoma, sans-serif; font-size: 13px; margin: 12px; color: #000; background: #fff;
       overflow-wrap: anywhere; }
h1 { font-size: 18px; margin: 0 0 4px 0; }
.meta { color: #555; margin: 2px 0; }
.title { font-family: "DejaVu Sans Mono", "Courier New", monospace; font-size: 13px; margin: 6px 0; }
.desc { white-space: pre-wrap; border: 1px solid #ccc; padding: 4px 6px; margin: 6px 0 10px 0; }
img { max-width: 100%; height: auto; box-sizing: border-box; }
.run { display: flex; flex-wrap: wrap; gap: 16px; align-items: flex-start; }
.plots { min-width: 0; }
.plots img { display: block; margin-bottom: 4px; border: 1px solid #ddd; }
.side { max-width: 100%; overflow-x: auto; }
table.grid { border-collapse: collapse; font-family: "DejaVu Sans Mono", "Courier New", monospace; font-size: 11px; }
table.grid th { padding: 2px 6px; font-weight: bold; white-space: pre; }
table.grid td { padding: 0 6px; white-space: pre; height: 14px; }
table.grid tr.head td:first-child { font-weight: bold; }
table.grid tbody tr:nth-child(even) { background: #f6f6f6; }
h2 { font-size: 15px; margin: 16px 0 6px 0; }
pre.log { border: 1px solid #ccc; padding: 4px 6px; font-size: 11px; white-space: pre-wrap; }
.missing { color: #a00; }
footer { color: #555; margin-top: 12px; font-size: 11px; }
)";

}  // namespace

void WriteHtmlReport(const tResultSet& rs, const HtmlReportInput& input, std::ostream& html) {
    const SummaryGrid grid = BuildSummaryGrid(rs);
    // The page must begin with exactly kHtmlReportHead. IsHtmlReportHead looks for it in an
    // existing file, so with another beginning a later run would not recognise this report as its
    // own kind and would refuse to replace it.
    html << "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n";
    html << "<title>Tallyscope - ";
    WriteEscaped(html, input.fileName);
    html << "</title>\n<style>" << kStyle << "</style>\n</head>\n<body>\n";
    html << "<h1>Tallyscope run report</h1>\n";
    html << "<p class=\"meta\">File: ";
    WriteEscaped(html, input.fileName);
    html << "</p>\n<p class=\"title\">";
    if (grid.filled)
        WriteEscaped(html, grid.title);
    else
        html << "No receiver has a valid fix.";
    html << "</p>\n<div class=\"desc\">";
    // Newlines go between the lines only, so the box does not start or end with an added one.
    bool firstLine = true;
    for (const std::string& line : SplitLines(rs.TestDesc)) {
        if (!firstLine) html << "\n";
        firstLine = false;
        WriteEscaped(html, line);
    }
    html << "</div>\n<p class=\"meta\">";
    WriteEscaped(html, ViewText(rs, input.view));
    html << "</p>\n";

    // The grid beside the graphs where the window is wide enough, else
    // below them; the graphs shrink to a narrow window.
    html << "<div class=\"run\">\n<div class=\"plots\">\n";
    // One set of setups serves all the graphs, so it is filled from the results and given its
    // range before the loop draws the first.
    tGraphSetups setups;
    InitGraphSetups(setups, rs);
    ApplyFixRange(setups, false);
    for (GraphId id : InPanelOrder())
        AppendImage(html, RenderViewGraph(setups[id], input.view, rs), std::string("Graph ") + RowOf(id).title);
    html << "</div>\n<div class=\"side\">\n";
    AppendGrid(html, grid);
    html << "</div>\n</div>\n";

    html << "<h2>Horizontal deviation map</h2>\n";
    // The axes are passed separately because view.axes is optional; input.mapAxes holds the choice
    // already made.
    AppendImage(html, RenderMapImage(rs, kMapImageSide, kMapImageSide, MapViewOf(input.view, input.mapAxes)),
                "Deviation map");
    html << "<h2>Distribution of the horizontal errors</h2>\n";
    AppendImage(html, RenderCdfImage(rs, kCdfImageWidth, kCdfImageHeight, input.view.hidden), "Error distribution");

    html << "<h2>Log</h2>\n<pre class=\"log\">";
    // A logged message may hold several lines; each is written with its own newline.
    for (const std::string& message : input.logged) {
        for (const std::string& line : SplitLines(message)) {
            WriteEscaped(html, line);
            html << "\n";
        }
    }
    html << "</pre>\n";
    html << "<footer>Tallyscope ";
    WriteEscaped(html, VersionText());
    html << "; generated ";
    WriteEscaped(html, input.generated);
    html << "</footer>\n</body>\n</html>\n";
}

// Holds the whole page in memory, images included, whereas RunHtmlReport streams it to the file.
std::string BuildHtmlReport(const tResultSet& rs, const HtmlReportInput& input) {
    std::ostringstream html;
    WriteHtmlReport(rs, input, html);
    return html.str();
}

// The comparison is exact, so a file starting with "<!doctype html>" in small letters does not
// count, nor does one shorter than the head.
bool IsHtmlReportHead(std::string_view head) { return head.starts_with(kHtmlReportHead); }

int RunHtmlReport(const std::string& outPath, const std::string& fileName, std::ostream& err, const ViewOptions& view,
                  const std::optional<tReference>& reference) {
    // The same rules go to CheckOutput before the load and to Open after it, so both judge the
    // path alike.
    OutputRules rules;
    rules.Protect(fileName);
    rules.isOwnKind = IsHtmlReportHead;
    rules.ownKind = "an HTML report";
    rules.force = view.force;
    // Said before the load, which may take long, and checked again when the
    // report is put in place.
    platform::OutputPlace place;
    if (const std::string refused = CheckOutput(outPath, rules, place); !refused.empty()) {
        err << "tallyscope: " << refused << "\n";
        return 1;
    }

    HtmlReportInput input;
    // toStdString gives UTF-8, the character set the page declares.
    input.fileName = FileNameToQt(fileName).toStdString();
    input.generated = QDateTime::currentDateTime().toString(Qt::ISODate).toStdString();
    // Axes given in `view` win over the stored setting.
    input.mapAxes = view.axes.value_or(StoredMapAxes());
    input.view = view;
    // Has to follow the copy above, which would otherwise overwrite the stored choice. Only the
    // copy changes, not the caller's view.
    if (view.storedHidden) input.view.hidden = StoredHiddenReceivers();
    // Registered before the load, so that its messages reach input.logged and with it the page's
    // Log section.
    RegisterLogHandler([&input](const std::string& text) { input.logged.push_back(text); });
    tResultSet results;
    results.Reference = reference;
    LoadOutcome outcome;
    const bool loaded = LoadForOutput(fileName, results, outcome, err, true);
    // The handler refers to this frame; it must not outlive it.
    RegisterLogHandler(TextHandler{});
    // A failed load ends here, before the output file is opened.
    if (!loaded) return 1;

    OutputFile file;
    std::string error = file.Open(outPath, rules);
    if (error.empty()) {
        // The callback hands each piece to the file and answers with an empty string for success
        // or the file's error text.
        CheckedOutput html([&file](const char* data, std::size_t size) {
            return file.Write(std::string_view(data, size)) ? std::string() : file.Error();
        });
        WriteHtmlReport(results, input, html);
        html.Finish();
        // Commit comes after Finish, once the page is complete, and its result replaces the empty
        // error left by Open.
        error = file.Commit();
    }
    // Failures from Open and from Commit both end here, as one line on `err`.
    if (!error.empty()) {
        err << "tallyscope: " << error << "\n";
        return 1;
    }
    return 0;
}

}  // namespace tally
