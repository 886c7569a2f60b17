/*
 * Renders the deviation map and the error distribution off screen: each image is filled white,
 * then painted through a QtCanvas by the drawing code.
 */
#include "viewer/graph/map_image.h"

#include "viewer/graph/cdf_drawing.h"
#include "viewer/graph/qt_canvas.h"

namespace tally {

QImage RenderMapImage(const tResultSet& rs, int width, int height, const MapView& view) {
    QImage image(width, height, QImage::Format_RGB32);
    if (image.isNull()) return image;
    // A new QImage holds uninitialised pixels, so the fill must come before any drawing.
    image.fill(Qt::white);
    QtCanvas canvas(image);
    DrawMap(canvas, rs, width, height, view);
    return image;
}

QImage RenderCdfImage(const tResultSet& rs, int width, int height, const ReceiverMask& hidden) {
    QImage image(width, height, QImage::Format_RGB32);
    if (image.isNull()) return image;
    image.fill(Qt::white);
    QtCanvas canvas(image);
    DrawCdf(canvas, rs, width, height, CdfScale::Auto, hidden);
    return image;
}

}  // namespace tally
