// Reading a file's bytes as they are at the moment of reading: open, say
// which file it is, read on from any place until the end that is there now.
// A file that grows meanwhile is simply read as far as it has grown; nothing
// here depends on the size seen when it was opened.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "common/files.h"
#include "common/platform/platform.h"

namespace tally {

class FileReader {
public:
    FileReader() = default;
    FileReader(const FileReader&) = delete;
    FileReader& operator=(const FileReader&) = delete;

    // Empty on success, else why the file cannot be read.
    std::string Open(const std::string& fileName);
    // The file as it was when opened: identity, size, time.
    const FileVersion& Version() const { return version_; }
    // Continues reading at byte `offset`.
    std::string Seek(std::uint64_t offset);
    // Reads up to `capacity` bytes into `into`; `got` is 0 at the end.
    std::string Read(char* into, std::size_t capacity, std::size_t& got);
    // Reads from byte `offset` on, whatever place Read is at; several
    // threads may read one file so at once.
    std::string ReadAt(std::uint64_t offset, char* into, std::size_t capacity, std::size_t& got) const;

private:
    platform::ReadOnlyFile file_;
    FileVersion version_;
};

}  // namespace tally
