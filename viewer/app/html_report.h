// A run as one self-contained HTML document to hand on: the title line and
// description, the summary grid in the receivers' colours, the graphs and
// the deviation map as embedded PNG images, the load's log, and the
// program version and generation time. No external files or scripts.
// Needs a QGuiApplication (offscreen will do).
#pragma once

#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "results/result_set.h"
#include "viewer/graph/map_drawing.h"
#include "viewer/graph/view_options.h"

namespace tally {

struct HtmlReportInput {
    std::string fileName;             // as given
    std::vector<std::string> logged;  // the load's log messages
    std::string generated;            // generation time text
    MapAxes mapAxes = MapAxes::XNorth;
    // The graphs' size, zoom and range, the map's frame and the receivers
    // left out, as --export draws them.
    ViewOptions view;
};

// The whole document, UTF-8, written in pieces.
void WriteHtmlReport(const tResultSet& rs, const HtmlReportInput& input, std::ostream& html);
std::string BuildHtmlReport(const tResultSet& rs, const HtmlReportInput& input);

// Every report starts with this; only a file that does may be replaced by
// a new report unless forced.
inline constexpr std::string_view kHtmlReportHead = "<!DOCTYPE html>";
bool IsHtmlReportHead(std::string_view head);

// Loads the file as the report does and writes the document to outPath by
// the rules every output follows (never onto the result file, never over a
// file that is no HTML report unless `view.force`), drawn as `view` says,
// with the receivers hidden in the viewer left out unless it says
// otherwise. 0 on success; else 1 with a one-line message on `err` (missing
// or unreadable file as the report says it, a refused output, or an output
// that cannot be written, with why).
int RunHtmlReport(const std::string& outPath, const std::string& fileName, std::ostream& err,
                  const ViewOptions& view = {}, const std::optional<tReference>& reference = std::nullopt);

}  // namespace tally
