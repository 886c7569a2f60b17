// A run as one self-contained HTML document to hand on: the title line and
// description, the summary grid in the receivers' colours, the five graphs
// and the deviation map as embedded PNG images, the load's log, and the
// program version and generation time. No external files or scripts.
// Needs a QGuiApplication (offscreen will do).
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "results/result_set.h"

namespace tally {

struct HtmlReportInput {
    std::string fileName;             // as given
    std::vector<std::string> logged;  // the load's log messages
    std::string generated;            // generation time text
};

// The whole document, UTF-8.
std::string BuildHtmlReport(const tResultSet& rs, const HtmlReportInput& input);

// Loads the file as the report does and writes the document to outPath.
// 0 on success; else 1 with a one-line message on `err` (missing or
// unreadable file as the report says it, or an output that cannot be
// written).
int RunHtmlReport(const std::string& outPath, const std::string& fileName, std::ostream& err);

}  // namespace tally
