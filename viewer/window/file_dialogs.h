// The dialogs that ask for a result file and for where to save, in the
// program's own file-name encoding both ways.
#pragma once

#include <QWidget>

#include <optional>
#include <string>

#include "viewer/window/save_outputs.h"

namespace tally {

// The chosen full path, or nothing when the user cancels.
std::optional<std::string> AskForFile(QWidget* parent, const std::string& current);
// The folder of the images or the report file, or nothing when cancelled.
std::optional<std::string> AskForSaveTarget(QWidget* parent, SaveKind kind, const std::string& suggestion);

}  // namespace tally
