#include "results/report.h"

#include <exception>
#include <vector>

#include "common/logger.h"
#include "common/text.h"
#include "results/load.h"
#include "results/summary_grid.h"

namespace tally {

int RunReport(const std::string& fileName, std::ostream& out, std::ostream& err) {
    std::vector<std::string> logged;
    RegisterLogHandler([&logged](const std::string& text) { logged.push_back(text); });
    LoadOutcome outcome;
    try {
        outcome = LoadResultFile(fileName);
    } catch (const std::exception& e) {
        outcome.read = false;
        outcome.readError = e.what();
    }
    // The handler refers to this frame; it must not outlive it.
    RegisterLogHandler(TextHandler{});

    if (outcome.missing) {
        err << "Data file " << fileName << " does not exist!\n";
        return 1;
    }
    if (!outcome.read) {
        err << "Cannot read " << fileName << ": " << outcome.readError << "\n";
        return 1;
    }

    const SummaryGrid grid = BuildSummaryGrid();
    out << (grid.filled ? grid.title : std::string()) << "\n";
    for (int row = 0; row < kGridWrittenRows; ++row) {
        for (int col = 0; col < kGridColumns; ++col) {
            if (col > 0) out << '\t';
            out << grid.cells[row][col];
        }
        out << "\n";
    }
    out << "\n";
    for (const std::string& text : logged) {
        for (const std::string& line : SplitLines(text)) out << line << "\n";
    }
    out.flush();
    return 0;
}

}  // namespace tally
