// Start-up, reload and auto-reload of the main window. The handlers are
// driven directly; the window's own timer is kept stopped so that no tick
// can come in between.
#include <gtest/gtest.h>

#include <QApplication>

#include <atomic>
#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>

#include "common/known_folders.h"
#include "common/text.h"
#include "common/version.h"
#include "tests/support/rover_rounds.h"
#include "tests/support/test_dirs.h"
#include "tests/support/window_loads.h"
#include "viewer/window/log_window.h"
#include "viewer/window/main_window.h"
#include "viewer/window/status_texts.h"

namespace fs = std::filesystem;

namespace tally {
namespace {

const char* const kHeader = ";Test Description: Roof|Two rovers\r\n";
using tally::testing::kRound1;
using tally::testing::kRound2;

// An even second in local time, so that half a second later still falls in
// the same two-second FileStamp step.
constexpr std::int64_t kBaseSeconds = 1700000000;

// Joins a real main window to a real log window. Tests write file_, call a handler or Tick, wait
// for the loads to end and then read the count of loads, the status line, the grid and the log.
class MainWindowBehaviour : public ::testing::Test {
protected:
    void SetUp() override {
        // The number format is shared by the whole process and other tests change it, so the
        // expected texts need it set here.
        SetNumberFormat(NumberFormat{".", ","});
        dir_ = tally::testing::FreshTestDir("tally_mainwin");
        config_.emplace(tally::testing::kSettingsHomeVar, (dir_ / "config").string());
        // Only the name is made here. Until a test calls Write, the file does not exist.
        file_ = (dir_ / "run.csv").string();

        window_ = std::make_unique<TfTallyscan>();
        window_->Ui().ReloadTImer->stop();
        logger_ = std::make_unique<TfLogger>();
        // Joined before the first showing, so that the start-up lines reach this log.
        window_->SetLogWindow(logger_.get());
        window_->show();  // no settings: no file, nothing loaded
        QApplication::processEvents();
        tally::testing::WaitForLoads(*window_);
    }
    // Both windows are destroyed while config_ still holds, because they save their settings at
    // that point. The folder goes last, when nothing writes to it any more.
    void TearDown() override {
        logger_.reset();
        window_.reset();
        config_.reset();
        fs::remove_all(dir_);
    }

    // Writes the file whole and gives it a modification time of
    // kBaseSeconds + offsetMs.
    void Write(const std::string& text, std::int64_t offsetMs = 0) {
        // Binary mode keeps the \r\n of the texts as they are. The temporary stream is closed at
        // the end of this statement, so the time set next is not overwritten by a late flush.
        std::ofstream(file_, std::ios::binary | std::ios::trunc) << text;
        SetTime(offsetMs);
    }
    // Splits the offset into whole seconds and nanoseconds: 500 gives 0 s and 500000000 ns, -10000
    // gives -10 s and 0 ns. A failed assertion here leaves only this helper, and the calling test
    // goes on.
    void SetTime(std::int64_t offsetMs) {
        const std::int64_t ns = offsetMs * 1000000;
        ASSERT_TRUE(tally::testing::SetWriteTime(file_, kBaseSeconds + ns / 1000000000, ns % 1000000000));
    }
    // One timer tick, leaving the timer stopped again.
    void Tick() {
        window_->ReloadTImerTimer();
        tally::testing::WaitForLoads(*window_);
        // Checked after the load is over, so it also covers loads that fail or throw. The timer is
        // then stopped, or a real tick could slip in between two steps of a test.
        EXPECT_TRUE(window_->Ui().ReloadTImer->isActive()) << "a tick leaves the timer running";
        window_->Ui().ReloadTImer->stop();
    }
    // Counts successful loads only; a failed read leaves it as it was.
    int Loads() const { return window_->Loads().Count(); }
    // Needs at least one line in the log, which the start-up lines provide.
    std::string LastLogLine() const { return logger_->Line(logger_->LineCount() - 1); }
    std::string Status() const { return window_->Ui().Stats->SimpleText(); }

