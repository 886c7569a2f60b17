// Linux (and other POSIX systems).
#include "common/platform/platform.h"

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>

#include <fcntl.h>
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

bool ReplaceFileContents(const std::string& path, const std::string& data) {
    std::string target = path;
    char resolved[PATH_MAX];
    struct stat st;
    bool exists = ::stat(path.c_str(), &st) == 0;
    if (exists) {
        // Write through a link to the file it names, and respect a file the
        // user made read-only.
        if (::realpath(path.c_str(), resolved) != nullptr) target = resolved;
        if (!S_ISREG(st.st_mode) || ::access(target.c_str(), W_OK) != 0) return false;
    }
    static unsigned counter = 0;
    std::string temp;
    int fd = -1;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        temp = target + ".tmp" + std::to_string(::getpid()) + "-" + std::to_string(++counter);
        fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST) break;
    }
    if (fd < 0) {
        // A writable file in a folder that takes no new files.
        if (exists && (errno == EACCES || errno == EPERM || errno == EROFS)) return RewriteInPlace(target, data);
        return false;
    }
    bool ok = WriteAll(fd, data);
    if (ok && exists) ok = ::fchmod(fd, st.st_mode & 07777) == 0;
    ok = ok && ::fsync(fd) == 0;
    ok = (::close(fd) == 0) && ok;
    if (!ok) {
        ::unlink(temp.c_str());
        return false;
    }
    if (::rename(temp.c_str(), target.c_str()) != 0) {
        const int renameError = errno;
        ::unlink(temp.c_str());
        if (exists && (renameError == EACCES || renameError == EPERM || renameError == EBUSY))
            return RewriteInPlace(target, data);
        return false;
    }
    return true;
}

namespace {

// Blocks are mapped to the page, not to the huge page: the 2 MiB stretches
// a block covers whole get huge pages, and its tail costs no more than it
// holds.
std::size_t PageSize() {
    static const std::size_t size = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    return size;
}
std::size_t RoundedUp(std::size_t bytes) { return (bytes + PageSize() - 1) & ~(PageSize() - 1); }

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

std::string LocalAppDataFolder() {
    auto withSlash = [](std::string text) { return text.empty() || text.back() == '/' ? text : text + '/'; };
    // A relative XDG_CONFIG_HOME is invalid by the XDG rules and ignored.
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    if (xdg != nullptr && xdg[0] == '/') return withSlash(xdg);
    const char* home = std::getenv("HOME");
    if (home != nullptr && home[0] != '\0') return withSlash(withSlash(home) + ".config");
    return {};
}

}  // namespace tally::platform
