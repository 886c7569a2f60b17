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

// State carried from one data line to the next within a load.
struct tLineState {
    std::int64_t lineNumber = 0;            // lines read, of every kind
    std::int64_t skipped = 0;               // malformed data lines
    std::vector<std::string> skipMessages;  // the first of them, as logged
    std::array<bool, 4> named{};
    std::array<std::uint32_t, 4> nameText{};  // the name in use, once named
    bool haveTime = false;                    // the first-time-stamp mark of the load
    double lastStampValue = 0;                // the most recent time stamp
    // Index of each text of tResultSet::Texts.
    std::unordered_map<std::string, std::uint32_t> textIndex;
};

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
    tLineState lines;
};

}  // namespace tally
