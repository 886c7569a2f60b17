#include "viewer/graph/map_image.h"

#include <QString>

#include <filesystem>

#include "common/platform/platform.h"
#include "viewer/graph/cdf_drawing.h"
#include "viewer/graph/image_file.h"
#include "viewer/graph/qt_canvas.h"

namespace tally {

QImage RenderMapImage(const tResultSet& rs, int width, int height, const MapView& view) {
    QImage image(width, height, QImage::Format_RGB32);
    if (image.isNull()) return image;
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

bool ExportCdf(const std::string& dir, const tResultSet& rs, const OutputRules& rules, std::string& error,
               const ReceiverMask& hidden) {
    const QImage image = RenderCdfImage(rs, kCdfImageWidth, kCdfImageHeight, hidden);
    error = SavePng(image, platform::TextOf(platform::PathOf(dir) / "CDF.png"), rules);
    return error.empty();
}

bool ExportMap(const std::string& dir, const tResultSet& rs, const OutputRules& rules, std::string& error,
               const MapView& view) {
    const QImage image = RenderMapImage(rs, kMapImageSide, kMapImageSide, view);
    error = SavePng(image, platform::TextOf(platform::PathOf(dir) / "Map.png"), rules);
    return error.empty();
}

}  // namespace tally
