/*
 * Opens a regular file, records its identity, and passes reads on to the platform's file object,
 * with an empty string meaning success throughout.
 */
#include "results/file_reader.h"

namespace tally {

std::string FileReader::Open(const std::string& fileName) {
    if (std::string why = file_.Open(fileName); !why.empty()) return why;
    platform::FileFacts facts;
    if (std::string why = file_.Facts(facts); !why.empty()) return why;
    // Tested before the general refusal so that a folder gets its own message.
    if (facts.kind == platform::FileKind::Folder) return "is a folder";
    if (facts.kind != platform::FileKind::Regular) return "not a regular file";
    // Filled only after every check has passed, so a refused file leaves the version untouched.
    version_.present = true;
    version_.device = facts.device;
    version_.inode = facts.inode;
    version_.mtimeNs = facts.mtimeNs;
    version_.size = facts.size;
    return {};
}

std::string FileReader::Seek(std::uint64_t offset) { return file_.Seek(offset); }

std::string FileReader::Read(char* into, std::size_t capacity, std::size_t& got) {
    return file_.Read(into, capacity, got);
}

std::string FileReader::ReadAt(std::uint64_t offset, char* into, std::size_t capacity, std::size_t& got) const {
    return file_.ReadAt(offset, into, capacity, got);
}

}  // namespace tally
