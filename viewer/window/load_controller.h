// Loads of the monitored file. Each load runs on a worker thread into a
// spare result set, which then changes places with the one on screen in one
// step on the caller's thread; the caller's thread never waits on the file.
// One load runs at a time: a change seen meanwhile is checked for once more
// after it, and another file asked for meanwhile is loaded after it. While
// the file is followed, the spare set is made a copy of the one on screen
// right after a load that leaves it behind, so that no tick waits for that
// copy (unless the file has not been written to for long: its tick may
// never come).
#pragma once

#include <QObject>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <utility>

#include "results/follower.h"
#include "results/reference.h"
#include "results/result_set.h"
#include "viewer/graph/load_summaries.h"

namespace tally {

// What one load that read the file hands over, besides the results now on
// screen.
struct LoadReport {
    std::string fileName;
    LoadOutcome outcome;
    // Loads shown since start, this one included.
    int count = 0;
};

class LoadController : public QObject {
    Q_OBJECT

public:
    explicit LoadController(QObject* parent = nullptr);
    // Gives up a running load and waits for its thread to end.
    ~LoadController() override;
    LoadController(const LoadController&) = delete;
    LoadController& operator=(const LoadController&) = delete;

    // The results on screen and their graph summaries. They stay at one
    // place for the controller's life (graph setups keep references to the
    // groups): a load changes their contents, in one step, before `loaded`.
    const tResultSet& Results() const { return *shown_; }
    GraphSummaries& Summaries() { return *summaries_; }
    const GraphSummaries& Summaries() const { return *summaries_; }
    // The summaries arrived with the results of the last load; the next
    // call says false until another load arrives.
    bool TakeSummariesFresh() { return std::exchange(summariesFresh_, false); }
    // What the summaries are built from, read once from the graph setups.
    void SetSummarySources(const SummarySources& sources) { sources_ = sources; }

    // The reference position the figures are about: put on the set on
    // screen at once, on a running load's set when it arrives.
    void SetReference(const std::optional<tReference>& reference);

    // Loads `fileName` (whole, or only what was appended since) unless a
    // load is running; then another file is loaded once it has ended.
    void Load(const std::string& fileName, bool whole);
    // The automatic reload's check: loads what was appended when the file
    // changed since the last load, or once a running load has ended when
    // the file changes meanwhile. `stillFollowing` is asked then.
    void Follow(const std::string& fileName);
    std::function<bool()> StillFollowing = [] { return true; };
    // Unless a load runs: when `fileName` is followed, on screen and written
    // to lately, and the spare set is of no use to a follow, the worker
    // makes it a copy of the set on screen. Done after every load; for a
    // file followed from now on.
    void ReadyToFollow(const std::string& fileName);

    bool Running() const { return running_; }
    int Count() const { return count_; }
    // Gives up a running load and waits for it; nothing is reported.
    void Stop();

    // The load itself, on the worker thread: replaceable so that tests can
    // hold it or make it fail. `whole` reads the file whole.
    std::function<LoadOutcome(const std::string& fileName, tResultSet& into, bool whole)> LoadFile;
    // Starts the worker thread with its job; replaceable as LoadFile. It
    // may throw (std::system_error where the system has no thread to give).
    std::function<std::thread(std::function<void()>)> StartThread = [](std::function<void()> job) {
        return std::thread(std::move(job));
    };
    // The copy of the set on screen a follow goes on from, on the worker
    // thread; replaceable as LoadFile. It may throw std::bad_alloc.
    std::function<void(tResultSet& into, const tResultSet& from)> CopyResults = [](tResultSet& into,
                                                                                   const tResultSet& from) {
        // Let go first: an assignment would hold the spare's points and
        // the copy at once.
        into = tResultSet{};
        into = from;
    };

signals:
    void started(const std::string& fileName);
    // Percent of the file read, at most once per percent.
    void progress(int percent);
    // The results on screen are the new ones.
    void loaded(const tally::LoadReport& report);
    // Nothing there to load, or a folder in its place.
    void missing(const std::string& fileName, bool folder);
    // The file could not be read; the last results stay on screen.
    void failed(const std::string& fileName, const std::string& message);
    // A load has ended, whatever came of it.
    void ended();
    // The set on screen took a reference set while a load copied it, that
    // load having brought no results: its figures changed.
    void referenceShown();

private:
    void Start(const std::string& fileName, bool whole);
    void Finish(const std::string& fileName, const LoadOutcome& outcome);
    void TakeResults(const std::string& fileName, const LoadOutcome& outcome);
    void StartAskedLoad(const std::string& finishedName);
    // Puts a reference held back during a copy on the set on screen; true
    // when that changed its figures.
    bool CatchUpReference();

    Follower follower_;
    std::unique_ptr<tResultSet> shown_ = std::make_unique<tResultSet>();
    // The set the worker loads into; after a load it changes places with
    // the one on screen, so each goes on from where its last load stopped.
    std::unique_ptr<tResultSet> spare_ = std::make_unique<tResultSet>();
    std::unique_ptr<GraphSummaries> summaries_ = std::make_unique<GraphSummaries>();
    std::unique_ptr<GraphSummaries> spareSummaries_ = std::make_unique<GraphSummaries>();
    SummarySources sources_{};
    bool summariesFresh_ = false;
    std::optional<tReference> reference_;
    int count_ = 0;

    bool running_ = false;
    // The worker is copying the set on screen into the spare one.
    bool copyingShown_ = false;
    // ... and does nothing else: a load asked for meanwhile, of this file
    // too, comes after it.
    bool readying_ = false;
    // The spare set is such a copy, its arrays at their size.
    bool spareCopied_ = false;
    std::string loadingName_;
    // Another file asked for during a load; loaded whole after it.
    std::optional<std::string> asked_;
    // A change was seen during a load: this file is checked once more after it.
    std::optional<std::string> pending_;
    std::thread worker_;
    std::atomic<bool> cancel_{false};
    // Counts the loads stopped, so that a result on its way from a stopped
    // load is not shown.
    int generation_ = 0;
};

}  // namespace tally
