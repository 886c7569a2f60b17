#include "results/load.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <exception>
#include <filesystem>
#include <system_error>

#include "common/datetime.h"
#include "common/logger.h"
#include "common/text.h"
#include "results/accuracy.h"
#include "results/line_split.h"
#include "results/text_decode.h"

namespace tally {
namespace {

constexpr std::string_view kDescriptionLabel = ";Test Description:";
constexpr std::string_view kCrLf = "\r\n";
// A file of garbage could otherwise log millions of lines, each held in the
// log (and by the report) until the load returns.
constexpr int kMaxSkipMessages = 1000;
const double kSqrt2 = std::sqrt(2.0);

enum class LineKind { Description, Blank, Comment, Data };

LineKind Classify(std::string_view trimmed) {
    if (trimmed.starts_with(kDescriptionLabel)) return LineKind::Description;
    if (trimmed.empty()) return LineKind::Blank;
    if (trimmed.front() == ';') return LineKind::Comment;
    return LineKind::Data;
}

// Receiver index 0..3 of field 0, or -1 for a line that counts for nothing.
int ReceiverIndexOf(std::string_view field0) {
    const std::int32_t number = ParseFileInt(field0);
    return number >= 1 && number <= kReceivers ? number - 1 : -1;
}

struct ParsedLine {
    int r = -1;
    bool valid = false;
    double ttf = 0, x = 0, y = 0, h = 0, hrms = 0, vrms = 0;
    double xErr = 0, yErr = 0;
};

constexpr std::array<const char*, 6> kMeasuredNames = {"TTF", "X", "Y", "H", "Hrms", "Vrms"};

std::string F(double value, int decimals) { return FloatStr(value, decimals); }

// "value(error)", both with three decimals.
void AppendWithError(std::string& s, double value, double error) {
    s += F(value, 3);
    s += '(';
    s += F(error, 3);
    s += ')';
}

// Lines 1 to 3 of a round's details text.
std::string DetailsText(const ParsedLine& p, const DataFields& d, const std::string& name, bool haveTime,
                        double time) {
    const std::string_view fixText = TrimView(d.f[19]);
    std::string s;
    s.reserve(192);
    s += ReceiverName(p.r);
    s += "  Rnd ";
    s += IntStr(ParseFileInt(d.f[2]));
    s += " '";
    s += name;
    s += "'";
    // A line before the first time stamp of the load has no time to show;
    // printing the zero date instead would suggest a time that is not there.
    if (haveTime) {
        s += ' ';
        s += DateTimeText(time);
    }
    s += kCrLf;

    s += p.valid ? "FIXED" : "NOFIX";
    s += " TTF ";
    s += SpacePad(F(p.ttf, 1), 5);
    s += "s   ";
    s += IntStr(ParseFileInt(TrimView(d.f[15])));
    s += "SVs ";
    s += SpacePad(F(ParseFileFloatDef(TrimView(d.f[20]), 0), 1), 4);
    s += "s Age, ";
    s += fixText.empty() ? std::string_view("????") : fixText;
    s += kCrLf;

    s += '#';
    s += IntStr(ParseFileIntDef(TrimView(d.f[21]), 0));
    s += ' ';
    AppendWithError(s, p.x, p.xErr);
    s += ' ';
    AppendWithError(s, p.y, p.yErr);
    s += ' ';
    AppendWithError(s, p.h, p.hrms);
    s += kCrLf;
    return s;
}

std::string OffsetLine(double dX, double dY, double dXY, double dH) {
    std::string s = "dX ";
    s += SpacePad(F(dX, 3), 7);
    s += "  dY ";
    s += SpacePad(F(dY, 3), 7);
    s += "  dXY ";
    s += SpacePad(F(dXY, 3), 7);
    s += "  dH ";
    s += SpacePad(F(dH, 3), 7);
    s += kCrLf;
    return s;
}

void EmptyResultSet(tResultSet& rs) {
    rs.TestDesc.clear();
    rs.Rounds.clear();
    rs.Accuracy = {};
    for (int r = 0; r < kReceivers; ++r) {
        for (tGroup* g : {&rs.StatX, &rs.StatY, &rs.StatH, &rs.StatTTF, &rs.StatHrms, &rs.StatVrms, &rs.StatdXY})
            StatsClear((*g)[r]);
    }
}

// Asks for transparent huge pages on the whole 2 MiB pages inside a large
// block. Faulting in a big file and its points 4 KiB at a time costs more
// than parsing them; the advice changes nothing else.
void AdviseHugePages(const void* data, std::size_t bytes) {
#if defined(MADV_HUGEPAGE)
    constexpr std::uintptr_t kHuge = std::uintptr_t{2} << 20;
    if (bytes < 2 * kHuge) return;
    const auto begin = (reinterpret_cast<std::uintptr_t>(data) + kHuge - 1) & ~(kHuge - 1);
    const auto end = (reinterpret_cast<std::uintptr_t>(data) + bytes) & ~(kHuge - 1);
    if (end > begin) ::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
#else
    (void)data;
    (void)bytes;
#endif
}

// An upper bound of the data lines of any receiver, for reserving the point
// arrays up front: growing them by doubling would hold old and new copies at
// once. Large arrays are mapped straight from the kernel, so the part of a
// reservation that no point reaches costs address space, not memory.
std::size_t CountLines(std::string_view text) { return CountLineBreaks(text) + 1; }

class Loader {
public:
    explicit Loader(tResultSet& rs) : rs_(rs) {}

