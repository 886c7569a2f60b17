#include "viewer/graph/map_image.h"

#include <QString>

#include <filesystem>

#include "viewer/graph/image_file.h"
#include "viewer/graph/qt_canvas.h"

namespace tally {

QImage RenderMapImage(const tResultSet& rs, int width, int height, MapZoom zoom) {
    QImage image(width, height, QImage::Format_RGB32);
    if (image.isNull()) return image;
    image.fill(Qt::white);
    QtCanvas canvas(image);
    DrawMap(canvas, rs, width, height, zoom);
    return image;
}

bool ExportMap(const std::string& dir, const tResultSet& rs, std::string& error) {
    const QImage image = RenderMapImage(rs, kMapImageSide, kMapImageSide);
    const std::string path = (std::filesystem::path(dir) / "Map.png").string();
    if (!SavePng(image, path)) {
        error = "Cannot write " + path;
        return false;
    }
    return true;
}

}  // namespace tally
