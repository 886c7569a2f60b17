// Linux (and other POSIX systems).
#include "common/platform/platform.h"

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <new>
#include <string_view>
#include <utility>

#include <fcntl.h>
#include <sched.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace tally::platform {

namespace {

void FactsOfStat(const struct stat& st, FileFacts& facts) {
    facts.kind = S_ISREG(st.st_mode) ? FileKind::Regular : S_ISDIR(st.st_mode) ? FileKind::Folder : FileKind::Other;
    facts.device = static_cast<std::uint64_t>(st.st_dev);
    facts.inode = static_cast<std::uint64_t>(st.st_ino);
    facts.mtimeNs = static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    facts.size = static_cast<std::int64_t>(st.st_size);
}

bool WriteAll(int fd, const std::string& data) {
    std::size_t done = 0;
    while (done < data.size()) {
        ssize_t n = ::write(fd, data.data() + done, data.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    return true;
}

// Overwrites the file where it stands, for when no file can be made beside
// it. The new text is whole in memory before the first byte is written, and
// the file is cut to its length only after all of it is written.
bool RewriteInPlace(const std::string& target, const std::string& data) {
    const int fd = ::open(target.c_str(), O_WRONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return false;
    bool ok = WriteAll(fd, data);
    ok = ok && ::ftruncate(fd, static_cast<off_t>(data.size())) == 0;
    ok = ok && ::fsync(fd) == 0;
    ok = (::close(fd) == 0) && ok;
    return ok;
}

}  // namespace

std::filesystem::path PathOf(const std::string& utf8) { return std::filesystem::path(utf8); }
std::string TextOf(const std::filesystem::path& path) { return path.string(); }

bool FactsOfPath(const std::string& path, FileFacts& facts) {
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) return false;
    FactsOfStat(st, facts);
    return true;
}

bool VolumeAnswers(const std::filesystem::path& absolutePath) {
    std::filesystem::path p = absolutePath;
    // The file itself need not exist: what matters is whether the file
    // system that would hold it answers, so walk up to the nearest part of
    // the path that exists and ask its file system. Any other failure
    // (EIO, ENOTCONN, ESTALE, ...) is a mount that does not answer.
    for (;;) {
        struct statvfs vfs;
        if (::statvfs(p.c_str(), &vfs) == 0) return true;
        if (errno != ENOENT && errno != ENOTDIR && errno != EACCES) return false;
        std::filesystem::path parent = p.parent_path();
        if (parent.empty() || parent == p) return false;
        p = parent;
    }
}

bool LocalTime(std::time_t t, std::tm& local) { return ::localtime_r(&t, &local) != nullptr; }

ReadOnlyFile::~ReadOnlyFile() {
    if (handle_ >= 0) ::close(static_cast<int>(handle_));
}

std::string ReadOnlyFile::Open(const std::string& path) {
    // Not blocking: a FIFO put in the file's place must not hang the open.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        missing_ = errno == ENOENT || errno == ENOTDIR;
        return std::strerror(errno);
    }
    handle_ = fd;
    return {};
}

std::string ReadOnlyFile::Facts(FileFacts& facts) const {
    struct stat st {};
    if (::fstat(static_cast<int>(handle_), &st) != 0) return std::strerror(errno);
    FactsOfStat(st, facts);
    return {};
}

std::string ReadOnlyFile::Seek(std::uint64_t offset) {
    if (::lseek(static_cast<int>(handle_), static_cast<off_t>(offset), SEEK_SET) < 0) return std::strerror(errno);
    return {};
}

std::string ReadOnlyFile::Read(char* into, std::size_t capacity, std::size_t& got) {
    got = 0;
    for (;;) {
        const ssize_t n = ::read(static_cast<int>(handle_), into, capacity);
        if (n >= 0) {
            got = static_cast<std::size_t>(n);
            return {};
        }
        if (errno != EINTR) return std::strerror(errno);
    }
}

std::string ReadOnlyFile::ReadAt(std::uint64_t offset, char* into, std::size_t capacity, std::size_t& got) const {
    got = 0;
    for (;;) {
        const ssize_t n = ::pread(static_cast<int>(handle_), into, capacity, static_cast<off_t>(offset));
        if (n >= 0) {
            got = static_cast<std::size_t>(n);
            return {};
        }
        if (errno != EINTR) return std::strerror(errno);
    }
}

namespace {

std::string ErrnoText(int code) { return std::strerror(code); }

std::string FolderOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string NameOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Follows the links of a path that names nothing yet (a link to a missing
// file) to the name at their end, as an open that creates it would.
std::string EndOfLinks(std::string path, int& error) {
    for (int hop = 0; hop < 40; ++hop) {
        struct stat st;
        if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
        std::string to(PATH_MAX, '\0');
        const ssize_t n = ::readlink(path.c_str(), to.data(), to.size());
        if (n < 0) {
            error = errno;
            return {};
        }
        to.resize(static_cast<std::size_t>(n));
        if (!to.starts_with('/')) {
            std::string relative = FolderOf(path);
            relative += '/';
            to.insert(0, relative);
        }
        path = std::move(to);
    }
    error = ELOOP;
    return {};
}

// Twelve hex digits no other process can guess, for a new file's name.
std::string UnguessableSuffix() {
    unsigned char bytes[6] = {};
    std::size_t got = 0;
    const int fd = ::open("/dev/urandom", O_RDONLY | O_CLOEXEC);
    if (fd >= 0) {
        const ssize_t n = ::read(fd, bytes, sizeof bytes);
        got = n > 0 ? static_cast<std::size_t>(n) : 0;
        ::close(fd);
    }
    if (got < sizeof bytes) {
        // Exclusive creation still keeps the file ours; only the name is
        // easier to guess.
        timespec now{};
        ::clock_gettime(CLOCK_REALTIME, &now);
        const std::uint64_t mix = static_cast<std::uint64_t>(now.tv_nsec) ^
                                  (static_cast<std::uint64_t>(::getpid()) << 20) ^
                                  reinterpret_cast<std::uintptr_t>(&now);
        for (std::size_t i = 0; i < sizeof bytes; ++i) bytes[i] = static_cast<unsigned char>(mix >> (8 * i));
    }
    static const char digits[] = "0123456789abcdef";
    std::string text;
    for (unsigned char b : bytes) {
        text += digits[b >> 4];
        text += digits[b & 15];
    }
    return text;
}

}  // namespace

std::string ExamineOutputPlace(const std::string& path, OutputPlace& place) {
    place = OutputPlace{};
    if (path.empty()) return ErrnoText(ENOENT);
    struct stat st;
    if (::stat(path.c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode)) return ErrnoText(EISDIR);
        FactsOfStat(st, place.facts);
        if (!S_ISREG(st.st_mode)) {
            place.kind = FileKind::Other;
            place.path = path;
            place.writable = ::access(path.c_str(), W_OK) == 0;
            return {};
        }
        char resolved[PATH_MAX];
        if (::realpath(path.c_str(), resolved) == nullptr) return ErrnoText(errno);
        place.kind = FileKind::Regular;
        place.path = resolved;
        // Root may write anything: a file without any write bit is still one
        // its owner meant to keep.
        place.writable = (st.st_mode & 0222) != 0 && ::access(resolved, W_OK) == 0;
        return {};
    }
    if (errno != ENOENT) return ErrnoText(errno);
    int error = 0;
    const std::string end = EndOfLinks(path, error);
    if (end.empty()) return ErrnoText(error);
    char folder[PATH_MAX];
    if (::realpath(FolderOf(end).c_str(), folder) == nullptr) return ErrnoText(errno);
    place.kind = FileKind::Missing;
    place.path = std::string(folder) + (std::string_view(folder) == "/" ? "" : "/") + NameOf(end);
    return {};
}

NewContents::~NewContents() { Abandon(); }

std::string NewContents::Failed(long code) {
    refusedByRights_ = code == EACCES || code == EPERM || code == EROFS || code == EBUSY;
    return ErrnoText(static_cast<int>(code));
}

std::string NewContents::Begin(const OutputPlace& place, bool keepOwner) {
    Abandon();
    keepOwner_ = keepOwner;
    if (place.kind == FileKind::Other) {
        // A device or FIFO cannot be replaced, only written.
        const int fd = ::open(place.path.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
        if (fd < 0) return Failed(errno);
        handle_ = fd;
        target_ = place.path;
        return {};
    }
    const std::string folder = FolderOf(place.path);
    const std::string name = NameOf(place.path);
    int fd = -1;
    std::string temp;
    for (int attempt = 0; attempt < 20 && fd < 0; ++attempt) {
        temp = folder;
        temp += '/';
        temp += name;
        temp += '.';
        temp += UnguessableSuffix();
        temp += ".part";
        // O_EXCL: a link or file already at the name fails the open.
        fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST) break;
    }
    if (fd < 0) return Failed(errno);
    handle_ = fd;
    target_ = place.path;
    temp_ = temp;
    if (place.kind == FileKind::Regular) {
        const auto& f = place.facts;
        struct stat now;
        // The replaced file's identity is read again: the facts say only
        // which file it was, not its owner.
        if (::stat(place.path.c_str(), &now) == 0 && now.st_dev == f.device && now.st_ino == f.inode) {
            if (keepOwner && (now.st_uid != ::geteuid() || now.st_gid != ::getegid()) &&
                ::fchown(fd, now.st_uid, now.st_gid) != 0) {
                const int error = errno;
                Abandon();
                return Failed(error);
            }
            if (::fchmod(fd, now.st_mode & 07777) != 0) {
                const int error = errno;
                Abandon();
                return Failed(error);
            }
        }
    }
    return {};
}

std::string NewContents::Write(const char* data, std::size_t size) {
    if (handle_ < 0) return Failed(EBADF);
    std::size_t done = 0;
    while (done < size) {
        const ssize_t n = ::write(static_cast<int>(handle_), data + done, size - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return Failed(errno);
        }
        done += static_cast<std::size_t>(n);
    }
    return {};
}

std::string NewContents::Commit() {
    if (handle_ < 0) return Failed(EBADF);
    const int fd = static_cast<int>(handle_);
    handle_ = -1;
    int error = 0;
    // A device need not take fsync; a regular file must, or a crash could
    // leave an empty file where the old one was.
    if (!temp_.empty() && ::fsync(fd) != 0) error = errno;
    if (::close(fd) != 0 && error == 0) error = errno;
    if (error == 0 && !temp_.empty() && ::rename(temp_.c_str(), target_.c_str()) != 0) error = errno;
    if (error != 0) {
        Abandon();
        return Failed(error);
    }
    temp_.clear();
    return {};
}

void NewContents::Abandon() {
    if (handle_ >= 0) ::close(static_cast<int>(handle_));
    handle_ = -1;
    if (!temp_.empty()) ::unlink(temp_.c_str());
    temp_.clear();
}

std::string ReplaceFileContents(const std::string& path, const std::string& data) {
    OutputPlace place;
    if (std::string error = ExamineOutputPlace(path, place); !error.empty()) return error;
    if (place.kind == FileKind::Other) return "it is not a regular file";
    if (!place.writable) return "it is read-only";
    NewContents contents;
    std::string error = contents.Begin(place, true);
    if (error.empty()) error = contents.Write(data.data(), data.size());
    if (error.empty()) error = contents.Commit();
    if (error.empty()) return {};
    // A writable file in a folder that takes no new files, or one whose
    // owner a new file could not take: the file itself is rewritten.
    if (place.kind == FileKind::Regular && contents.RefusedByRights()) {
        if (RewriteInPlace(place.path, data)) return {};
        return ErrnoText(errno);
    }
    return error;
}

std::string WriteStandardOutput(const char* data, std::size_t size) {
    std::size_t done = 0;
    while (done < size) {
        const ssize_t n = ::write(STDOUT_FILENO, data + done, size - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return ErrnoText(errno);
        }
        done += static_cast<std::size_t>(n);
    }
    return {};
}

void PrepareStandardStreams() {
    for (int fd = 0; fd <= 2; ++fd) {
        if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
        // Read-only: a write to it fails as a write to a closed stream does.
        const int placeholder = ::open("/dev/null", O_RDONLY);
        if (placeholder >= 0 && placeholder != fd) {
            ::dup2(placeholder, fd);
            ::close(placeholder);
        }
    }
    ::signal(SIGXFSZ, SIG_IGN);
}

FolderLock::~FolderLock() {
    if (handle_ >= 0) ::close(static_cast<int>(handle_));
}

bool FolderLock::Acquire(const std::string& path) {
    OutputPlace place;
    const std::string folder = ExamineOutputPlace(path, place).empty() && place.kind != FileKind::Other
                                   ? FolderOf(place.path)
                                   : FolderOf(path);
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return false;
    while (::flock(fd, LOCK_EX) != 0) {
        if (errno != EINTR) {
            ::close(fd);
            return false;
        }
    }
    handle_ = fd;
    return true;
}

namespace {

std::size_t PageSize() {
    static const std::size_t size = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    return size;
}
// Blocks are mapped to the page: the 2 MiB stretches a block covers whole
// get huge pages, and its tail costs no more than it holds. A tail that
// would make the block at most an eighth larger as a whole huge page
// becomes one, so that a block just short of 2 MiB (a quarter of a million
// points) is not left to fault in 4 KiB at a time.
std::size_t RoundedUp(std::size_t bytes) {
    const std::size_t pages = (bytes + PageSize() - 1) & ~(PageSize() - 1);
    const std::size_t huge = (bytes + kAlignedBlockUnit - 1) & ~(kAlignedBlockUnit - 1);
    return huge - pages <= bytes / 8 ? huge : pages;
}

}  // namespace

void* AllocateAlignedBlock(std::size_t bytes) {
    const std::size_t size = RoundedUp(bytes);
    // Map one huge page more than needed and give back the unaligned ends,
    // so the block starts on a huge-page boundary.
    void* raw = ::mmap(nullptr, size + kAlignedBlockUnit, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (raw == MAP_FAILED) throw std::bad_alloc();
    const auto start = reinterpret_cast<std::uintptr_t>(raw);
    const auto aligned = (start + kAlignedBlockUnit - 1) & ~(std::uintptr_t{kAlignedBlockUnit} - 1);
    if (aligned > start) ::munmap(raw, aligned - start);
    const std::uintptr_t tail = aligned + size;
    const std::uintptr_t end = start + size + kAlignedBlockUnit;
    if (end > tail) ::munmap(reinterpret_cast<void*>(tail), end - tail);
#if defined(MADV_HUGEPAGE)
    ::madvise(reinterpret_cast<void*>(aligned), size, MADV_HUGEPAGE);
#endif
    return reinterpret_cast<void*>(aligned);
}

void* ResizeAlignedBlock(void* block, std::size_t oldBytes, std::size_t newBytes) {
    const std::size_t oldSize = RoundedUp(oldBytes);
    const std::size_t newSize = RoundedUp(newBytes);
    if (oldSize == newSize) return block;
#if defined(MREMAP_MAYMOVE)
    void* moved = ::mremap(block, oldSize, newSize, MREMAP_MAYMOVE);
    if (moved == MAP_FAILED) throw std::bad_alloc();
    return moved;
#else
    void* q = AllocateAlignedBlock(newBytes);
    std::memcpy(q, block, oldBytes < newBytes ? oldBytes : newBytes);
    FreeAlignedBlock(block, oldBytes);
    return q;
#endif
}

void PrefaultBlock(void* block, std::size_t bytes) {
#if defined(MADV_POPULATE_WRITE)
    const auto start = reinterpret_cast<std::uintptr_t>(block);
    const std::uintptr_t page = PageSize();
    const std::uintptr_t first = (start + page - 1) & ~(page - 1);
    const std::uintptr_t last = (start + bytes) & ~(page - 1);
    // A system without it faults the pages in one by one as before.
    if (last > first) ::madvise(reinterpret_cast<void*>(first), last - first, MADV_POPULATE_WRITE);
#else
    (void)block;
    (void)bytes;
#endif
}

void FreeAlignedBlock(void* block, std::size_t bytes) {
    if (block != nullptr) ::munmap(block, RoundedUp(bytes));
}

std::string AppDataFolder() {
    auto withSlash = [](std::string text) { return text.empty() || text.back() == '/' ? text : text + '/'; };
    // A relative XDG_CONFIG_HOME is invalid by the XDG rules and ignored.
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    if (xdg != nullptr && xdg[0] == '/') return withSlash(xdg);
    const char* home = std::getenv("HOME");
    if (home != nullptr && home[0] != '\0') return withSlash(withSlash(home) + ".config");
    return {};
}

std::vector<std::string> ProgramArguments(int argc, char** argv) {
    return argc > 1 ? std::vector<std::string>(argv + 1, argv + argc) : std::vector<std::string>{};
}

std::string SystemFontsFolder() { return {}; }

// Linux programs carry no version resource; the build's version stands.
std::string ProgramFileVersion() { return {}; }

unsigned UsableCores() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (::sched_getaffinity(0, sizeof set, &set) == 0) {
        const int count = CPU_COUNT(&set);
        if (count > 0) return static_cast<unsigned>(count);
    }
    const long online = ::sysconf(_SC_NPROCESSORS_ONLN);
    return online > 0 ? static_cast<unsigned>(online) : 1;
}

}  // namespace tally::platform
