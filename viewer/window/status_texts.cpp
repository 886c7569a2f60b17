/*
 * Words the status and log lines about a result file from its name, its load count and the outcome
 * of the load.
 */
#include "viewer/window/status_texts.h"

#include "common/text.h"
#include "results/report.h"

namespace tally {

std::string AbsentFileText(const std::string& fileName, bool folder) {
    return folder ? fileName + " is a folder" : "File not found: " + fileName;
}

std::string LoadedText(const std::string& fileName, int loadCount, const LoadOutcome& outcome) {
    if (!outcome.read) return LoadFailureText(fileName, outcome);
    std::string text = fileName + " loaded: " + IntStrGrouped(loadCount);
    // With a count of 12 and one skipped line, "a.txt" gives "a.txt loaded: 12 (1 malformed line
    // skipped)"; with none skipped the bracket is left out.
    if (outcome.linesSkipped > 0)
        text += " (" + IntStrGrouped(outcome.linesSkipped) +
                (outcome.linesSkipped == 1 ? " malformed line" : " malformed lines") + " skipped)";
    return text;
}

std::string LoadedLogText(const std::string& fileName, int loadCount) {
    return "Loaded result file: " + fileName + "; LoadCount " + IntStrGrouped(loadCount);
}

}  // namespace tally
