// Writes the five graphs of the panel as PNG images (X.png, Y.png, dXY.png,
// H.png, TTF.png) into a folder, drawn as the panel draws them at the scroll
// bar's start position (newest round at the right edge), FixRange off.
// Needs a QGuiApplication (offscreen will do).
#pragma once

#include <string>

#include "results/result_set.h"

namespace tally {

// Largest width or height accepted, in pixels; keeps one image within a
// few hundred megabytes.
constexpr int kExportMaxSide = 10000;

// Creates `dir` when missing. False with a message in `error` when the size
// is out of range or a folder or image cannot be made or written.
bool ExportGraphs(const std::string& dir, int width, int height, const tResultSet& results, std::string& error);

}  // namespace tally
