// The horizontal deviation map: each receiver's valid fixes as offsets from
// its mean position (dX east/right, dY north/up, metres) on equal scales,
// bad fixes as red crosses, CEP50/CEP95 circles, ticks, a scale bar and a
// legend with the accuracy figures. Drawn on the Canvas it is given, so the
// window, the image export and the tests share it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "results/result_set.h"
#include "viewer/graph/canvas.h"
#include "viewer/graph/graph_view_state.h"

namespace tally {

// How the file's axes lie on the map. The rig writes surveying coordinates,
// X the northing and Y the easting, so by default X is drawn up and Y to the
// right; a desk whose files use the mathematical order switches.
enum class MapAxes { XNorth, XEast };

// Robust frames the CEP95 circles (points beyond them become edge markers);
// Fit frames every point.
enum class MapZoom { Robust, Fit };

// How one map is drawn. The receivers hidden in the graphs stay out of the
// map too (fixes, circles, frame and legend figures), so the two never
// disagree about whom they show; the legend names those left out.
struct MapView {
    MapZoom zoom = MapZoom::Robust;
    MapAxes axes = MapAxes::XNorth;
    ReceiverMask hidden{};
};

struct MapMargins {
    int left = 0, top = 0, right = 0, bottom = 0;
};

// Where the square plot lies and how metres map to pixels: one scale for
// both axes, the origin (the mean position) in the middle of the square.
struct MapGeometry {
    int left = 0, top = 0;  // top-left pixel of the square
    int size = 1;           // side in pixels
    double halfSpan = 1;    // metres from the origin to each side
    double pixelsPerMetre = 0.5;

    // The origin sits on a whole pixel, so that offsets of equal size east
    // and north round to the same number of pixels.
    int CentreX() const { return left + size / 2; }
    int CentreY() const { return top + size / 2; }
    // Pixel column of an east offset and row of a north offset (up is north).
    int X(double east) const;
    int Y(double north) const;
};

// The largest square that fits inside the margins, centred across the
// room left over; at least one pixel.
MapGeometry MapLayout(int width, int height, const MapMargins& margins, double halfSpan);

// Metres from the origin to the frame's sides for a zoom, over the receivers
// not hidden; Robust falls back to Fit when none of them has a CEP95, and
// a span of nothing becomes 1 mm.
double MapHalfSpan(const tResultSet& rs, MapZoom zoom, const ReceiverMask& hidden = {});

// The smallest 1, 2 or 5 times a power of ten that is at least x.
double NiceStep(double x);

// Receiver r's offset of round k, as the map plots it; empty for a round
// that is not a valid fix or a receiver without figures.
struct MapOffset {
    double east = 0, north = 0;
    bool bad = false;  // BadFIX or ForceBadFIX of the X point
};
std::optional<MapOffset> MapOffsetOf(const tResultSet& rs, int r, std::size_t k, MapAxes axes = MapAxes::XNorth);
// The file's dX and dY of an offset drawn under `axes`.
double OffsetDX(const MapOffset& o, MapAxes axes);
double OffsetDY(const MapOffset& o, MapAxes axes);

// Pixel of an offset: inside the frame where it lies, else on the frame's
// side along the ray from the origin (an edge marker).
struct MapPixel {
    int x = 0, y = 0;
    bool outside = false;
};
MapPixel MapPixelOf(const MapGeometry& g, const MapOffset& offset);

struct MapHit {
    int receiver = 0;
    int round = 0;
};

// Which fix was drawn at each pixel, recorded while drawing, so that the
// pointer finds its fix without a pass over a million points.
class MapPicks {
public:
    void Reset(int width, int height);
    void Set(int x, int y, int receiver, std::size_t round);
    // The drawn fix nearest to (x, y) within `reach` pixels.
    std::optional<MapHit> At(int x, int y, int reach = 5) const;

private:
    int width_ = 0, height_ = 0;
    std::vector<std::int32_t> round_;  // -1 where no fix was drawn
    std::vector<std::uint8_t> receiver_;
};

// Draws the whole map into a canvas of width x height and returns the
// geometry used; `picks`, when given, learns where each fix went.
MapGeometry DrawMap(Canvas& canvas, const tResultSet& rs, int width, int height, const MapView& view,
                    MapPicks* picks = nullptr);
// Every receiver shown.
MapGeometry DrawMap(Canvas& canvas, const tResultSet& rs, int width, int height, MapZoom zoom,
                    MapPicks* picks = nullptr, MapAxes axes = MapAxes::XNorth);

}  // namespace tally
