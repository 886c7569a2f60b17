// Writes the graphs of the panel as PNG images (each its row's file name,
// in panel order) into a folder, drawn as the panel draws them at the scroll
// bar's start position (newest round at the right edge), FixRange off,
// the hidden receivers left out.
// Needs a QGuiApplication (offscreen will do).
#pragma once

#include <QImage>

#include <string>
#include <vector>

#include "common/output_file.h"
#include "results/result_set.h"
#include "viewer/graph/graph_setups.h"
#include "viewer/graph/view_options.h"

namespace tally {

// Creates `dir` when missing. False with a message in `error` when the size
// is out of range, a folder or image cannot be made or written, or one of
// the files may not be replaced (then none is written).
bool ExportGraphs(const std::string& dir, int width, int height, const tResultSet& results, std::string& error);

// How the images are drawn, and what they may replace: an earlier PNG
// image only, unless forced, and never one of the inputs.
struct ExportOptions : ViewOptions {
    std::vector<platform::FileFacts> inputs;
};

// The files an export writes into its folder, graphs first.
const std::vector<std::string>& ExportFileNames();

// Empty when every file the export would write in `dir` may be written,
// else the message for the first that may not. A folder not there yet
// holds nothing to replace.
std::string CheckExportTargets(const std::string& dir, const ExportOptions& options);

bool ExportGraphs(const std::string& dir, const ExportOptions& options, const tResultSet& results, std::string& error);

// One graph of `results` as the export and the HTML report draw it: at the
// options' size, zoom, range and hidden receivers, the newest round at the
// right edge. Null when an image of that size cannot be made.
QImage RenderViewGraph(const tGraphSetup& setup, const ViewOptions& options, const tResultSet& results);

}  // namespace tally
