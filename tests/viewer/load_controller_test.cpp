// The load controller seen only through its signals: what a load, a failure
// and a change during a load report, and that nothing reaches the caller's
// thread but by them.
#include "viewer/window/load_controller.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <new>
#include <random>
#include <stdexcept>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "common/text.h"
#include "results/load.h"
#include "stats/point_allocator.h"
#include "tests/support/point_memory.h"
#include "tests/support/result_compare.h"
#include "tests/support/rover_rounds.h"
#include "tests/support/test_dirs.h"
#include "tools/result_generator.h"

namespace fs = std::filesystem;

namespace tally {
namespace {

using tally::testing::kRound1;
using tally::testing::kRound2;

// A load that, having read the file, lasts until the test lets it end.
class Gate {
public:
    void Hold(LoadController& loads) {
        loads.LoadFile = [this, load = loads.LoadFile](const std::string& fileName, tResultSet& into, bool whole) {
            ++calls;
            LoadOutcome outcome = load(fileName, into, whole);
            read = true;
            std::unique_lock<std::mutex> lock(mutex_);
            go_.wait(lock, [this] { return released_; });
            return outcome;
        };
    }
    void Release() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            released_ = true;
        }
        go_.notify_all();
    }
    std::atomic<int> calls{0};
    std::atomic<bool> read{false};  // the held load has read the file

private:
    std::mutex mutex_;
    std::condition_variable go_;
    bool released_ = false;
};

class LoadControllerTest : public ::testing::Test {
protected:
    void SetUp() override {
        SetNumberFormat(NumberFormat{".", ","});
        dir_ = tally::testing::FreshTestDir("tally_loads");
        file_ = (dir_ / "run.csv").string();
        QObject::connect(&loads_, &LoadController::started,
                         [this](const std::string& name) { events_.push_back("started " + name); });
        QObject::connect(&loads_, &LoadController::progress, [this](int percent) { lastPercent_ = percent; });
        QObject::connect(&loads_, &LoadController::loaded, [this](const LoadReport& report) {
            events_.push_back("loaded " + report.fileName + " " + std::to_string(report.count));
            appended_.push_back(report.outcome.appended);
            rounds_.push_back(loads_.Results().StatX[0].Pnt.size());
        });
        QObject::connect(&loads_, &LoadController::missing, [this](const std::string& name, bool folder) {
            events_.push_back((folder ? "folder " : "missing ") + name);
        });
        QObject::connect(&loads_, &LoadController::failed, [this](const std::string&, const std::string& message) {
            events_.push_back("failed " + message);
        });
    }
    void TearDown() override {
        loads_.Stop();
        fs::remove_all(dir_);
    }
    void Write(const std::string& name, const std::string& text) {
        std::ofstream(name, std::ios::binary | std::ios::trunc) << text;
    }
    // Runs the event loop until no load is running, follow-up loads included.
    void Settle() {
        QElapsedTimer clock;
        clock.start();
        QCoreApplication::processEvents();
        while (loads_.Running() && clock.elapsed() < 30000) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            QCoreApplication::processEvents();
        }
        ASSERT_FALSE(loads_.Running());
    }

    fs::path dir_;
    std::string file_;
    LoadController loads_;
    std::vector<std::string> events_;
    std::vector<std::size_t> rounds_;
    std::vector<bool> appended_;
    int lastPercent_ = -1;
};

TEST_F(LoadControllerTest, ALoadReportsByItsSignalsAndHandsOverTheResultsAtTheEnd) {
    Write(file_, kRound1);
    loads_.Load(file_, true);
    EXPECT_TRUE(loads_.Running());
    EXPECT_EQ(loads_.Results().StatX[0].Pnt.size(), 0u) << "nothing changes on screen before the load has ended";
    Settle();
    EXPECT_EQ(events_, (std::vector<std::string>{"started " + file_, "loaded " + file_ + " 1"}));
    EXPECT_EQ(rounds_, (std::vector<std::size_t>{1}));
    EXPECT_EQ(lastPercent_, 100);
    EXPECT_TRUE(loads_.TakeSummariesFresh());
    EXPECT_FALSE(loads_.TakeSummariesFresh()) << "said once";

    // Only what was appended is read, and the count goes on.
    Write(file_, std::string(kRound1) + kRound2);
    loads_.Follow(file_);
    Settle();
    EXPECT_EQ(events_.back(), "loaded " + file_ + " 2");
    EXPECT_EQ(loads_.Results().StatX[0].Pnt.size(), 2u);
    loads_.Follow(file_);
    Settle();
    EXPECT_EQ(loads_.Count(), 2) << "an unchanged file is not loaded again";
}

