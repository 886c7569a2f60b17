// The main window's ways to a file: browsing, dropping, the recent files,
// and saving what it shows through the program's command line.
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QMenu>
#include <QMimeData>
#include <QProcess>
#include <QUrl>

#include <algorithm>
#include <string>

#include "common/files.h"
#include "common/logger.h"
#include "viewer/window/file_names.h"
#include "viewer/window/main_window.h"
#include "viewer/window/map_window.h"
#include "viewer/window/settings_file.h"

namespace tally {

// Starts the chooser from the name now in the box; when no file is chosen, the box and the set on
// screen stay as they are.
void TfTallyscan::btFileBrowseClick() {
    const std::optional<std::string> chosen = ChooseFile(eFN->Text());
    if (!chosen) return;
    OpenFile(*chosen);
}

// Hands the save to a separate run of the program and returns before it has finished. The outcome
// comes later, through one of the two handlers below.
void TfTallyscan::SaveOutputs(SaveKind kind) {
    const std::string fileName = eFN->Text();
    if (fileName.empty() || !haveResults_) {
        Status("Nothing to save: no file loaded");
        return;
    }
    const std::string folder = FileNameFromQt(QFileInfo(FileNameToQt(fileName)).absolutePath());
    // Images go into a folder, so the result file's own folder is offered. Otherwise the file's
    // name plus ".html" is, as in "/data/run.txt.html" for "/data/run.txt".
    const std::optional<std::string> target =
        ChooseSaveTarget(kind, kind == SaveKind::Images ? folder : fileName + ".html");
    if (!target) return;
    SaveRequest request;
    request.kind = kind;
    request.target = *target;
    request.resultFile = fileName;
    request.view = view_.State();
    request.axes = map_ ? map_->Axes() : StoredMapAxes();
    request.reference = reference_;
    // The dialog has asked before replacing a file.
    request.replace = kind == SaveKind::HtmlReport && FileThere(*target);

    auto* process = new QProcess(this);
    QStringList args;
    // Each argument stays a separate list entry, so a name with spaces needs no quoting.
    for (const std::string& arg : SaveArguments(request)) args << FileNameToQt(arg);
    process->setProgram(FileNameToQt(SaveProgram));
    process->setArguments(args);
    process->setProcessChannelMode(QProcess::SeparateChannels);
    // Counted before start(), because a failure to start can be reported from within that call and
    // lowers the count again.
    ++saving_;
    // The request is captured by value, since this function has returned by the time the process
    // ends. After a crash the exit code means nothing, so -1 stands in for it.
    connect(process, &QProcess::finished, this, [this, process, request](int code, QProcess::ExitStatus status) {
        --saving_;
        const std::string errors = process->readAllStandardError().toStdString();
        const std::string text = SaveOutcomeText(request, status == QProcess::NormalExit ? code : -1, errors);
        Status(text);
        LogMessage(text);
        process->deleteLater();
    });
    connect(process, &QProcess::errorOccurred, this, [this, process, request](QProcess::ProcessError error) {
        // A process that crashes still emits finished, which does the counting and the clean-up.
        // Only one that never started gets no finished signal; handling other errors here would
        // lower saving_ twice.
        if (error != QProcess::FailedToStart) return;
        --saving_;
        const std::string text = "Not saved: cannot start " + SaveProgram + ": " + StdStr(process->errorString());
        Status(text);
        LogMessage(text);
        process->deleteLater();
    });
    // Set before start(), so that a message about a failed start is not overwritten by this one.
    Status("Saving " + request.target);
    process->start();
}

// Browsing, dropping and the recent files all end here. The name must be in the box first, because
// the reload reads it from there.
void TfTallyscan::OpenFile(const std::string& fileName) {
    eFN->SetText(fileName);
    btReloadClick();
}

void TfTallyscan::OpenDroppedFiles(const std::vector<std::string>& names) {
    if (names.empty()) return;
    const std::string& first = names.front();
    if (FolderExists(first)) {
        Status("Cannot open a folder: " + first + " (drop a result file)");
        return;
    }
    // ShowLoaded appends this note to its status and clears it. Three names give "; 2 more dropped
    // files not opened", two give "; 1 more dropped file not opened", and a single name wipes any
    // note still waiting.
    dropNote_ = names.size() > 1 ? "; " + std::to_string(names.size() - 1) + " more dropped file" +
                                       (names.size() > 2 ? "s" : "") + " not opened"
                                 : "";
    OpenFile(first);
}

void TfTallyscan::OpenRecentFile(const std::string& fileName) {
    // Checked again at the click, because the file may have gone since the menu was filled. A
    // missing entry stays in the menu, marked, until it is chosen.
    if (!FileThere(fileName)) {
        recent_.Remove(fileName);
        Status(fileName + " is no longer there: taken off the recent files");
        return;
    }
    OpenFile(fileName);
}

void TfTallyscan::FillRecentMenu() {
    QMenu* menu = btRecent->menu();
    // Clearing also deletes the actions the menu owns, and their connections with them, so
    // refilling leaves no old handlers behind.
    menu->clear();
    if (recent_.Names().empty()) {
        menu->addAction(QStringLiteral("No files opened yet"))->setEnabled(false);
        return;
    }
    for (const std::string& name : recent_.Names()) {
        // Shown by Qt's file-name decoding, opened by the bytes themselves.
        const bool there = FileThere(name);
        QAction* action = menu->addAction(FileNameToQt(name) + (there ? QString() : QStringLiteral("  (missing)")));
        if (!there) {
            QFont font = action->font();
            font.setItalic(true);
            action->setFont(font);
        }
        // The name is captured by value: the list can change before the click, and OpenRecentFile
        // still uses the name after removing it from the list.
        connect(action, &QAction::triggered, this, [this, name] { OpenRecentFile(name); });
    }
}

void TfTallyscan::dragEnterEvent(QDragEnterEvent* event) {
    const QList<QUrl> urls = event->mimeData()->urls();
    // One local file among the URLs is enough, as dropEvent filters out the rest. Unless the drag
    // is accepted here, Qt delivers no drop.
    if (std::any_of(urls.begin(), urls.end(), [](const QUrl& url) { return url.isLocalFile(); }))
        event->acceptProposedAction();
}

void TfTallyscan::dropEvent(QDropEvent* event) {
    std::vector<std::string> names;
    for (const QUrl& url : event->mimeData()->urls())
        if (url.isLocalFile()) names.push_back(FileNameFromQt(QDir::toNativeSeparators(url.toLocalFile())));
    if (names.empty()) return;
    event->acceptProposedAction();
    OpenDroppedFiles(names);
}

}  // namespace tally
