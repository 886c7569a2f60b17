// The deviation map and the error distribution as images, for the export
// and the HTML report. Needs a QGuiApplication (offscreen will do).
#pragma once

#include <QImage>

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

}  // namespace tally