TEST_F(LoadControllerTest, EveryFollowAfterALoadReadsOnlyWhatWasAppended) {
    // The first follow goes on from a copy of the set on screen, the later
    // ones from the spare set, a load behind; each equals a fresh load.
    std::string text = kRound1;
    Write(file_, text);
    loads_.Load(file_, true);
    Settle();
    for (int tick = 0; tick < 4; ++tick) {
        text += tick % 2 == 0 ? kRound2 : kRound1;
        Write(file_, text);
        loads_.Follow(file_);
        Settle();
        tResultSet fresh;
        LoadOptions whole;
        whole.follow = false;
        ASSERT_TRUE(LoadInto(file_, fresh, whole).read);
        EXPECT_EQ(tally::testing::ResultDifference(loads_.Results(), fresh), "") << "tick " << tick;
    }
    EXPECT_EQ(appended_, (std::vector<bool>{false, true, true, true, true}));
}

TEST_F(LoadControllerTest, AFollowWithoutMemoryForTheCopySaysSoAndKeepsTheResults) {
    Write(file_, kRound1);
    loads_.Load(file_, true);
    Settle();
    Write(file_, std::string(kRound1) + kRound2);
    SetPointMemoryLimit(1);
    loads_.Follow(file_);
    Settle();
    SetPointMemoryLimit(0);
    ASSERT_FALSE(events_.empty());
    EXPECT_NE(events_.back().find("not enough memory"), std::string::npos) << events_.back();
    EXPECT_EQ(loads_.Results().StatX[0].Pnt.size(), 1u) << "the last results stay on screen";
    // With memory back, the next change is read.
    Write(file_, std::string(kRound1) + kRound2 + kRound1);
    loads_.Follow(file_);
    Settle();
    EXPECT_EQ(loads_.Results().StatX[0].Pnt.size(), 3u);
}

TEST_F(LoadControllerTest, FailuresAreSaidAndKeepTheResultsOnScreen) {
    Write(file_, kRound1);
    loads_.Load(file_, true);
    Settle();
    events_.clear();

    const std::string gone = (dir_ / "gone.csv").string();
    const std::string folder = (dir_ / "folder").string();
    fs::create_directory(folder);
    loads_.Load(gone, true);
    loads_.Load(folder, true);
    loads_.LoadFile = [](const std::string&, tResultSet&, bool) -> LoadOutcome {
        LoadOutcome outcome;
        outcome.readError = "Permission denied";
        return outcome;
    };
    loads_.Load(file_, true);
    Settle();
    loads_.LoadFile = [](const std::string&, tResultSet&, bool) -> LoadOutcome {
        throw std::runtime_error("something broke");
    };
    loads_.Load(file_, true);
    Settle();
    EXPECT_EQ(events_,
              (std::vector<std::string>{"missing " + gone, "folder " + folder, "started " + file_,
                                        "failed Could not read " + file_ + ": Permission denied", "started " + file_,
                                        "failed Could not read " + file_ + ": something broke"}));
    EXPECT_EQ(loads_.Count(), 1);
    EXPECT_EQ(loads_.Results().StatX[0].Pnt.size(), 1u);
}

