/*
 * Encodes images as PNG and passes the bytes to the common output writer, with rules that know an
 * earlier PNG by its signature.
 */
#include "viewer/app/image_file.h"

#include <QBuffer>
#include <QByteArray>

namespace tally {

// All eight bytes must match, so a shorter or empty head gives false.
bool IsPngHead(std::string_view head) { return head.starts_with("\x89PNG\r\n\x1a\n"); }

OutputRules PngOutputRules(const std::vector<platform::FileFacts>& inputs, bool force) {
    OutputRules rules;
    rules.inputs = inputs;
    rules.isOwnKind = IsPngHead;
    rules.ownKind = "a PNG image";
    rules.force = force;
    return rules;
}

std::string SavePng(const QImage& image, const std::string& path, const OutputRules& rules) {
    QByteArray png;
    QBuffer buffer(&png);
    // Encoding goes to memory first; a failure here leaves the target file untouched.
    if (image.isNull() || !buffer.open(QIODevice::WriteOnly) || !image.save(&buffer, "PNG"))
        return "Cannot write " + path + ": the image could not be encoded";
    return WriteOutputFile(path, std::string_view(png.constData(), static_cast<std::size_t>(png.size())), rules);
}

}  // namespace tally