    // Reads every line of the text into the result set; returns the number
    // of malformed lines skipped.
    int ReadLines(std::string_view text) {
        const std::size_t most = CountLines(text);
        for (int r = 0; r < kReceivers; ++r) {
            for (tGroup* g : {&rs_.StatX, &rs_.StatY, &rs_.StatH, &rs_.StatTTF, &rs_.StatHrms, &rs_.StatVrms})
                (*g)[r].Pnt.reserve(most);
        }
        rs_.Rounds.reserve(std::min<std::size_t>(most, kMaxRoundIndex + 1));

        LineCursor cursor(text);
        std::string_view line;
        long long lineNumber = 0;
        int skipped = 0;
        while (cursor.Next(line)) {
            ++lineNumber;
            const std::string_view t = TrimView(line);
            switch (Classify(t)) {
                case LineKind::Description:
                    rs_.TestDesc = ReplaceAll(t.substr(kDescriptionLabel.size()), "|", "\r\n");
                    break;
                case LineKind::Blank:
                case LineKind::Comment:
                    break;
                case LineKind::Data:
                    if (!DataLine(t, lineNumber, skipped < kMaxSkipMessages)) ++skipped;
                    break;
            }
        }
        if (haveTime_) LastStampValue();
        if (skipped > kMaxSkipMessages) LogMessage("Skipped " + std::to_string(skipped) + " malformed lines in all");
        return skipped;
    }

    void StatisticsPass() {
        for (int r = 0; r < kReceivers; ++r) {
            tStats& x = rs_.StatX[r];
            tStats& y = rs_.StatY[r];
            tStats& h = rs_.StatH[r];
            if (x.Pnt.size() < 2) continue;
            StatsCompute(x);
            StatsCompute(y);
            StatsCompute(h);
            StatsPropagateBadFIXs({&x, &y, &h});
            StatsCompute(x);
            StatsCompute(y);
            StatsCompute(h);
            LogMessage("STATS " + ReceiverName(r));
            LogMessage("X " + StatsSummary(x) + "\r\n");
            LogMessage("Y " + StatsSummary(y) + "\r\n");
            LogMessage("H " + StatsSummary(h) + "\r\n");
            StatsCompute(rs_.StatTTF[r]);
            StatsCompute(rs_.StatHrms[r]);
            StatsCompute(rs_.StatVrms[r]);
        }
    }

    void OffsetPass() {
        for (int r = 0; r < kReceivers; ++r) {
            const tStats& x = rs_.StatX[r];
            const tStats& y = rs_.StatY[r];
            const tStats& h = rs_.StatH[r];
            tStats& dxy = rs_.StatdXY[r];
            if (x.N > 0 && x.N == y.N) {
                // The six parsed sets of a receiver always have equal lengths;
                // the bound is taken over all three so no index can run past.
                const std::size_t n = std::min({x.Pnt.size(), y.Pnt.size(), h.Pnt.size()});
                dxy.Pnt.reserve(n);
                for (std::size_t k = 0; k < n; ++k) {
                    const tPnt& px = x.Pnt[k];
                    const tPnt& py = y.Pnt[k];
                    const bool valid = px.valid && py.valid;
                    const double err = std::sqrt(px.err * px.err + py.err * py.err);
                    double dX = 0, dY = 0, dH = 0, dXY = 0;
                    if (valid) {
                        dX = px.V - x.Avg;
                        dY = py.V - y.Avg;
                        dH = h.Pnt[k].V - h.Avg;
                        dXY = std::sqrt(dX * dX + dY * dY);
                    }
                    StatsAdd(dxy, dXY, err, valid);
                    if (k < rs_.Rounds.size()) rs_.Rounds[k].A[r] += OffsetLine(dX, dY, dXY, dH);
                }
            }
            StatsCompute(dxy);
        }
    }

private:
    // The most recent time stamp as a number; it also becomes LastTime.
    double LastStampValue() {
        if (!lastStampRead_) {
            lastStampValue_ = ParseFileFloatDef(lastStamp_, 0);
            lastStampRead_ = true;
            rs_.LastTime = lastStampValue_;
        }
        return lastStampValue_;
    }

