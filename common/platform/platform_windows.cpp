// Windows. Paths are UTF-8 texts in the core and UTF-16 for the system.
#include "common/platform/platform.h"

#include <io.h>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <cwctype>
#include <new>
#include <string>
#include <system_error>
#include <vector>

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
// After windows.h, which they assume.
#include <shellapi.h>
#include <shlobj.h>
#include <winver.h>

namespace tally::platform {

namespace {

// The system is called twice: once with no buffer to learn the length in UTF-16 units, then again
// to fill a string of that size. Flags of 0 mean that malformed UTF-8 is replaced rather than
// refused.
std::wstring Wide(const std::string& utf8) {
    // A length of 0 is an error to the conversion call, so empty text is answered here.
    if (utf8.empty()) return {};
    const int n = ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(n), L'\0');
    ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), wide.data(), n);
    return wide;
}

// The same two passes as Wide, in the other direction. The length is passed explicitly, so the
// count has no terminator in it and the string needs no trimming.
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
    // The low half is unsigned, so widening it brings in no sign bits that would spoil the high
    // half in the OR.
    const std::int64_t ticks = (static_cast<std::int64_t>(t.dwHighDateTime) << 32) | t.dwLowDateTime;
    // The subtraction moves the epoch before scaling to nanoseconds. A tick count of
    // 116444736010000000 leaves 10000000 ticks, which times 100 is 1000000000 ns, one second into
    // 1970. Times before 1970 come out negative.
    return (ticks - 116444736000000000LL) * 100;
}

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// Tells folders from everything else by attribute alone, so callers that may hold a device or pipe
// check GetFileType too and set the kind to Other. Volume serial and file index together identify
// the file, whatever path led to it.
void FactsOfHandle(const BY_HANDLE_FILE_INFORMATION& info, FileFacts& facts) {
    facts.kind = (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? FileKind::Folder : FileKind::Regular;
    facts.device = info.dwVolumeSerialNumber;
    facts.inode = (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
    facts.mtimeNs = UnixNs(info.ftLastWriteTime);
    facts.size = static_cast<std::int64_t>((static_cast<std::uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow);
}

// The classes keep handles as integers. Their "no handle" value, -1, is the same bit pattern as
// INVALID_HANDLE_VALUE.
HANDLE HandleOf(std::intptr_t h) { return reinterpret_cast<HANDLE>(h); }

// WriteFile takes a 32-bit count, so data goes out in pieces of at most 1 GiB: 2.5 GiB takes
// pieces of 1, 1 and 0.5 GiB. The position advances by what was really written, so a short write
// is continued from where it stopped.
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

// Writes from the start of the file without a temporary copy, so a failure part way leaves the
// file partly rewritten. NewContents is the route that avoids this.
bool WriteWhole(const std::wstring& path, DWORD disposition, const std::string& data) {
    HANDLE file =
        ::CreateFileW(path.c_str(), GENERIC_WRITE, kShareAll, nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    bool ok = WriteAll(file, data);
    // Opening with OPEN_EXISTING does not empty the file. When 40 bytes replace 100, the position
    // stands at 40 and this cuts off the old 60 that follow.
    ok = ok && ::SetEndOfFile(file);
    ok = ok && ::FlushFileBuffers(file);
    // CloseHandle comes first in the expression so that it runs even after an earlier step has
    // failed.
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
    // The type must be asked for while the handle is still open.
    const DWORD type = ::GetFileType(h);
    ::CloseHandle(h);
    if (!ok) return false;
    FactsOfHandle(info, facts);
    if (type != FILE_TYPE_DISK) facts.kind = FileKind::Other;
    return true;
}

// Finds the root of the volume that holds the path, then asks for its information with no outputs
// wanted: just the success of the call matters. A drive with no medium or a lost share fails here.
bool VolumeAnswers(const std::filesystem::path& absolutePath) {
    wchar_t root[MAX_PATH + 1];
    if (!::GetVolumePathNameW(absolutePath.c_str(), root, MAX_PATH + 1)) return false;
    return ::GetVolumeInformationW(root, nullptr, 0, nullptr, nullptr, nullptr, nullptr, 0) != 0;
}

// The Windows localtime_s takes the result first and the time second, the reverse of the C
// standard's order, and returns 0 on success.
bool LocalTime(std::time_t t, std::tm& local) { return ::localtime_s(&local, &t) == 0; }

ReadOnlyFile::~ReadOnlyFile() {
    if (handle_ != -1) ::CloseHandle(HandleOf(handle_));
}

// Returns an empty text on success and the system's message on failure, as the other methods of
// this class do. The handle is kept until the destructor closes it.
std::string ReadOnlyFile::Open(const std::string& path) {
    // Shared every way: the rig keeps writing the file, and may rename or
    // replace it, while it is read.
    HANDLE h = ::CreateFileW(Wide(path).c_str(), GENERIC_READ, kShareAll, nullptr, OPEN_EXISTING,
                             FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        const DWORD error = ::GetLastError();
        // A missing file or folder is told apart from other failures, such as denied access, so a
        // caller can treat absence differently without reading the message.
        missing_ = error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
        return ErrorText(error);
    }
    handle_ = reinterpret_cast<std::intptr_t>(h);
    return {};
}

// Asks the open handle and not the path. After the file has been replaced under its name, this
// still describes the old one, and its device and inode will differ from what FactsOfPath gives
// for the path.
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

// The end of the data is no error: the result is an empty text with got at 0. Fewer bytes than
// asked for is also a success, so callers must go by got.
std::string ReadOnlyFile::Read(char* into, std::size_t capacity, std::size_t& got) {
    got = 0;
    DWORD n = 0;
    const DWORD want = static_cast<DWORD>(std::min<std::size_t>(capacity, 1u << 30));
    if (!::ReadFile(HandleOf(handle_), into, want, &n, nullptr)) {
        const DWORD error = ::GetLastError();
        // A pipe whose writer has closed reports a broken pipe, which is its way of saying that
        // the data has ended.
        if (error == ERROR_HANDLE_EOF || error == ERROR_BROKEN_PIPE) return {};
        return ErrorText(error);
    }
    got = n;
    return {};
}

std::string ReadOnlyFile::ReadAt(std::uint64_t offset, char* into, std::size_t capacity, std::size_t& got) const {
    got = 0;
    DWORD n = 0;
    const DWORD want = static_cast<DWORD>(std::min<std::size_t>(capacity, 1u << 30));
    // On a handle opened for plain reads the offset in OVERLAPPED still
    // says where to read, and the call waits for the bytes.
    OVERLAPPED at{};
    // The 64-bit offset is split into two halves: 0x100000010 becomes Offset 0x10 and OffsetHigh
    // 1. The system also moves the handle's own position with such a read, so call Seek before
    // going back to Read.
    at.Offset = static_cast<DWORD>(offset & 0xFFFFFFFFu);
    at.OffsetHigh = static_cast<DWORD>(offset >> 32);
    if (!::ReadFile(HandleOf(handle_), into, want, &n, &at)) {
        const DWORD error = ::GetLastError();
        // With an OVERLAPPED, reading at or past the end fails with ERROR_HANDLE_EOF, where a
        // plain read would succeed with 0 bytes. Both reach the caller as got 0 and no error.
        if (error == ERROR_HANDLE_EOF || error == ERROR_BROKEN_PIPE) return {};
        return ErrorText(error);
    }
    got = n;
    return {};
}

namespace {

// The final path of an existing file, links followed, without the "\\?\"
// the system puts in front.
std::wstring FinalPath(HANDLE h) {
    std::wstring path(MAX_PATH, L'\0');
    DWORD n = ::GetFinalPathNameByHandleW(h, path.data(), static_cast<DWORD>(path.size()), FILE_NAME_NORMALIZED);
    // When the buffer is too small, the call returns the size needed with the terminator; on
    // success it returns the length without it. A path of 300 characters first gives 301, then 300
    // from the enlarged buffer.
    if (n >= path.size()) {
        path.resize(n + 1);
        n = ::GetFinalPathNameByHandleW(h, path.data(), static_cast<DWORD>(path.size()), FILE_NAME_NORMALIZED);
    }
    // Covers a failed call and a path that grew between the two calls. Callers take the empty
    // result as "unknown".
    if (n == 0 || n >= path.size()) return {};
    path.resize(n);
    // The network form must be tested first, since it also begins with the shorter prefix.
    // "\\?\UNC\srv\share\f" loses 8 characters and regains two backslashes, giving
    // "\\srv\share\f".
    if (path.starts_with(L"\\\\?\\UNC\\")) return L"\\\\" + path.substr(8);
    if (path.starts_with(L"\\\\?\\")) return path.substr(4);
    return path;
}

// The separator is dropped, so "C:\a.txt" gives "C:", and whoever joins a name to the result must
// put one back. A bare name gives the current folder.
std::wstring FolderOf(const std::wstring& path) {
    const std::size_t slash = path.find_last_of(L"\\/");
    return slash == std::wstring::npos ? std::wstring(L".") : path.substr(0, slash);
}

std::wstring UnguessableSuffix() {
    // Exclusive creation keeps the file ours whatever the name; the name
    // only needs to be hard to take first.
    static const wchar_t digits[] = L"0123456789abcdef";
    LARGE_INTEGER counter;
    ::QueryPerformanceCounter(&counter);
    std::uint64_t mix = static_cast<std::uint64_t>(counter.QuadPart) * 0x9E3779B97F4A7C15ULL ^
                        (static_cast<std::uint64_t>(::GetCurrentProcessId()) << 32) ^ ::GetTickCount64();
    std::wstring text;
    // Takes the low 48 bits four at a time, lowest first, as 12 hex digits: a mix that ends in 1af
    // starts the text with "fa1".
    for (int i = 0; i < 12; ++i, mix >>= 4) text += digits[mix & 15];
    return text;
}

}  // namespace

// Decides where output will really go before anything is written. An existing target is resolved
// to its final path, so that the rename in NewContents::Commit replaces the file a link points to
// and not the link. For a missing target its folder is resolved instead.
std::string ExamineOutputPlace(const std::string& path, OutputPlace& place) {
    place = OutputPlace{};
    if (path.empty()) return ErrorText(ERROR_PATH_NOT_FOUND);
    const std::wstring wide = Wide(path);
    HANDLE h = ::CreateFileW(wide.c_str(), 0, kShareAll, nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h != INVALID_HANDLE_VALUE) {
        BY_HANDLE_FILE_INFORMATION info;
        const bool ok = ::GetFileInformationByHandle(h, &info) != 0;
        const DWORD type = ::GetFileType(h);
        const std::wstring final = FinalPath(h);
        ::CloseHandle(h);
        // The device test comes before the look at ok, because a device can refuse to give file
        // information and still be a good place to write.
        if (type != FILE_TYPE_DISK) {
            // A device such as NUL or CON, or a pipe: written where it is.
            place.kind = FileKind::Other;
            place.path = path;
            return {};
        }
        if (!ok) return ErrorText(::GetLastError());
        if ((info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return ErrorText(ERROR_DIRECTORY);
        FactsOfHandle(info, place.facts);
        place.kind = FileKind::Regular;
        place.path = final.empty() ? path : Narrow(final);
        place.writable = (info.dwFileAttributes & FILE_ATTRIBUTE_READONLY) == 0;
        return {};
    }
    const DWORD error = ::GetLastError();
    // A missing file in an existing folder goes on from here. A missing folder gives
    // ERROR_PATH_NOT_FOUND and is returned as an error, since no folder is created.
    if (error != ERROR_FILE_NOT_FOUND) return ErrorText(error);
    if (wide.back() == L'\\' || wide.back() == L'/') return ErrorText(ERROR_DIRECTORY);
    // The colon counts as a separator for names such as "C:new.csv", where the folder is "C:", the
    // current folder of that drive.
    const std::size_t slash = wide.find_last_of(L"\\/:");
    const std::wstring folder = slash == std::wstring::npos ? std::wstring(L".") : wide.substr(0, slash + 1);
    HANDLE f = ::CreateFileW(folder.c_str(), 0, kShareAll, nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (f == INVALID_HANDLE_VALUE) return ErrorText(::GetLastError());
    std::wstring real = FinalPath(f);
    ::CloseHandle(f);
    if (real.empty()) return ErrorText(ERROR_PATH_NOT_FOUND);
    // The root of a drive already ends in a backslash, other folders do not. For "out/new.csv" the
    // folder might resolve to "C:\work\out", and the place becomes "C:\work\out\new.csv".
    if (real.back() != L'\\') real += L'\\';
    place.kind = FileKind::Missing;
    place.path = Narrow(real + wide.substr(slash == std::wstring::npos ? 0 : slash + 1));
    return {};
}

// Contents that were not committed are discarded, so an early return leaves no temporary file
// behind.
NewContents::~NewContents() { Abandon(); }

std::string NewContents::Failed(long code) {
    // Marks the failures where the folder or a holder of the file stood in the way, as opposed to,
    // say, a full disk. ReplaceFileContents tries a rewrite in place after these alone. Each
    // failure sets the mark anew.
    refusedByRights_ = code == ERROR_ACCESS_DENIED || code == ERROR_SHARING_VIOLATION || code == ERROR_WRITE_PROTECT;
    return ErrorText(static_cast<DWORD>(code));
}

// Opens the file that Write fills. For a device that is the device itself, and temp_ stays empty,
// which later tells Commit that there is nothing to flush or rename. Otherwise it is a new file
// beside the target, on the same volume, so that the final step can be a rename.
std::string NewContents::Begin(const OutputPlace& place, bool keepOwner) {
    // Drops what an earlier Begin left unfinished, so one object can be used again.
    Abandon();
    keepOwner_ = keepOwner && place.kind == FileKind::Regular;
    if (place.kind == FileKind::Other) {
        HANDLE h = ::CreateFileW(Wide(place.path).c_str(), GENERIC_WRITE, kShareAll, nullptr, OPEN_EXISTING,
                                 FILE_ATTRIBUTE_NORMAL, nullptr);
        if (h == INVALID_HANDLE_VALUE) return Failed(static_cast<long>(::GetLastError()));
        handle_ = reinterpret_cast<std::intptr_t>(h);
        target_ = place.path;
        return {};
    }
    const std::wstring target = Wide(place.path);
    const std::wstring folder = FolderOf(target);
    // Skips the folder and the separator after it: "C:\out\a.csv" has a folder of 6 characters, so
    // the name starts at 7.
    const std::wstring name = target.substr(folder.size() + (folder.size() < target.size() ? 1 : 0));
    HANDLE h = INVALID_HANDLE_VALUE;
    std::wstring temp;
    DWORD error = 0;
    for (int attempt = 0; attempt < 20 && h == INVALID_HANDLE_VALUE; ++attempt) {
        temp = folder + L"\\" + name + L"." + UnguessableSuffix() + L".part";
        // CREATE_NEW: whatever already has the name fails the open.
        h = ::CreateFileW(temp.c_str(), GENERIC_WRITE, kShareAll, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        error = h == INVALID_HANDLE_VALUE ? ::GetLastError() : 0;
        // A name already taken is worth another try with a new suffix, up to 20 in total. Other
        // errors, such as denied access, would come back each time.
        if (h == INVALID_HANDLE_VALUE && error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) break;
    }
    if (h == INVALID_HANDLE_VALUE) return Failed(static_cast<long>(error));
    handle_ = reinterpret_cast<std::intptr_t>(h);
    target_ = place.path;
    temp_ = Narrow(temp);
    return {};
}

std::string NewContents::Write(const char* data, std::size_t size) {
    if (handle_ == -1) return Failed(ERROR_INVALID_HANDLE);
    std::size_t done = 0;
    while (done < size) {
        const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(size - done, 1u << 30));
        DWORD written = 0;
        if (!::WriteFile(HandleOf(handle_), data + done, chunk, &written, nullptr))
            return Failed(static_cast<long>(::GetLastError()));
        done += written;
    }
    return {};
}

// The order matters: flush, close, then rename, so that the target's name does not pass to
// contents the disk may not have yet. Until the rename, the old target is untouched.
std::string NewContents::Commit() {
    if (handle_ == -1) return Failed(ERROR_INVALID_HANDLE);
    HANDLE h = HandleOf(handle_);
    // Cleared before the close, so that Abandon and the destructor do not close the same handle a
    // second time.
    handle_ = -1;
    DWORD error = 0;
    // Devices are left out of the flush because it fails on a console handle.
    if (!temp_.empty() && !::FlushFileBuffers(h)) error = ::GetLastError();
    if (!::CloseHandle(h) && error == 0) error = ::GetLastError();
    if (error == 0 && !temp_.empty()) {
        const std::wstring temp = Wide(temp_), target = Wide(target_);
        // ReplaceFileW keeps the replaced file's owner, rights and
        // attributes; where it cannot, the target is as it was, and a plain
        // rename still puts the contents in place.
        const bool kept = keepOwner_ && ::ReplaceFileW(target.c_str(), temp.c_str(), nullptr,
                                                       REPLACEFILE_IGNORE_MERGE_ERRORS, nullptr, nullptr);
        if (!kept && !::MoveFileExW(temp.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
            error = ::GetLastError();
    }
    // The error code was saved in a local, so the calls made by Abandon cannot overwrite it before
    // Failed reads it.
    if (error != 0) {
        Abandon();
        return Failed(static_cast<long>(error));
    }
    // The temporary name is no longer ours after the rename. Forgetting it keeps a later Abandon
    // from deleting whatever might take that name.
    temp_.clear();
    return {};
}

void NewContents::Abandon() {
    if (handle_ != -1) ::CloseHandle(HandleOf(handle_));
    handle_ = -1;
    if (!temp_.empty()) ::DeleteFileW(Wide(temp_).c_str());
    temp_.clear();
}

// Goes through Begin, Write and Commit so that readers see the old or the new contents, and falls
// back to a rewrite in place when rights or sharing forbid that.
std::string ReplaceFileContents(const std::string& path, const std::string& data) {
    OutputPlace place;
    if (std::string error = ExamineOutputPlace(path, place); !error.empty()) return error;
    if (place.kind == FileKind::Other) return "it is not a regular file";
    // Checked here because replacing by rename could otherwise get round the read-only attribute.
    if (!place.writable) return "it is read-only";
    NewContents contents;
    std::string error = contents.Begin(place, true);
    if (error.empty()) error = contents.Write(data.data(), data.size());
    if (error.empty()) error = contents.Commit();
    if (error.empty()) return {};
    // A writable file in a folder that takes no new files: the file itself
    // is rewritten.
    if (place.kind == FileKind::Regular && contents.RefusedByRights()) {
        if (WriteWhole(Wide(place.path), OPEN_EXISTING, data)) return {};
        return ErrorText(::GetLastError());
    }
    return error;
}

std::string WriteStandardOutput(const char* data, std::size_t size) {
    // Through the C runtime, so text mode's line ends stay as they were.
    std::size_t done = 0;
    while (done < size) {
        // The limit also keeps the count within the int that _write returns.
        const unsigned chunk = static_cast<unsigned>(std::min<std::size_t>(size - done, 1u << 30));
        const int n = ::_write(1, data + done, chunk);
        if (n < 0) return std::strerror(errno);
        // In text mode each line feed goes out as two bytes, but the result still counts bytes of
        // data, so it can be added to the position.
        done += static_cast<std::size_t>(n);
    }
    return {};
}

namespace {

// A process started without standard streams gets a null handle here, which differs from the value
// for a failed call. Both mean that nothing was given.
bool StreamGiven(DWORD which) {
    const HANDLE h = ::GetStdHandle(which);
    return h != nullptr && h != INVALID_HANDLE_VALUE;
}

// Points a C runtime stream and the system's standard handle at the console.
void ToConsole(DWORD which, int descriptor) {
    const HANDLE console = ::CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                         nullptr, OPEN_EXISTING, 0, nullptr);
    if (console == INVALID_HANDLE_VALUE) return;
    // On success the descriptor owns the console handle, and closing the descriptor closes it too.
    // On failure the handle is still ours to close. When fd is not the wanted number, _dup2 makes
    // a separate copy before fd is closed.
    const int fd = ::_open_osfhandle(reinterpret_cast<std::intptr_t>(console), 0);
    if (fd < 0) {
        ::CloseHandle(console);
        return;
    }
    if (fd != descriptor) {
        ::_dup2(fd, descriptor);
        ::_close(fd);
    }
    ::SetStdHandle(which, reinterpret_cast<HANDLE>(::_get_osfhandle(descriptor)));
}

}  // namespace

// Windows keeps no numbered descriptors for files to take, and has no
// file-size signal. The program is built for the desktop, so it starts with
// no console: typed at a command prompt, what a mode prints would be lost.
// It takes the prompt's console then, for the streams not redirected.
void PrepareStandardStreams() {
    const bool out = StreamGiven(STD_OUTPUT_HANDLE), err = StreamGiven(STD_ERROR_HANDLE);
    // Nothing changes when both streams are given, when the program has a console already, or when
    // the parent has none to share. With the output redirected to a file, just the error stream
    // goes to the console.
    if ((out && err) || ::GetConsoleWindow() != nullptr || !::AttachConsole(ATTACH_PARENT_PROCESS)) return;
    if (!out) ToConsole(STD_OUTPUT_HANDLE, 1);
    if (!err) ToConsole(STD_ERROR_HANDLE, 2);
}

// A mutex belongs to the thread that took it, so the lock must be destroyed on the thread that
// called Acquire or the release fails.
FolderLock::~FolderLock() {
    if (handle_ != -1) {
        ::ReleaseMutex(HandleOf(handle_));
        ::CloseHandle(HandleOf(handle_));
    }
}

// Waits without limit while another holder has the folder. False therefore means that the lock
// could not be made or waited for, not that it is busy.
bool FolderLock::Acquire(const std::string& path) {
    // Folders take no byte-range locks here; a named mutex per folder
    // serves every process of the session instead.
    OutputPlace place;
    // The resolved path makes different routes to one folder, such as a relative path or a link,
    // lead to the same lock. If it cannot be resolved, the path is used as given.
    std::wstring folder = FolderOf(Wide(ExamineOutputPlace(path, place).empty() ? place.path : path));
    // Windows ignores case and takes either slash, so "C:\Data" and "c:/data" must both become
    // "c:/data" before hashing.
    std::transform(folder.begin(), folder.end(), folder.begin(),
                   [](wchar_t c) { return c == L'\\' ? L'/' : static_cast<wchar_t>(::towlower(c)); });
    std::uint64_t hash = 1469598103934665603ULL;
    // Hashing gives a short name without backslashes, which a mutex name may not contain after its
    // prefix. Each process must reach the same name, so a change to the folding, the hash or the
    // prefix stops old and new builds from excluding each other.
    for (wchar_t c : folder) hash = (hash ^ static_cast<std::uint64_t>(c)) * 1099511628211ULL;
    const std::wstring name = L"Local\\Tallyscope-folder-" + std::to_wstring(hash);
    HANDLE m = ::CreateMutexW(nullptr, FALSE, name.c_str());
    if (m == nullptr) return false;
    const DWORD got = ::WaitForSingleObject(m, INFINITE);
    // An owner that died without releasing still leaves its lock ours.
    if (got != WAIT_OBJECT_0 && got != WAIT_ABANDONED) {
        ::CloseHandle(m);
        return false;
    }
    handle_ = reinterpret_cast<std::intptr_t>(m);
    return true;
}

void* AllocateAlignedBlock(std::size_t bytes) {
    // VirtualAlloc gives zeroed memory on 64 KiB boundaries; ask for one
    // unit more and use the aligned part.
    const std::size_t size = bytes + kAlignedBlockUnit;
    void* raw = ::VirtualAlloc(nullptr, size, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
    if (raw == nullptr) throw std::bad_alloc();
    const auto start = reinterpret_cast<std::uintptr_t>(raw);
    // Adding a unit and rounding down lands above start even when start is aligned, which leaves
    // room for the pointer stored below the block. The unit must be a power of two. If it were
    // 0x200000, a start of 0x10000 would give 0x200000, and a start of 0x200000 would give
    // 0x400000, with the requested bytes still inside the reservation.
    const auto aligned = (start + kAlignedBlockUnit) & ~(std::uintptr_t{kAlignedBlockUnit} - 1);
    // The base of the whole reservation sits just before the block.
    reinterpret_cast<void**>(aligned)[-1] = raw;
    return reinterpret_cast<void*>(aligned);
}

// Moves the block even when it shrinks, so the old pointer is dead afterwards. If the allocation
// throws, the old block is intact and still the caller's. Bytes beyond the old size are zero.
void* ResizeAlignedBlock(void* block, std::size_t oldBytes, std::size_t newBytes) {
    void* moved = AllocateAlignedBlock(newBytes);
    std::memcpy(moved, block, oldBytes < newBytes ? oldBytes : newBytes);
    FreeAlignedBlock(block, oldBytes);
    return moved;
}

// Committed pages fault in as they are first written; nothing to ask for.
void PrefaultBlock(void*, std::size_t) {}

void FreeAlignedBlock(void* block, std::size_t) {
    // Releasing needs the base address the system returned, not the aligned one, and a size of 0.
    // The pointer must therefore come from AllocateAlignedBlock.
    if (block != nullptr) ::VirtualFree(static_cast<void**>(block)[-1], 0, MEM_RELEASE);
}

std::string AppDataFolder() {
    // The environment's name for it first, as Windows programs read it (and
    // as a test or a portable setup moves it); else the shell's.
    std::wstring folder;
    // A relative value is passed over, since it would mean a different place with each working
    // folder.
    if (const wchar_t* set = ::_wgetenv(L"APPDATA"); set != nullptr && std::filesystem::path(set).is_absolute())
        folder = set;
    if (folder.empty()) {
        wchar_t shell[MAX_PATH];
        if (!::SHGetSpecialFolderPathW(nullptr, shell, CSIDL_APPDATA, FALSE)) return {};
        folder = shell;
    }
    std::string text = Narrow(folder);
    // The result ends in a separator so that a name can be appended directly. Empty stays empty,
    // which tells the caller that no folder was found.
    if (!text.empty() && text.back() != '\\' && text.back() != '/') text += '\\';
    return text;
}

std::string SystemFontsFolder() {
    wchar_t folder[MAX_PATH];
    if (!::SHGetSpecialFolderPathW(nullptr, folder, CSIDL_FONTS, FALSE)) return {};
    return Narrow(folder);
}

// Windows builds argv in the ANSI code page, which can lose characters, so the UTF-16 command line
// is split again and turned into UTF-8. The program's own name is left out. If splitting fails,
// argv is used as it is.
std::vector<std::string> ProgramArguments(int argc, char** argv) {
    int count = 0;
    LPWSTR* wide = ::CommandLineToArgvW(::GetCommandLineW(), &count);
    if (wide == nullptr) return argc > 1 ? std::vector<std::string>(argv + 1, argv + argc) : std::vector<std::string>{};
    std::vector<std::string> args;
    for (int i = 1; i < count; ++i) args.push_back(Narrow(wide[i]));
    ::LocalFree(wide);
    return args;
}

std::string ProgramFileVersion() {
    std::wstring self(32768, L'\0');
    const DWORD length = ::GetModuleFileNameW(nullptr, self.data(), static_cast<DWORD>(self.size()));
    // A length equal to the buffer size means that the path was cut short.
    if (length == 0 || length >= self.size()) return {};
    self.resize(length);
    DWORD ignored = 0;
    const DWORD size = ::GetFileVersionInfoSizeW(self.c_str(), &ignored);
    if (size == 0) return {};
    std::string block(size, '\0');
    if (!::GetFileVersionInfoW(self.c_str(), 0, size, block.data())) return {};
    struct Translation {
        WORD language;
        WORD codePage;
    };
    // VerQueryValueW returns pointers into block, so block must stay alive and unchanged until the
    // version has been copied out.
    Translation* translations = nullptr;
    UINT bytes = 0;
    if (!::VerQueryValueW(block.data(), L"\\VarFileInfo\\Translation", reinterpret_cast<void**>(&translations),
                          &bytes) ||
        bytes < sizeof(Translation))
        return {};
    // Version strings are filed under language and code page in hex: 0x0409 with 0x04b0 gives
    // "\StringFileInfo\040904b0\FileVersion". The first translation listed is the one used.
    wchar_t key[64];
    ::swprintf(key, 64, L"\\StringFileInfo\\%04x%04x\\FileVersion", translations[0].language, translations[0].codePage);
    wchar_t* text = nullptr;
    UINT chars = 0;
    if (!::VerQueryValueW(block.data(), key, reinterpret_cast<void**>(&text), &chars) || chars == 0) return {};
    // The count includes the terminator, which would otherwise end up inside the text, so trailing
    // nulls are removed next.
    std::wstring version(text, chars);
    while (!version.empty() && version.back() == L'\0') version.pop_back();
    return Narrow(version);
}

unsigned UsableCores() {
    DWORD_PTR process = 0, system = 0;
    // The mask holds the cores this process may run on, which can be fewer than the machine has.
    // It is zero when the process has threads in several processor groups, and then the system's
    // count is used.
    if (::GetProcessAffinityMask(::GetCurrentProcess(), &process, &system) && process != 0) {
        unsigned count = 0;
        // Each step clears the lowest set bit: 1011 becomes 1010, then 1000, then 0, which counts
        // 3.
        for (; process != 0; process &= process - 1) ++count;
        return count;
    }
    SYSTEM_INFO info;
    ::GetSystemInfo(&info);
    return info.dwNumberOfProcessors > 0 ? info.dwNumberOfProcessors : 1;
}

}  // namespace tally::platform
