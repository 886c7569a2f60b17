// The small dialog where the surveyed antenna position is entered: X, Y and
// H in the file's units and whether the figures about it are shown.
#pragma once

#include <QWidget>

#include <optional>

#include "results/reference.h"

namespace tally {

struct ReferenceChoice {
    tReference position;
    bool use = false;
};

// Empty when the user cancels. The numbers are typed with a full stop, as
// the file writes them, whatever the locale; OK stays off until all three
// read as numbers.
std::optional<ReferenceChoice> AskForReference(QWidget* parent, const ReferenceChoice& current);

}  // namespace tally
