// One graph drawn into an image: the panel's picture, the exported PNG and
// the HTML report's graph are made the same way.
#pragma once

#include <QImage>

#include "viewer/graph/graph_drawing.h"

namespace tally {

struct GraphImage {
    QImage image;  // null when one of that size cannot be made
    GraphGeometry geometry;
};

// Draws `setup` on white at the view's zoom and range mode.
GraphImage RenderGraphImage(const tGraphSetup& setup, int width, int height, int startRound,
                            const GraphView& view = GraphView{});

}  // namespace tally
