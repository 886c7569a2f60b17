// Windows. Paths are UTF-8 texts in the core and UTF-16 for the system.
#include "common/platform/platform.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <string>
#include <system_error>

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <shlobj.h>
#include <windows.h>

namespace tally::platform {

namespace {

std::wstring Wide(const std::string& utf8) {
    if (utf8.empty()) return {};
    const int n = ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(n), L'\0');
    ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), wide.data(), n);
    return wide;
}

std::string Narrow(const std::wstring& wide) {
    if (wide.empty()) return {};
    const int n =
        ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0, nullptr, nullptr);
    std::string utf8(static_cast<std::size_t>(n), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), utf8.data(), n, nullptr, nullptr);
    return utf8;
}

std::string ErrorText(DWORD code) { return std::system_category().message(static_cast<int>(code)); }

// FILETIME counts 100 ns from 1601; the core counts from 1970.
std::int64_t UnixNs(const FILETIME& t) {
    const std::int64_t ticks = (static_cast<std::int64_t>(t.dwHighDateTime) << 32) | t.dwLowDateTime;
    return (ticks - 116444736000000000LL) * 100;
}

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

void FactsOfHandle(const BY_HANDLE_FILE_INFORMATION& info, FileFacts& facts) {
    facts.kind = (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? FileKind::Folder : FileKind::Regular;
    facts.device = info.dwVolumeSerialNumber;
    facts.inode = (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
    facts.mtimeNs = UnixNs(info.ftLastWriteTime);
    facts.size = static_cast<std::int64_t>((static_cast<std::uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow);
}

HANDLE HandleOf(std::intptr_t h) { return reinterpret_cast<HANDLE>(h); }

bool WriteAll(HANDLE file, const std::string& data) {
    std::size_t done = 0;
    while (done < data.size()) {
        const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(data.size() - done, 1u << 30));
        DWORD written = 0;
        if (!::WriteFile(file, data.data() + done, chunk, &written, nullptr)) return false;
        done += written;
    }
    return true;
}

bool WriteWhole(const std::wstring& path, DWORD disposition, const std::string& data) {
    HANDLE file = ::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    bool ok = WriteAll(file, data);
    ok = ok && ::SetEndOfFile(file);
    ok = ok && ::FlushFileBuffers(file);
    ok = ::CloseHandle(file) && ok;
    return ok;
}

}  // namespace

std::filesystem::path PathOf(const std::string& utf8) { return std::filesystem::path(Wide(utf8)); }
std::string TextOf(const std::filesystem::path& path) { return Narrow(path.wstring()); }

bool FactsOfPath(const std::string& path, FileFacts& facts) {
    // Asking for no access still opens folders and files others hold open.
    HANDLE h =
        ::CreateFileW(Wide(path).c_str(), 0, kShareAll, nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    BY_HANDLE_FILE_INFORMATION info;
    const bool ok = ::GetFileInformationByHandle(h, &info) != 0;
    const DWORD type = ::GetFileType(h);
    ::CloseHandle(h);
    if (!ok) return false;
    FactsOfHandle(info, facts);
    if (type != FILE_TYPE_DISK) facts.kind = FileKind::Other;
    return true;
}

bool VolumeAnswers(const std::filesystem::path& absolutePath) {
    wchar_t root[MAX_PATH + 1];
    if (!::GetVolumePathNameW(absolutePath.c_str(), root, MAX_PATH + 1)) return false;
    return ::GetVolumeInformationW(root, nullptr, 0, nullptr, nullptr, nullptr, nullptr, 0) != 0;
}

bool LocalTime(std::time_t t, std::tm& local) { return ::localtime_s(&local, &t) == 0; }

ReadOnlyFile::~ReadOnlyFile() {
    if (handle_ != -1) ::CloseHandle(HandleOf(handle_));
}

std::string ReadOnlyFile::Open(const std::string& path) {
    // Shared every way: the rig keeps writing the file, and may rename or
    // replace it, while it is read.
    HANDLE h = ::CreateFileW(Wide(path).c_str(), GENERIC_READ, kShareAll, nullptr, OPEN_EXISTING,
                             FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        const DWORD error = ::GetLastError();
        missing_ = error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
        return ErrorText(error);
    }
    handle_ = reinterpret_cast<std::intptr_t>(h);
    return {};
}

std::string ReadOnlyFile::Facts(FileFacts& facts) const {
    BY_HANDLE_FILE_INFORMATION info;
    if (!::GetFileInformationByHandle(HandleOf(handle_), &info)) return ErrorText(::GetLastError());
    FactsOfHandle(info, facts);
    if (::GetFileType(HandleOf(handle_)) != FILE_TYPE_DISK) facts.kind = FileKind::Other;
    return {};
}

std::string ReadOnlyFile::Seek(std::uint64_t offset) {
    LARGE_INTEGER to;
    to.QuadPart = static_cast<LONGLONG>(offset);
    if (!::SetFilePointerEx(HandleOf(handle_), to, nullptr, FILE_BEGIN)) return ErrorText(::GetLastError());
    return {};
}

std::string ReadOnlyFile::Read(char* into, std::size_t capacity, std::size_t& got) {
    got = 0;
    DWORD n = 0;
    const DWORD want = static_cast<DWORD>(std::min<std::size_t>(capacity, 1u << 30));
    if (!::ReadFile(HandleOf(handle_), into, want, &n, nullptr)) {
        const DWORD error = ::GetLastError();
        if (error == ERROR_HANDLE_EOF || error == ERROR_BROKEN_PIPE) return {};
        return ErrorText(error);
    }
    got = n;
    return {};
}

bool ReplaceFileContents(const std::string& path, const std::string& data) {
    std::wstring target = Wide(path);
    const DWORD attributes = ::GetFileAttributesW(target.c_str());
    const bool exists = attributes != INVALID_FILE_ATTRIBUTES;
    if (exists) {
        if ((attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY)) != 0) return false;
        // Write through a link to the file it names.
        std::error_code ec;
        const std::filesystem::path resolved = std::filesystem::canonical(std::filesystem::path(target), ec);
        if (!ec) target = resolved.wstring();
    }
    static unsigned counter = 0;
    std::wstring temp;
    for (int attempt = 0; attempt < 100; ++attempt) {
        temp = target + L".tmp" + std::to_wstring(::GetCurrentProcessId()) + L"-" + std::to_wstring(++counter);
        if (WriteWhole(temp, CREATE_NEW, data)) break;
        const DWORD error = ::GetLastError();
        ::DeleteFileW(temp.c_str());
        temp.clear();
        if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) break;
    }
    if (temp.empty())
        // A writable file in a folder that takes no new files.
        return exists && WriteWhole(target, OPEN_EXISTING, data);
    if (!::MoveFileExW(temp.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        ::DeleteFileW(temp.c_str());
        return exists && WriteWhole(target, OPEN_EXISTING, data);
    }
    return true;
}

void* AllocateAlignedBlock(std::size_t bytes) {
    // VirtualAlloc gives zeroed memory on 64 KiB boundaries; ask for one
    // unit more and use the aligned part.
    const std::size_t size = bytes + kAlignedBlockUnit;
    void* raw = ::VirtualAlloc(nullptr, size, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
    if (raw == nullptr) throw std::bad_alloc();
    const auto start = reinterpret_cast<std::uintptr_t>(raw);
    const auto aligned = (start + kAlignedBlockUnit) & ~(std::uintptr_t{kAlignedBlockUnit} - 1);
    // The base of the whole reservation sits just before the block.
    reinterpret_cast<void**>(aligned)[-1] = raw;
    return reinterpret_cast<void*>(aligned);
}

void* ResizeAlignedBlock(void* block, std::size_t oldBytes, std::size_t newBytes) {
    void* moved = AllocateAlignedBlock(newBytes);
    std::memcpy(moved, block, oldBytes < newBytes ? oldBytes : newBytes);
    FreeAlignedBlock(block, oldBytes);
    return moved;
}

// Committed pages fault in as they are first written; nothing to ask for.
void PrefaultBlock(void*, std::size_t) {}

void FreeAlignedBlock(void* block, std::size_t) {
    if (block != nullptr) ::VirtualFree(static_cast<void**>(block)[-1], 0, MEM_RELEASE);
}

std::string LocalAppDataFolder() {
    wchar_t folder[MAX_PATH];
    if (!::SHGetSpecialFolderPathW(nullptr, folder, CSIDL_LOCAL_APPDATA, FALSE)) return {};
    std::string text = Narrow(folder);
    if (!text.empty() && text.back() != '\\' && text.back() != '/') text += '\\';
    return text;
}

}  // namespace tally::platform
