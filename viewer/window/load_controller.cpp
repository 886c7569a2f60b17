#include "viewer/window/load_controller.h"

#include <QCoreApplication>
#include <QEvent>

#include <chrono>
#include <exception>
#include <functional>
#include <new>
#include <utility>
#include <vector>

#include "common/files.h"
#include "common/logger.h"
#include "results/accuracy.h"
#include "results/load.h"
#include "results/report.h"

namespace tally {

namespace {

// A call posted to a controller and run on its thread, in order with what
// else was posted to it, by the filter each controller installs on itself.
// QMetaObject::invokeMethod with a lambda would do the same, but the slot
// object it hands to Qt is taken for a leak by clang-tidy's analyzer.
class QueuedCall : public QEvent {
public:
    static QEvent::Type Kind() {
        static const auto kind = static_cast<QEvent::Type>(QEvent::registerEventType());
        return kind;
    }
    explicit QueuedCall(std::function<void()> call) : QEvent(Kind()), call_(std::move(call)) {}
    void Run() const { call_(); }

private:
    std::function<void()> call_;
};

class QueuedCallRunner : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject* /*watched*/, QEvent* event) override {
        if (event->type() != QueuedCall::Kind()) return false;
        static_cast<QueuedCall*>(event)->Run();
        return true;
    }
};

void PostCall(QObject* controller, std::function<void()> call) {
    QCoreApplication::postEvent(controller, new QueuedCall(std::move(call)));
}

// The set holds a complete load of the file, for a follow to go on from.
bool Continues(const tResultSet& set, const std::string& fileName) {
    return set.Cursor.valid && set.Cursor.fileName == fileName;
}

// The spare set is of use to the next follow of the file on screen: a
// complete load of that file, and not of one it has since replaced (its
// follow would read the file whole again, where a copy of the set on
// screen goes on from the newest load at memory speed).
bool SpareFollows(const tResultSet& spare, const tResultSet& shown, const std::string& fileName) {
    return Continues(spare, fileName) && spare.Cursor.version.SameFileAs(shown.Cursor.version);
}

// A file written to within the last minutes is taken to be still written.
// Only such a file's copy for following is made ahead: a finished run's
// tick never comes, and the copy would only double the memory held. (A
// round of the rig may take minutes; a time stamp ahead of this clock, as
// on a share, counts as recent.)
bool StillWritten(const std::string& fileName) {
    constexpr std::chrono::nanoseconds kRecent = std::chrono::minutes(10);
    const FileVersion version = FileVersionOf(fileName);
    const auto now =
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now().time_since_epoch());
    return version.present && version.mtimeNs >= (now - kRecent).count();
}

}  // namespace

LoadController::LoadController(QObject* parent) : QObject(parent) {
    installEventFilter(new QueuedCallRunner(this));
    LoadFile = [this](const std::string& fileName, tResultSet& into, bool whole) {
        // Called on the worker thread; the percent reaches the caller's
        // thread by a queued call, at most once per percent.
        auto last = std::make_shared<int>(-1);
        auto progressOf = [this, last](double share) {
            const int percent = static_cast<int>(share * 100);
            if (percent == *last) return;
            *last = percent;
            PostCall(this, [this, percent] { emit progress(percent); });
        };
        return follower_.Load(fileName, into, whole, progressOf, &cancel_);
    };
}

LoadController::~LoadController() { Stop(); }

void LoadController::Stop() {
    cancel_ = true;
    if (worker_.joinable()) worker_.join();
    copyingShown_ = false;
    readying_ = false;
    // Said to no one: a stop comes as the window closes.
    CatchUpReference();
    // A result already on its way is dropped when it arrives.
    ++generation_;
    running_ = false;
    asked_.reset();
    pending_.reset();
}

