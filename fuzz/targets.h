// Bodies of the fuzz targets, shared by the libFuzzer executables and the
// regression test that replays every input the fuzzers have found.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tally::fuzz {

// Load bytes as a result file and check the result set; for one input in 16
// also the grid built from it, for one in 64 that the report agrees.
void LoadOne(const std::uint8_t* data, std::size_t size);
// The same with the grid's and the report's checks for every input (for the
// replay of kept inputs).
void LoadWithReportOne(const std::uint8_t* data, std::size_t size);
// Parse bytes as a settings file and read every key back.
void IniOne(const std::uint8_t* data, std::size_t size);
// A settings file as found, read at a start and written back at the end of
// the run twice: every key comes back, no section is doubled, a second save
// changes nothing.
void SettingsCycleOne(const std::uint8_t* data, std::size_t size);
// Field splitting and number parsing/formatting on arbitrary text.
void NumbersOne(const std::uint8_t* data, std::size_t size);

}  // namespace tally::fuzz