    // False when the line is malformed and was skipped.
    bool DataLine(std::string_view t, long long lineNumber, bool logSkip) {
        fields_.Split(t);
        const auto& f = fields_.f;
        ParsedLine p;
        p.r = ReceiverIndexOf(f[0]);
        if (p.r < 0) return true;

        double* measured[6] = {&p.ttf, &p.x, &p.y, &p.h, &p.hrms, &p.vrms};
        for (int i = 0; i < 6; ++i) {
            if (!TryParseFileFloat(f[4 + i], *measured[i])) {
                const bool empty = TrimView(f[4 + i]).empty();
                if (logSkip)
                    LogMessage("Skipped malformed line " + std::to_string(lineNumber) + ": " + kMeasuredNames[i] +
                           (empty ? " is empty" : " is not a number"));
                return false;
            }
        }
        const std::int32_t status = ParseFileInt(f[3]);
        p.valid = status == 0 || status == 2;
        const double defaultErr = p.hrms / kSqrt2;
        const std::string_view xErr = TrimView(f[17]);
        const std::string_view yErr = TrimView(f[18]);
        p.xErr = xErr.empty() ? defaultErr : ParseFileFloatDef(xErr, defaultErr);
        p.yErr = yErr.empty() ? defaultErr : ParseFileFloatDef(yErr, defaultErr);
        const std::string_view stamp = TrimView(f[16]);

        // The seven titles change only when the name does: every data line
        // would otherwise build seven strings.
        const int r = p.r;
        const std::string_view rawName = TrimView(f[1]);
        if (!named_[r] || rawName != rawNames_[r]) {
            named_[r] = true;
            rawNames_[r] = rawName;
            names_[r] = Unquote(rawName);
            rs_.StatX[r].Title = names_[r] + " X";
            rs_.StatY[r].Title = names_[r] + " Y";
            rs_.StatH[r].Title = names_[r] + " H";
            rs_.StatTTF[r].Title = names_[r] + " TTF";
            rs_.StatHrms[r].Title = names_[r] + " Hrms";
            rs_.StatVrms[r].Title = names_[r] + " Vrms";
            rs_.StatdXY[r].Title = names_[r] + " dXY";
        }
        // Only the first stamp, the last one and those shown in a details
        // text are needed as numbers; the others are kept as text.
        if (!stamp.empty()) {
            lastStamp_.assign(stamp);
            lastStampRead_ = false;
            if (!haveTime_) {
                haveTime_ = true;
                rs_.FirstTime = LastStampValue();
            }
        }

        StatsAdd(rs_.StatX[r], p.x, p.xErr, p.valid);
        StatsAdd(rs_.StatY[r], p.y, p.yErr, p.valid);
        StatsAdd(rs_.StatH[r], p.h, p.vrms, p.valid);
        StatsAdd(rs_.StatTTF[r], p.ttf, 0, p.valid);
        StatsAdd(rs_.StatHrms[r], p.hrms, 0, p.valid);
        StatsAdd(rs_.StatVrms[r], p.vrms, 0, p.valid);

        // Round index: the line's position among the receiver's data lines.
        const std::size_t k = rs_.StatX[r].Pnt.size() - 1;
        if (k <= static_cast<std::size_t>(kMaxRoundIndex)) {
            if (rs_.Rounds.size() <= k) rs_.Rounds.resize(k + 1);
            rs_.Rounds[k].A[r] = DetailsText(p, fields_, names_[r], haveTime_, haveTime_ ? LastStampValue() : 0);
        }
        return true;
    }

