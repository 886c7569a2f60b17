/*
 * Builds the map's view from the options, with the caller's axes, not options.axes.
 */
#include "viewer/graph/view_options.h"

namespace tally {

MapView MapViewOf(const ViewOptions& options, MapAxes axes) {
    return MapView{options.robust ? MapZoom::Robust : MapZoom::Fit, axes, options.hidden};
}

}  // namespace tally
