/*
 * Turns a result set into PNG graphs in one folder, and reads the command-line arguments that
 * shape them. ExportGraphs validates the size, makes the folder and checks the targets before it
 * draws anything, then builds the graph setups once and renders and saves them one by one. The
 * target check and each save work from rules built from the same inputs and force flag. Failures
 * come back as message text, and an empty string means success.
 */
#include "viewer/graph/graph_export.h"

#include <QString>
#include <charconv>
#include <cstdint>
#include <filesystem>
#include <system_error>

#include "common/platform/platform.h"
#include "viewer/graph/graph_image.h"
#include "viewer/graph/graph_setups.h"
#include "viewer/graph/image_file.h"
#include "viewer/graph/zoom_summary.h"

namespace tally {

// Only the size is set here. The inputs list stays empty and all else keeps its ExportOptions
// default; range checks are left to the call below.
bool ExportGraphs(const std::string& dir, int width, int height, const tResultSet& results, std::string& error) {
    ExportOptions options;
    options.width = width;
    options.height = height;
    return ExportGraphs(dir, options, results, error);
}

namespace {

// The whole text must be the number: "12a" stops at the letter, so ptr != end. Empty text and
// overflow fail through ec, and "-5" parses but is not above 0. After a failure value may already
// have changed, as "12a" stores 12.
bool ParsePositive(const std::string& text, int& value) {
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, value);
    return ec == std::errc() && ptr == end && value > 0;
}

}  // namespace

const std::vector<std::string>& ExportFileNames() {
    static const std::vector<std::string> names = {"X.png",   "Y.png",   "dXY.png", "H.png",
                                                   "TTF.png", "Map.png", "CDF.png"};
    return names;
}

std::string CheckExportTargets(const std::string& dir, const ExportOptions& options) {
    std::error_code ec;
    if (!std::filesystem::exists(platform::PathOf(dir), ec)) return {};
    const OutputRules rules = PngOutputRules(options.inputs, options.force);
    for (const std::string& name : ExportFileNames()) {
        platform::OutputPlace place;
        // The first refusal ends the loop, so its message is the one returned. The place that
        // CheckOutput takes is not used here.
        if (std::string error = CheckOutput(platform::TextOf(platform::PathOf(dir) / name), rules, place);
            !error.empty())
            return error;
    }
    return {};
}

// Options are changed as the arguments are read, so those before a bad one stay applied when this
// returns false. A repeated option overrides the earlier one. The upper size limit is not tested
// here but in ExportGraphs.
bool ParseExportOptions(const std::vector<std::string>& args, ExportOptions& options, std::string& error) {
    error.clear();
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        const bool hasValue = i + 1 < args.size();
        if (arg == "--robust") {
            options.robust = true;
        } else if (arg == "--force") {
            options.force = true;
        } else if (arg == "--size") {
            // ++i consumes the value so that the loop does not read it as an option. A missing
            // value becomes an empty string, which has no x and ends in the same error.
            const std::string value = hasValue ? args[++i] : std::string();
            const auto x = value.find_first_of("xX");
            // "1000x240" splits at index 4 into 1000 and 240. "10x20x30" fails because the second
            // part, "20x30", is not wholly a number.
            if (x == std::string::npos || !ParsePositive(value.substr(0, x), options.width) ||
                !ParsePositive(value.substr(x + 1), options.height)) {
                error = "--size takes WIDTHxHEIGHT, e.g. 1000x240";
                return false;
            }
        } else if (arg == "--zoom") {
            const std::string value = hasValue ? args[++i] : std::string();
            int level = 0;
            if (value == "fit") {
                options.zoom = ZoomState{1, true};
            } else if (ParsePositive(value, level) && level <= kMaxZoomLevel) {
                options.zoom = ZoomState{level, false};
            } else {
                error = "--zoom takes a level from 1 to " + std::to_string(kMaxZoomLevel) + " or fit";
                return false;
            }
        } else {
            error = "unexpected argument '" + arg + "'";
            return false;
        }
    }
    return true;
}

bool ExportGraphs(const std::string& dir, const ExportOptions& options, const tResultSet& results, std::string& error) {
    error.clear();
    const int width = options.width;
    const int height = options.height;
    // Tested before the folder is created, so a bad size leaves nothing behind on disk.
    if (width < 1 || height < 1 || width > kExportMaxSide || height > kExportMaxSide) {
        error = "Image size " + std::to_string(width) + "x" + std::to_string(height) + " is out of range (1 to " +
                std::to_string(kExportMaxSide) + ")";
        return false;
    }
    const std::filesystem::path folder = platform::PathOf(dir);
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    // Catches a path that exists but is not a folder. The last !ec keeps an error from
    // is_directory itself instead of overwriting it.
    if (!ec && !std::filesystem::is_directory(folder, ec) && !ec) ec = std::make_error_code(std::errc::not_a_directory);
    if (ec) {
        error = "Cannot create folder " + dir + ": " + ec.message();
        return false;
    }
    // All or none: a refusal found at the third image must not leave two new
    // ones beside four old ones.
    error = CheckExportTargets(dir, options);
    if (!error.empty()) return false;
    const OutputRules rules = PngOutputRules(options.inputs, options.force);

    tGraphSetups setups;
    InitGraphSetups(setups, results);
    ApplyFixRange(setups, false);

    struct Item {
        const tGraphSetup* setup;
        const char* file;
    };
    const Item items[] = {{&setups.gX, "X.png"},
                          {&setups.gY, "Y.png"},
                          {&setups.gdXY, "dXY.png"},
                          {&setups.gH, "H.png"},
                          {&setups.gTTF, "TTF.png"}};
    for (const Item& item : items) {
        const tGraphSetup& setup = *item.setup;
        // The view holds only the address of this summary, so it must live until the image is
        // rendered. A setup without a group leaves it unbuilt.
        GroupSummary summary;
        if (setup.aSt) summary.Build(*setup.aSt, setup.Ynorm);
        GraphView view;
        view.zoom = options.zoom;
        // Each graph gets the same round count, taken from the first X group, not from its own
        // group.
        view.fitRounds = static_cast<std::int64_t>(results.StatX[0].Pnt.size());
        view.robust = options.robust;
        view.summary = &summary;
        const QImage image =
            RenderGraphImage(setup, width, height, GraphStartRound(setup, kScrollStartPosition, kScrollMax), view)
                .image;
        if (image.isNull()) {
            error = "Cannot create a " + std::to_string(width) + "x" + std::to_string(height) + " image";
            return false;
        }
        error = SavePng(image, platform::TextOf(folder / item.file), rules);
        if (!error.empty()) return false;
    }
    return true;
}

}  // namespace tally
