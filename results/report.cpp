/*
 * Loads a data file and writes its summary grid and log lines as plain text. RunReport passes one
 * result set through LoadForOutput to WriteReport; a failed load is told on the error stream and
 * leaves the output stream untouched.
 */
#include "results/report.h"

#include <exception>

#include "common/text.h"
#include "results/load.h"
#include "results/summary_grid.h"

namespace tally {

std::string LoadFailureText(const std::string& fileName, const LoadOutcome& outcome) {
    if (outcome.folder) return fileName + " is a folder";
    if (outcome.missing) return "Data file " + fileName + " does not exist!";
    return "Could not read " + fileName + ": " + outcome.readError;
}

bool LoadForOutput(const std::string& fileName, tResultSet& results, LoadOutcome& outcome, std::ostream& err, bool log,
                   bool details) {
    try {
        LoadOptions options;
        options.follow = false;
        options.details = details;
        outcome = LoadInto(fileName, results, options);
    } catch (const std::exception& e) {
        // After a throw the caller's outcome may still hold an earlier state, so it is reset and
        // given only the exception's text.
        outcome = LoadOutcome();
        outcome.readError = e.what();
    }
    if (!outcome.read) {
        err << LoadFailureText(fileName, outcome) << "\n";
        return false;
    }
    if (log) LogLoadLines(outcome);
    return true;
}

void WriteReport(const tResultSet& results, const std::vector<std::string>& logged, std::ostream& out) {
    const SummaryGrid grid = BuildSummaryGrid(results);
    // An unfilled grid still gets its title line, left empty, so the rows start on the second line
    // either way.
    out << (grid.filled ? grid.title : std::string()) << "\n";
    for (int row = 0; row < grid.writtenRows; ++row) {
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
    // Errors of buffered writes may show in the stream's state only after this flush, and
    // RunReport takes its exit code from that state.
    out.flush();
}

int RunReport(const std::string& fileName, std::ostream& out, std::ostream& err,
              const std::optional<tReference>& reference) {
    tResultSet results;
    results.Reference = reference;
    LoadOutcome outcome;
    if (!LoadForOutput(fileName, results, outcome, err, false, false)) return 1;
    WriteReport(results, outcome.log, out);
    // The caller knows the stream and says why it failed.
    return out ? 0 : 1;
}

}  // namespace tally
