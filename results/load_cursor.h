// Where a load stopped reading a file, and the state its line reading
// carries from line to line: what the next load needs to read only what was
// appended since and still end exactly where a load of the whole file ends.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "common/files.h"
#include "results/text_decode.h"

namespace tally {

// A malformed data line, as its log line will name it. Kept as figures,
// not as the logged text: a load read in pieces at once learns the line
// numbers of its later pieces only once the earlier ones are read.
struct tSkippedLine {
    std::int64_t line = 0;   // 1-based, counting lines of every kind
    std::uint8_t field = 0;  // the first measured field that failed, 0 (TTF) to 5 (Vrms)
    bool empty = false;      // it was empty, else not a number
    bool operator==(const tSkippedLine&) const = default;
};

// State carried from one data line to the next within a load.
struct tLineState {
    std::int64_t lineNumber = 0;      // lines read, of every kind
    std::int64_t skipped = 0;         // malformed data lines
    std::vector<tSkippedLine> skips;  // the first of them
    std::array<bool, 4> named{};
    std::array<std::uint32_t, 4> nameText{};  // the name in use, once named
    bool described = false;                   // a test description line was read
    bool haveTime = false;                    // the first-time-stamp mark of the load
    double lastStampValue = 0;                // the most recent time stamp
    // Index of each text of tResultSet::Texts.
    std::unordered_map<std::string, std::uint32_t> textIndex;
};

// The stretch before a load's end that must be unchanged for a file to
// count as only grown.
constexpr std::size_t kCursorTailBytes = 4096;

struct tLoadCursor {
    bool valid = false;  // the set holds a complete load of `fileName`
    std::string fileName;
    FileVersion version;       // of the file as the load opened it
    std::uint64_t read = 0;    // bytes counted, up to the end of the last line counted
    std::string tail;          // the bytes just before `read`, to see they stay
    bool heldBack = false;     // an unterminated last line is waiting
    bool tailCounted = false;  // an unterminated last line was counted as it stood
    bool pendingCr = false;    // the last line counted ended in CR; an LF next belongs to it
    TextEncoding encoding = TextEncoding::Utf8;
    // False: the set keeps only what the figures need. The lines' details
    // (tReceiverLines::info) and the points' uncertainties are left out, as
    // an output that shows only figures never reads them.
    bool details = true;
    tLineState lines;
};

}  // namespace tally
