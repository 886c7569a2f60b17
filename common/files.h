// File and folder checks. Each first makes sure the file system holding the
// path answers, so a file on an unavailable mount reads as absent without an
// error and without a long wait.
#pragma once

#include <cstdint>
#include <string>

namespace tally {

bool DriveReady(const std::string& path);
bool FolderExists(const std::string& path);
bool MakeFolders(const std::string& path);
bool FileThere(const std::string& path);
bool EnsureFolderOf(const std::string& filePath);
// Last-write time in local time, packed as a FAT date-time (2-second
// resolution); -1 when there is no stamp.
std::int32_t FileStamp(const std::string& path);
// Appends the platform's path separator unless the text is empty or already
// ends with one.
std::string WithTrailingSlash(const std::string& text);

// Which file a name stands for (device and inode), its size and its
// modification time at the file system's full resolution. Any difference
// counts as a change, an older time as much as a newer one: a file renamed
// over the watched one, or an older copy put in its place, is another file.
struct FileVersion {
    bool present = false;
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::int64_t mtimeNs = 0;
    std::int64_t size = 0;

    bool SameFileAs(const FileVersion& other) const {
        return present && other.present && device == other.device && inode == other.inode;
    }
    bool operator==(const FileVersion&) const = default;
};
FileVersion FileVersionOf(const std::string& path);

// True when `now` is not the version `last` describes; a missing file is
// never a change to load.
bool FileChangedSince(const FileVersion& now, const FileVersion& last);

}  // namespace tally
