// Writing images to file names that are byte strings (a folder whose name is
// not valid UTF-8 cannot be reached through a QString path), by the rules
// every output follows.
#pragma once

#include <QImage>

#include <string>
#include <string_view>

#include "common/output_file.h"

namespace tally {

// Whether a file's first bytes are a PNG signature.
bool IsPngHead(std::string_view head);

// Rules that let an image replace only an earlier PNG image (unless forced)
// and never the files in `inputs`.
OutputRules PngOutputRules(const std::vector<platform::FileFacts>& inputs, bool force);

// Encodes the image as PNG and writes it to `path` (bytes as given) by
// `rules`; empty on success, else the one-line message.
std::string SavePng(const QImage& image, const std::string& path, const OutputRules& rules);

}  // namespace tally
