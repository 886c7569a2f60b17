// How the modes without a window draw a run: the graphs' image size, their
// zoom and robust range, and the receivers left out. The image export and
// the HTML report read them from the same options, so that one command
// line means the same picture in both.
#pragma once

#include <optional>

#include "viewer/graph/graph_view_state.h"
#include "viewer/graph/map_drawing.h"

namespace tally {

// Largest width or height accepted, in pixels; keeps one image within a
// few hundred megabytes.
constexpr int kExportMaxSide = 10000;

struct ViewOptions {
    // Of each graph image.
    int width = 1000;
    int height = 240;
    ZoomState zoom;
    // The graphs range over the cleaned values, and the map frames the
    // CEP95 circles instead of every fix.
    bool robust = false;
    // The viewer's hidden receivers stay out of the images, as they are out
    // of its graphs and map, unless --all-receivers asks for every one.
    bool storedHidden = true;
    ReceiverMask hidden{};
    // Both modes replace files; this lets them replace one of another kind.
    bool force = false;
    // The map's axes; without it the map window's stored choice.
    std::optional<MapAxes> axes;
};

// The map the options ask for: robust or fit as the graphs are.
MapView MapViewOf(const ViewOptions& options, MapAxes axes);

}  // namespace tally
