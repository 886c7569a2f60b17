// Live following under load: a writer thread appends rounds to a result
// file at a high rate, with half-written lines, a truncation that starts a
// new test and a spell in which the file cannot be read, while the main
// window follows it with its own one-second timer and the real event loop.
// Once the writer stops, what the window shows must be exactly what a fresh
// load of the final file gives.
#include <gtest/gtest.h>

#ifndef _WIN32

#include <QApplication>
#include <QEventLoop>
#include <QTimer>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <iterator>
#include <memory>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "common/logger.h"
#include "common/text.h"
#include "results/load.h"
#include "results/summary_grid.h"
#include "tests/support/result_compare.h"
#include "tests/support/test_dirs.h"
#include "tests/support/window_loads.h"
#include "tools/result_generator.h"
#include "viewer/window/main_window.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

namespace tally {
namespace {

constexpr milliseconds kSoak{6500};
constexpr milliseconds kTruncateAt{2000};
constexpr milliseconds kUnreadableAt{3500};
constexpr milliseconds kUnreadableFor{1500};
// After the writer stops: the window has settled once its count has not
// moved for this long (several timer ticks), within the outer bound.
constexpr milliseconds kSettled{3000};
constexpr milliseconds kSettleBound{15000};

const char* const kSecondTest = ";Test Description: Soak, second test|restarted after truncation\r\n";

long Ms(Clock::duration d) { return static_cast<long>(std::chrono::duration_cast<milliseconds>(d).count()); }

// Touches nothing but files: no Qt object, no log, no test assertion.
class Writer {
public:
    explicit Writer(std::string path) : path_(std::move(path)) {}

    // The file the window is pointed at before it is shown.
    void Start() {
        model_ = first_.DescriptionLine();
        for (int i = 0; i < 5; ++i) first_.AppendRound(model_);
        roundsInTest_ = 5;
        Replace(model_);
    }

    void Run() {
        std::mt19937 rng(20240611);
        ResultGenerator* gen = &first_;

        const Clock::time_point start = Clock::now();
        bool truncated = false;
        std::optional<Clock::time_point> unreadableSince;
        bool restored = false;
        while (Clock::now() - start < kSoak) {
            const Clock::duration t = Clock::now() - start;
            if (!truncated && t >= kTruncateAt) {
                truncated = true;
                gen = &second_;
                Truncate(*gen);
                continue;
            }
            if (!unreadableSince && t >= kUnreadableAt) {
                unreadableSince = Clock::now();
                MakeUnreadable();
            }
            if (unreadableSince && !restored && Clock::now() - *unreadableSince >= kUnreadableFor) {
                restored = true;
                unreadableMs = Ms(Clock::now() - *unreadableSince);
                Replace(model_);
            }

            std::string round;
            gen->AppendRound(round);
            model_ += round;
            ++roundsAppended;
            ++roundsInTest_;
            if (unreadableSince && !restored) {
                // The rig goes on; the round reaches the file when it is back.
            } else if (rng() % 3 == 0) {
                // The last line stops partway for a moment.
                const std::size_t lastStart = round.rfind('\n', round.size() - 2) + 1;
                const std::size_t cut = lastStart + 1 + rng() % (round.size() - lastStart - 2);
                AppendSplit(round, cut, milliseconds(5 + rng() % 16));
                ++halfLines;
            } else {
                Append(round);
            }
            std::this_thread::sleep_for(milliseconds(10 + rng() % 21));
        }
        if (unreadableSince && !restored) {
            unreadableMs = Ms(Clock::now() - *unreadableSince);
            Replace(model_);
        }
        // Last, an older copy put in its place (a copy that kept its time):
        // it holds one round more, which only a reload can show.
        std::this_thread::sleep_for(milliseconds(1200));
        std::string round;
        gen->AppendRound(round);
        model_ += round;
        ++roundsAppended;
        ++roundsInTest_;
        Replace(model_);
        const timespec older[2] = {{0, UTIME_OMIT}, {::time(nullptr) - 86400, 0}};
        if (::utimensat(AT_FDCWD, path_.c_str(), older, 0) != 0) Fail("utimensat");
        ++olderCopies;
    }

