// What the core asks of the operating system, in one place. Paths are UTF-8
// texts. Linux and Windows each have their own implementation; everything
// else in the core is plain C++.
#pragma once

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <filesystem>
#include <string>

namespace tally::platform {

// The path a UTF-8 text names, and back.
std::filesystem::path PathOf(const std::string& utf8);
std::string TextOf(const std::filesystem::path& path);

enum class FileKind { Missing, Regular, Folder, Other };

// What a path names, following links.
struct FileFacts {
    FileKind kind = FileKind::Missing;
    // Together, which file it is: a file renamed over another differs here.
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    // Last write, in nanoseconds since 1970 at the file system's resolution.
    std::int64_t mtimeNs = 0;
    std::int64_t size = 0;
};

// False when the path cannot be asked (it is missing or out of reach).
bool FactsOfPath(const std::string& path, FileFacts& facts);

// Whether the file system that holds `path` (or would hold it) answers.
bool VolumeAnswers(const std::filesystem::path& absolutePath);

bool LocalTime(std::time_t t, std::tm& local);

// A file open for reading. Opening never blocks on a pipe put in a file's
// place, and never stops others from writing, renaming or deleting it.
class ReadOnlyFile {
public:
    ReadOnlyFile() = default;
    ReadOnlyFile(const ReadOnlyFile&) = delete;
    ReadOnlyFile& operator=(const ReadOnlyFile&) = delete;
    ~ReadOnlyFile();

    // Each gives empty on success, else why it failed.
    std::string Open(const std::string& path);
    // After a failed Open: whether it failed for want of the file.
    bool WasMissing() const { return missing_; }
    std::string Facts(FileFacts& facts) const;
    std::string Seek(std::uint64_t offset);
    // Up to `capacity` bytes into `into`; `got` is 0 at the end.
    std::string Read(char* into, std::size_t capacity, std::size_t& got);

private:
    std::intptr_t handle_ = -1;
    bool missing_ = false;
};

// Replaces a file's contents as one step: a new file beside it, renamed over
// it, so a crash or a full disk midway leaves the old file. A link is
// written through to the file it names; a read-only file is refused. Where
// no file can be made beside it, it is rewritten in place. False on failure.
bool ReplaceFileContents(const std::string& path, const std::string& data);

// Large zeroed blocks aligned to 2 MiB, so the system can back them with
// huge pages. Throws std::bad_alloc.
void* AllocateAlignedBlock(std::size_t bytes);
// Moves a block's pages to a block of the new size where the system can (no
// copy, and never both sizes at once); else allocates, copies and frees.
void* ResizeAlignedBlock(void* block, std::size_t oldBytes, std::size_t newBytes);
// Faults in the pages wholly inside [block, block + bytes) in one call where
// the system can; elsewhere they fault in one by one as they are written.
void PrefaultBlock(void* block, std::size_t bytes);
void FreeAlignedBlock(void* block, std::size_t bytes);
inline constexpr std::size_t kAlignedBlockUnit = std::size_t{2} << 20;

// The per-user folder for application settings, ending in a separator;
// empty when there is none.
std::string LocalAppDataFolder();

}  // namespace tally::platform