void LoadController::SetReference(const std::optional<tReference>& reference) {
    reference_ = reference;
    // A load running now fills the spare set with the old reference; it is
    // put right when its results arrive. While the worker copies the set on
    // screen it must not change under it: its figures follow with the
    // results then, a tick later.
    if (copyingShown_) return;
    shown_->Reference = reference_;
    ComputeAccuracy(*shown_);
}

bool LoadController::CatchUpReference() {
    if (shown_->Reference == reference_) return false;
    shown_->Reference = reference_;
    ComputeAccuracy(*shown_);
    return true;
}

void LoadController::Load(const std::string& fileName, bool whole) {
    if (running_) {
        // The file asked for must end up on screen, Auto or not.
        if (fileName != loadingName_ || readying_) asked_ = fileName;
        return;
    }
    Start(fileName, whole);
}

void LoadController::Follow(const std::string& fileName) {
    if (running_) {
        pending_ = fileName;
        return;
    }
    // The two-second FileStamp would miss a second change within the same
    // step, so identity, size and full-resolution time decide.
    if (follower_.Due(fileName, FileVersionOf(fileName))) Start(fileName, false);
}

void LoadController::Start(const std::string& fileName, bool whole) {
    if (!FileThere(fileName)) {
        emit missing(fileName, FolderExists(fileName));
        return;
    }
    spare_->Reference = reference_;
    running_ = true;
    loadingName_ = fileName;
    cancel_ = false;
    // The spare set is one load behind the one on screen, so a follow goes
    // on from it; but the first after a load of a new file (or of one that
    // replaced the file) would find it empty or of another file and read
    // the whole file again. It starts from a copy of the set on screen
    // instead: memory speed, not a load.
    const tResultSet* copyFrom =
        !whole && Continues(*shown_, fileName) && !SpareFollows(*spare_, *shown_, fileName) ? shown_.get() : nullptr;
    copyingShown_ = copyFrom != nullptr;
    const bool intoCopied = spareCopied_ && !whole && copyFrom == nullptr;
    spareCopied_ = false;
    emit started(fileName);
    if (worker_.joinable()) worker_.join();
    try {
        worker_ = StartThread([this, fileName, whole, load = LoadFile, copy = CopyResults, into = spare_.get(),
                               copyFrom, intoCopied, reference = reference_, summaries = spareSummaries_.get(),
                               sources = sources_, generation = generation_] {
            std::vector<LogCapture::Line> captured;
            LoadOutcome outcome;
            {
                // Nothing the load logs may reach the windows from this thread.
                LogCapture capture;
                try {
                    bool copied = intoCopied;
                    if (copyFrom) {
                        try {
                            copy(*into, *copyFrom);
                            copied = true;
                        } catch (const std::bad_alloc&) {
                            // The load then reads the file whole, and says
                            // so if memory is short for that as well.
                            *into = tResultSet{};
                        }
                        into->Reference = reference;
                    }
                    outcome = load(fileName, *into, whole);
                    if (copied && outcome.outOfMemory && !cancel_) {
                        // The copy holds its arrays at their size, so
                        // appending doubles them; a whole read reserves
                        // only what the file needs and may still fit.
                        *into = tResultSet{};
                        into->Reference = reference;
                        outcome = load(fileName, *into, whole);
                    }
                    // Here rather than after the swap: on a big file they cost
                    // the caller's thread longer than a frame. The spare
                    // summaries are not those of a copied set.
                    if (outcome.read) BuildSummaries(*summaries, sources, *into, outcome.appended && !copyFrom);
                } catch (const std::exception& e) {
                    outcome = LoadOutcome{};
                    outcome.readError = e.what();
                }
                captured = std::move(capture.lines);
            }
            PostCall(this, [this, fileName, generation, outcome = std::move(outcome), captured = std::move(captured)] {
                if (generation != generation_) return;
                // Passed on here, on the thread the windows live on.
                for (const LogCapture::Line& line : captured) {
                    if (line.status)
                        ShowStatus(line.text);
                    else
                        LogMessage(line.text);
                }
                Finish(fileName, outcome);
            });
        });
    } catch (const std::exception& e) {
        // Without a thread there is no load: it fails as one that could not
        // read, and the next change or click tries again.
        LoadOutcome outcome;
        outcome.readError = e.what();
        Finish(fileName, outcome);
    }
}