// One load at a time: whatever is asked during a load comes after it, once.
TEST_F(LoadControllerTest, WhatIsAskedDuringALoadIsLoadedOnceAfterIt) {
    const std::string other = (dir_ / "other.csv").string();
    struct Case {
        const char* name;
        bool follow;        // the automatic check sees a change, else a file is asked for
        bool sameFile;      // the file being loaded, else another
        int loadsAfter;     // loads started once the held one ends
        std::size_t shown;  // rounds on screen at the end
    };
    const Case cases[] = {
        {"a change seen twice", true, true, 1, 2},
        {"the same file asked again", false, true, 0, 1},
        {"another file asked", false, false, 1, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LoadController loads;
        Write(file_, kRound1);
        Write(other, std::string(kRound1) + kRound2 + kRound1);
        Gate gate;
        gate.Hold(loads);
        loads.Load(file_, true);
        ASSERT_TRUE(loads.Running());
        while (!gate.read) std::this_thread::yield();
        Write(file_, std::string(kRound1) + kRound2);
        for (int i = 0; i < 2; ++i) {
            if (c.follow)
                loads.Follow(file_);
            else
                loads.Load(c.sameFile ? file_ : other, true);
        }
        QCoreApplication::processEvents();
        EXPECT_EQ(gate.calls.load(), 1) << "nothing starts while a load runs";
        gate.Release();
        QElapsedTimer clock;
        clock.start();
        while ((loads.Running() || gate.calls.load() < 1 + c.loadsAfter) && clock.elapsed() < 30000) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            QCoreApplication::processEvents();
        }
        EXPECT_EQ(gate.calls.load(), 1 + c.loadsAfter);
        EXPECT_EQ(loads.Count(), 1 + c.loadsAfter);
        EXPECT_EQ(loads.Results().StatX[0].Pnt.size(), c.shown);
    }
}

// A file replaced by another of its name (a new run written over the old
// one) is read whole once; the follows after it go on from a copy of that
// load, not from the spare set of the file it replaced.
TEST_F(LoadControllerTest, AfterAReplacedFileIsReadTheFollowsAppendAgain) {
    std::string text = std::string(kRound1) + kRound2;
    Write(file_, text);
    loads_.Load(file_, true);
    Settle();
    text += kRound1;
    Write(file_, text);
    loads_.Follow(file_);
    Settle();
    // Written anew under the same name: another file to the system.
    const std::string replacement = (dir_ / "new.csv").string();
    text = std::string(kRound2) + kRound1;
    Write(replacement, text);
    fs::rename(replacement, file_);
    loads_.Follow(file_);
    Settle();
    for (int tick = 0; tick < 2; ++tick) {
        text += kRound2;
        Write(file_, text);
        loads_.Follow(file_);
        Settle();
    }
    EXPECT_EQ(appended_, (std::vector<bool>{false, true, false, true, true}));
    tResultSet fresh;
    ASSERT_TRUE(LoadBytesInto(text, fresh).read);
    EXPECT_EQ(tally::testing::ResultDifference(loads_.Results(), fresh), "");
}

// A system without a thread to give: a load fails as one that could not
// read, the copy ahead is left to the first follow, and nothing stays
// running, so that the next try works.
TEST_F(LoadControllerTest, AWorkerThatCannotStartIsAFailureNotAStall) {
    const auto start = loads_.StartThread;
    int refused = 0;
    int refuse = 0;  // thread starts to refuse, from the next one on
    loads_.StartThread = [&](std::function<void()> job) {
        if (refuse > 0) {
            --refuse;
            ++refused;
            throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
        }
        return start(std::move(job));
    };
    std::string text = kRound1;
    Write(file_, text);
    refuse = 1;
    loads_.Load(file_, true);
    EXPECT_FALSE(loads_.Running());
    ASSERT_EQ(events_.size(), 2u);
    EXPECT_EQ(events_[0], "started " + file_);
    EXPECT_EQ(events_[1].rfind("failed Could not read " + file_ + ": ", 0), 0u) << events_[1];

    // The load runs; the copy ahead after it cannot start.
    loads_.Load(file_, true);
    refuse = 1;
    Settle();
    EXPECT_EQ(refused, 2);
    EXPECT_EQ(loads_.Count(), 1);
    // The first follow copies the set on screen itself.
    text += kRound2;
    Write(file_, text);
    loads_.Follow(file_);
    Settle();
    EXPECT_EQ(appended_, (std::vector<bool>{false, true}));
    tResultSet fresh;
    ASSERT_TRUE(LoadBytesInto(text, fresh).read);
    EXPECT_EQ(tally::testing::ResultDifference(loads_.Results(), fresh), "");
}

