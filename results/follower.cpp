#include "results/follower.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <limits>
#include <mutex>
#include <new>
#include <optional>
#include <stdexcept>
#include <system_error>

#include "common/at_once.h"
#include "common/logger.h"
#include "common/platform/platform.h"
#include "results/file_reader.h"
#include "results/line_reader.h"
#include "results/load_parts.h"
#include "results/load_passes.h"

namespace tally {
namespace {

constexpr std::size_t kTailBytes = kCursorTailBytes;
// The shortest data line that adds a point ("1,,,,0,0,0,0,0,0" and a line
// break): no file can hold more data lines than its size over this.
constexpr std::size_t kShortestDataLine = 17;

struct OutOfMemory {};
struct Cancelled {};
struct NotUtf8 {};    // a file taken as UTF-8 so far holds a byte that is not
struct Abandoned {};  // another part of the load failed first
// A part did not end at a line's end after all (the file changed under the
// load): read it again in one thread.
struct PartsDisagree {};

// Feeds a file's bytes, piece by piece, to the line reader: only complete
// lines are decoded and read, straight from the piece they arrived in; only
// the bytes of an unfinished line at a piece's end are kept, to be completed
// by the next piece. (UTF-16, rare, is gathered in a buffer first: a unit
// can be split between pieces.)
class Feeder {
public:
    Feeder(tResultSet& rs, std::uint64_t start) : rs_(rs), reader_(rs), origin_(start), start_(start) {}

    // The first bytes of a file read whole: a byte-order mark decides the
    // encoding, else UTF-8 until a byte says otherwise.
    void DecideEncoding(std::string_view first, bool forceWindows1252) {
        tLoadCursor& c = rs_.Cursor;
        auto starts = [&](std::string_view mark) { return first.substr(0, mark.size()) == mark; };
        if (starts("\xEF\xBB\xBF")) {
            c.encoding = TextEncoding::Utf8Bom;
            skip_ = 3;
        } else if (starts("\xFF\xFE")) {
            c.encoding = TextEncoding::Utf16Le;
            skip_ = 2;
        } else if (starts("\xFE\xFF")) {
            c.encoding = TextEncoding::Utf16Be;
            skip_ = 2;
        } else {
            c.encoding = forceWindows1252 ? TextEncoding::Windows1252 : TextEncoding::Utf8;
        }
    }

    void Feed(std::string_view bytes) {
        const TextEncoding e = rs_.Cursor.encoding;
        if (e == TextEncoding::Utf16Le || e == TextEncoding::Utf16Be) {
            pending_.append(bytes);
            const std::size_t end = EndOfLastUtf16Line(pending_, e);
            if (end == 0) return;
            Count(std::string_view(pending_).substr(0, end));
            pending_.erase(0, end);
            return;
        }
        if (!pending_.empty()) {
            // The line begun in an earlier piece ends at the first break.
            const std::size_t at = bytes.find_first_of("\r\n");
            if (at == std::string_view::npos) {
                pending_.append(bytes);
                return;
            }
            pending_.append(bytes.substr(0, at + 1));
            bytes.remove_prefix(at + 1);
            Count(pending_);
            pending_.clear();
        }
        const std::size_t at = bytes.find_last_of("\r\n");
        const std::size_t end = at == std::string_view::npos ? 0 : at + 1;
        if (end > 0) Count(bytes.substr(0, end));
        pending_.assign(bytes.substr(end));
    }

    // The bytes of an unterminated last line, or none.
    bool HasPending() const { return !pending_.empty(); }
    std::size_t PendingSize() const { return pending_.size(); }
    void CountPending() {
        Count(pending_);
        pending_.clear();
    }
    std::uint64_t Counted() const { return start_; }
    void Reserve(std::uint64_t end) {
        // After the first piece: each receiver's share of the lines so far,
        // spread over the bytes up to `end`, bounded by what they can hold.
        if (start_ == origin_ || end <= start_) return;
        const double scale = static_cast<double>(end - origin_) / static_cast<double>(start_ - origin_);
        const std::uint64_t most = (end - origin_) / kShortestDataLine + 1;
        for (int r = 0; r < kReceivers; ++r) {
            const double have = static_cast<double>(rs_.StatX[r].Pnt.size());
            const double want = std::min(static_cast<double>(most), have * scale * 1.02 + 64);
            reader_.Reserve(r, static_cast<std::size_t>(want - have));
        }
    }

private:
    // Where the last whole UTF-16 line of `p` ends, 0 when none does.
    static std::size_t EndOfLastUtf16Line(std::string_view p, TextEncoding e) {
        // Units start at even places of the file; `p` starts at one.
        const std::size_t lo = e == TextEncoding::Utf16Le ? 0 : 1;
        for (std::size_t i = (p.size() & ~std::size_t{1}); i >= 2; i -= 2) {
            const auto a = static_cast<unsigned char>(p[i - 2 + lo]);
            const auto b = static_cast<unsigned char>(p[i - 1 - lo]);
            if (b == 0 && (a == '\r' || a == '\n')) return i;
        }
        return 0;
    }

