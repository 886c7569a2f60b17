// The machine-readable form of a run: one JSON object with the file's time
// range, description and, per receiver with a filled grid column, its
// counts, raw and cleaned statistics and accuracy figures. For pipelines
// that gate firmware on a run.
#pragma once

#include <optional>
#include <ostream>
#include <string>

#include "results/result_set.h"

namespace tally {

// "YYYY-MM-DDTHH:MM:SS.sss" of a day-based date-time, as the file wrote it
// (no zone); empty for a value no calendar date can hold.
std::optional<std::string> IsoDateTimeText(double dateTime);

// The object as text (one line, UTF-8; invalid bytes in names become
// U+FFFD). `timesRead` says whether the load read any time stamp; without
// one first_time and last_time are null.
std::string ResultJsonText(const tResultSet& rs, const std::string& fileName, int skippedLines, bool timesRead);

// Loads the file into a result set of its own and prints the object and a
// line break on `out`. Exit code and messages on `err` as the report's: 0
// when the file was read and `out` took the text, else 1.
int RunJsonReport(const std::string& fileName, std::ostream& out, std::ostream& err,
                  const std::optional<tReference>& reference = std::nullopt);

}  // namespace tally
