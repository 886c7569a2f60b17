// The short window F1 opens: every key and mouse action of the graphs, so
// nobody has to find them by accident.
#pragma once

#include <QWidget>

#include <string>
#include <utility>
#include <vector>

namespace tally {

// What the user does, and what it does: one row of the help window.
using KeyHelpRow = std::pair<std::string, std::string>;
const std::vector<KeyHelpRow>& KeysHelpRows();

// The tooltip of a graph: the few actions a newcomer needs, and F1.
const char* GraphTooltip();

// Opens (or raises) the help window beside `parent`.
void ShowKeysHelp(QWidget* parent);

}  // namespace tally