TEST_F(LoadControllerTest, AStoppedLoadReportsNothing) {
    Write(file_, kRound1);
    Gate gate;
    gate.Hold(loads_);
    loads_.Load(file_, true);
    loads_.Follow(file_);
    std::thread release([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        gate.Release();
    });
    loads_.Stop();
    release.join();
    QCoreApplication::processEvents();
    EXPECT_FALSE(loads_.Running());
    EXPECT_EQ(events_, (std::vector<std::string>{"started " + file_}));
    EXPECT_EQ(loads_.Count(), 0);
    EXPECT_EQ(gate.calls.load(), 1);
}

// A reference set while the first follow copies the set on screen waits
// for that load's results; a follow that brings none must not leave the
// figures on screen about the old reference.
TEST_F(LoadControllerTest, AReferenceSetDuringTheCopyReachesTheScreenWhateverTheFollowBrings) {
    const tReference reference{10.51, 20.5, 5.26};
    const char* const endings[] = {"fails", "finds the file gone", "is stopped"};
    for (const char* ending : endings) {
        SCOPED_TRACE(ending);
        const std::string ends = ending;
        LoadController loads;
        int shownAgain = 0;
        QObject::connect(&loads, &LoadController::referenceShown, [&] { ++shownAgain; });
        Write(file_, std::string(kRound1) + kRound2);
        // Not followed yet: the first follow copies the set on screen itself.
        loads.StillFollowing = [] { return false; };
        loads.Load(file_, true);
        while (loads.Running()) QCoreApplication::processEvents();
        loads.StillFollowing = [] { return true; };
        Gate gate;
        loads.LoadFile = [&gate, &ends, load = loads.LoadFile](const std::string& fileName, tResultSet& into,
                                                               bool whole) {
            gate.read = true;
            gate.Release();  // nothing holds: the test waits on `read` alone
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            if (ends == "fails") {
                LoadOutcome outcome;
                outcome.readError = "Input/output error";
                return outcome;
            }
            return load(fileName, into, whole);
        };
        Write(file_, std::string(kRound1) + kRound2 + kRound1);
        loads.Follow(file_);
        ASSERT_TRUE(loads.Running());
        while (!gate.read) std::this_thread::yield();
        loads.SetReference(reference);
        if (ends == "finds the file gone") fs::remove(file_);
        if (ends == "is stopped") {
            loads.Stop();
        } else {
            while (loads.Running()) QCoreApplication::processEvents();
        }
        tResultSet expected;
        expected.Reference = reference;
        ASSERT_TRUE(LoadBytesInto(std::string(kRound1) + kRound2, expected).read);
        EXPECT_EQ(tally::testing::ResultDifference(loads.Results(), expected), "");
        EXPECT_EQ(shownAgain, ends == "is stopped" ? 0 : 1) << "the window is told to show the figures again";
    }
}

// The first follow's copy holds its points at their count exactly, so its
// first append doubles every array: memory that a whole read of the file
// would not have needed. Short of it, the follow reads the file whole.
TEST_F(LoadControllerTest, AFollowWithMemoryForAWholeReadButNotTheCopyReadsWhole) {
    // The copy made by the first follow itself, or ahead of it while the
    // file is followed: either way the set on screen and the copy are held.
    for (const bool ahead : {false, true}) {
        SCOPED_TRACE(ahead ? "copied ahead" : "copied in the tick");
        LoadController loads;
        std::vector<bool> appended;
        QObject::connect(&loads, &LoadController::loaded,
                         [&](const LoadReport& report) { appended.push_back(report.outcome.appended); });
        std::string text = GenerateResultText(3000, 2);
        Write(file_, text);
        loads.StillFollowing = [ahead] { return ahead; };
        loads.Load(file_, true);
        while (loads.Running()) QCoreApplication::processEvents();
        const auto held = tally::testing::HeldPointMemory;
        std::size_t set = 0;
        {
            const std::size_t before = held();
            const tResultSet copy = loads.Results();
            set = held() - before;
        }
        const std::size_t one = held() - (ahead ? set : 0);
        SetPointMemoryLimit(one + set + set / 2);
        ResultGenerator more(9);
        for (int i = 0; i < 3; ++i) more.AppendRound(text);
        Write(file_, text);
        loads.StillFollowing = [] { return true; };
        loads.Follow(file_);
        while (loads.Running()) QCoreApplication::processEvents();
        SetPointMemoryLimit(0);
        ASSERT_EQ(appended, (std::vector<bool>{false, false})) << "read whole";
        tResultSet fresh;
        LoadOptions whole;
        whole.follow = false;
        ASSERT_TRUE(LoadInto(file_, fresh, whole).read);
        EXPECT_EQ(tally::testing::ResultDifference(loads.Results(), fresh), "");
    }
}

