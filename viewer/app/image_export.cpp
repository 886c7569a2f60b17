/*
 * Draws a loaded result set into PNG files in one folder. The graph export checks the size, makes
 * the folder, tests every target and then renders and saves graph by graph. The map and
 * distribution exports each save one image and do not make the folder, so they belong after the
 * graph export. All of them write through SavePng under the same kind of output rules.
 */
#include "viewer/app/image_export.h"

#include <QImage>

#include <filesystem>
#include <system_error>

#include "common/platform/platform.h"
#include "viewer/app/image_file.h"
#include "viewer/graph/graph_image.h"
#include "viewer/graph/graph_setups.h"
#include "viewer/graph/map_image.h"

namespace tally {

// Only the size is set here. The input list stays empty, so a caller with a result file to protect
// needs the overload that takes options.
bool ExportGraphs(const std::string& dir, int width, int height, const tResultSet& results, std::string& error) {
    ExportOptions options;
    options.width = width;
    options.height = height;
    return ExportGraphs(dir, options, results, error);
}

const std::vector<std::string>& ExportFileNames() {
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid.
    static const std::vector<std::string> names = [] {
        std::vector<std::string> all;
        for (GraphId id : InPanelOrder()) all.emplace_back(RowOf(id).fileName);
        all.emplace_back(kMapFileName);
        all.emplace_back(kCdfFileName);
        return all;
    }();
    return names;
}

std::string CheckExportTargets(const std::string& dir, const ExportOptions& options) {
    std::error_code ec;
    // An error while asking also counts as nothing to replace; creating the folder in ExportGraphs
    // comes later and reports its own errors.
    if (!std::filesystem::exists(platform::PathOf(dir), ec)) return {};
    const OutputRules rules = PngOutputRules(options.inputs, options.force);
    for (const std::string& name : ExportFileNames()) {
        platform::OutputPlace place;
        if (std::string error = CheckOutput(platform::TextOf(platform::PathOf(dir) / name), rules, place);
            !error.empty())
            return error;
    }
    return {};
}

bool ExportGraphs(const std::string& dir, const ExportOptions& options, const tResultSet& results, std::string& error) {
    error.clear();
    const int width = options.width;
    const int height = options.height;
    // Tested before anything touches the disk, so a bad size leaves no new folder behind.
    if (width < 1 || height < 1 || width > kExportMaxSide || height > kExportMaxSide) {
        error = "Image size " + std::to_string(width) + "x" + std::to_string(height) + " is out of range (1 to " +
                std::to_string(kExportMaxSide) + ")";
        return false;
    }
    const std::filesystem::path folder = platform::PathOf(dir);
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    // Catches a path that exists but is no folder. The last test of ec keeps an error from
    // is_directory itself from being overwritten by the general one.
    if (!ec && !std::filesystem::is_directory(folder, ec) && !ec) ec = std::make_error_code(std::errc::not_a_directory);
    if (ec) {
        error = "Cannot create folder " + dir + ": " + ec.message();
        return false;
    }
    // All or none: a refusal found at the third image must not leave two new
    // ones beside four old ones.
    error = CheckExportTargets(dir, options);
    // The check covers the map and distribution files too, though they are written elsewhere, so a
    // refusal there also stops the graphs.
    if (!error.empty()) return false;
    const OutputRules rules = PngOutputRules(options.inputs, options.force);

    tGraphSetups setups;
    InitGraphSetups(setups, results);
    ApplyFixRange(setups, false);

    for (GraphId id : InPanelOrder()) {
        const QImage image = RenderViewGraph(setups[id], options, results);
        // Tested before SavePng, which would also reject a null image but without naming the size.
        // Graphs saved earlier in the loop stay in the folder.
        if (image.isNull()) {
            error = "Cannot create a " + std::to_string(width) + "x" + std::to_string(height) + " image";
            return false;
        }
        error = SavePng(image, platform::TextOf(folder / RowOf(id).fileName), rules);
        if (!error.empty()) return false;
    }
    return true;
}

// The assignment replaces any old message, and a null image comes back as SavePng's encoding
// error.
bool ExportCdf(const std::string& dir, const tResultSet& rs, const OutputRules& rules, std::string& error,
               const ReceiverMask& hidden) {
    const QImage image = RenderCdfImage(rs, kCdfImageWidth, kCdfImageHeight, hidden);
    error = SavePng(image, platform::TextOf(platform::PathOf(dir) / kCdfFileName), rules);
    return error.empty();
}

bool ExportMap(const std::string& dir, const tResultSet& rs, const OutputRules& rules, std::string& error,
               const MapView& view) {
    const QImage image = RenderMapImage(rs, kMapImageSide, kMapImageSide, view);
    error = SavePng(image, platform::TextOf(platform::PathOf(dir) / kMapFileName), rules);
    return error.empty();
}

}  // namespace tally
