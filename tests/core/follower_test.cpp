// Following a growing file: after any sequence of appends, once the file
// has stood still for one check, the result set, the details and the log
// equal those of a load of the whole file (kept as the follower keeps it).
#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "common/datetime.h"
#include "common/logger.h"
#include "common/text.h"
#include "results/follower.h"
#include "results/json_report.h"
#include "results/load.h"
#include "results/report.h"
#include "stats/point_allocator.h"
#include "tests/support/quirky_file.h"
#include "tests/support/result_compare.h"
#include "tests/support/test_dirs.h"
#include "tools/result_generator.h"

namespace tally {
namespace {

namespace fs = std::filesystem;
using testing::QuirkyFile;
using testing::ResultDifference;

std::string Utf16Le(const std::string& utf8) { return testing::Utf16(utf8, false); }

class FollowerTest : public ::testing::Test {
protected:
    void SetUp() override {
        SetNumberFormat({".", ","});
        SetDateTimeFormatter([](double t) { return "@" + FloatStr(t, 6); });
        dir_ = testing::FreshTestDir("tally_follow");
        path_ = (dir_ / "results.csv").string();
    }
    void TearDown() override {
        SetDateTimeFormatter({});
        SetPointMemoryLimit(0);
        fs::remove_all(dir_);
    }

    void Append(std::string_view bytes) {
        std::ofstream(path_, std::ios::binary | std::ios::app)
            .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        written_.append(bytes);
    }
    void Replace(const std::string& bytes) {
        // A new file renamed over the old one, as editors and rigs do.
        const std::string temp = path_ + ".new";
        std::ofstream(temp, std::ios::binary | std::ios::trunc) << bytes;
        fs::rename(temp, path_);
        written_ = bytes;
    }

    // One check of the window's timer: loads into the set not on screen.
    void Check() {
        if (!follower_.Due(path_, FileVersionOf(path_))) return;
        tResultSet& into = sets_[next_];
        last_ = follower_.Load(path_, into, false);
        ASSERT_TRUE(last_.read) << last_.readError;
        newest_ = &into;
        next_ ^= 1;
        ++loads_;
        if (last_.appended) ++appendedLoads_;
    }

    // After a check that finds the file standing still: what a load of the
    // whole file gives, log included.
    void ExpectFresh(const std::string& where) {
        Check();
        ASSERT_FALSE(follower_.Due(path_, FileVersionOf(path_))) << where << ": still due after standing still";
        ASSERT_NE(newest_, nullptr);
        tResultSet fresh;
        fresh.Reference = newest_->Reference;
        LoadOptions oneThread;
        oneThread.threads = 1;
        oneThread.details = details_;
        const LoadOutcome outcome = LoadBytesInto(written_, fresh, oneThread);
        ASSERT_TRUE(outcome.read);
        EXPECT_EQ(ResultDifference(*newest_, fresh), "") << where;
        EXPECT_EQ(testing::CursorDifference(*newest_, fresh), "") << where;
        EXPECT_EQ(last_.log, outcome.log) << where;
        EXPECT_EQ(last_.linesSkipped, outcome.linesSkipped) << where;
        const bool timed = fresh.Cursor.lines.haveTime;
        EXPECT_EQ(ResultJsonText(*newest_, path_, last_.linesSkipped, timed),
                  ResultJsonText(fresh, path_, outcome.linesSkipped, timed))
            << where;
    }

