#include "common/files.h"

#include <ctime>
#include <filesystem>
#include <system_error>

#include "common/platform/platform.h"

namespace fs = std::filesystem;

namespace tally {

namespace {

// Absolute form against the current directory; empty when that fails (an
// empty path, or no current directory).
fs::path Absolute(const std::string& path) {
    if (path.empty()) return {};
    std::error_code ec;
    fs::path result = fs::absolute(platform::PathOf(path), ec);
    if (ec) return {};
    return result;
}

bool FactsOf(const std::string& path, platform::FileFacts& facts) {
    if (!DriveReady(path)) return false;
    return platform::FactsOfPath(platform::TextOf(Absolute(path)), facts);
}

}  // namespace

bool DriveReady(const std::string& path) {
    fs::path p = Absolute(path);
    if (p.empty()) return false;
    return platform::VolumeAnswers(p);
}

bool FolderExists(const std::string& path) {
    platform::FileFacts facts;
    return FactsOf(path, facts) && facts.kind == platform::FileKind::Folder;
}

bool MakeFolders(const std::string& path) {
    if (path.empty()) return false;
    std::error_code ec;
    fs::create_directories(platform::PathOf(path), ec);
    return !ec && fs::is_directory(platform::PathOf(path), ec);
}

bool FileThere(const std::string& path) {
    // Only regular files count: a directory is no file, and a pipe or device
    // would block or never end when read whole.
    platform::FileFacts facts;
    return FactsOf(path, facts) && facts.kind == platform::FileKind::Regular;
}

bool EnsureFolderOf(const std::string& filePath) {
    std::string folder = platform::TextOf(platform::PathOf(filePath).parent_path());
    // A bare file name lives in the current directory.
    if (folder.empty()) folder = ".";
    if (!FolderExists(folder)) MakeFolders(folder);
    return FolderExists(folder);
}

std::int32_t FileStamp(const std::string& path) {
    platform::FileFacts facts;
    if (!FactsOf(path, facts) || facts.kind != platform::FileKind::Regular) return -1;
    // Whole seconds, rounded down also before 1970.
    std::int64_t seconds = facts.mtimeNs / 1000000000;
    if (facts.mtimeNs % 1000000000 < 0) --seconds;
    std::time_t t = static_cast<std::time_t>(seconds);
    std::tm local{};
    if (!platform::LocalTime(t, local)) return -1;
    int year = local.tm_year + 1900;
    // The packed form holds the years 1980 to 2107 only.
    if (year < 1980 || year > 2107) return -1;
    std::uint32_t packed =
        (static_cast<std::uint32_t>(year - 1980) << 25) | (static_cast<std::uint32_t>(local.tm_mon + 1) << 21) |
        (static_cast<std::uint32_t>(local.tm_mday) << 16) | (static_cast<std::uint32_t>(local.tm_hour) << 11) |
        (static_cast<std::uint32_t>(local.tm_min) << 5) | (static_cast<std::uint32_t>(local.tm_sec / 2) & 0x1F);
    return static_cast<std::int32_t>(packed);
}

std::string WithTrailingSlash(const std::string& text) {
    if (text.empty() || text.back() == '/') return text;
    return text + '/';
}

FileVersion FileVersionOf(const std::string& path) {
    FileVersion version;
    platform::FileFacts facts;
    if (!FactsOf(path, facts) || facts.kind != platform::FileKind::Regular) return version;
    version.present = true;
    version.device = facts.device;
    version.inode = facts.inode;
    version.mtimeNs = facts.mtimeNs;
    version.size = facts.size;
    return version;
}

bool FileChangedSince(const FileVersion& now, const FileVersion& last) {
    if (!now.present) return false;
    return !(now == last);
}

}  // namespace tally
