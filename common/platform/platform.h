// What the core asks of the operating system, in one place. Paths are UTF-8
// texts. Linux and Windows each have their own implementation; everything
// else in the core is plain C++.
#pragma once

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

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
    // The same from byte `offset` on, whatever place Read is at: threads
    // that read parts of one file share the handle this way.
    std::string ReadAt(std::uint64_t offset, char* into, std::size_t capacity, std::size_t& got) const;

private:
    std::intptr_t handle_ = -1;
    bool missing_ = false;
};

// What an output path names once its links are followed to their end.
struct OutputPlace {
    // The file to write. A regular or missing file is named by its real
    // folder; a special file (device, FIFO) by the path as given.
    std::string path;
    // Missing, Regular or Other (a folder is no place to write).
    FileKind kind = FileKind::Missing;
    FileFacts facts;       // when it exists
    bool writable = true;  // an existing file its mode and the user's rights let us write
};
// Empty when `path` can name an output, else why not ("Is a directory",
// "No such file or directory", ...).
std::string ExamineOutputPlace(const std::string& path, OutputPlace& place);

// New contents for an output place, made whole before anything there
// changes. A regular or missing file gets a new file with an unpredictable
// name, created exclusively in the same folder (a link planted at that name
// is never followed), which replaces it by rename only once all of it is on
// the disk; a special file is written where it is. Dropped unfinished, the
// new file is removed and the place is as it was.
class NewContents {
public:
    NewContents() = default;
    NewContents(const NewContents&) = delete;
    NewContents& operator=(const NewContents&) = delete;
    ~NewContents();

    // Each gives empty on success, else why it failed.
    // `keepOwner`: the new file takes the replaced file's owner and group
    // too (its mode it always takes), or Begin fails.
    std::string Begin(const OutputPlace& place, bool keepOwner);
    std::string Write(const char* data, std::size_t size);
    std::string Commit();
    // Removes the new file, leaving the place as it was.
    void Abandon();
    // Whether the last failure was a matter of rights: the folder takes no
    // new file, the owner could not be kept, the name could not be replaced.
    bool RefusedByRights() const { return refusedByRights_; }

private:
    std::string Failed(long code);

    std::intptr_t handle_ = -1;
    bool refusedByRights_ = false;
    bool keepOwner_ = false;
    std::string target_;
    std::string temp_;  // empty when written in place
};

// Replaces a file's contents as one step through NewContents. A link is
// written through to the file it names, keeping that file's owner and mode;
// a read-only file is refused. Where the folder takes no new file or the
// owner cannot be kept, the file is rewritten in place. Empty on success,
// else why it failed.
std::string ReplaceFileContents(const std::string& path, const std::string& data);

// Holds other processes' read-modify-write of the files in one folder off
// until it is released (an advisory lock, so only those that ask wait).
class FolderLock {
public:
    FolderLock() = default;
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;
    ~FolderLock();
    // Waits for the lock of the folder holding `path`. False when no lock
    // can be had there (the caller then goes on without one).
    bool Acquire(const std::string& path);

private:
    std::intptr_t handle_ = -1;
};

// Writes all of the bytes to standard output, or gives why not.
std::string WriteStandardOutput(const char* data, std::size_t size);

// For a program whose outputs must not go astray: a standard stream that
// was closed gets a placeholder that refuses writes (so no file opened later
// takes its number and receives what was meant for it), and a file that
// reaches the size limit fails its write instead of ending the program.
void PrepareStandardStreams();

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
// empty when there is none: $XDG_CONFIG_HOME or ~/.config on Linux, the
// roaming application data (%APPDATA%) on Windows.
std::string AppDataFolder();

// The program's arguments after its name, as UTF-8 texts where the system
// has them as UTF-16 (Windows hands main() the ANSI code page's form, which
// loses any character outside it); elsewhere the bytes as given.
std::vector<std::string> ProgramArguments(int argc, char** argv);

// The system's folder of font files where programs that read font files
// themselves need it named (Windows); empty elsewhere.
std::string SystemFontsFolder();

// The file version in the running program's own version resource; empty
// where there is none.
std::string ProgramFileVersion();

// The cores this process may run on (its affinity, which a container, a
// job object or taskset may make fewer than the machine has); at least 1.
unsigned UsableCores();

}  // namespace tally::platform