    tResultSet& rs_;
    DataFields fields_;
    std::array<bool, kReceivers> named_{};
    std::array<std::string, kReceivers> rawNames_;
    std::array<std::string, kReceivers> names_;
    bool haveTime_ = false;  // the first-time-stamp mark of this load
    std::string lastStamp_;  // text of the most recent time stamp
    bool lastStampRead_ = false;
    double lastStampValue_ = 0;
};

// The raw bytes of a file, read whole into a private anonymous mapping
// (which can grow without a copy when the file grows while it is read).
class FileBytes {
public:
    FileBytes() = default;
    FileBytes(const FileBytes&) = delete;
    FileBytes& operator=(const FileBytes&) = delete;
    ~FileBytes() { Release(); }

    std::string_view View() const { return {data_, size_}; }
    void Release() {
        if (data_ != nullptr) ::munmap(data_, capacity_);
        data_ = nullptr;
        size_ = capacity_ = 0;
    }

    // Reads the whole file; on failure returns the reason.
    std::string Read(const std::string& fileName) {
        const int fd = ::open(fileName.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
        if (fd < 0) return std::strerror(errno);
        struct Closer {
            int fd;
            ~Closer() { ::close(fd); }
        } closer{fd};
        struct stat st {};
        if (::fstat(fd, &st) != 0) return std::strerror(errno);
        if (!S_ISREG(st.st_mode)) return "not a regular file";

        // One spare byte, so that a file that grew since fstat is noticed.
        if (!Grow(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : 0) + 1)) return std::strerror(errno);
        for (;;) {
            if (size_ == capacity_ && !Grow(capacity_ + capacity_ / 2 + 65536)) return std::strerror(errno);
            const ssize_t got = ::read(fd, data_ + size_, capacity_ - size_);
            if (got < 0) {
                if (errno == EINTR) continue;
                const std::string reason = std::strerror(errno);
                Release();
                return reason;
            }
            if (got == 0) return {};
            size_ += static_cast<std::size_t>(got);
        }
    }

private:
    bool Grow(std::size_t capacity) {
        void* p = data_ == nullptr
                      ? ::mmap(nullptr, capacity, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0)
                      : ::mremap(data_, capacity_, capacity, MREMAP_MAYMOVE);
        if (p == MAP_FAILED) return false;
        data_ = static_cast<char*>(p);
        capacity_ = capacity;
        AdviseHugePages(data_, capacity_);
        return true;
    }

    char* data_ = nullptr;
    std::size_t size_ = 0;
    std::size_t capacity_ = 0;
};

// The load proper, once the file's bytes are in memory. `release` frees the
// bytes; it runs as soon as the lines are read so that the text and the
// points are not both held while the offsets are added.
template <typename Release>
LoadOutcome LoadText(std::string_view bytes, tResultSet& rs, Release release) {
    LoadOutcome outcome;
    outcome.read = true;
    EmptyResultSet(rs);
    // Any failure ends the load where it happened; what was done stays.
    try {
        Loader loader(rs);
        {
            std::string storage;
            const std::string_view text = DecodeResultTextView(bytes, storage);
            outcome.linesSkipped = loader.ReadLines(text);
        }
        release();
        loader.StatisticsPass();
        loader.OffsetPass();
        ComputeAccuracy(rs);
    } catch (const std::exception&) {
    }
    return outcome;
}

}  // namespace

std::string ReceiverName(int index) {
    std::string name = "GPS";
    name += index >= 0 && index < 26 ? static_cast<char>('A' + index) : '?';
    return name;
}

LoadOutcome LoadResultBytes(std::string_view bytes, tResultSet& results) {
    return LoadText(bytes, results, [] {});
}

LoadOutcome LoadResultFile(const std::string& fileName, tResultSet& results) {
    LoadOutcome outcome;
    std::error_code ec;
    const auto status = std::filesystem::status(fileName, ec);
    if (status.type() == std::filesystem::file_type::not_found ||
        status.type() == std::filesystem::file_type::directory) {
        EmptyResultSet(results);
        outcome.missing = true;
        ShowStatus("Data file " + fileName + " does not exist!");
        return outcome;
    }
    if (ec) {
        outcome.readError = ec.message();
        return outcome;
    }
    FileBytes bytes;
    outcome.readError = bytes.Read(fileName);
    if (!outcome.readError.empty()) return outcome;
    return LoadText(bytes.View(), results, [&bytes] { bytes.Release(); });
}

}  // namespace tally