    fs::path dir_;
    std::string file_;
    std::optional<tally::testing::ScopedEnv> config_;
    std::unique_ptr<TfTallyscan> window_;
    std::unique_ptr<TfLogger> logger_;
};

TEST_F(MainWindowBehaviour, FirstStartLogsThreeLinesAndLoadsNothing) {
    TfTallyscan& w = *window_;
    EXPECT_EQ(w.windowTitle().toStdString(), "Tallyscope (" + VersionText() + ")");
    ASSERT_EQ(logger_->LineCount(), 3);
    // rfind with position 0 can match only at the very start, so a result of 0 means that the line
    // begins with this text. The path after it differs from machine to machine.
    EXPECT_EQ(logger_->Line(0).rfind("Running from ", 0), 0u);
    EXPECT_EQ(logger_->Line(1), "Version " + VersionText());
    EXPECT_EQ(logger_->Line(2), "Settings from " + SettingsPath());
    EXPECT_FALSE(w.Ui().cbAuto->Checked());
    EXPECT_FALSE(w.Ui().cbFixRange->Checked());
    EXPECT_EQ(w.Ui().eFN->Text(), "");
    EXPECT_EQ(Loads(), 0);
    EXPECT_EQ(Status(), "");
    EXPECT_EQ(w.Ui().mTestDesc->Text(), "") << "no placeholder lines";
    EXPECT_EQ(w.Ui().Hint->Line(0).rfind("Move the mouse over a graph", 0), 0u)
        << "the details pane says how to fill it";
}

TEST_F(MainWindowBehaviour, MissingFileIsNamedUntilItAppears) {
    TfTallyscan& w = *window_;
    w.Ui().eFN->SetText(file_);
    w.Ui().cbAuto->SetChecked(true);
    // The click and the tick both meet the missing file, and neither may count a load or add to
    // the three start-up lines.
    w.btReloadClick();
    tally::testing::WaitForLoads(w);
    Tick();
    EXPECT_EQ(Loads(), 0);
    EXPECT_EQ(Status(), "File not found: " + file_);
    EXPECT_EQ(w.Ui().mTestDesc->Line(0), "No file loaded");
    EXPECT_EQ(w.Ui().mTopDesc->Line(0), "No file loaded");
    EXPECT_EQ(logger_->LineCount(), 3) << "nothing logged";

    Write(std::string(kHeader) + kRound1 + kRound2);
    Tick();
    EXPECT_EQ(Loads(), 1) << "a file that appears is loaded by the next tick";

    // Deleted, or a folder in its place: the last results stay and say so.
    fs::remove(file_);
    Tick();
    EXPECT_EQ(Status(), "File not found: " + file_);
    w.btReloadClick();
    tally::testing::WaitForLoads(w);
    EXPECT_EQ(Loads(), 1);
    EXPECT_EQ(w.Ui().mTestDesc->Line(1), "Two rovers");
    EXPECT_EQ(w.Ui().SG->Cell(1, 0), "Rover A X");
    // A folder of the same name exists but cannot be loaded, so it gets a message of its own
    // instead of "File not found".
    fs::create_directory(file_);
    w.btReloadClick();
    tally::testing::WaitForLoads(w);
    EXPECT_EQ(Status(), file_ + " is a folder");
    EXPECT_EQ(w.Ui().mTestDesc->Line(1), "Two rovers");
    // fs::remove takes an empty folder as well as a file.
    fs::remove(file_);
}

TEST_F(MainWindowBehaviour, EveryReloadIsCountedAndReported) {
    TfTallyscan& w = *window_;
    Write(std::string(kHeader) + kRound1 + kRound2);
    w.Ui().eFN->SetText(file_);
    w.btReloadClick();
    tally::testing::WaitForLoads(w);
    w.btReloadClick();  // unchanged, but "R" always reloads
    tally::testing::WaitForLoads(w);
    EXPECT_EQ(Loads(), 2);
    EXPECT_EQ(Status(), file_ + " loaded: 2");
    EXPECT_EQ(LastLogLine(), "Loaded result file: " + file_ + "; LoadCount 2");
    // The auto-reload test below relies on this cell too: with kRound1 alone in the file it is
    // empty.
    EXPECT_EQ(w.Ui().SG->Cell(2, 0), "Rover B X");

    // After browsing, too; cancelling changes nothing.
    const std::string other = (dir_ / "other.csv").string();
    fs::copy_file(file_, other);
    std::string offered;
    // Stands in for the file dialog, which would wait for a user. It notes the path it is offered,
    // and returning nullopt is the same as cancelling.
    w.ChooseFile = [&](const std::string& current) -> std::optional<std::string> {
        offered = current;
        return std::nullopt;
    };
    w.btFileBrowseClick();
    tally::testing::WaitForLoads(w);
    EXPECT_EQ(offered, file_);
    EXPECT_EQ(w.Ui().eFN->Text(), file_);
    EXPECT_EQ(Loads(), 2);
    w.ChooseFile = [&](const std::string&) -> std::optional<std::string> { return other; };
    w.btFileBrowseClick();
    tally::testing::WaitForLoads(w);
    EXPECT_EQ(w.Ui().eFN->Text(), other);
    EXPECT_EQ(Loads(), 3);
}

TEST_F(MainWindowBehaviour, AutoReloadFollowsEveryChangeOlderCopiesIncluded) {
    TfTallyscan& w = *window_;
    Write(std::string(kHeader) + kRound1);
    w.Ui().eFN->SetText(file_);
    w.btReloadClick();
    tally::testing::WaitForLoads(w);
    ASSERT_EQ(Loads(), 1);

    Tick();
    EXPECT_EQ(Loads(), 1) << "an unchanged file is not reloaded";

    w.Ui().cbAuto->SetChecked(true);
    Tick();
    EXPECT_EQ(Loads(), 1) << "ticking Auto alone loads nothing";

    // Two appends within the two-second step of the last load's stamp: the
    // first with the very same time, the second half a second later.
    const std::int32_t stamp = FileStamp(file_);
    // The default offset gives the file exactly the time it had at the last load, so only the size
    // can reveal this change.
    Write(std::string(kHeader) + kRound1 + kRound2);
    Tick();
    EXPECT_EQ(Loads(), 2) << "same time, another size";
    Write(std::string(kHeader) + kRound1 + kRound2 + kRound1, 500);
    // Makes sure of the premise: FileStamp steps by two seconds and cannot tell this write, half a
    // second later, from the one before.
    ASSERT_EQ(FileStamp(file_), stamp);
    Tick();
    EXPECT_EQ(Loads(), 3) << "a later time within the same stamp step";
    EXPECT_EQ(Status(), file_ + " loaded: 3");

    // An older copy put in its place is another file to show.
    Write(std::string(kHeader) + kRound1, -10000);
    // The file is now ten seconds older than the base time and shorter than the one loaded. A
    // check for newer times alone would miss it.
    Tick();
    EXPECT_EQ(Loads(), 4);
    EXPECT_EQ(w.Ui().SG->Cell(2, 0), "") << "the older copy has no Rover B";

    // With Auto unticked a newer file waits.
    w.Ui().cbAuto->SetChecked(false);
    Write(std::string(kHeader) + kRound2, 4000);
    Tick();
    EXPECT_EQ(Loads(), 4);
    w.Ui().cbAuto->SetChecked(true);
    // The change made while Auto was off is not forgotten: the file still differs from the one
    // last loaded, so the first tick with Auto on loads it.
    Tick();
    EXPECT_EQ(Loads(), 5);
}

TEST_F(MainWindowBehaviour, UnreadableFileKeepsTheResultsAndIsTriedAgain) {
    TfTallyscan& w = *window_;
    Write(std::string(kHeader) + kRound1 + kRound2);
    w.Ui().eFN->SetText(file_);
    w.Ui().cbAuto->SetChecked(true);
    w.btReloadClick();
    tally::testing::WaitForLoads(w);
    const std::string grid = w.Ui().SG->Cell(1, 1);
    const int logLines = logger_->LineCount();

    // The number of reads still to fail. After the first one the hook passes calls on to the real
    // loader.
    int failures = 1;
    // The init capture copies the real loader before the assignment replaces it. Looking it up
    // through w inside the hook would make the hook call itself without end.
    w.Loads().LoadFile = [&failures, load = w.Loads().LoadFile](const std::string& fileName, tResultSet& into,
                                                                bool whole) {
        if (failures > 0) {
            --failures;
            LoadOutcome outcome;
            outcome.readError = "Permission denied";
            return outcome;
        }
        return load(fileName, into, whole);
    };
    Write(std::string(kHeader) + kRound1 + kRound2 + kRound1, 4000);
    Tick();
    const std::string message = "Could not read " + file_ + ": Permission denied";
    EXPECT_EQ(Status(), message);
    // The failure adds exactly one line to the log.
    EXPECT_EQ(logger_->LineCount(), logLines + 1);
    EXPECT_EQ(LastLogLine(), message);
    EXPECT_EQ(Loads(), 1) << "not counted";
    ASSERT_NE(grid, "");
    EXPECT_EQ(w.Ui().SG->Cell(1, 1), grid) << "the last results stay on screen";
    EXPECT_EQ(w.Ui().mTestDesc->Line(1), "Two rovers");

    // The file has not changed since the failed read. The retry works only if that failure did not
    // mark the file's time and size as loaded.
    Tick();
    EXPECT_EQ(Loads(), 2) << "the next tick tries again";
    EXPECT_NE(w.Ui().SG->Cell(1, 1), grid);
    EXPECT_EQ(Status(), file_ + " loaded: 2");
}

TEST_F(MainWindowBehaviour, AFailingReloadStillLeavesTheTimerRunning) {
    TfTallyscan& w = *window_;
    Write(std::string(kHeader) + kRound1);
    w.Ui().eFN->SetText(file_);
    w.Ui().cbAuto->SetChecked(true);
    // The return type has to be spelled out: a body that only throws would be deduced as void,
    // which does not fit the hook.
    w.Loads().LoadFile = [](const std::string&, tResultSet&, bool) -> LoadOutcome {
        throw std::runtime_error("something broke");
    };
    Tick();  // checks that the timer runs on
    EXPECT_EQ(Loads(), 0);
    // The text of an exception is reported in the same form as a read error returned in the
    // outcome.
    EXPECT_EQ(LastLogLine(), "Could not read " + file_ + ": something broke");
}

TEST_F(MainWindowBehaviour, SkippedLinesAreNamedOnTheStatusLine) {
    TfTallyscan& w = *window_;
    // The sixth field holds "abc" where a number belongs, which makes the line malformed.
    const std::string bad = "1,Rover A,3,0,24.0,abc,20.51,5.24,0.02,0.03,,,,,,14,2.7,,,RTK fixed,1.5,7\r\n";
    w.Ui().eFN->SetText(file_);
    Write(std::string(kHeader) + kRound1 + bad);
    w.btReloadClick();
    tally::testing::WaitForLoads(w);
    EXPECT_EQ(Status(), file_ + " loaded: 1 (1 malformed line skipped)");
    // The skipped lines are counted anew for each load, so this one reports 2 and not 3, and the
    // word turns plural. The log line leaves the skipped lines out.
    Write(std::string(kHeader) + kRound1 + bad + bad);
    w.btReloadClick();
    tally::testing::WaitForLoads(w);
    EXPECT_EQ(Status(), file_ + " loaded: 2 (2 malformed lines skipped)");
    EXPECT_EQ(LastLogLine(), "Loaded result file: " + file_ + "; LoadCount 2");
}

// The count of loads reads as the window's other numbers do.
TEST(LoadTexts, TheCountIsGroupedOnTheStatusLineAndInTheLog) {
    SetNumberFormat(NumberFormat{".", ","});
    LoadOutcome read;
    read.read = true;
    // 1000 is the first number to get a separator, and 1234567 gets two.
    const std::pair<int, const char*> cases[] = {{2, "2"}, {1000, "1,000"}, {1234567, "1,234,567"}};
    for (const auto& [count, text] : cases) {
        EXPECT_EQ(LoadedText("run.csv", count, read), std::string("run.csv loaded: ") + text);
        EXPECT_EQ(LoadedLogText("run.csv", count), std::string("Loaded result file: run.csv; LoadCount ") + text);
    }
}

TEST_F(MainWindowBehaviour, TestStatsShowsTheLogWithTheSelfCheck) {
    // Only growth of the log is checked, so the self-check may change its wording or number of
    // lines.
    const int before = logger_->LineCount();
    EXPECT_FALSE(logger_->isVisible());
    window_->btTestStatsClick();
    EXPECT_TRUE(logger_->isVisible());
    EXPECT_GT(logger_->LineCount(), before);
}

}  // namespace
}  // namespace tally