    fs::path dir_;
    std::string path_;
    std::string written_;
    Follower follower_;
    bool details_ = true;  // as the follower keeps them
    tResultSet sets_[2];
    int next_ = 0;
    tResultSet* newest_ = nullptr;
    LoadOutcome last_;
    int loads_ = 0, appendedLoads_ = 0;
};

TEST_F(FollowerTest, AnySequenceOfAppendsEndsAsALoadOfTheWholeFile) {
    std::mt19937 rng(20240611);
    for (int trial = 0; trial < 24; ++trial) {
        SCOPED_TRACE("trial " + std::to_string(trial));
        follower_ = Follower();
        // Every other trial reads whole files in parts of a few lines, so
        // appends continue from sets joined from parts; a third of the
        // pairs of trials keep only the figures.
        if (trial % 2 == 1) follower_.SplitWholeLoads(2 + trial % 3, 200);
        details_ = (trial / 2) % 3 != 1;
        follower_.KeepDetails(details_);
        sets_[0] = tResultSet();
        sets_[1] = tResultSet();
        newest_ = nullptr;
        written_.clear();
        fs::remove(path_);
        std::string file = QuirkyFile(rng, 6 + static_cast<int>(rng() % 40));
        if (trial % 6 == 5) file = Utf16Le(file);
        // A byte that is no UTF-8 makes the whole file Windows-1252.
        if (trial % 6 == 4) file.insert(file.size() * 3 / 4, "; caf\xE9\n");

        std::size_t at = 0;
        while (at < file.size()) {
            std::size_t piece = 1 + rng() % 300;
            // Cuts inside CR LF pairs and multi-byte characters on purpose.
            if (rng() % 4 == 0) {
                const std::size_t special = file.find_first_of("\r\xC3\xE6\xE2", at + 1);
                if (special != std::string::npos) piece = special + 1 - at;
            }
            piece = std::min(piece, file.size() - at);
            Append(std::string_view(file).substr(at, piece));
            at += piece;
            Check();
            if (rng() % 5 == 0) ExpectFresh("after " + std::to_string(at) + " bytes");
            if (HasFailure()) return;
        }
        ExpectFresh("at the end");
        if (HasFailure()) return;
    }
    EXPECT_GT(appendedLoads_, loads_ / 2) << "most loads read only what was appended";
}

// A data line of receiver r (status 0 and 2 fix, 1 does not).
std::string DataLine(int r, int round, int status, double ttf, double x, double y, double h, double hrms = 0.8,
                     double vrms = 1.2) {
    char line[200];
    std::snprintf(line, sizeof line, "%d,Rover %c,%d,%d,%.3f,%.4f,%.4f,%.4f,%.3f,%.3f\n", r, 'A' + r - 1, round, status,
                  ttf, x, y, h, hrms, vrms);
    return line;
}

// Appends whose statistics move a cleaning limit past stored points, in both
// directions and in every set the limits act on: each tick must still equal
// a load of the whole file, in every figure, flag, log line and JSON field.
TEST_F(FollowerTest, AppendsThatMoveACleaningLimitPastStoredPointsEndAsALoadOfTheWholeFile) {
    struct Round {
        double ttf, x, y, h, hrms;
        int status;
    };
    using Script = std::function<Round(int k, std::mt19937& rng)>;
    auto noise = [](std::mt19937& rng, double sd) { return std::normal_distribution<double>(0, sd)(rng); };
    auto tight = [&](std::mt19937& rng) {
        return Round{20 + noise(rng, 2),       4123456.8 + noise(rng, 0.01), 512345.6 + noise(rng, 0.01),
                     245.1 + noise(rng, 0.02), 0.8 + noise(rng, 0.05),       0};
    };
    struct Case {
        const char* what;
        int rounds;
        Script round;
    };
    const Case cases[] = {
        // Early outliers stay outside until one far away widens every window
        // over them; the tight rounds after it narrow the windows again.
        {"one far outlier", 90,
         [&](int k, std::mt19937& rng) {
             Round o = tight(rng);
             if (k == 7 || k == 12) o.x += 0.2;
             if (k == 40) o.x += 500, o.y -= 300, o.h += 80, o.ttf = 900, o.hrms = 40;
             return o;
         }},
        // A run of bad fixes: the first are rejected, then there are enough
        // of them to widen the window and take them in.
        {"run of bad fixes", 70,
         [&](int k, std::mt19937& rng) {
             Round o = tight(rng);
             if (k >= 30 && k < 45) o.x += 3, o.h -= 2;
             return o;
         }},
        // A drift leaves the first rounds below the window.
        {"drift", 80,
         [&](int k, std::mt19937& rng) {
             Round o = tight(rng);
             o.x += 0.002 * k * k / 10;
             o.y -= 0.001 * k;
             o.ttf += k;
             return o;
         }},
        // Rounds without a fix, bad fixes in Y alone (forced out of X and
        // H), and values shared by many rounds at a window's edge.
        {"no fix and forced", 80,
         [&](int k, std::mt19937& rng) {
             Round o = tight(rng);
             if (k % 9 == 4) o.status = 1;
             if (k % 11 == 5) o.y += 0.5;
             if (k % 3 == 0) o.h = 245.1;
             if (k % 17 == 16) o.status = 2, o.x -= 0.3;
             return o;
         }},
        // Times to fix below zero and shared by half the rounds (a dense
        // band around a negative figure), rounds without a fix in runs.
        {"negative and shared values", 110,
         [&](int k, std::mt19937& rng) {
             Round o = tight(rng);
             if (k % 2 == 0) o.ttf = -3.5;
             if (k % 7 == 3) o.ttf = 0;
             if (k % 13 >= 10) o.status = 1;
             if (k % 6 == 1) o.h = 245.1, o.hrms = 0.8;
             return o;
         }},
        {"random", 120,
         [&](int, std::mt19937& rng) {
             Round o = tight(rng);
             const unsigned pick = rng() % 20;
             if (pick == 0) o.x += noise(rng, 50);
             if (pick == 1) o.y += noise(rng, 5), o.h += noise(rng, 5);
             if (pick == 2) o.status = 1;
             if (pick == 3) o.ttf = 600, o.hrms = 30;
             if (pick == 4) o.x += 0.05, o.y += 0.05;
             return o;
         }},
        // A position so far out that its square overflows.
        {"huge value", 60,
         [&](int k, std::mt19937& rng) {
             Round o = tight(rng);
             if (k == 45) o.x = 1e200, o.y = -1e200;
             return o;
         }},
    };
    std::mt19937 rng(99);
    for (const Case& c : cases) {
        for (const bool reference : {false, true}) {
            SCOPED_TRACE(std::string(c.what) + (reference ? " with a reference" : ""));
            follower_ = Follower();
            sets_[0] = tResultSet();
            sets_[1] = tResultSet();
            if (reference)
                for (tResultSet& set : sets_) set.Reference = tReference{4123456.81, 512345.59, 245.12};
            newest_ = nullptr;
            written_.clear();
            fs::remove(path_);
            std::string pending;
            for (int k = 0; k < c.rounds; ++k) {
                // Receiver 1 follows the script; receiver 2 stays tight.
                const Round o = c.round(k, rng);
                pending += DataLine(1, k, o.status, o.ttf, o.x, o.y, o.h, o.hrms);
                const Round t = tight(rng);
                pending += DataLine(2, k, t.status, t.ttf, t.x, t.y, t.h, t.hrms);
                // Ticks after one to four rounds, so several rounds may
                // arrive in one; the first rounds are read whole.
                if (k < 3 || rng() % 3 != 0) continue;
                Append(pending);
                pending.clear();
                ExpectFresh("after round " + std::to_string(k));
                if (HasFailure()) return;
            }
            Append(pending);
            ExpectFresh("at the end");
            if (HasFailure()) return;
            EXPECT_GT(appendedLoads_, 0);
        }
    }
}

// A run long enough that the offsets are taken in several blocks and the
// percentiles are found in bands around the last figures, growing a round or
// a few at a time as a rig writes it.
TEST_F(FollowerTest, ALongRunGrowingRoundByRoundEndsAsALoadOfTheWholeFile) {
    ResultGenerator gen(5150);
    std::string start = gen.DescriptionLine();
    for (int k = 0; k < 1500; ++k) gen.AppendRound(start);
    Append(start);
    Check();
    std::mt19937 rng(3);
    for (int tick = 0; tick < 8; ++tick) {
        std::string rounds;
        for (int k = 0, n = 1 + static_cast<int>(rng() % 3); k < n; ++k) gen.AppendRound(rounds);
        Append(rounds);
        ExpectFresh("after tick " + std::to_string(tick));
        if (HasFailure()) return;
    }
    // The first tick reads the file whole into the second set.
    EXPECT_EQ(appendedLoads_, 7);
}

TEST_F(FollowerTest, ReplacedTruncatedOrOlderFilesAreReadWhole) {
    std::mt19937 rng(7);
    const std::string a = QuirkyFile(rng, 20);
    const std::string b = QuirkyFile(rng, 12);
    Append(a.substr(0, a.size() / 2));
    Check();
    Append(a.substr(a.size() / 2));
    Check();  // the other set, read whole for the first time
    Append("1,Rover A,9,0,5.0,4123456.8,512345.6,245.1,0.01,0.02\n");
    Check();
    EXPECT_TRUE(last_.appended);
    ExpectFresh("grown");

    Replace(b);  // another file renamed over it
    Check();
    EXPECT_FALSE(last_.appended);
    ExpectFresh("replaced");

    // The same file cut shorter and written again, bytes before the old end
    // changed.
    std::string c = b.substr(0, b.size() / 2);
    c[c.size() / 2] = c[c.size() / 2] == '1' ? '2' : '1';
    { std::ofstream(path_, std::ios::binary | std::ios::trunc) << c; }
    written_ = c;
    Check();
    EXPECT_FALSE(last_.appended);
    ExpectFresh("truncated");
    std::string grown = c + b.substr(b.size() / 2);
    grown[10] = grown[10] == '1' ? '2' : '1';  // and changed early on while it grew
    { std::ofstream(path_, std::ios::binary | std::ios::trunc) << grown; }
    written_ = grown;
    Check();
    EXPECT_FALSE(last_.appended);
    ExpectFresh("changed and grown");

    // An older copy of the same size put in its place.
    std::string older = grown;
    older[older.size() / 2] = older[older.size() / 2] == '1' ? '2' : '1';
    Replace(older);
    ASSERT_TRUE(testing::SetWriteTime(path_, 1'000'000'000));
    Check();
    EXPECT_FALSE(last_.appended);
    ExpectFresh("older copy");
}

TEST(FollowerChecks, ChangeIsIdentitySizeOrTimeInEitherDirection) {
    FileVersion base;
    base.present = true;
    base.device = 1;
    base.inode = 100;
    base.size = 5000;
    base.mtimeNs = 1'700'000'000'000'000'000;
    struct Case {
        const char* what;
        FileVersion now;
        bool changed;
    };
    auto with = [&](auto change) {
        FileVersion v = base;
        change(v);
        return v;
    };
    const Case cases[] = {
        {"unchanged", base, false},
        {"another inode", with([](FileVersion& v) { v.inode = 101; }), true},
        {"another device", with([](FileVersion& v) { v.device = 2; }), true},
        {"grown", with([](FileVersion& v) { v.size += 1; }), true},
        {"shrunk", with([](FileVersion& v) { v.size -= 1; }), true},
        {"newer by a nanosecond", with([](FileVersion& v) { v.mtimeNs += 1; }), true},
        {"older by a nanosecond", with([](FileVersion& v) { v.mtimeNs -= 1; }), true},
        {"older by a day, same size", with([](FileVersion& v) { v.mtimeNs -= 86'400'000'000'000; }), true},
        {"missing", FileVersion{}, false},
    };
    for (const Case& c : cases) EXPECT_EQ(FileChangedSince(c.now, base), c.changed) << c.what;
}

TEST_F(FollowerTest, AFileGrowingWhileItIsReadLoadsAndTheNextCheckReadsTheRest) {
    ResultGenerator gen(3);
    std::string text = gen.DescriptionLine();
    while (text.size() < (std::size_t{10} << 20)) gen.AppendRound(text);
    Append(text);
    int grown = 0;
    const LoadOutcome first = follower_.Load(path_, sets_[0], false, [&](double) {
        // Between the pieces of the read the rig appends a round and a half.
        if (grown == 3) return;
        std::string more;
        gen.AppendRound(more);
        more += "1,Rover A,77,0,5";
        Append(more);
        Append(",4123456.8,512345.6,245.1,0.01,0.02\r\n");
        ++grown;
    });
    ASSERT_TRUE(first.read) << first.readError;
    ASSERT_GE(grown, 2);
    newest_ = &sets_[0];
    next_ = 1;
    last_ = first;
    ExpectFresh("after growing during the read");
}

// The rig restarting its run cuts the file while a load reads it in parts.
// Lines of one length and pieces of whole lines put every place a read
// meets the new end at a line end, where a part cut short holds no
// unfinished line to give it away: whatever the load gives must still be
// the file's lines from its first on, each receiver's rounds without a gap.
TEST_F(FollowerTest, AFileCutWhileItIsReadInPartsLoadsNoGap) {
    std::string text;
    char line[96];
    int length = 0;
    for (int round = 1; round <= 24000; ++round) {
        for (int r = 1; r <= kReceivers; ++r) {
            length = std::snprintf(line, sizeof line, "%d,Rover %c,%07d,0,5.0,4123456.8,512345.6,245.1,0.01,0.02\n", r,
                                   'A' + r - 1, round);
            text += line;
        }
    }
    Append(text);
    const auto lineBytes = static_cast<std::uint64_t>(length);
    const std::uint64_t cutAt = text.size() / 5 / lineBytes * lineBytes;
    for (int attempt = 0; attempt < 6; ++attempt) {
        Replace(text);
        LoadOptions options;
        options.pieceBytes = static_cast<std::size_t>(lineBytes * 64);
        for (int k = 1; k < 10; ++k) options.splitAt.push_back(text.size() / 10 * k);
        int calls = 0;
        bool cut = false;
        options.progress = [&](double) {
            if (++calls != 3 + attempt) return;
            std::error_code ec;
            fs::resize_file(path_, cutAt, ec);
            cut = !ec;
        };
        tResultSet rs;
        const LoadOutcome outcome = LoadInto(path_, rs, options);
        ASSERT_TRUE(outcome.read) << outcome.readError;
        if (!cut) GTEST_SKIP() << "this system does not cut a file open for reading";
        const std::size_t rounds = rs.Lines[0].info.size();
        EXPECT_GE(rounds * kReceivers * lineBytes, cutAt) << "attempt " << attempt;
        for (std::size_t r = 0; r < kReceivers; ++r) {
            const tLineInfos& info = rs.Lines[r].info;
            ASSERT_GE(info.size() + 1, rounds);
            for (std::size_t k = 0; k < info.size(); ++k)
                ASSERT_EQ(info[k].round, static_cast<std::int32_t>(k + 1))
                    << "receiver " << r + 1 << ", attempt " << attempt;
        }
    }
}

TEST_F(FollowerTest, OutOfMemoryIsAFailureThatSaysSo) {
    ResultGenerator gen(5);
    std::string text;
    for (int k = 0; k < 20000; ++k) gen.AppendRound(text);
    Append(text);
    tResultSet rs;
    SetPointMemoryLimit(std::size_t{1} << 20);
    const LoadOutcome outcome = LoadResultFile(path_, rs);
    EXPECT_FALSE(outcome.read);
    EXPECT_TRUE(outcome.outOfMemory);
    EXPECT_EQ(outcome.readError, "not enough memory");

    std::ostringstream out, err;
    EXPECT_EQ(RunReport(path_, out, err), 1);
    EXPECT_EQ(err.str(), "Could not read " + path_ + ": not enough memory\n");
    EXPECT_EQ(out.str(), "");

    // Following tries the same file again only once it changes.
    EXPECT_TRUE(follower_.Load(path_, sets_[0], false).outOfMemory);
    EXPECT_FALSE(follower_.Due(path_, FileVersionOf(path_)));
    SetPointMemoryLimit(0);
    Append("1,Rover A,9,0,5.0,4123456.8,512345.6,245.1,0.01,0.02\n");
    ASSERT_TRUE(follower_.Due(path_, FileVersionOf(path_)));
    EXPECT_TRUE(follower_.Load(path_, sets_[0], false).read);
}

#if defined(_WIN32)
#define TALLY_NO_ADDRESS_LIMIT "needs fork and an address-space limit (RLIMIT_AS), which Windows lacks"
#elif defined(__SANITIZE_ADDRESS__)
#define TALLY_NO_ADDRESS_LIMIT "the sanitizer's shadow memory needs more address space than any limit leaves"
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TALLY_NO_ADDRESS_LIMIT "the sanitizer's shadow memory needs more address space than any limit leaves"
#endif
#endif

TEST_F(FollowerTest, ReportUnderAnAddressSpaceLimitExitsWithTheMessage) {
#ifdef TALLY_NO_ADDRESS_LIMIT
    GTEST_SKIP() << TALLY_NO_ADDRESS_LIMIT;
#else
    std::string text = GenerateResultText(200'000, 9);  // about 100 MB of points
    Append(text);
    text.clear();
    text.shrink_to_fit();
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::close(fds[0]);
        long pages = 0;
        std::ifstream("/proc/self/statm") >> pages;
        const rlim_t limit =
            static_cast<rlim_t>(pages) * static_cast<rlim_t>(::sysconf(_SC_PAGESIZE)) + (rlim_t{48} << 20);
        const struct rlimit rl = {limit, limit};
        ::setrlimit(RLIMIT_AS, &rl);
        std::ostringstream out, err;
        const int code = RunReport(path_, out, err);
        const std::string message = err.str();
        if (::write(fds[1], message.data(), message.size()) < 0) ::_exit(3);
        ::_exit(code);
    }
    ::close(fds[1]);
    std::string message;
    char buf[512];
    for (ssize_t n; (n = ::read(fds[0], buf, sizeof buf)) > 0;) message.append(buf, static_cast<std::size_t>(n));
    ::close(fds[0]);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1);
    EXPECT_EQ(message, "Could not read " + path_ + ": not enough memory\n");
#endif
}

}  // namespace
}  // namespace tally