// While the file is followed, the copy the next follow goes on from is made
// right after a load, so that the first tick after opening a big file
// appends as every later one does. Not followed, or a file not written to
// for an hour, no copy is held.
TEST_F(LoadControllerTest, TheCopyForTheFirstFollowIsMadeAheadOnlyWhileFollowed) {
    std::string text = GenerateResultText(200, 4);
    Write(file_, text);
    const auto held = tally::testing::HeldPointMemory;
    std::size_t shown = 0, copy = 0, followedHeld = 0;
    for (const bool followed : {false, true}) {
        const std::size_t before = held();
        LoadController loads;
        loads.StillFollowing = [followed] { return followed; };
        loads.Load(file_, true);
        while (loads.Running()) QCoreApplication::processEvents();
        if (followed) {
            followedHeld = held() - before;
            continue;
        }
        shown = held() - before;
        {
            const tResultSet copied = loads.Results();
            copy = held() - before - shown;
        }
        // Followed from now on ("Auto" ticked), the copy is made then.
        loads.StillFollowing = [] { return true; };
        loads.ReadyToFollow(file_);
        while (loads.Running()) QCoreApplication::processEvents();
        EXPECT_EQ(held() - before, shown + copy) << "followed from now on";
    }
    EXPECT_GT(copy, 0u);
    EXPECT_EQ(followedHeld, shown + copy) << "the set on screen and, followed, its copy";

    fs::last_write_time(file_, fs::last_write_time(file_) - std::chrono::hours(1));
    const std::size_t before = held();
    LoadController loads;
    loads.Load(file_, true);
    while (loads.Running()) QCoreApplication::processEvents();
    EXPECT_EQ(held() - before, shown) << "a finished run's file";
    // Written to again: the next follow is near.
    text += kRound1;
    Write(file_, text);
    loads.ReadyToFollow(file_);
    while (loads.Running()) QCoreApplication::processEvents();
    EXPECT_EQ(held() - before, shown + copy);
}

// The copy ahead is one more job of the worker: what comes meanwhile waits
// for it, nothing is lost, and the set on screen stays as it is under it.
TEST_F(LoadControllerTest, WhatComesDuringTheCopyAheadIsDoneAfterIt) {
    const tReference reference{10.51, 20.5, 5.26};
    const char* const asks[] = {"a reload of the file", "a change seen", "a reference set", "a stop"};
    for (const char* ask : asks) {
        SCOPED_TRACE(ask);
        const std::string what = ask;
        LoadController loads;
        std::vector<bool> appended;
        int shownAgain = 0;
        QObject::connect(&loads, &LoadController::loaded,
                         [&](const LoadReport& report) { appended.push_back(report.outcome.appended); });
        QObject::connect(&loads, &LoadController::referenceShown, [&] { ++shownAgain; });
        std::string text = std::string(kRound1) + kRound2;
        Write(file_, text);
        std::atomic<bool> copying{false}, release{false};
        loads.CopyResults = [&, copy = loads.CopyResults](tResultSet& into, const tResultSet& from) {
            copying = true;
            while (!release) std::this_thread::yield();
            copy(into, from);
        };
        loads.Load(file_, true);
        QElapsedTimer clock;
        clock.start();
        while (!copying && clock.elapsed() < 30000) QCoreApplication::processEvents();
        ASSERT_TRUE(copying.load());
        ASSERT_TRUE(loads.Running());
        if (what == "a reload of the file") loads.Load(file_, true);
        if (what == "a change seen") {
            text += kRound1;
            Write(file_, text);
            loads.Follow(file_);
        }
        if (what == "a reference set") {
            loads.SetReference(reference);
            EXPECT_FALSE(loads.Results().Reference) << "not while it is copied";
        }
        release = true;
        if (what == "a stop") {
            loads.Stop();
        } else {
            while (loads.Running()) QCoreApplication::processEvents();
        }
        const std::vector<bool> want = what == "a reload of the file" ? std::vector<bool>{false, false}
                                       : what == "a change seen"      ? std::vector<bool>{false, true}
                                                                      : std::vector<bool>{false};
        EXPECT_EQ(appended, want);
        EXPECT_EQ(shownAgain, what == "a reference set" ? 1 : 0);
        tResultSet fresh;
        if (what == "a reference set") fresh.Reference = reference;
        ASSERT_TRUE(LoadBytesInto(text, fresh).read);
        EXPECT_EQ(tally::testing::ResultDifference(loads.Results(), fresh), "");
    }
}

