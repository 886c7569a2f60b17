// The image export: the panel's graphs as PNG images (each its row's file
// name, in panel order), drawn as the panel draws them at the scroll bar's
// start position (newest round at the right edge), FixRange off, the hidden
// receivers left out; then the deviation map and the error distribution.
// Needs a QGuiApplication (offscreen will do).
#pragma once

#include <string>
#include <vector>

#include "common/output_file.h"
#include "results/result_set.h"
#include "viewer/graph/map_drawing.h"
#include "viewer/graph/view_options.h"

namespace tally {

inline constexpr const char* kMapFileName = "Map.png";
inline constexpr const char* kCdfFileName = "CDF.png";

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

// Writes CDF.png (kCdfImageWidth x kCdfImageHeight) into an existing folder
// by `rules`; false with a message in `error` when it cannot.
bool ExportCdf(const std::string& dir, const tResultSet& rs, const OutputRules& rules, std::string& error,
               const ReceiverMask& hidden = {});

// Writes Map.png (kMapImageSide square) into an existing folder by
// `rules`; false with a message in `error` when it cannot.
bool ExportMap(const std::string& dir, const tResultSet& rs, const OutputRules& rules, std::string& error,
               const MapView& view = {});

}  // namespace tally
