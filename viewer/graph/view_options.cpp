#include "viewer/graph/view_options.h"

#include <charconv>
#include <system_error>

namespace tally {
namespace {

bool ParseSide(const std::string& text, int& value) {
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, value);
    return ec == std::errc() && ptr == end && value > 0 && value <= kExportMaxSide;
}

}  // namespace

bool ParseViewOptions(const std::vector<std::string>& args, ViewOptions& options, std::string& error) {
    error.clear();
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        const bool hasValue = i + 1 < args.size();
        if (arg == "--robust") {
            options.robust = true;
        } else if (arg == "--force") {
            options.force = true;
        } else if (arg == "--all-receivers") {
            options.storedHidden = false;
            options.hidden = {};
        } else if (arg == "--size") {
            const std::string value = hasValue ? args[++i] : std::string();
            const auto x = value.find_first_of("xX");
            int width = 0, height = 0;
            if (x == std::string::npos || !ParseSide(value.substr(0, x), width) ||
                !ParseSide(value.substr(x + 1), height)) {
                error = "--size takes WIDTHxHEIGHT, each from 1 to " + std::to_string(kExportMaxSide) +
                        ", e.g. 1000x240 (got '" + value + "')";
                return false;
            }
            options.width = width;
            options.height = height;
        } else if (arg == "--zoom") {
            const std::string value = hasValue ? args[++i] : std::string();
            int level = 0;
            const char* end = value.data() + value.size();
            const auto [ptr, ec] = std::from_chars(value.data(), end, level);
            if (value == "fit") {
                options.zoom = ZoomState{1, true};
            } else if (ec == std::errc() && ptr == end && level >= 1 && level <= kMaxZoomLevel) {
                options.zoom = ZoomState{level, false};
            } else {
                error =
                    "--zoom takes a level from 1 to " + std::to_string(kMaxZoomLevel) + " or fit (got '" + value + "')";
                return false;
            }
        } else {
            error = "unexpected argument '" + arg + "'";
            return false;
        }
    }
    return true;
}

MapView MapViewOf(const ViewOptions& options, MapAxes axes) {
    return MapView{options.robust ? MapZoom::Robust : MapZoom::Fit, axes, options.hidden};
}

}  // namespace tally
