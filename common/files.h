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

// The modification time at the file system's full resolution together with
// the size; the auto-reload compares both so that changes within one
// two-second stamp step are not missed.
struct FileVersion {
    bool present = false;
    std::int64_t mtimeNs = 0;
    std::int64_t size = 0;
};
FileVersion FileVersionOf(const std::string& path);

}  // namespace tally