    const std::string& Model() const { return model_; }
    long long RoundsInLastTest() const { return roundsInTest_; }

    long long roundsAppended = 0;
    int truncations = 0;
    int olderCopies = 0;
    int halfLines = 0;
    long unreadableMs = 0;
    std::vector<std::string> errors;

private:
    void Fail(const std::string& what) { errors.push_back(what + ": " + std::strerror(errno)); }

    bool WriteAll(int fd, std::string_view bytes) {
        while (!bytes.empty()) {
            const ssize_t n = ::write(fd, bytes.data(), bytes.size());
            if (n < 0) {
                if (errno == EINTR) continue;
                Fail("write");
                return false;
            }
            bytes.remove_prefix(static_cast<std::size_t>(n));
        }
        return true;
    }

    void AppendSplit(const std::string& text, std::size_t cut, milliseconds pause) {
        const int fd = ::open(path_.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
        if (fd < 0) return Fail("open for append");
        if (WriteAll(fd, std::string_view(text).substr(0, cut))) {
            std::this_thread::sleep_for(pause);
            WriteAll(fd, std::string_view(text).substr(cut));
        }
        ::close(fd);
    }
    void Append(const std::string& text) { AppendSplit(text, text.size(), {}); }

    // A new test in the same file, rewritten in place: first the new
    // description alone, then its first round.
    void Truncate(ResultGenerator& gen) {
        ++truncations;
        model_ = kSecondTest;
        roundsInTest_ = 0;
        const int fd = ::open(path_.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
        if (fd < 0) return Fail("open for truncation");
        WriteAll(fd, model_);
        ::close(fd);
        std::this_thread::sleep_for(milliseconds(15));
        std::string round;
        gen.AppendRound(round);
        model_ += round;
        ++roundsAppended;
        ++roundsInTest_;
        Append(round);
    }

    // /proc/self/mem is a regular file that fails every read from offset 0
    // with an I/O error, even for root.
    void MakeUnreadable() {
        const std::string link = path_ + ".lnk";
        ::unlink(link.c_str());
        if (::symlink("/proc/self/mem", link.c_str()) != 0) return Fail("symlink");
        if (::rename(link.c_str(), path_.c_str()) != 0) Fail("rename link");
    }

    // The whole text at once, so a reader never sees it half there.
    void Replace(const std::string& text) {
        const std::string tmp = path_ + ".tmp";
        const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (fd < 0) return Fail("open temporary");
        const bool ok = WriteAll(fd, text);
        ::close(fd);
        if (ok && ::rename(tmp.c_str(), path_.c_str()) != 0) Fail("rename temporary");
    }

    std::string path_;
    ResultGenerator first_{11};
    ResultGenerator second_{22};  // the test after the truncation
    std::string model_;
    long long roundsInTest_ = 0;
};

// Runs the real event loop until `done` holds or `bound` has passed; the
// condition is checked between events, never by sleeping on this thread.
void RunEventLoop(const std::function<bool()>& done, milliseconds bound) {
    const Clock::time_point deadline = Clock::now() + bound;
    QEventLoop loop;
    QTimer check;
    check.setInterval(25);
    QObject::connect(&check, &QTimer::timeout, &loop, [&] {
        if (done() || Clock::now() >= deadline) loop.quit();
    });
    check.start();
    if (!done()) loop.exec();
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t from = 0;
    for (std::size_t at; (at = text.find("\r\n", from)) != std::string::npos; from = at + 2)
        lines.push_back(text.substr(from, at - from));
    if (from < text.size()) lines.push_back(text.substr(from));
    return lines;
}

std::vector<std::string> MemoLines(const TMemo& memo) {
    std::vector<std::string> lines;
    for (int i = 0; i < memo.LineCount(); ++i) lines.push_back(memo.Line(i));
    return lines;
}

class Soak : public ::testing::Test {
protected:
    void SetUp() override {
        SetNumberFormat(NumberFormat{".", ","});
        dir_ = testing::FreshTestDir("tally_soak");
        // The window saves its settings when destroyed; they must not reach
        // the windows of later tests.
        if (const char* old = std::getenv("XDG_CONFIG_HOME")) oldConfig_ = old;
        setenv("XDG_CONFIG_HOME", (dir_ / "config").c_str(), 1);
        file_ = (dir_ / "live.csv").string();
        RegisterLogHandler([this](const std::string& line) {
            log_.push_back(line);
            if (sink_) sink_->push_back(line);
        });
    }
    void TearDown() override {
        window_.reset();
        RegisterLogHandler(nullptr);
        if (oldConfig_)
            setenv("XDG_CONFIG_HOME", oldConfig_->c_str(), 1);
        else
            unsetenv("XDG_CONFIG_HOME");
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }

    fs::path dir_;
    std::string file_;
    std::optional<std::string> oldConfig_;
    std::unique_ptr<TfTallyscan> window_;
    std::vector<std::string> log_;
    std::vector<std::string>* sink_ = nullptr;
};

TEST_F(Soak, WindowFollowsABusyFileToItsFinalState) {
    Writer writer(file_);
    writer.Start();
    ASSERT_TRUE(writer.errors.empty()) << writer.errors.front();

    // Every load's own log lines, and how the loads went.
    std::vector<std::string> lastLoadLines;
    std::optional<LoadOutcome> lastOutcome;
    int readLoads = 0, failedReads = 0, missingReads = 0, loadsWithSkips = 0;

    window_ = std::make_unique<TfTallyscan>();
    TfTallyscan& w = *window_;
    w.Loads().LoadFile = [&, load = w.Loads().LoadFile](const std::string& fileName, tResultSet& into, bool whole) {
        // Runs on the window's worker thread; the test reads these once
        // the window has settled.
        LoadOutcome outcome = load(fileName, into, whole);
        if (outcome.read) {
            ++readLoads;
            lastLoadLines = outcome.log;
            if (outcome.linesSkipped > 0) ++loadsWithSkips;
        } else if (outcome.missing) {
            ++missingReads;
        } else {
            ++failedReads;
        }
        lastOutcome = outcome;
        return outcome;
    };
    w.Ui().eFN->SetText(file_);
    w.Ui().cbAuto->SetChecked(true);
    w.show();  // the first load
    ASSERT_TRUE(tally::testing::WaitForLoads(w));
    ASSERT_EQ(w.Loads().Count(), 1);
    const std::int32_t countAtStart = w.Loads().Count();

    const Clock::time_point soakStart = Clock::now();
    std::atomic<bool> writerDone{false};
    std::thread thread([&] {
        writer.Run();
        writerDone = true;
    });
    RunEventLoop([&] { return writerDone.load(); }, kSoak + milliseconds(10000));
    thread.join();
    const long soakMs = Ms(Clock::now() - soakStart);

    // Let the window catch up: settled once the load count stays put for a while.
    const Clock::time_point settleStart = Clock::now();
    std::int32_t seen = w.Loads().Count();
    Clock::time_point lastChange = Clock::now();
    RunEventLoop(
        [&] {
            if (w.Loads().Count() != seen) {
                seen = w.Loads().Count();
                lastChange = Clock::now();
            }
            return !w.Loads().Running() && Clock::now() - lastChange >= kSettled;
        },
        kSettleBound);
    const long settleMs = Ms(Clock::now() - settleStart);

    const int reloads = w.Loads().Count() - countAtStart;
    std::cout << "[ soak     ] " << soakMs << " ms writing, " << writer.roundsAppended << " rounds appended ("
              << writer.halfLines << " with a half-written last line), " << writer.truncations
              << " truncation, unreadable for " << writer.unreadableMs << " ms; " << reloads << " reloads ("
              << loadsWithSkips << " met malformed lines, " << failedReads << " unreadable, " << missingReads
              << " missing); settled after " << settleMs << " ms\n";
    RecordProperty("soak_ms", std::to_string(soakMs));
    RecordProperty("rounds_appended", std::to_string(writer.roundsAppended));
    RecordProperty("truncations", std::to_string(writer.truncations));
    RecordProperty("unreadable_ms", std::to_string(writer.unreadableMs));
    RecordProperty("reloads", std::to_string(reloads));
    RecordProperty("failed_reads", std::to_string(failedReads));

    ASSERT_TRUE(writer.errors.empty()) << writer.errors.front();
    ASSERT_EQ(writer.truncations, 1);
    ASSERT_EQ(writer.olderCopies, 1);
    ASSERT_GE(writer.unreadableMs, kUnreadableFor.count());
    EXPECT_TRUE(w.Ui().ReloadTImer->isActive()) << "the timer keeps running";

    // The file holds exactly what the writer meant it to.
    std::string onDisk;
    {
        std::ifstream in(file_, std::ios::binary);
        onDisk.assign(std::istreambuf_iterator<char>(in), {});
    }
    ASSERT_EQ(onDisk, writer.Model());

    // The window's last words were its report of the last load.
    ASSERT_FALSE(log_.empty());
    EXPECT_EQ(log_.back(), "Loaded result file: " + file_ + "; LoadCount " + IntStrGrouped(w.Loads().Count()));

    // A fresh load of the final file, with its own log lines.
    auto fresh = std::make_unique<tResultSet>();
    std::vector<std::string> freshLines;
    sink_ = &freshLines;
    const LoadOutcome freshOutcome = LoadResultFile(file_, *fresh);
    sink_ = nullptr;
    ASSERT_TRUE(freshOutcome.read);
    ASSERT_EQ(freshOutcome.linesSkipped, 0) << "the final file has no broken line";

    // No line of the final file is missing from the view.
    const auto rounds = static_cast<std::size_t>(writer.RoundsInLastTest());
    const tResultSet& shown = w.Shown();
    for (int r = 0; r < kReceivers; ++r)
        EXPECT_EQ(shown.StatX[static_cast<std::size_t>(r)].Pnt.size(), rounds) << "receiver " << r;
    EXPECT_EQ(RoundCount(shown), rounds);
    ASSERT_TRUE(lastOutcome.has_value());
    EXPECT_TRUE(lastOutcome->read);
    EXPECT_EQ(lastOutcome->linesSkipped, 0);

    // The window's result set is the fresh one.
    EXPECT_EQ(testing::ResultDifference(shown, *fresh), "");

    // The screen shows it.
    const SummaryGrid grid = BuildSummaryGrid(*fresh);
    ASSERT_TRUE(grid.filled);
    ASSERT_EQ(w.Ui().SG->ColCount(), kGridColumns);
    ASSERT_EQ(w.Ui().SG->RowCount(), kGridRows);
    int badCells = 0;
    for (int row = 0; row < kGridRows; ++row)
        for (int col = 0; col < kGridColumns; ++col) {
            const std::string& want = grid.cells[static_cast<std::size_t>(row)][static_cast<std::size_t>(col)];
            if (w.Ui().SG->Cell(col, row) != want && ++badCells <= 3)
                ADD_FAILURE() << "grid cell (" << col << ", " << row << "): \"" << w.Ui().SG->Cell(col, row)
                              << "\" instead of \"" << want << "\"";
        }
    EXPECT_EQ(badCells, 0);
    EXPECT_EQ(MemoLines(*w.Ui().mTopDesc), Lines(grid.title));
    EXPECT_EQ(MemoLines(*w.Ui().mTestDesc), Lines(fresh->TestDesc));
    EXPECT_EQ(w.Ui().Stats->SimpleText(), file_ + " loaded: " + IntStrGrouped(w.Loads().Count()));

    // The last load logged what a fresh load logs, and its end was reported.
    EXPECT_FALSE(freshLines.empty());
    EXPECT_EQ(lastLoadLines, freshLines);
}

}  // namespace
}  // namespace tally

#else

TEST(Soak, NeedsPosix) {
    GTEST_SKIP()
        << "POSIX only: the rig it plays rewrites the file through POSIX calls and plants a link to /proc/self/mem";
}

#endif
