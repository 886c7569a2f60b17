// Bodies of the fuzz targets, shared by the libFuzzer executables and the
// regression test that replays every input the fuzzers have found.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tally::fuzz {

// Load bytes as a result file, then compute everything the viewer and the
// report show from the result set.
void LoadOne(const std::uint8_t* data, std::size_t size);
// Parse bytes as a settings file and read every key back.
void IniOne(const std::uint8_t* data, std::size_t size);
// Field splitting and number parsing/formatting on arbitrary text.
void NumbersOne(const std::uint8_t* data, std::size_t size);

}  // namespace tally::fuzz
