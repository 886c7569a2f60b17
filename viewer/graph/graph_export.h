// Writes the five graphs of the panel as PNG images (X.png, Y.png, dXY.png,
// H.png, TTF.png) into a folder, drawn as the panel draws them at the scroll
// bar's start position (newest round at the right edge), FixRange off.
// Needs a QGuiApplication (offscreen will do).
#pragma once

#include <string>
#include <vector>

#include "results/result_set.h"
#include "viewer/graph/graph_view_state.h"

namespace tally {

// Largest width or height accepted, in pixels; keeps one image within a
// few hundred megabytes.
constexpr int kExportMaxSide = 10000;

// Creates `dir` when missing. False with a message in `error` when the size
// is out of range or a folder or image cannot be made or written.
bool ExportGraphs(const std::string& dir, int width, int height, const tResultSet& results, std::string& error);

// How the images are drawn: their size, the zoom (level 1 unless asked)
// and the robust range.
struct ExportOptions {
    int width = 1000;
    int height = 240;
    ZoomState zoom;
    bool robust = false;
};

// Reads "--size WxH", "--zoom N" (a level from 1) or "--zoom fit" and
// "--robust", in any order. False with a message for anything else.
bool ParseExportOptions(const std::vector<std::string>& args, ExportOptions& options, std::string& error);

bool ExportGraphs(const std::string& dir, const ExportOptions& options, const tResultSet& results, std::string& error);

}  // namespace tally
