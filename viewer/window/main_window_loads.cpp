// The main window's side of loading: it asks its load controller and shows
// what that reports, and it puts the reference position in use.
#include <exception>
#include <string>

#include "common/files.h"
#include "common/logger.h"
#include "viewer/window/main_window.h"
#include "viewer/window/status_texts.h"

namespace tally {

namespace {

std::string ReferenceStatusText(const std::optional<tReference>& reference) {
    if (!reference) return "No reference position in use";
    return "Reference position in use: X " + ReferenceNumberText(reference->X) + ", Y " +
           ReferenceNumberText(reference->Y) + ", H " + ReferenceNumberText(reference->H);
}

}  // namespace

void TfTallyscan::btReloadClick() { StartReload(true); }

// A file followed from now on: its first tick should not wait for the copy
// of the set on screen that a follow goes on from.
void TfTallyscan::cbAutoClick() {
    // Unticking needs no work here, because the timer looks at the box on each tick.
    if (destroyed_ || !cbAuto->Checked()) return;
    const std::string fileName = eFN->Text();
    if (!fileName.empty()) loads_.ReadyToFollow(fileName);
}

// With results on screen only the status changes: the descriptions still belong to the set that is
// shown.
void TfTallyscan::ShowNoFile(const std::string& fileName, bool folder) {
    Status(AbsentFileText(fileName, folder));
    if (!haveResults_) {
        mTopDesc->SetText("No file loaded");
        mTestDesc->SetText("No file loaded");
    }
}

void TfTallyscan::StartReload(bool whole) {
    // FormDestroy sets this flag before it stops the loads, so a late click cannot start a new
    // one.
    if (destroyed_) return;
    const std::string fileName = eFN->Text();
    if (!fileName.empty()) loads_.Load(fileName, whole);
}

void TfTallyscan::ConnectLoads() {
    // Reads the box at the moment of the call, so an untick counts without the controller being
    // told.
    loads_.StillFollowing = [this] { return cbAuto->Checked(); };
    connect(&loads_, &LoadController::started, this, [this](const std::string& fileName) {
        Status("Loading " + fileName);
        // Reset before showing, so the bar does not appear with the last load's value.
        progress_->setValue(0);
        progress_->show();
    });
    connect(&loads_, &LoadController::progress, progress_, &QProgressBar::setValue);
    connect(&loads_, &LoadController::ended, progress_, &QProgressBar::hide);
    connect(&loads_, &LoadController::missing, this, &TfTallyscan::ShowNoFile);
    connect(&loads_, &LoadController::failed, this, [this](const std::string&, const std::string& message) {
        Status(message);
        LogMessage(message);
    });
    connect(&loads_, &LoadController::loaded, this, &TfTallyscan::ShowLoaded);
    connect(&loads_, &LoadController::referenceShown, this, [this] {
        if (haveResults_ && !destroyed_) ShowResults();
    });
}

// Sets haveResults_ first: from here on saving is allowed, and a changed reference redraws the
// results.
void TfTallyscan::ShowLoaded(const LoadReport& report) {
    haveResults_ = true;
    ShowResults();
    std::string loaded = LoadedText(report.fileName, report.count, report.outcome);
    if (reference_) loaded += "; " + ReferenceStatusText(reference_);
    loaded += dropNote_;
    // The note belongs to one drop; left in place, it would be repeated by every later load of a
    // followed file.
    dropNote_.clear();
    Status(loaded);
    // A name joins the recent files here, once it has loaded, and not when it is chosen.
    recent_.Add(report.fileName);
    LogMessage(LoadedLogText(report.fileName, report.count));
}

// One tick of following a file. The flag and the stopped timer keep a second tick from running
// inside this one; the early return comes before Resume exists, so a nested call cannot clear the
// outer tick's flag.
void TfTallyscan::ReloadTImerTimer() {
    if (ticking_) return;
    ticking_ = true;
    ReloadTImer->SetEnabled(false);
    // The destructor restarts the timer on each way out, exceptions included. Without it, one
    // failed tick would end the following for good.
    struct Resume {
        TTimer* timer;
        bool& ticking;
        ~Resume() {
            timer->SetEnabled(true);
            ticking = false;
        }
    } resume{ReloadTImer, ticking_};
    try {
        const std::string fileName = eFN->Text();
        // Nothing to follow: the tick does no work, and Resume sets the timer going again.
        if (!cbAuto->Checked() || fileName.empty()) {
        } else if (!loads_.Running() && !FileThere(fileName)) {
            const bool folder = FolderExists(fileName);
            // Compared with the text already shown, so a file that stays away does not have the
            // same message set again on every tick.
            if (Stats->SimpleText() != AbsentFileText(fileName, folder)) ShowNoFile(fileName, folder);
        } else {
            loads_.Follow(fileName);
        }
    } catch (const std::exception& e) {
        // An exception must not leave an event handler; the next tick retries.
        const std::string text = std::string("Reload failed: ") + e.what();
        Stats->SetSimpleText(text);
        LogMessage(text);
    }
}

void TfTallyscan::btReferenceClick() {
    const std::optional<ReferenceChoice> choice = ChooseReference(storedReference_);
    if (!choice) return;
    // The position is kept even when it is not to be used, so the dialog can offer it again. The
    // flag below lets FormDestroy write it to the settings.
    storedReference_ = *choice;
    referenceStored_ = true;
    UseReference(choice->use ? std::optional<tReference>(choice->position) : std::nullopt);
}

// The controller gets the reference before the redraw. With no results yet, there is nothing to
// redraw and only the status and the log tell of the change.
void TfTallyscan::UseReference(const std::optional<tReference>& reference) {
    reference_ = reference;
    loads_.SetReference(reference_);
    if (haveResults_) ShowResults();
    Status(ReferenceStatusText(reference_));
    LogMessage(ReferenceStatusText(reference_));
}

}  // namespace tally
