// The one place where the rig's $00BBGGRR colours meet Qt's.
#pragma once

#include <QColor>

#include "viewer/graph/canvas.h"

namespace tally {

QColor ToQColor(TColor c);
TColor FromQColor(const QColor& c);

}  // namespace tally
