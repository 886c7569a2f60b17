#include "viewer/graph/graph_image.h"

#include "viewer/graph/qt_canvas.h"

namespace tally {

GraphImage RenderGraphImage(const tGraphSetup& setup, int width, int height, int startRound, const GraphView& view) {
    GraphImage drawn;
    drawn.image = QImage(width, height, QImage::Format_RGB32);
    if (drawn.image.isNull()) return drawn;
    drawn.image.fill(Qt::white);
    {
        // The painter ends before the image leaves.
        QtCanvas canvas(drawn.image);
        drawn.geometry = DrawGraph(canvas, setup, width, height, startRound, view);
    }
    return drawn;
}

}  // namespace tally