    void Count(std::string_view raw) {
        std::string_view bytes = raw;
        if (start_ == 0 && skip_ > 0) bytes.remove_prefix(std::min(skip_, bytes.size()));
        std::string_view text;
        if (!DecodePiece(bytes, rs_.Cursor.encoding, storage_, text)) throw NotUtf8{};
        reader_.Read(text);
        start_ += raw.size();
        std::string& tail = rs_.Cursor.tail;
        if (raw.size() >= kTailBytes) {
            tail.assign(raw.substr(raw.size() - kTailBytes));
        } else {
            tail.append(raw);
            if (tail.size() > kTailBytes) tail.erase(0, tail.size() - kTailBytes);
        }
    }

    tResultSet& rs_;
    LineReader reader_;
    std::uint64_t origin_;  // file offset the feeding began at
    std::uint64_t start_;   // file offset of the first byte not counted yet
    std::size_t skip_ = 0;
    std::string pending_;  // the bytes of an unfinished line
    std::string storage_;  // the text of bytes that needed decoding
};

// Whether the set can continue from its last load: the same file, grown or
// unchanged, with the bytes before the old end as they were.
bool CanContinue(const tLoadCursor& c, const std::string& fileName, FileReader& file) {
    const FileVersion& now = file.Version();
    if (!c.valid || c.fileName != fileName || c.read == 0 || !now.SameFileAs(c.version)) return false;
    const bool unchanged = now.size == c.version.size && now.mtimeNs == c.version.mtimeNs;
    const bool grown = now.size > c.version.size && now.mtimeNs >= c.version.mtimeNs;
    if (!unchanged && !(grown && !c.tailCounted)) return false;
    if (c.tail.size() > c.read) return false;
    if (!file.Seek(c.read - c.tail.size()).empty()) return false;
    std::string check(c.tail.size(), '\0');
    std::size_t have = 0;
    while (have < check.size()) {
        std::size_t got = 0;
        if (!file.Read(check.data() + have, check.size() - have, got).empty() || got == 0) return false;
        have += got;
    }
    return check == c.tail;
}

struct Source {
    FileReader* file = nullptr;
    std::string_view bytes;  // when not from a file
};

// Once the last bytes are fed: counts an unterminated last line or holds
// it back.
void EndOfFile(Feeder& feeder, tLoadCursor& c, const Source& src, std::uint64_t size, bool countTail,
               const LoadOptions& options) {
    c.heldBack = false;
    if (feeder.HasPending()) {
        // A file that grew while it was read was not as the check saw it.
        const bool grewMeanwhile = src.file && options.holdBack && feeder.Counted() + feeder.PendingSize() != size;
        if (countTail && !grewMeanwhile) {
            feeder.CountPending();
            c.tailCounted = true;
        } else {
            c.heldBack = true;
        }
    }
    c.read = feeder.Counted();
}

// A writer faster than the reader would keep the read going for ever;
// what lies beyond this is read by the next load.
std::uint64_t ReadLimit(std::uint64_t size) {
    return size + std::max<std::uint64_t>(size / 4, std::uint64_t{16} << 20);
}

std::uint64_t SourceSize(const Source& src) {
    return src.file ? static_cast<std::uint64_t>(std::max<std::int64_t>(src.file->Version().size, 0))
                    : src.bytes.size();
}

// One pass over the source from the set's cursor (or from the start).
void ReadPieces(tResultSet& rs, const Source& src, bool whole, bool forceWindows1252, bool countTail,
                const LoadOptions& options, LoadOutcome& outcome) {
    tLoadCursor& c = rs.Cursor;
    const std::uint64_t from = whole ? 0 : c.read;
    const std::uint64_t size = SourceSize(src);
    Feeder feeder(rs, from);

    if (src.file == nullptr) {
        feeder.DecideEncoding(src.bytes, forceWindows1252);
        const std::size_t pieceBytes = std::max<std::size_t>(options.pieceBytes, 1);
        for (std::size_t at = 0; at < src.bytes.size(); at += pieceBytes) {
            feeder.Feed(src.bytes.substr(at, pieceBytes));
            if (at == 0) feeder.Reserve(size);
        }
    } else {
        if (const std::string e = src.file->Seek(from); !e.empty()) throw std::runtime_error(e);
        // A check that finds a few lines appended reads them into a small
        // buffer: zeroing pieces of megabytes would cost more than the lines.
        const std::uint64_t expected = size > from ? size - from : 0;
        const std::uint64_t pieceBytes = std::max<std::size_t>(options.pieceBytes, 1);
        std::string piece(static_cast<std::size_t>(std::min<std::uint64_t>(pieceBytes, expected + 65536)), '\0');
        // The mark is decided on the first three bytes, however few the
        // first reads bring.
        constexpr std::size_t kMarkBytes = 3;
        bool decided = !whole;
        std::string head;
        auto decide = [&](std::string_view bytes) {
            feeder.DecideEncoding(bytes, forceWindows1252);
            decided = true;
            feeder.Feed(bytes);
            feeder.Reserve(size);
        };
        const std::uint64_t stopAt = ReadLimit(size);
        std::uint64_t at = from;
        for (; at < stopAt;) {
            if (options.cancel != nullptr && options.cancel->load()) throw Cancelled{};
            std::size_t got = 0;
            if (const std::string e = src.file->Read(piece.data(), piece.size(), got); !e.empty())
                throw std::runtime_error(e);
            if (got == 0) break;
            at += got;
            const std::string_view bytes(piece.data(), got);
            if (decided) {
                feeder.Feed(bytes);
            } else if (head.empty() && bytes.size() >= kMarkBytes) {
                decide(bytes);
            } else {
                head.append(bytes);
                if (head.size() >= kMarkBytes) decide(head);
            }
            if (options.progress && size > 0)
                options.progress(std::min(1.0, static_cast<double>(feeder.Counted()) / static_cast<double>(size)));
        }
        if (!decided && !head.empty()) decide(head);
    }
    EndOfFile(feeder, c, src, size, countTail, options);
    outcome.heldBack = c.heldBack;
}

// --- A whole load in parts, read at once --------------------------------

// Up to `n` bytes of the source from `at` on: a view of the bytes in
// memory, or of `buffer` read from the file. Empty at the end.
std::string_view BytesAt(const Source& src, std::uint64_t at, std::size_t n, std::string& buffer) {
    if (src.file == nullptr) return at < src.bytes.size() ? src.bytes.substr(static_cast<std::size_t>(at), n) : "";
    if (buffer.size() < n) buffer.resize(n);
    std::size_t got = 0;
    if (const std::string e = src.file->ReadAt(at, buffer.data(), n, got); !e.empty()) throw std::runtime_error(e);
    return {buffer.data(), got};
}

// The first line start at or after `from`: just after an LF. Only an LF
// marks one for certain: a CR may be the first half of a CR LF. Gives
// `limit` when none comes before it.
std::uint64_t LineStartFrom(const Source& src, std::uint64_t from, std::uint64_t limit, std::string& buffer) {
    for (std::uint64_t at = from - 1; at < limit;) {
        const std::string_view b =
            BytesAt(src, at, static_cast<std::size_t>(std::min<std::uint64_t>(65536, limit - at)), buffer);
        if (b.empty()) break;
        if (const std::size_t lf = b.find('\n'); lf != std::string_view::npos) return at + lf + 1;
        at += b.size();
    }
    return limit;
}

// Threads a load reads with by default: one per core this process may run
// on, unless the environment says otherwise (TALLY_LOAD_THREADS=1 for this
// thread alone, N for N). Files of fewer than two parts read alone anyway.
unsigned LoadThreads() {
    const unsigned cores = std::clamp(platform::UsableCores(), 1u, kMaxLoadThreads);
    if (const char* env = std::getenv("TALLY_LOAD_THREADS"); env != nullptr && *env != '\0') {
        const long wanted = std::strtol(env, nullptr, 10);
        if (wanted >= 1) return static_cast<unsigned>(std::min<long>(wanted, kMaxLoadThreads));
    }
    return cores;
}

// Where the parts begin: 0, then a line start near each place the options
// name, or near each end of parts that shrink as the file goes on (each a
// `threads`-th of what is left, halved, down to a quarter of the options'
// part size), so that the threads, taking the parts in order as they come
// free, end close together however fast each of them ran. Only
// LF-separated lines are split; a part whose start cannot be found soon is
// left to the one before.
std::vector<std::uint64_t> PartStarts(const Source& src, std::uint64_t size, std::uint64_t threads,
                                      const LoadOptions& options) {
    std::vector<std::uint64_t> near = options.splitAt;
    if (near.empty()) {
        const std::uint64_t least = std::max<std::uint64_t>(options.partBytes / 4, 1);
        for (std::uint64_t at = 0; size - at > least;) {
            at += std::max(least, (size - at) / (2 * threads));
            near.push_back(at);
        }
    }
    std::sort(near.begin(), near.end());
    // A line of megabytes is no data line; the part before reads it.
    constexpr std::uint64_t kSearchBytes = std::uint64_t{1} << 20;
    std::vector<std::uint64_t> starts{0};
    std::string buffer;
    for (const std::uint64_t at : near) {
        if (at <= starts.back() || at >= size) continue;
        const std::uint64_t start = LineStartFrom(src, at, std::min(size, at + kSearchBytes), buffer);
        if (start > starts.back() && start < size) starts.push_back(start);
    }
    return starts;
}

// Room for each part's data lines of each receiver: the receiver's share
// of the lines in the part's first 256 KiB, spread over the part, with some to
// spare. A guess too small costs a copy of that part's arrays, never a
// different result.
PartRooms EstimateRooms(const Source& src, const std::vector<std::uint64_t>& starts, std::uint64_t size) {
    constexpr std::uint64_t kSampleBytes = std::uint64_t{1} << 18;
    PartRooms rooms(starts.size());
    std::string buffer;
    for (std::size_t k = 0; k < starts.size(); ++k) {
        const std::uint64_t end = k + 1 < starts.size() ? starts[k + 1] : std::max(size, starts[k]);
        const std::uint64_t bytes = end - starts[k];
        const std::string_view sample =
            BytesAt(src, starts[k], static_cast<std::size_t>(std::min(kSampleBytes, bytes)), buffer);
        std::array<std::uint64_t, kReceivers> lines{};
        for (std::size_t at = 0; at < sample.size();) {
            // Field 0 as the rig writes it: one digit and a comma.
            if (at + 1 < sample.size() && sample[at + 1] == ',') {
                const unsigned r = static_cast<unsigned char>(sample[at]) - '1';
                if (r < kReceivers) ++lines[r];
            }
            const std::size_t lf = sample.find('\n', at);
            if (lf == std::string_view::npos) break;
            at = lf + 1;
        }
        const double scale = sample.empty() ? 0 : static_cast<double>(bytes) / static_cast<double>(sample.size());
        const std::uint64_t mostLines = bytes / kShortestDataLine + 1;
        const auto most = static_cast<double>(mostLines);
        for (std::size_t r = 0; r < kReceivers; ++r)
            rooms[k][r] = static_cast<std::size_t>(std::min(most, static_cast<double>(lines[r]) * scale * 1.02 + 256));
    }
    return rooms;
}

// Reads the bytes [begin, end) of the source into a feeder, piece by piece,
// through `buffer`.
void FeedRange(Feeder& feeder, const Source& src, std::uint64_t begin, std::uint64_t end, const LoadOptions& options,
               const std::atomic<bool>& abandon, std::atomic<std::uint64_t>& done, const std::function<void()>& between,
               std::string& buffer) {
    const std::uint64_t pieceBytes = std::max<std::size_t>(options.pieceBytes, 1);
    for (std::uint64_t at = begin; at < end;) {
        if (abandon.load(std::memory_order_relaxed)) throw Abandoned{};
        if (options.cancel != nullptr && options.cancel->load()) throw Cancelled{};
        const std::string_view bytes =
            BytesAt(src, at, static_cast<std::size_t>(std::min(pieceBytes, end - at)), buffer);
        if (bytes.empty()) break;
        at += bytes.size();
        feeder.Feed(bytes);
        done.store(at - begin, std::memory_order_relaxed);
        if (between) between();
    }
}

// A whole load in parts read at once, joined in file order: the number of
// threads that read it. 0, having read nothing, when the file is not worth
// splitting or cannot be split: too small, in UTF-16 (whose line breaks are
// two bytes), no line start near the places to split. The threads are
// `team`'s, kept for the passes after.
unsigned ReadParts(tResultSet& rs, const Source& src, bool forceWindows1252, bool countTail, const LoadOptions& options,
                   LoadOutcome& outcome, std::optional<Team>& team) {
    const unsigned threads = options.threads != 0 ? options.threads : LoadThreads();
    if (options.splitAt.empty() && threads < 2) return 0;
    const std::uint64_t size = SourceSize(src);
    if (options.splitAt.empty() && size < 2 * std::max<std::uint64_t>(options.partBytes, 1)) return 0;

    struct Part {
        std::uint64_t begin = 0, end = 0;
        tResultSet set;
        std::exception_ptr error;
        std::atomic<std::uint64_t> done{0};
        bool read = false;  // under the mutex
    };
    std::vector<Part> parts;
    std::vector<tResultSet*> sets;
    PartRooms rooms;
    std::optional<PartsJoin> join;
    std::string head;
    std::atomic<bool> abandon{false};
    std::mutex mutex;
    // Under the mutex: the next part to take, those read, whether a thread
    // is joining.
    std::size_t next = 0, read = 0;
    bool joining = false;
    std::exception_ptr joinError;
    std::size_t n = 0;

    auto progress = [&] {
        if (!options.progress || size == 0) return;
        std::uint64_t done = 0;
        for (const Part& p : parts) done += p.done.load(std::memory_order_relaxed);
        options.progress(std::min(1.0, static_cast<double>(done) / static_cast<double>(size)));
    };
    // Windows are not grown ahead (Feeder::Reserve): the room was given.
    auto readPart = [&](std::size_t k, std::string& buffer, const std::function<void()>& between) {
        Part& part = parts[k];
        try {
            Feeder feeder(part.set, part.begin);
            if (k == 0) feeder.DecideEncoding(head, forceWindows1252);
            FeedRange(feeder, src, part.begin, part.end, options, abandon, part.done, between, buffer);
            // A part that met the end of the file before its own end was
            // cut short by a file that shrank while it was read: the parts
            // after it may hold what lay beyond, and joined they would
            // leave out what lay between. One thread reading it again ends
            // where the file now ends, as a load of the file alone does.
            if (k + 1 < n && part.done.load(std::memory_order_relaxed) != part.end - part.begin) throw PartsDisagree{};
            if (k + 1 == n)
                EndOfFile(feeder, part.set.Cursor, src, size, countTail, options);
            else if (feeder.HasPending())
                throw PartsDisagree{};
            else
                part.set.Cursor.read = feeder.Counted();
        } catch (...) {
            part.error = std::current_exception();
            abandon = true;
        }
    };
    // Joins the parts read so far in order while others are still being
    // read; the last ones, once all are read, are joined by every thread.
    auto joinRead = [&](std::unique_lock<std::mutex>& lock) {
        if (joining) return;  // the joining thread takes this part on too
        joining = true;
        while (!abandon && read < n && parts[join->Joined()].read) {
            lock.unlock();
            bool joined = false;
            try {
                joined = join->JoinNextInPlace();
            } catch (...) {
                joinError = std::current_exception();
                abandon = true;
            }
            lock.lock();
            if (!joined) break;
        }
        joining = false;
    };
    // Each thread takes the next part as it comes free, so one slowed down
    // reads fewer parts instead of holding up the others.
    auto work = [&](const std::function<void()>& between) {
        std::string buffer;
        std::unique_lock<std::mutex> lock(mutex);
        while (next < n && !abandon) {
            const std::size_t k = next++;
            lock.unlock();
            // Told as each part begins too: the other threads may read
            // most of the file.
            if (between) between();
            readPart(k, buffer, between);
            lock.lock();
            parts[k].read = true;
            ++read;
            joinRead(lock);
        }
    };

    // The team starts while the parts are planned: the start of a thread
    // takes as long as the plan. Parts named by the options are one thread
    // each unless told otherwise, so theirs starts after it.
    const bool named = !options.splitAt.empty() && options.threads == 0;
    if (!named) team.emplace(static_cast<int>(threads) - 1);
    // The mark is decided on the first three bytes, however few a read
    // brings.
    if (src.file == nullptr) {
        head = src.bytes.substr(0, 3);
    } else {
        std::string buffer;
        while (head.size() < 3) {
            const std::string_view b = BytesAt(src, head.size(), 3 - head.size(), buffer);
            if (b.empty()) break;
            head.append(b);
        }
    }
    Feeder(rs, 0).DecideEncoding(head, forceWindows1252);
    if (rs.Cursor.encoding == TextEncoding::Utf16Le || rs.Cursor.encoding == TextEncoding::Utf16Be) return 0;
    const std::vector<std::uint64_t> starts = PartStarts(src, size, threads, options);
    n = starts.size();
    if (n < 2) return 0;
    parts = std::vector<Part>(n);
    for (std::size_t k = 0; k < n; ++k) {
        parts[k].begin = starts[k];
        parts[k].end = k + 1 < n ? starts[k + 1] : (src.file ? ReadLimit(size) : size);
        parts[k].set.Cursor.encoding = rs.Cursor.encoding;
        parts[k].set.Cursor.details = rs.Cursor.details;
        sets.push_back(&parts[k].set);
    }
    // Every part, the first too, fills a window onto the set's arrays; the
    // set itself is only written by the join.
    rooms = EstimateRooms(src, starts, size);
    if (options.partRoom > 0)
        for (auto& room : rooms) room.fill(options.partRoom);
    PlaceParts(rs, sets, rooms);
    join.emplace(rs, sets, rooms);
    if (named) team.emplace(static_cast<int>(n) - 1);
    const auto workers = static_cast<unsigned>(std::min<std::size_t>(n, named ? n : threads));

    // Progress is told from this thread only, for every part.
    team->AtOnce(static_cast<int>(workers), [&](int t) {
        if (t == 0)
            work(progress);
        else
            work({});
    });

    // The first failure in file order stands; parts that gave up because
    // of it say nothing.
    for (const Part& part : parts) {
        if (!part.error) continue;
        try {
            std::rethrow_exception(part.error);
        } catch (const Abandoned&) {
        }
    }
    if (joinError) std::rethrow_exception(joinError);
    join->JoinRest(workers, &*team);
    outcome.heldBack = rs.Cursor.heldBack;
    return workers;
}

LoadOutcome Run(tResultSet& rs, const std::string& fileName, const Source& src, const LoadOptions& options) {
    LoadOutcome outcome;
    if (src.file) outcome.version = src.file->Version();
    LogCapture capture;
    const bool countTail =
        !options.holdBack || (options.settledIf.present && src.file && options.settledIf == src.file->Version());
    bool whole = !(options.follow && src.file && rs.Cursor.details == options.details &&
                   CanContinue(rs.Cursor, fileName, *src.file));
    bool forceWindows1252 = false;
    bool oneThread = false;
    const double firstTime = options.keepTimes ? options.firstTime : rs.FirstTime;
    const double lastTime = options.keepTimes ? options.lastTime : rs.LastTime;
    for (;;) {
        try {
            if (whole) {
                EmptyResultSet(rs);
                rs.FirstTime = firstTime;
                rs.LastTime = lastTime;
                rs.Cursor.fileName = fileName;
                rs.Cursor.details = options.details;
            }
            // Complete, or unusable: a load that stops halfway leaves no
            // state to continue from.
            rs.Cursor.valid = false;
            unsigned threads = 0;
            std::optional<Team> team;
            if (whole && !oneThread) threads = ReadParts(rs, src, forceWindows1252, countTail, options, outcome, team);
            if (threads == 0) ReadPieces(rs, src, whole, forceWindows1252, countTail, options, outcome);
            if (src.file) rs.Cursor.version = src.file->Version();
            outcome.read = true;
            outcome.appended = !whole;
            try {
                // A file worth reading in parts is worth computing so.
                FinishLoad(rs, std::max(threads, 1u), team ? &*team : nullptr);
                rs.Cursor.valid = true;
            } catch (const std::bad_alloc&) {
                throw;
            } catch (const std::length_error&) {
                throw;
            } catch (const std::exception&) {
                // A failing step ends the load where it happened; what was
                // done stays, and the next load reads the file whole.
            }
            break;
        } catch (const NotUtf8&) {
            // Not UTF-8 after all: the whole file is Windows-1252.
            whole = true;
            forceWindows1252 = true;
        } catch (const PartsDisagree&) {
            whole = true;
            oneThread = true;
        } catch (const Cancelled&) {
            outcome.read = false;
            outcome.readError = "cancelled";
            rs.Cursor.valid = false;
            break;
        } catch (const std::bad_alloc&) {
            outcome.read = false;
            outcome.outOfMemory = true;
            outcome.readError = "not enough memory";
            rs.Cursor.valid = false;
            break;
        } catch (const std::length_error&) {
            outcome.read = false;
            outcome.outOfMemory = true;
            outcome.readError = "not enough memory";
            rs.Cursor.valid = false;
            break;
        } catch (const std::exception& e) {
            outcome.read = false;
            outcome.readError = e.what();
            rs.Cursor.valid = false;
            break;
        }
    }
    outcome.linesSkipped = static_cast<int>(std::min<std::int64_t>(rs.Cursor.lines.skipped, 0x7fffffff));
    if (outcome.read) {
        outcome.log.reserve(capture.lines.size());
        for (LogCapture::Line& line : capture.lines) outcome.log.push_back(std::move(line.text));
    }
    return outcome;
}

}  // namespace

LoadOutcome LoadInto(const std::string& fileName, tResultSet& set, const LoadOptions& options) {
    FileReader file;
    if (const std::string error = file.Open(fileName); !error.empty()) {
        LoadOutcome outcome;
        std::error_code ec;
        // Through PathOf: the name is UTF-8, which a narrow path on Windows
        // is not taken to be.
        const auto status = std::filesystem::status(platform::PathOf(fileName), ec);
        // A name that leads nowhere (a dangling link, a path through a
        // file) is as missing as one that is not there.
        const auto type = status.type();
        outcome.folder = type == std::filesystem::file_type::directory;
        outcome.missing = outcome.folder || type == std::filesystem::file_type::not_found;
        if (!outcome.missing) outcome.readError = error;
        return outcome;
    }
    Source src;
    src.file = &file;
    return Run(set, fileName, src, options);
}

LoadOutcome LoadBytesInto(std::string_view bytes, tResultSet& set, std::size_t pieceBytes) {
    LoadOptions options;
    options.pieceBytes = pieceBytes;
    return LoadBytesInto(bytes, set, options);
}

LoadOutcome LoadBytesInto(std::string_view bytes, tResultSet& set, const LoadOptions& options) {
    Source src;
    src.bytes = bytes;
    LoadOptions whole = options;
    whole.follow = false;
    return Run(set, std::string(), src, whole);
}

bool Follower::Due(const std::string& fileName, const FileVersion& now) const {
    if (!now.present) return false;
    if (!loaded_ || fileName != fileName_) return true;
    return heldBack_ || FileChangedSince(now, version_);
}

LoadOutcome Follower::Load(const std::string& fileName, tResultSet& set, bool whole,
                           std::function<void(double)> progress, const std::atomic<bool>* cancel) {
    LoadOptions options;
    options.follow = !whole;
    options.holdBack = true;
    if (loaded_ && fileName == fileName_) options.settledIf = version_;
    options.progress = std::move(progress);
    options.cancel = cancel;
    options.threads = threads_;
    options.partBytes = partBytes_;
    options.details = details_;
    return Run(fileName, set, std::move(options));
}

LoadOutcome Follower::Run(const std::string& fileName, tResultSet& set, LoadOptions options) {
    options.keepTimes = haveTimes_;
    options.firstTime = firstTime_;
    options.lastTime = lastTime_;
    LoadOutcome outcome = LoadInto(fileName, set, options);
    fileName_ = fileName;
    if (outcome.read) {
        loaded_ = true;
        version_ = outcome.version;
        heldBack_ = outcome.heldBack;
        haveTimes_ = true;
        firstTime_ = set.FirstTime;
        lastTime_ = set.LastTime;
    } else if (outcome.outOfMemory) {
        // Tried again only once the file changes: the same file would fail
        // the same way on every check.
        loaded_ = true;
        version_ = outcome.version;
        heldBack_ = false;
    } else {
        loaded_ = false;
    }
    return outcome;
}

}  // namespace tally