void LoadController::Finish(const std::string& fileName, const LoadOutcome& outcome) {
    if (worker_.joinable()) worker_.join();  // it has nothing left to do but return
    running_ = false;
    copyingShown_ = false;
    // No results to bring a reference set during the copy: the set on
    // screen takes it now.
    const bool caughtUp = !outcome.read && CatchUpReference();
    emit ended();
    if (caughtUp) emit referenceShown();
    if (outcome.read) {
        TakeResults(fileName, outcome);
    } else if (outcome.missing) {
        emit missing(fileName, outcome.folder);
    } else if (outcome.readError != "cancelled") {
        // A file that could not be read tells nothing about the test: the
        // last good results stay on screen and the attempt is not counted.
        emit failed(fileName, LoadFailureText(fileName, outcome));
    }
    StartAskedLoad(fileName);
    // A failed load leaves the spare as it was: no copy for it.
    if (outcome.read) ReadyToFollow(fileName);
}

void LoadController::TakeResults(const std::string& fileName, const LoadOutcome& outcome) {
    LogLoadLines(outcome);
    // One step: the graph setups keep referring to the same groups, whose
    // contents change places with the loaded ones.
    std::swap(*shown_, *spare_);
    std::swap(*summaries_, *spareSummaries_);
    summariesFresh_ = true;
    // The reference changed while the load ran.
    if (shown_->Reference != reference_) {
        shown_->Reference = reference_;
        ComputeAccuracy(*shown_);
    }
    ++count_;
    emit loaded(LoadReport{fileName, outcome, count_});
}

void LoadController::StartAskedLoad(const std::string& finishedName) {
    if (running_) return;  // a handler of the signals above started one
    const std::optional<std::string> asked = std::exchange(asked_, std::nullopt);
    const std::optional<std::string> pending = std::exchange(pending_, std::nullopt);
    if (asked) {
        if (*asked != finishedName) Start(*asked, true);
        return;
    }
    if (pending && StillFollowing() && FileThere(*pending)) Follow(*pending);
}

void LoadController::ReadyToFollow(const std::string& fileName) {
    if (running_ || !StillFollowing() || !Continues(*shown_, fileName) || SpareFollows(*spare_, *shown_, fileName) ||
        !StillWritten(fileName))
        return;
    running_ = true;
    readying_ = true;
    copyingShown_ = true;
    loadingName_ = fileName;
    if (worker_.joinable()) worker_.join();
    try {
        worker_ = StartThread([this, copy = CopyResults, into = spare_.get(), from = shown_.get(),
                               summaries = spareSummaries_.get(), sources = sources_, generation = generation_] {
            bool copied = false;
            {
                LogCapture capture;  // as in a load: nothing reaches the windows from here
                try {
                    copy(*into, *from);
                    // Of the copy, so that the follow refreshes them as after
                    // any load that appended.
                    BuildSummaries(*summaries, sources, *into);
                    copied = true;
                } catch (const std::exception&) {
                    // The first follow then copies or reads whole, as it would
                    // have without this, and says so if memory is short.
                    *into = tResultSet{};
                }
            }
            PostCall(this, [this, generation, copied] {
                if (generation != generation_) return;
                if (worker_.joinable()) worker_.join();
                running_ = false;
                readying_ = false;
                copyingShown_ = false;
                spareCopied_ = copied;
                if (CatchUpReference()) emit referenceShown();
                // Whatever was asked meanwhile, the same file too.
                StartAskedLoad(std::string());
            });
        });
    } catch (const std::exception&) {
        // No thread: the first follow makes the copy itself.
        running_ = false;
        readying_ = false;
        copyingShown_ = false;
    }
}

}  // namespace tally
