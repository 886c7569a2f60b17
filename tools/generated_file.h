// Writing a generated result file to disk in pieces of about a megabyte, so
// that a file of any size needs no more memory than one piece.
#pragma once

#include <cstdint>
#include <fstream>
#include <limits>
#include <string>

#include "tools/result_generator.h"

namespace tally::tools {

// Writes the description line and then rounds until `rounds` rounds or, when
// `minBytes` is above 0, at least that many bytes are written. False when
// the file cannot be written.
inline bool WriteGeneratedFile(const std::string& path, ResultGenerator& gen, long long rounds,
                               std::uint64_t minBytes = 0) {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    if (!file) return false;
    std::string chunk = gen.DescriptionLine();
    std::uint64_t written = 0;
    for (long long i = 0; i < rounds && (minBytes == 0 || written + chunk.size() < minBytes); ++i) {
        gen.AppendRound(chunk);
        if (chunk.size() > (1u << 20)) {
            file.write(chunk.data(), static_cast<std::streamsize>(chunk.size()));
            written += chunk.size();
            chunk.clear();
        }
    }
    file.write(chunk.data(), static_cast<std::streamsize>(chunk.size()));
    file.close();
    return static_cast<bool>(file);
}

constexpr long long kAllRounds = std::numeric_limits<long long>::max();

}  // namespace tally::tools
