// Writing images to file names that are byte strings: a folder whose name is
// not valid UTF-8 cannot be reached through a QString path.
#pragma once

#include <QImage>

#include <string>

namespace tally {

// Encodes the image as PNG and writes it to `path` (bytes as given);
// false when either fails.
bool SavePng(const QImage& image, const std::string& path);

}  // namespace tally
