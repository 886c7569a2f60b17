/*
 * Runs Qt's file dialogs and converts names on the way in and out. Both functions turn a cancelled
 * dialog into an empty optional, and return a chosen path with the platform's native separators.
 */
#include "viewer/window/file_dialogs.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>

#include "viewer/window/file_names.h"

namespace tally {

std::optional<std::string> AskForFile(QWidget* parent, const std::string& current) {
    // File names go through Qt's own file-name encoding both ways, which is
    // the one its dialog opens them by.
    const QFileInfo info(FileNameToQt(current));
    QFileDialog dialog(parent, QStringLiteral("Select File to Plot"));
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setSizeGripEnabled(true);
    // With no current file the dialog keeps its default folder; otherwise it opens in that file's
    // folder with the file selected.
    if (!current.empty()) {
        dialog.setDirectory(info.absolutePath());
        dialog.selectFile(info.fileName());
    }
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
    return FileNameFromQt(QDir::toNativeSeparators(dialog.selectedFiles().first()));
}

// Images need a folder because several files are written, while a report is a single file, so the
// kind decides which dialog runs.
std::optional<std::string> AskForSaveTarget(QWidget* parent, SaveKind kind, const std::string& suggestion) {
    const QString start = FileNameToQt(suggestion);
    const QString chosen = kind == SaveKind::Images
                               ? QFileDialog::getExistingDirectory(
                                     parent, QStringLiteral("Save the graphs, the map and the CDF into"), start)
                               : QFileDialog::getSaveFileName(parent, QStringLiteral("Save the HTML report"), start,
                                                              QStringLiteral("HTML report (*.html)"));
    // Qt's static dialog functions report a cancel as an empty string.
    if (chosen.isEmpty()) return std::nullopt;
    return FileNameFromQt(QDir::toNativeSeparators(chosen));
}

}  // namespace tally
