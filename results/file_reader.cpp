#include "results/file_reader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace tally {

FileReader::~FileReader() {
    if (fd_ >= 0) ::close(fd_);
}

std::string FileReader::Open(const std::string& fileName) {
    // Not blocking: a FIFO put in the file's place must not hang the open.
    fd_ = ::open(fileName.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd_ < 0) return std::strerror(errno);
    struct stat st {};
    if (::fstat(fd_, &st) != 0) return std::strerror(errno);
    if (S_ISDIR(st.st_mode)) return "is a folder";
    if (!S_ISREG(st.st_mode)) return "not a regular file";
    version_.present = true;
    version_.device = static_cast<std::uint64_t>(st.st_dev);
    version_.inode = static_cast<std::uint64_t>(st.st_ino);
    version_.mtimeNs = static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    version_.size = static_cast<std::int64_t>(st.st_size);
    return {};
}

std::string FileReader::Seek(std::uint64_t offset) {
    if (::lseek(fd_, static_cast<off_t>(offset), SEEK_SET) < 0) return std::strerror(errno);
    return {};
}

std::string FileReader::Read(char* into, std::size_t capacity, std::size_t& got) {
    got = 0;
    for (;;) {
        const ssize_t n = ::read(fd_, into, capacity);
        if (n >= 0) {
            got = static_cast<std::size_t>(n);
            return {};
        }
        if (errno != EINTR) return std::strerror(errno);
    }
}

}  // namespace tally
