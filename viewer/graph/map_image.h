// The deviation map as an image: for the export (Map.png) and the HTML
// report. Needs a QGuiApplication (offscreen will do).
#pragma once

#include <QImage>

#include <string>

#include "common/output_file.h"
#include "results/result_set.h"
#include "viewer/graph/map_drawing.h"

namespace tally {

constexpr int kMapImageSide = 600;

// A null image when one of that size cannot be made.
QImage RenderMapImage(const tResultSet& rs, int width, int height, const MapView& view = {});

constexpr int kCdfImageWidth = 600;
constexpr int kCdfImageHeight = 400;

// The error distribution (the CDF view), axis chosen as the window's Auto.
QImage RenderCdfImage(const tResultSet& rs, int width, int height, const ReceiverMask& hidden = {});

// Writes CDF.png (kCdfImageWidth x kCdfImageHeight) into an existing folder
// by `rules`; false with a message in `error` when it cannot.
bool ExportCdf(const std::string& dir, const tResultSet& rs, const OutputRules& rules, std::string& error,
               const ReceiverMask& hidden = {});

// Writes Map.png (kMapImageSide square) into an existing folder by
// `rules`; false with a message in `error` when it cannot.
bool ExportMap(const std::string& dir, const tResultSet& rs, const OutputRules& rules, std::string& error,
               const MapView& view = {});

}  // namespace tally