namespace tally {
namespace {

// Holds one load open while the file changes again. The count of loads goes from 1 to 2 when the
// held load ends and to 3 with the single load that follows it, however many ticks and clicks came
// in between.
TEST_F(MainWindowBehaviour, ALoadInProgressBlocksNothingAndLosesNoChange) {
    TfTallyscan& w = *window_;
    Write(std::string(kHeader) + kRound1 + kRound2);
    w.Ui().eFN->SetText(file_);
    w.btReloadClick();
    ASSERT_TRUE(tally::testing::WaitForLoads(w));
    ASSERT_EQ(Loads(), 1);

    // A load that, having read the file, lasts until the test lets it end.
    std::mutex mutex;
    // The hook refers to these locals, so the loads must be released and waited out before the
    // test body ends.
    std::condition_variable go;
    bool released = false;
    std::atomic<int> calls{0};
    w.Loads().LoadFile = [&, load = w.Loads().LoadFile](const std::string& fileName, tResultSet& into, bool whole) {
        ++calls;
        // The file is read before the wait, so the held load keeps the contents it found, and a
        // later write needs another load.
        LoadOutcome outcome = load(fileName, into, whole);
        std::unique_lock<std::mutex> lock(mutex);
        // The predicate guards against spurious wake-ups. It also lets the second load straight
        // through, since released stays true.
        go.wait(lock, [&] { return released; });
        return outcome;
    };
    w.Ui().cbAuto->SetChecked(true);
    // Ticked, the set on screen is copied for the follows to go on from.
    ASSERT_TRUE(tally::testing::WaitForLoads(w));
    Write(std::string(kHeader) + kRound1 + kRound2 + kRound1, 4000);
    w.ReloadTImerTimer();
    ASSERT_TRUE(w.Loads().Running());
    EXPECT_EQ(Status(), "Loading " + file_);

    // The window answers meanwhile, showing the last results.
    QApplication::processEvents();
    // Browsing and zooming work on the results of the previous load, which stay in use until the
    // new ones are ready.
    w.BrowseKeyPressed(BrowseKey::Home);
    EXPECT_NE(w.Ui().Hint->Line(0).find("Rnd"), std::string::npos);
    w.ZoomInClick();
    QApplication::processEvents();
    EXPECT_EQ(w.View().zoom, (ZoomState{0, false}));
    EXPECT_EQ(w.Ui().SG->Cell(1, 0), "Rover A X");

    // A change and a click on "R" during the load start nothing now.
    const std::string final = std::string(kHeader) + kRound1 + kRound2 + kRound1 + kRound2;
    Write(final, 8000);
    w.ReloadTImerTimer();
    w.btReloadClick();
    QApplication::processEvents();
    // The hook was installed after the first load, so calls counts the held load and its follower
    // but not the one before.
    EXPECT_EQ(calls.load(), 1);

    {
        // Set under the lock, so that a load that has just found the flag false cannot go to sleep
        // after the notification and miss it.
        std::lock_guard<std::mutex> lock(mutex);
        released = true;
    }
    go.notify_all();
    ASSERT_TRUE(tally::testing::WaitForLoads(w));
    EXPECT_EQ(calls.load(), 2) << "the change seen during the load is loaded after it, once";
    EXPECT_EQ(Loads(), 3);
    // A separate reading of the final file gives the number of points to expect, so a result that
    // missed the last change would show.
    tResultSet fresh;
    ASSERT_TRUE(LoadResultFile(file_, fresh).read);
    EXPECT_EQ(w.Shown().StatX[0].Pnt.size(), fresh.StatX[0].Pnt.size());
    EXPECT_EQ(Status(), file_ + " loaded: 3");
}

TEST_F(MainWindowBehaviour, AFileChosenDuringALoadIsLoadedAfterIt) {
    TfTallyscan& w = *window_;
    Write(std::string(kHeader) + kRound1 + kRound2);
    const std::string other = file_ + ".other.csv";
    // Holds kRound1 alone, for which one point in StatX[0] is expected below.
    std::ofstream(other, std::ios::binary) << kHeader << kRound1;
    w.Ui().eFN->SetText(file_);

    std::mutex mutex;
    std::condition_variable go;
    bool released = false;
    std::atomic<int> calls{0};
    w.Loads().LoadFile = [&, load = w.Loads().LoadFile](const std::string& fileName, tResultSet& into, bool whole) {
        ++calls;
        LoadOutcome outcome = load(fileName, into, whole);
        std::unique_lock<std::mutex> lock(mutex);
        go.wait(lock, [&] { return released; });
        return outcome;
    };
    w.btReloadClick();
    ASSERT_TRUE(w.Loads().Running());
    w.OpenFile(other);  // Auto is off: nothing else would load it
    QApplication::processEvents();
    // At most one, not exactly one: the worker may not have reached the hook yet.
    EXPECT_LE(calls.load(), 1) << "one load at a time";
    {
        std::lock_guard<std::mutex> lock(mutex);
        released = true;
    }
    go.notify_all();
    ASSERT_TRUE(tally::testing::WaitForLoads(w));
    ASSERT_TRUE(tally::testing::WaitForLoads(w));
    // The held load and then the chosen file's, with no third.
    EXPECT_EQ(calls.load(), 2);
    EXPECT_EQ(w.Ui().eFN->Text(), other);
    EXPECT_EQ(w.Shown().StatX[0].Pnt.size(), 1u) << "the results are the named file's";
    // Only the start is compared, as the number of loads is not what matters here.
    EXPECT_EQ(Status().rfind(other + " loaded: ", 0), 0u) << Status();
    std::filesystem::remove(other);
}

// The summaries come from the load's worker with the results; each load's
// must be those of the set on screen, bit for bit, even where a file of the
// same size and round count leaves nothing cheap to tell them apart by.
TEST_F(MainWindowBehaviour, EachLoadShowsTheSummariesOfItsOwnResults) {
    TfTallyscan& w = *window_;
    // Replaces the first round with other values and keeps the second. The third text is the first
    // one again, so the summaries must also change back.
    const std::string shifted = std::string(kHeader) +
                                "1,Rover A,1,0,25.0,10.90,20.10,5.95,0.02,0.03,,,,,,14,2.5,0.01,,RTK fixed,1.5,3\r\n"
                                "2,Rover B,1,0,30.0,11.40,21.40,6.40,0.02,0.03,,,,,,12,2.5,,,RTK fixed,1.0,4\r\n" +
                                kRound2;
    const std::string texts[] = {std::string(kHeader) + kRound1 + kRound2, shifted,
                                 std::string(kHeader) + kRound1 + kRound2};
    w.Ui().eFN->SetText(file_);
    for (const std::string& text : texts) {
        Write(text);
        w.btReloadClick();
        tally::testing::WaitForLoads(w);
        for (std::size_t g = 0; g < w.Setups().all.size(); ++g) {
            const tGraphSetup& setup = w.Setups().all[g];
            GroupSummary scan;
            // Builds the expected summary from scratch, from the very set and norm that the graph
            // shows.
            scan.Build(*setup.aSt, setup.Ynorm);
            // A summary that does not belong to this set and norm would make the range checks
            // below meaningless, so the test stops here.
            ASSERT_TRUE(w.Loads().Summaries()[g].Matches(*setup.aSt, setup.Ynorm)) << setup.Title;
            for (int r = 0; r < kReceivers; ++r) {
                const ReceiverRange& a = w.Loads().Summaries()[g].Range(r);
                const ReceiverRange& b = scan.Range(r);
                const double shown[] = {a.lo, a.hi, a.cleanLo, a.cleanHi};
                const double want[] = {b.lo, b.hi, b.cleanLo, b.cleanHi};
                // Comparing bytes is stricter than ==: it tells 0.0 from -0.0 and accepts a NaN
                // only where the other side has the same NaN.
                EXPECT_EQ(std::memcmp(shown, want, sizeof shown), 0) << setup.Title << " receiver " << r;
                EXPECT_EQ(a.hitLo, b.hitLo);
                EXPECT_EQ(a.hitCleanHi, b.hitCleanHi);
            }
        }
    }
}

}  // namespace
}  // namespace tally
