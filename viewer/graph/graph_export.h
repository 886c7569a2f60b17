// Writes the five graphs of the panel as PNG images (X.png, Y.png, dXY.png,
// H.png, TTF.png) into a folder, drawn as the panel draws them at the scroll
// bar's start position (newest round at the right edge), FixRange off.
// Needs a QGuiApplication (offscreen will do).
#pragma once

#include <string>
#include <vector>

#include "common/output_file.h"
#include "results/result_set.h"
#include "viewer/graph/graph_view_state.h"

namespace tally {

// Largest width or height accepted, in pixels; keeps one image within a
// few hundred megabytes.
constexpr int kExportMaxSide = 10000;

// Creates `dir` when missing. False with a message in `error` when the size
// is out of range, a folder or image cannot be made or written, or one of
// the files may not be replaced (then none is written).
bool ExportGraphs(const std::string& dir, int width, int height, const tResultSet& results, std::string& error);

// How the images are drawn: their size, the zoom (level 1 unless asked)
// and the robust range; and what they may replace: an earlier PNG image
// only, unless forced, and never one of the inputs.
struct ExportOptions {
    int width = 1000;
    int height = 240;
    ZoomState zoom;
    bool robust = false;
    bool force = false;
    std::vector<platform::FileFacts> inputs;
};

// The files an export writes into its folder, graphs first.
const std::vector<std::string>& ExportFileNames();

// Empty when every file the export would write in `dir` may be written,
// else the message for the first that may not. A folder not there yet
// holds nothing to replace.
std::string CheckExportTargets(const std::string& dir, const ExportOptions& options);

// Reads "--size WxH", "--zoom N" (a level from 1) or "--zoom fit",
// "--robust" and "--force", in any order. False with a message for anything
// else.
bool ParseExportOptions(const std::vector<std::string>& args, ExportOptions& options, std::string& error);

bool ExportGraphs(const std::string& dir, const ExportOptions& options, const tResultSet& results, std::string& error);

}  // namespace tally
