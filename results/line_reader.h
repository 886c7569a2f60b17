// Reads decoded lines of a result file into a result set: classifies each
// line, takes the test description, and appends one point per data line to
// six sets of its receiver together with what its details text needs. The
// state it carries from line to line lives in the set's cursor, so text
// appended to the file later continues where the last lines left off.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "results/line_scan.h"
#include "results/result_set.h"

namespace tally {

// A file of garbage could otherwise log millions of lines, each held in the
// log (and by the report) until the load returns.
constexpr std::size_t kMaxSkipMessages = 1000;

// A text of kilobytes is no name that repeats line by line (a repeat on
// the receiver's next line is caught before the look-up): longer texts are
// added to tResultSet::Texts each time, never kept in the cursor's index,
// where they would be held twice.
constexpr std::size_t kIndexedTextBytes = 4096;

// The log line of a malformed data line.
std::string SkipMessage(const tSkippedLine& skip);

class LineReader {
public:
    explicit LineReader(tResultSet& rs) : rs_(rs), st_(rs.Cursor.lines), details_(rs.Cursor.details) {}

    // Reads every line of `text`; a last line without a line break counts
    // as a line. A leading LF is skipped when the line before ended in CR.
    void Read(std::string_view text);

    // Makes room for this many more data lines of receiver r at once, so
    // that the arrays do not grow by doubling (and hold both copies).
    void Reserve(int r, std::size_t moreLines);

private:
    void DataLine(std::size_t begin, std::size_t end);
    void TakeLastStamp();
    std::uint32_t TextIndex(std::string_view text);
    std::uint32_t FixTextIndex(int r, std::string_view text);
    bool Padded(std::string_view f) const;
    bool FieldFloat(std::string_view f, double& value) const;
    double FieldFloatDef(std::string_view f, double def) const;
    std::int32_t FieldInt(std::string_view f) const;

    tResultSet& rs_;
    tLineState& st_;
    const bool details_;  // as the set keeps them
    ScannedLine line_;
    // Where the fast conversions may read past a field's end: fields lying
    // in the text being read, up to kPaddedReadBytes before its end.
    std::uintptr_t paddedBegin_ = 0, paddedEnd_ = 0;
    // Every field of the line being read lies there: decided once per line.
    bool linePadded_ = false;
    DataFields fields_;
    // The last time stamp seen but not yet converted (sets without
    // details): a view into the text being read.
    std::string_view lastStamp_;
    // The fix text each receiver's last line gave, as an index into
    // tResultSet::Texts: lines repeat it, and a look-up costs a copy.
    std::array<std::int64_t, 4> lastFixText_{-1, -1, -1, -1};
};

}  // namespace tally
