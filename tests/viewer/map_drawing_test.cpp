#include "viewer/graph/map_drawing.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>

#include "common/ini_file.h"
#include "common/known_folders.h"
#include "common/text.h"
#include "results/load.h"
#include "tests/support/recording_canvas.h"
#include "tests/support/test_dirs.h"
#include "tests/support/window_loads.h"
#include "viewer/graph/cdf_drawing.h"
#include "viewer/graph/colours.h"
#include "viewer/graph/graph_drawing.h"
#include "viewer/graph/map_image.h"
#include "viewer/graph/qt_canvas.h"
#include "viewer/window/main_window.h"
#include "viewer/window/map_window.h"
#include "viewer/window/settings_file.h"

namespace tally {
namespace {

TEST(MapLayout, SquarePlotWithOneScaleForBothAxes) {
    const struct {
        int w, h;
        MapMargins m;
        double span;
        int left, top, size;
        double ppm;
    } cases[] = {
        {600, 600, {40, 20, 10, 100}, 0.05, 75, 20, 480, 4800},  // height decides, centred across
        {300, 800, {10, 10, 10, 10}, 1.0, 10, 10, 280, 140},     // width decides
        {10, 10, {40, 20, 10, 100}, 0.5, 40, 20, 1, 1},          // no room: one pixel
        {400, 400, {0, 0, 0, 0}, 0.0, 0, 0, 400, 400 / 0.002},   // no span: 1 mm
    };
    for (const auto& c : cases) {
        const MapGeometry g = MapLayout(c.w, c.h, c.m, c.span);
        EXPECT_EQ(g.left, c.left) << c.w << "x" << c.h;
        EXPECT_EQ(g.top, c.top) << c.w << "x" << c.h;
        EXPECT_EQ(g.size, c.size) << c.w << "x" << c.h;
        EXPECT_DOUBLE_EQ(g.pixelsPerMetre, c.ppm) << c.w << "x" << c.h;
        // Equal axes: a metre east is as many pixels as a metre north.
        const double step = g.halfSpan / 2;
        EXPECT_EQ(g.X(step) - g.X(0), g.Y(0) - g.Y(step)) << c.w << "x" << c.h;
        EXPECT_NEAR(g.X(-g.halfSpan), g.left, 1);
        EXPECT_NEAR(g.Y(g.halfSpan), g.top, 1);
    }
}

TEST(MapLayout, NiceSteps) {
    const struct {
        double in, out;
    } cases[] = {{1, 1}, {0.0216, 0.05}, {0.3, 0.5}, {7, 10}, {0.011, 0.02}, {2, 2}, {0, 1}, {NAN, 1}};
    for (const auto& c : cases) EXPECT_DOUBLE_EQ(NiceStep(c.in), c.out) << c.in;
}

// Receiver 1: 20 fixes on a ring of radius 0.01 to 0.02 around (100, 200),
// one far outlier (a bad fix); receiver 2: a few fixes only.
std::string MapFixture() {
    std::string text;
    for (int k = 0; k < 20; ++k) {
        const double a = k * 0.7, r = 0.01 + 0.0005 * k;
        text += "1,Ring,1,0,10," + FloatStr(100 + r * std::cos(a), 6) + "," + FloatStr(200 + r * std::sin(a), 6) +
                ",50,0.02,0.03\n";
        if (k < 4) text += "2,Few,1,0,10," + FloatStr(100 + 0.001 * k, 6) + ",200,50,0.02,0.03\n";
    }
    text += "1,Ring,1,0,10,100.5,200,50,0.02,0.03\n";
    return text;
}

class MapDrawingTest : public ::testing::Test {
protected:
    void SetUp() override {
        SetNumberFormat({".", ","});
        LoadResultBytes(MapFixture(), rs);
    }
    tResultSet rs;
};

TEST_F(MapDrawingTest, CircleRadiiInPixels) {
    RecordingCanvas c;
    const MapGeometry g = DrawMap(c, rs, 600, 600, MapZoom::Robust);
    const tAccuracy& a = rs.Accuracy[0];
    ASSERT_TRUE(a.CEP50 && a.CEP95);
    EXPECT_DOUBLE_EQ(g.halfSpan, 1.1 * std::max(*a.CEP95, *rs.Accuracy[1].CEP95));
    EXPECT_EQ(g.X(1) - g.X(0), g.Y(0) - g.Y(1));

    // CEP50: one outlined circle about the origin, no fill.
    const int cx = g.CentreX(), cy = g.CentreY();
    const int radius = static_cast<int>(std::lround(*a.CEP50 * g.pixelsPerMetre));
    int circles = 0;
    for (const CanvasCall& call : c.CallsOf(CallKind::Ellipse)) {
        if (call.pen != ReceiverColour(0)) continue;
        ++circles;
        EXPECT_EQ(call.brushStyle, BrushStyle::Clear);
        EXPECT_EQ(call.x1, cx - radius);
        EXPECT_EQ(call.x2, cx + radius);
        EXPECT_EQ(call.y1, cy - radius);
        EXPECT_EQ(call.y2, cy + radius);
    }
    EXPECT_EQ(circles, 1);

    // CEP95: dashes, every end on the circle of that radius.
    const double r95 = *a.CEP95 * g.pixelsPerMetre;
    int dashes = 0;
    for (const CanvasCall& call : c.CallsOf(CallKind::LineTo)) {
        if (call.pen != ReceiverColour(0) || call.penWidth != 1) continue;
        ++dashes;
        EXPECT_NEAR(std::hypot(call.x1 - g.CentreX(), call.y1 - g.CentreY()), r95, 1.0);
        EXPECT_NEAR(std::hypot(call.x2 - g.CentreX(), call.y2 - g.CentreY()), r95, 1.0);
    }
    EXPECT_GE(dashes, 4);
}

// With a reference the map centres on it (a cross), rings each receiver's
// mean where its bias puts it, and draws the circles about the reference.
TEST(MapDrawing, AboutTheReferenceTheMeanSitsAtItsBias) {
    SetNumberFormat({".", ","});
    std::string text;
    for (int k = 1; k <= 12; ++k) {
        // Receiver A scatters 1 m about the reference, B sits 3 m off in X
        // (north) and 4 m in Y (east), with a few centimetres of scatter.
        const double a = k % 2 == 0 ? 1 : -1;
        text += "1,A," + std::to_string(k) + ",0,10," + FloatStr(100 + a, 3) + ",200,50,0.02,0.03\n";
        text += "2,B," + std::to_string(k) + ",0,10," + FloatStr(103 + 0.01 * a, 3) + ",204,50,0.02,0.03\n";
    }
    tResultSet rs;
    rs.Reference = tReference{100, 200, 50};
    LoadResultBytes(text, rs);
    RecordingCanvas c;
    const MapGeometry g = DrawMap(c, rs, 600, 600, MapZoom::Robust);
    ASSERT_TRUE(rs.RefAccuracy[1].CEP95);
    EXPECT_DOUBLE_EQ(g.halfSpan, 1.1 * *rs.RefAccuracy[1].CEP95) << "framed on the CEP95 about the reference";

    std::optional<CanvasCall> meanB;
    int circlesB = 0;
    for (const CanvasCall& call : c.CallsOf(CallKind::Ellipse)) {
        if (call.brushStyle == BrushStyle::Solid && call.brush == ReceiverColour(1)) meanB = call;
        if (call.brushStyle == BrushStyle::Clear && call.pen == ReceiverColour(1)) {
            ++circlesB;
            const int radius = static_cast<int>(std::lround(*rs.RefAccuracy[1].CEP50 * g.pixelsPerMetre));
            EXPECT_EQ(call.x1, g.CentreX() - radius);
            EXPECT_EQ(call.y2, g.CentreY() + radius);
        }
    }
    EXPECT_EQ(circlesB, 1);
    ASSERT_TRUE(meanB);
    EXPECT_NEAR((meanB->x1 + meanB->x2) / 2.0, g.X(4), 1);
    EXPECT_NEAR((meanB->y1 + meanB->y2) / 2.0, g.Y(3), 1);
    int crossArms = 0;
    for (const CanvasCall& call : c.CallsOf(CallKind::LineTo)) {
        if (call.pen == kColourBlack && call.penWidth == 2 && (call.x1 == g.CentreX() || call.y1 == g.CentreY()) &&
            std::abs(call.x2 - call.x1) + std::abs(call.y2 - call.y1) > 10)
            ++crossArms;
    }
    EXPECT_EQ(crossArms, 2);
    const std::vector<std::string> texts = c.Texts();
    EXPECT_TRUE(std::any_of(texts.begin(), texts.end(), [](const std::string& t) {
        return t.find("from the reference position") != std::string::npos;
    }));
}

// The rig's X is the northing: a receiver whose fixes move only in X draws
// a vertical spread, unless the desk chose "X east, Y north".
TEST(MapDrawing, TheFilesAxesLieAsTheConventionSays) {
    SetNumberFormat({".", ","});
    std::string text;
    for (int k = 1; k <= 12; ++k)
        text += "1,A," + std::to_string(k) + ",0,10," + FloatStr(4123456 + 0.1 * (k % 5), 3) + ",512345,50,0.02,0.03\n";
    tResultSet rs;
    LoadResultBytes(text, rs);
    for (const MapAxes axes : {MapAxes::XNorth, MapAxes::XEast}) {
        RecordingCanvas c;
        DrawMap(c, rs, 600, 600, MapZoom::Fit, nullptr, axes);
        int minX = 1 << 20, maxX = -1, minY = 1 << 20, maxY = -1;
        for (const CanvasCall& call : c.CallsOf(CallKind::FillRect)) {
            if (call.brush != ReceiverColour(0) || call.x2 - call.x1 >= 8) continue;  // fixes, not the legend key
            minX = std::min(minX, call.x1), maxX = std::max(maxX, call.x1);
            minY = std::min(minY, call.y1), maxY = std::max(maxY, call.y1);
        }
        const bool vertical = maxY - minY > 100 && maxX - minX < 3;
        const bool horizontal = maxX - minX > 100 && maxY - minY < 3;
        EXPECT_EQ(vertical, axes == MapAxes::XNorth) << minX << ".." << maxX << " x " << minY << ".." << maxY;
        EXPECT_EQ(horizontal, axes == MapAxes::XEast);
        const std::vector<std::string> texts = c.Texts();
        const char* up = axes == MapAxes::XNorth ? "X (north)" : "Y (north)";
        EXPECT_NE(std::find(texts.begin(), texts.end(), up), texts.end()) << up;
    }
}

TEST_F(MapDrawingTest, ZoomsBadFixesAndHover) {
    // The outlier lies far beyond the CEP95 circles: an edge marker in the
    // robust zoom, inside the frame in the fit zoom.
    const std::size_t outlier = rs.StatX[0].Pnt.size() - 1;
    const std::optional<MapOffset> o = MapOffsetOf(rs, 0, outlier);
    ASSERT_TRUE(o);
    EXPECT_TRUE(o->bad);
    RecordingCanvas robust;
    const MapGeometry gr = DrawMap(robust, rs, 600, 600, MapZoom::Robust);
    const MapPixel onEdge = MapPixelOf(gr, *o);
    EXPECT_TRUE(onEdge.outside);
    // An outlier in X, the northing: on the top side.
    EXPECT_NEAR(onEdge.y, gr.top, 1);
    EXPECT_EQ(onEdge.x, gr.X(o->east / std::fabs(o->north) * gr.halfSpan));

    RecordingCanvas fit;
    MapPicks picks;
    const MapGeometry gf = DrawMap(fit, rs, 600, 600, MapZoom::Fit, &picks);
    const MapPixel inside = MapPixelOf(gf, *o);
    EXPECT_FALSE(inside.outside);
    for (int r : {0, 1})
        for (std::size_t k = 0; k < rs.StatX[r].Pnt.size(); ++k)
            EXPECT_FALSE(MapPixelOf(gf, *MapOffsetOf(rs, r, k)).outside) << r << "," << k;
    // The bad fix is a red cross of two strokes.
    int red = 0;
    for (const CanvasCall& call : fit.CallsOf(CallKind::LineTo)) red += call.pen == kColourRed ? 1 : 0;
    EXPECT_EQ(red, 2);

    const std::optional<MapHit> hit = picks.At(inside.x + 1, inside.y - 1);
    ASSERT_TRUE(hit);
    EXPECT_EQ(hit->receiver, 0);
    EXPECT_EQ(hit->round, static_cast<int>(outlier));
    EXPECT_FALSE(picks.At(1, 1));
    EXPECT_FALSE(picks.At(-50, 9999));

    // The legend names each receiver with its figures.
    bool legend = false;
    for (const std::string& t : fit.Texts()) legend = legend || t.rfind("Ring   CEP50 ", 0) == 0;
    EXPECT_TRUE(legend);
}

// Hiding the receiver with the outlier takes all of it off the map: no
// fix, circle, bad-fix cross or legend key in its colour, a frame fitted to
// the others alone, and the legend says whom it left out. The CDF drops
// its curve alike.
TEST_F(MapDrawingTest, AHiddenReceiverLeavesNoTraceButItsName) {
    const ReceiverMask hideRing{true, false, false, false};
    auto drawnIn = [](const RecordingCanvas& c, TColor colour) {
        int n = 0;
        for (const CanvasCall& call : c.Calls()) {
            const bool stroke = call.kind == CallKind::LineTo || call.kind == CallKind::Ellipse;
            const bool fill = (call.kind == CallKind::FillRect || call.kind == CallKind::Ellipse) &&
                              call.brushStyle == BrushStyle::Solid;
            n += (stroke && call.pen == colour) || (fill && call.brush == colour);
        }
        return n;
    };
    auto leftOutLine = [](const RecordingCanvas& c) {
        for (const std::string& t : c.Texts())
            if (t.find("Not shown") != std::string::npos) return t;
        return std::string();
    };
    for (const MapZoom zoom : {MapZoom::Robust, MapZoom::Fit}) {
        SCOPED_TRACE(zoom == MapZoom::Robust ? "robust" : "fit");
        RecordingCanvas all, hidden;
        const MapGeometry gAll = DrawMap(all, rs, 600, 600, MapView{zoom, MapAxes::XNorth, {}});
        const MapGeometry gHidden = DrawMap(hidden, rs, 600, 600, MapView{zoom, MapAxes::XNorth, hideRing});
        EXPECT_GT(drawnIn(all, ReceiverColour(0)), 0);
        EXPECT_GT(drawnIn(all, kColourRed), 0) << "the ring's bad fix";
        EXPECT_EQ(drawnIn(hidden, ReceiverColour(0)), 0);
        EXPECT_EQ(drawnIn(hidden, kColourRed), 0);
        EXPECT_GT(drawnIn(hidden, ReceiverColour(1)), 0);
        EXPECT_LT(gHidden.halfSpan, gAll.halfSpan / 2) << "framed on the few fixes left";
        EXPECT_EQ(leftOutLine(all), "");
        EXPECT_EQ(leftOutLine(hidden), "Not shown (hidden in the graphs): Ring");
    }

    RecordingCanvas cdf;
    DrawCdf(cdf, rs, 600, 400, CdfScale::Auto, hideRing);
    EXPECT_EQ(drawnIn(cdf, ReceiverColour(0)), 0);
    EXPECT_GT(drawnIn(cdf, ReceiverColour(1)), 0);
    const std::vector<std::string> texts = cdf.Texts();
    EXPECT_NE(std::find(texts.begin(), texts.end(), "not shown (hidden in the graphs): Ring"), texts.end());
}

TEST(MapDrawing, EmptyResultsDrawAFrameAndNoFixes) {
    tResultSet empty;
    RecordingCanvas c;
    const MapGeometry g = DrawMap(c, empty, 600, 600, MapZoom::Robust);
    EXPECT_DOUBLE_EQ(g.halfSpan, 0.001);
    EXPECT_TRUE(c.CallsOf(CallKind::Ellipse).empty());
    const QImage image = RenderMapImage(empty, 1, 1);
    EXPECT_FALSE(image.isNull());
}

class MapWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = tally::testing::FreshTestDir("tally_mapwin");
        config_.emplace(tally::testing::kSettingsHomeVar, dir_.string());
        SetNumberFormat({".", ","});
        LoadResultBytes(MapFixture(), rs);
    }
    void TearDown() override {
        config_.reset();
        std::filesystem::remove_all(dir_);
    }
    std::string Settings() const {
        std::ifstream in(SettingsPath(), std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    std::filesystem::path dir_;
    std::optional<tally::testing::ScopedEnv> config_;
    tResultSet rs;
};

// "X east, Y north" is kept with the map window's place, and the modes
// without a window draw by it too.
TEST_F(MapWindowTest, TheAxisConventionIsStoredAndReadByEveryMap) {
    EXPECT_EQ(StoredMapAxes(), MapAxes::XNorth);
    {
        TfMap map(rs);
        map.show();
        QApplication::processEvents();
        EXPECT_EQ(map.Axes(), MapAxes::XNorth);
        EXPECT_FALSE(map.cbXEast->isChecked());
        map.cbXEast->click();
        EXPECT_EQ(map.Axes(), MapAxes::XEast);
        // The file's dX of a fix is the same whichever way it is drawn (the
        // hover names the file's axes).
        const std::size_t outlier = rs.StatX[0].Pnt.size() - 1;
        const MapOffset east = *MapOffsetOf(rs, 0, outlier, MapAxes::XEast);
        const MapOffset north = *MapOffsetOf(rs, 0, outlier, MapAxes::XNorth);
        EXPECT_DOUBLE_EQ(OffsetDX(east, MapAxes::XEast), OffsetDX(north, MapAxes::XNorth));
        EXPECT_DOUBLE_EQ(east.east, north.north);
        map.FormDestroy();
    }
    EXPECT_NE(Settings().find("XEast=1"), std::string::npos) << Settings();
    EXPECT_EQ(StoredMapAxes(), MapAxes::XEast);
    TfMap again(rs);
    again.show();
    QApplication::processEvents();
    EXPECT_EQ(again.Axes(), MapAxes::XEast);
    EXPECT_TRUE(again.cbXEast->isChecked());
}

TEST_F(MapWindowTest, DrawsHoversAndRemembersItsPlaceOnlyOnceShown) {
    {
        TfMap hidden(rs);
        hidden.Refresh();
    }
    EXPECT_EQ(Settings().find("[MAPFORM]"), std::string::npos);

    {
        TfMap map(rs);
        map.show();
        QApplication::processEvents();
        ASSERT_FALSE(map.pbMap->Picture().isNull());
        EXPECT_EQ(map.pbMap->Picture().size(), map.pbMap->size());
        map.SetZoom(MapZoom::Fit);
        EXPECT_TRUE(map.btFit->isChecked());
        EXPECT_FALSE(map.btRobust->isChecked());

        // Hover the outlier, where the fit zoom draws it.
        RecordingCanvas probe;
        const MapGeometry g = DrawMap(probe, rs, map.pbMap->Width(), map.pbMap->Height(), MapZoom::Fit);
        const std::size_t outlier = rs.StatX[0].Pnt.size() - 1;
        const MapPixel p = MapPixelOf(g, *MapOffsetOf(rs, 0, outlier));
        map.MapMouseMove(p.x, p.y);
        EXPECT_EQ(map.HoverText().rfind("GPSA round 21: dX ", 0), 0u) << map.HoverText();
        EXPECT_NE(map.HoverText().find("bad fix"), std::string::npos);
        EXPECT_NE(map.HoverText().find("Rnd 1 'Ring'"), std::string::npos) << map.HoverText();
        map.MapMouseMove(0, 0);
        EXPECT_EQ(map.HoverText(), "");
        map.hide();
    }
    EXPECT_NE(Settings().find("[MAPFORM]"), std::string::npos);
    IniFile ini(SettingsPath());
    EXPECT_GT(ini.ReadInteger("MAPFORM", "Width", 0), 0);
}

TEST_F(MapWindowTest, MapButtonOpensOneWindowThatFollowsEveryReload) {
    auto window = std::make_unique<TfTallyscan>();
    window->Ui().ReloadTImer->stop();
    window->Ui().btMap->click();
    ASSERT_NE(window->Map(), nullptr);
    TfMap* map = window->Map();
    QApplication::processEvents();
    EXPECT_TRUE(map->isVisible());
    window->Ui().btMap->click();
    EXPECT_EQ(window->Map(), map);  // shown again, not made again

    const QImage before = map->pbMap->Picture();
    const std::string file = (dir_ / "map.csv").string();
    std::ofstream(file, std::ios::binary) << MapFixture();
    window->OpenFile(file);
    ASSERT_TRUE(tally::testing::WaitForLoads(*window));
    const QImage after = map->pbMap->Picture();
    EXPECT_FALSE(after.isNull());
    EXPECT_NE(before, after);  // drawn anew from the loaded run

    // A click on a receiver's name in a graph title takes it off the map as
    // well, and a second click brings it back.
    window->ToggleReceiver(0);
    EXPECT_EQ(map->HiddenReceivers(), (ReceiverMask{true, false, false, false}));
    const QImage withoutRing = map->pbMap->Picture();
    EXPECT_NE(withoutRing, after);
    const QRgb ring = ToQColor(ReceiverColour(0)).rgb();
    auto pixelsOf = [](const QImage& image, QRgb colour) {
        int n = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) n += image.pixel(x, y) == colour;
        return n;
    };
    EXPECT_GT(pixelsOf(after, ring), 0);
    EXPECT_EQ(pixelsOf(withoutRing, ring), 0);
    window->ToggleReceiver(0);
    EXPECT_EQ(map->pbMap->Picture(), after);

    const QPointer<TfMap> made = map;
    window.reset();
    EXPECT_TRUE(made.isNull());  // went with the main window
}

}  // namespace
}  // namespace tally
