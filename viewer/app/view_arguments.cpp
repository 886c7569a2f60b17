/*
 * Turns command-line words into view options in one pass from left to right. An option with a
 * value moves the index past it, and a later option overrides an earlier one on the same setting.
 * The first bad word ends the pass with a message, and what was set before it stays set, so the
 * options are complete only when the result is true.
 */
#include "viewer/app/view_arguments.h"

#include <charconv>
#include <system_error>

namespace tally {
namespace {

// The whole text must be one number: "240" passes, while "240px" stops at the p and fails. Empty
// text and overflow set ec, and zero or a negative number fails the range test.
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
            // Clearing the flag keeps RunExport from loading the stored mask, and the empty mask
            // undoes an earlier --hide.
            options.storedHidden = false;
            options.hidden = {};
        } else if (arg == "--size") {
            // A missing value becomes empty text, which fails the check below and so gets the same
            // message as a bad one.
            const std::string value = hasValue ? args[++i] : std::string();
            const auto x = value.find_first_of("xX");
            int width = 0, height = 0;
            // "1000x240" splits at index 4 into 1000 and 240. "10x20x30" fails, because its second
            // part "20x30" is not a whole number.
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
            // The word is tested before the parse result, since from_chars fails on it. A minus
            // sign is read, so -1 can pass, but "+1" is refused.
            if (value == "fit") {
                options.zoom = ZoomState{1, true};
            } else if (ec == std::errc() && ptr == end && level >= kMinZoomLevel && level <= kMaxZoomLevel) {
                options.zoom = ZoomState{level, false};
            } else {
                error = "--zoom takes a level from " + std::to_string(kMinZoomLevel) + " to " +
                        std::to_string(kMaxZoomLevel) + " or fit (got '" + value + "')";
                return false;
            }
        } else if (arg == "--map-axes") {
            // Without this option the axes stay unset, and RunExport falls back to the stored
            // ones.
            const std::string value = hasValue ? args[++i] : std::string();
            if (value == "xnorth") {
                options.axes = MapAxes::XNorth;
            } else if (value == "xeast") {
                options.axes = MapAxes::XEast;
            } else {
                error = "--map-axes takes xnorth (X up, the default) or xeast (got '" + value + "')";
                return false;
            }
        } else if (arg == "--hide") {
            // The window's receivers set aside, as it stores them: one 0 or 1
            // per receiver.
            const std::string value = hasValue ? args[++i] : std::string();
            // The length must match exactly: with four receivers "010" is refused, not padded.
            // MaskFromText therefore sees only a full row of zeros and ones.
            if (value.size() != static_cast<std::size_t>(kReceivers) ||
                value.find_first_not_of("01") != std::string::npos) {
                error = "--hide takes one 0 or 1 per receiver, 1 hiding it, e.g. 0100 (got '" + value + "')";
                return false;
            }
            options.storedHidden = false;
            options.hidden = MaskFromText(value);
        } else {
            error = "unexpected argument '" + arg + "'";
            return false;
        }
    }
    return true;
}

}  // namespace tally