// The summaries on screen against those built afresh of a fresh load: the
// ranges to the bit, the pyramids' spans of the whole run and of stretches.
std::string SummaryDifference(const GraphSummaries& kept, const SummarySources& sources, const tResultSet& shown,
                              const tResultSet& fresh) {
    GraphSummaries built;
    BuildSummaries(built, sources, fresh);
    auto same = [](const PointSpan& a, const PointSpan& b) {
        return a.goodLo == b.goodLo && a.goodHi == b.goodHi && a.badLo == b.badLo && a.badHi == b.badHi &&
               a.anyInvalid == b.anyInvalid;
    };
    for (std::size_t g = 0; g < sources.size(); ++g) {
        if (!sources[g].group) continue;
        const tGroup& group = shown.*(sources[g].group);
        const tGroup& freshGroup = fresh.*(sources[g].group);
        if (!kept[g].Matches(group, sources[g].relative)) return "graph " + std::to_string(g) + " stale";
        for (int r = 0; r < kReceivers; ++r) {
            const std::string where = "graph " + std::to_string(g) + " receiver " + std::to_string(r);
            const ReceiverRange& a = kept[g].Range(r);
            const ReceiverRange& b = built[g].Range(r);
            if (!tally::testing::SameBits(a.lo, b.lo) || !tally::testing::SameBits(a.hi, b.hi) ||
                !tally::testing::SameBits(a.cleanLo, b.cleanLo) || !tally::testing::SameBits(a.cleanHi, b.cleanHi) ||
                a.hitLo != b.hitLo || a.hitHi != b.hitHi || a.hitCleanLo != b.hitCleanLo ||
                a.hitCleanHi != b.hitCleanHi)
                return where + " range";
            const PointPyramid& pa = kept[g].Pyramid(group, r);
            const PointPyramid& pb = built[g].Pyramid(freshGroup, r);
            if (!same(pa.Whole(), pb.Whole())) return where + " pyramid top";
            const std::size_t n = pb.Size();
            for (std::size_t first = 0; first < n; first += 1 + n / 7)
                if (!same(pa.Query(group[r].Pnt, first, n - 1), pb.Query(freshGroup[r].Pnt, first, n - 1)))
                    return where + " pyramid from " + std::to_string(first);
        }
    }
    return "";
}

