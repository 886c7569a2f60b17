#include "common/files.h"

#include <cerrno>
#include <ctime>
#include <filesystem>
#include <system_error>

#include <sys/stat.h>
#include <sys/statvfs.h>

namespace fs = std::filesystem;

namespace tally {

namespace {

// Absolute form against the current directory; empty when that fails (an
// empty path, or no current directory).
fs::path Absolute(const std::string& path) {
    if (path.empty())
        return {};
    std::error_code ec;
    fs::path result = fs::absolute(fs::path(path), ec);
    if (ec)
        return {};
    return result;
}

bool StatOf(const std::string& path, struct stat& st) {
    if (!DriveReady(path))
        return false;
    return ::stat(Absolute(path).c_str(), &st) == 0;
}

}  // namespace

bool DriveReady(const std::string& path) {
    fs::path p = Absolute(path);
    if (p.empty())
        return false;
    // The file itself need not exist: what matters is whether the file
    // system that would hold it answers, so walk up to the nearest part of
    // the path that exists and ask its file system. Any other failure
    // (EIO, ENOTCONN, ESTALE, ...) is a mount that does not answer.
    for (;;) {
        struct statvfs vfs;
        if (::statvfs(p.c_str(), &vfs) == 0)
            return true;
        if (errno != ENOENT && errno != ENOTDIR && errno != EACCES)
            return false;
        fs::path parent = p.parent_path();
        if (parent.empty() || parent == p)
            return false;
        p = parent;
    }
}

bool FolderExists(const std::string& path) {
    struct stat st;
    return StatOf(path, st) && S_ISDIR(st.st_mode);
}

bool MakeFolders(const std::string& path) {
    if (path.empty())
        return false;
    std::error_code ec;
    fs::create_directories(fs::path(path), ec);
    return !ec && fs::is_directory(fs::path(path), ec);
}

bool FileThere(const std::string& path) {
    // Only regular files count: a directory is no file, and a pipe or device
    // would block or never end when read whole.
    struct stat st;
    return StatOf(path, st) && S_ISREG(st.st_mode);
}

bool EnsureFolderOf(const std::string& filePath) {
    std::string folder = fs::path(filePath).parent_path().string();
    // A bare file name lives in the current directory.
    if (folder.empty())
        folder = ".";
    if (!FolderExists(folder))
        MakeFolders(folder);
    return FolderExists(folder);
}

std::int32_t FileStamp(const std::string& path) {
    struct stat st;
    if (!StatOf(path, st) || !S_ISREG(st.st_mode))
        return -1;
    std::time_t t = st.st_mtim.tv_sec;
    std::tm local{};
    if (::localtime_r(&t, &local) == nullptr)
        return -1;
    int year = local.tm_year + 1900;
    // The packed form holds the years 1980 to 2107 only.
    if (year < 1980 || year > 2107)
        return -1;
    std::uint32_t packed = (static_cast<std::uint32_t>(year - 1980) << 25) |
                           (static_cast<std::uint32_t>(local.tm_mon + 1) << 21) |
                           (static_cast<std::uint32_t>(local.tm_mday) << 16) |
                           (static_cast<std::uint32_t>(local.tm_hour) << 11) |
                           (static_cast<std::uint32_t>(local.tm_min) << 5) |
                           (static_cast<std::uint32_t>(local.tm_sec / 2) & 0x1F);
    return static_cast<std::int32_t>(packed);
}

std::string WithTrailingSlash(const std::string& text) {
    if (text.empty() || text.back() == '/')
        return text;
    return text + '/';
}

FileVersion FileVersionOf(const std::string& path) {
    FileVersion version;
    struct stat st;
    if (!StatOf(path, st) || !S_ISREG(st.st_mode))
        return version;
    version.present = true;
    version.device = static_cast<std::uint64_t>(st.st_dev);
    version.inode = static_cast<std::uint64_t>(st.st_ino);
    version.mtimeNs = static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    version.size = static_cast<std::int64_t>(st.st_size);
    return version;
}

bool FileChangedSince(const FileVersion& now, const FileVersion& last) {
    if (!now.present)
        return false;
    return !(now == last);
}

}  // namespace tally
