/*
 * Encodes in memory before opening the target, so a failed encoding leaves an existing file alone;
 * closing before the check catches a failed flush.
 */
#include "viewer/graph/image_file.h"

#include <QBuffer>
#include <QByteArray>

#include <fstream>

namespace tally {

bool SavePng(const QImage& image, const std::string& path) {
    QByteArray png;
    QBuffer buffer(&png);
    if (image.isNull() || !buffer.open(QIODevice::WriteOnly) || !image.save(&buffer, "PNG")) return false;
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(png.constData(), png.size());
    out.close();
    return static_cast<bool>(out);
}

}  // namespace tally
