#include "viewer/graph/map_image.h"

#include <QString>

#include <filesystem>

#include "common/platform/platform.h"
#include "viewer/graph/cdf_drawing.h"
#include "viewer/graph/image_file.h"
#include "viewer/graph/qt_canvas.h"

namespace tally {

QImage RenderMapImage(const tResultSet& rs, int width, int height, MapZoom zoom, MapAxes axes) {
    QImage image(width, height, QImage::Format_RGB32);
    if (image.isNull()) return image;
    image.fill(Qt::white);
    QtCanvas canvas(image);
    DrawMap(canvas, rs, width, height, zoom, nullptr, axes);
    return image;
}

QImage RenderCdfImage(const tResultSet& rs, int width, int height) {
    QImage image(width, height, QImage::Format_RGB32);
    if (image.isNull()) return image;
    image.fill(Qt::white);
    QtCanvas canvas(image);
    DrawCdf(canvas, rs, width, height);
    return image;
}

bool ExportCdf(const std::string& dir, const tResultSet& rs, const OutputRules& rules, std::string& error) {
    const QImage image = RenderCdfImage(rs, kCdfImageWidth, kCdfImageHeight);
    error = SavePng(image, platform::TextOf(platform::PathOf(dir) / "CDF.png"), rules);
    return error.empty();
}

bool ExportMap(const std::string& dir, const tResultSet& rs, const OutputRules& rules, std::string& error,
               MapAxes axes) {
    const QImage image = RenderMapImage(rs, kMapImageSide, kMapImageSide, MapZoom::Robust, axes);
    error = SavePng(image, platform::TextOf(platform::PathOf(dir) / "Map.png"), rules);
    return error.empty();
}

}  // namespace tally