// A file that grows, shrinks, is replaced, deleted and recreated, with an
// outlier now and then that changes old points' flags, references set
// during loads and a second file opened between: after every tick the set
// and summaries on screen are those of a fresh load of the file as it is.
TEST_F(LoadControllerTest, WhateverBecomesOfTheFileTheScreenShowsAFreshLoadOfIt) {
    SummarySources sources{};
    for (std::size_t g = 0; g < sources.size(); ++g) sources[g] = {kGraphs[g].group, g % 2 == 0};
    loads_.SetSummarySources(sources);
    const std::string other = (dir_ / "other.csv").string();
    Write(other, GenerateResultText(300, 99));
    std::mt19937 random(5);
    auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
    ResultGenerator gen(11);
    std::string text = gen.DescriptionLine();
    for (int i = 0; i < 200; ++i) gen.AppendRound(text);
    Write(file_, text);
    loads_.Load(file_, true);
    Settle();
    std::optional<tReference> reference;
    // Ticks that changed the flags of points an earlier tick had shown.
    int flipped = 0;
    for (int tick = 0; tick < 120; ++tick) {
        auto flagsOf = [](const tResultSet& set) {
            std::vector<std::vector<std::uint8_t>> flags;
            for (const tGroup* group : {&set.StatX, &set.StatY, &set.StatH})
                for (const tStats& st : *group) flags.emplace_back(st.Pnt.Flags(), st.Pnt.Flags() + st.Pnt.size());
            return flags;
        };
        const auto flagsBefore = flagsOf(loads_.Results());
        const int action = pick(10);
        bool whole = false;
        bool memoryShort = false;
        if (action <= 3) {
            for (int n = 1 + pick(40); n > 0; --n) gen.AppendRound(text);
        } else if (action == 4) {
            // A late outlier: one receiver's X far off, then normal rounds.
            std::string round;
            gen.AppendRound(round);
            const std::size_t x = round.find(
                ',',
                round.find(',', round.find(',', round.find(',', round.find(',', round.find(',') + 1) + 1) + 1) + 1) +
                    1);
            round.insert(x + 1, pick(2) == 0 ? "9" : "-");
            text += round;
        } else if (action == 5) {
            // Cut back to a round's end.
            std::size_t cut = text.size() * (50 + pick(50)) / 100;
            cut = text.find("\r\n", cut);
            if (cut != std::string::npos) text.resize(cut + 2);
        } else if (action == 6) {
            // Replaced by another run, or deleted and written again.
            if (pick(2) == 0) fs::remove(file_);
            ResultGenerator again(100 + tick);
            text = again.DescriptionLine();
            for (int n = 50 + pick(300); n > 0; --n) again.AppendRound(text);
            gen = again;
        } else if (action == 7) {
            loads_.Load(other, true);
            Settle();
            whole = true;
        } else if (action == 8) {
            memoryShort = pick(3) == 0;
            for (int n = 1 + pick(5); n > 0; --n) gen.AppendRound(text);
        } else {
            sources[1].relative = !sources[1].relative;
            loads_.SetSummarySources(sources);
            for (int n = 1 + pick(5); n > 0; --n) gen.AppendRound(text);
        }
        Write(file_, text);
        if (memoryShort) SetPointMemoryLimit(1);
        if (whole)
            loads_.Load(file_, true);
        else
            loads_.Follow(file_);
        if (pick(3) == 0) {
            reference = pick(2) == 0 ? std::nullopt : std::optional<tReference>(tReference{10.5 + tick, 20.5, 5.3});
            loads_.SetReference(reference);
        }
        Settle();
        if (memoryShort) {
            SetPointMemoryLimit(0);
            loads_.Load(file_, true);
            Settle();
        }
        tResultSet fresh;
        fresh.Reference = reference;
        LoadOptions options;
        options.follow = false;
        ASSERT_TRUE(LoadInto(file_, fresh, options).read);
        ASSERT_EQ(tally::testing::ResultDifference(loads_.Results(), fresh), "") << "tick " << tick << " " << action;
        ASSERT_EQ(SummaryDifference(loads_.Summaries(), sources, loads_.Results(), fresh), "")
            << "tick " << tick << " " << action;
        if (action <= 4) {
            const auto flagsAfter = flagsOf(fresh);
            bool changed = false;
            for (std::size_t i = 0; i < flagsBefore.size(); ++i)
                changed = changed || !std::equal(flagsBefore[i].begin(), flagsBefore[i].end(), flagsAfter[i].begin());
            flipped += changed ? 1 : 0;
        }
    }
    EXPECT_GT(flipped, 0) << "no tick changed the flags of points shown before";
}

}  // namespace
}  // namespace tally
