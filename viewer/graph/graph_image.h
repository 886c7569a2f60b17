// One graph drawn into an image: the panel's picture, the exported PNG and
// the HTML report's graph are made the same way.
#pragma once

#include <QImage>

#include "results/result_set.h"
#include "viewer/graph/graph_drawing.h"
#include "viewer/graph/view_options.h"

namespace tally {

struct GraphImage {
    QImage image;  // null when one of that size cannot be made
    GraphGeometry geometry;
};

// Draws `setup` on white at the view's zoom and range mode.
GraphImage RenderGraphImage(const tGraphSetup& setup, int width, int height, int startRound,
                            const GraphView& view = GraphView{});

// One graph of `results` as the export and the HTML report draw it: at the
// options' size, zoom, range and hidden receivers, the newest round at the
// right edge. Null when an image of that size cannot be made.
QImage RenderViewGraph(const tGraphSetup& setup, const ViewOptions& options, const tResultSet& results);

}  // namespace tally
