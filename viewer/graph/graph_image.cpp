/*
 * Paints one graph into a new image through a Qt canvas. RenderViewGraph is the route for exports:
 * it gathers options, summary and times into a view, calls RenderGraphImage and keeps only the
 * picture.
 */
#include "viewer/graph/graph_image.h"

#include <cstdint>

#include "viewer/graph/graph_setups.h"
#include "viewer/graph/qt_canvas.h"
#include "viewer/graph/zoom_summary.h"

namespace tally {

GraphImage RenderGraphImage(const tGraphSetup& setup, int width, int height, int startRound, const GraphView& view) {
    GraphImage drawn;
    drawn.image = QImage(width, height, QImage::Format_RGB32);
    // Returned with default geometry, whose edge round of -1 means no rounds.
    if (drawn.image.isNull()) return drawn;
    drawn.image.fill(Qt::white);
    {
        // The painter ends before the image leaves.
        QtCanvas canvas(drawn.image);
        drawn.geometry = DrawGraph(canvas, setup, width, height, startRound, view);
    }
    return drawn;
}

QImage RenderViewGraph(const tGraphSetup& setup, const ViewOptions& options, const tResultSet& results) {
    GroupSummary summary;
    if (setup.aSt) summary.Build(*setup.aSt, setup.Ynorm);
    GraphView view;
    view.zoom = options.zoom;
    view.fitRounds = static_cast<std::int64_t>(results.StatX[0].Pnt.size());
    view.robust = options.robust;
    view.hidden = options.hidden;
    // Only the address is passed on, so the local summary must live until the rendering returns.
    view.summary = &summary;
    view.times = RoundTimesOf(results);
    return RenderGraphImage(setup, options.width, options.height,
                            GraphStartRound(setup, kScrollStartPosition, kScrollMax), view)
        .image;
}

}  // namespace tally
