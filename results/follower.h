// Following a result file as it grows. One load brings a result set up to
// date with the file: when the file only grew since the set's last load (the
// same file, longer, the bytes before the old end unchanged) only the lines
// appended since are read; anything else reads the file whole. Either way
// the statistics, offsets and log then cover the whole set (continued from
// the last load where only points were appended), so the set always equals
// what a load of the whole file gives.
//
// A last line without its line break is held back while the file is still
// changing; once a check finds the file unchanged it counts as any load of
// the whole file would count it.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "common/files.h"
#include "results/result_set.h"

namespace tally {

struct LoadOutcome {
    // The file's lines are in the result set.
    bool read = false;
    // No such file, or a folder in its place (`folder` set as well):
    // nothing was read.
    bool missing = false;
    bool folder = false;
    // Why an existing file could not be read; "not enough memory" when the
    // load could not get the memory it needs. The set is then unusable.
    std::string readError;
    bool outOfMemory = false;
    // Data lines left out because one of TTF, X, Y, H, Hrms, Vrms was empty
    // or not a number.
    int linesSkipped = 0;
    // Only lines appended since the set's last load were read.
    bool appended = false;
    // A last line without line break waits for the next load.
    bool heldBack = false;
    // The file as the load opened it.
    FileVersion version;
    // The lines the load logs, in order: those of every skipped line (the
    // first 1000), their total beyond that, then the statistics summaries.
    std::vector<std::string> log;
};

// The file is read in pieces of this size through one buffer.
constexpr std::size_t kPieceBytes = std::size_t{4} << 20;
// A whole file of at least two of these may be read by several threads at
// once, in parts cut at line starts (the last ones down to a quarter of
// this), joined in file order into exactly what one thread reading the file
// alone gives.
constexpr std::uint64_t kPartBytes = std::uint64_t{4} << 20;
// The most threads a load reads with, whatever the number of cores.
constexpr unsigned kMaxLoadThreads = 8;

struct LoadOptions {
    // Continue from the set's last load where the file only grew.
    bool follow = true;
    // False: keep only what the figures need (tLoadCursor::details). A set
    // kept otherwise is read whole.
    bool details = true;
    // A last line without line break is counted, as a load of the whole
    // file counts it, unless `holdBack` is set; then it is counted only when
    // the file is still as the last check saw it (`settledIf`).
    bool holdBack = false;
    FileVersion settledIf;
    // FirstTime and LastTime a load of the whole file starts from (a load
    // keeps them when the file has no time stamp).
    bool keepTimes = false;
    double firstTime = 0, lastTime = 0;
    // Called between pieces with the share of the file read so far.
    std::function<void(double)> progress;
    // Set from elsewhere to give up; the set is then unusable.
    const std::atomic<bool>* cancel = nullptr;
    // Bytes read at a time (tests read in tiny pieces to split lines and
    // characters everywhere).
    std::size_t pieceBytes = kPieceBytes;
    // Threads reading a whole file: 0 is the default (one per core this
    // process may use, or what the environment variable TALLY_LOAD_THREADS
    // says), 1 this thread alone.
    unsigned threads = 0;
    std::uint64_t partBytes = kPartBytes;
    // Tests: the file is split near these offsets (each moved on to the
    // next line start) instead of into shrinking parts, one thread a part
    // unless `threads` names how many read them.
    std::vector<std::uint64_t> splitAt;
    // Tests: each part is given room in the set's arrays for this many data
    // lines of each receiver, instead of a guess from its first bytes.
    std::size_t partRoom = 0;
};

// Brings `set` up to date with the named file.
LoadOutcome LoadInto(const std::string& fileName, tResultSet& set, const LoadOptions& options);

// Loads a file's bytes already in memory, whole, into `set`, taking them
// in pieces of `pieceBytes` as if read from a file.
LoadOutcome LoadBytesInto(std::string_view bytes, tResultSet& set, std::size_t pieceBytes = kPieceBytes);
// The same with the options of a load of a whole file (pieces, threads,
// parts; `follow` is ignored).
LoadOutcome LoadBytesInto(std::string_view bytes, tResultSet& set, const LoadOptions& options);

// The following of one file by a sequence of loads, which may alternate
// between result sets (the window loads into one while it shows another):
// it remembers what the newest load saw, decides when a check must load,
// and passes each load what it needs to equal a load of the whole file.
class Follower {
public:
    // True when a check that sees `now` must load: the file is not the one
    // the last load saw, or that load held a line back or failed.
    bool Due(const std::string& fileName, const FileVersion& now) const;

    // Loads into `set`; `whole` reads the file whole whatever its state.
    LoadOutcome Load(const std::string& fileName, tResultSet& set, bool whole,
                     std::function<void(double)> progress = {}, const std::atomic<bool>* cancel = nullptr);

    // How loads of the whole file are split among threads (LoadOptions);
    // tests split small files.
    void SplitWholeLoads(unsigned threads, std::uint64_t partBytes) {
        threads_ = threads;
        partBytes_ = partBytes;
    }
    // Whether the sets keep what only the window shows (LoadOptions::details);
    // a follower that shows only figures halves its memory without.
    void KeepDetails(bool keep) { details_ = keep; }

private:
    LoadOutcome Run(const std::string& fileName, tResultSet& set, LoadOptions options);

    bool loaded_ = false;
    std::string fileName_;
    FileVersion version_;
    bool heldBack_ = false;
    bool haveTimes_ = false;
    double firstTime_ = 0, lastTime_ = 0;
    unsigned threads_ = 0;
    std::uint64_t partBytes_ = kPartBytes;
    bool details_ = true;
};

}  // namespace tally
