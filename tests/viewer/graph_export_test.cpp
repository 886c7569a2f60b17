/*
 * Checks the graphs as real images, through Qt, from the export to files down to single pixels.
 * The export tests fill a result set, write into a fresh folder and load the pictures again, or
 * expect an error text and no output. The canvas tests paint on a QImage and read its pixels back,
 * which covers colour order, brush handling and values that have no place on a graph.
 */
#include <gtest/gtest.h>

#include <QImage>
#include <QString>
#include <cstdio>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

#include "results/result_set.h"
#include "stats/stats.h"
#include "tests/support/test_dirs.h"
#include "viewer/app/image_export.h"
#include "viewer/graph/graph_drawing.h"
#include "viewer/graph/qt_canvas.h"

namespace tally {
namespace {

TEST(GraphExport, WritesFivePngsOfTheGivenSize) {
    tResultSet results;
    tGroup* groups[] = {&results.StatX, &results.StatY, &results.StatH, &results.StatdXY, &results.StatTTF};
    for (tGroup* g : groups)
        for (int i = 0; i < kReceivers; ++i) {
            (*g)[static_cast<size_t>(i)].Title = "GPS" + std::string(1, static_cast<char>('A' + i));
            // Values vary between 30 and 30.13, shifted for each receiver. Rounds 4, 13, 22 and 31
            // are invalid, so the export also meets gaps in the lines.
            for (int r = 0; r < 40; ++r)
                StatsAdd((*g)[static_cast<size_t>(i)], 30 + ((r * 7 + i * 3) % 11) * 0.013, 0.004, r % 9 != 4);
            StatsCompute((*g)[static_cast<size_t>(i)]);
        }

    const auto dir = testing::FreshTestDir("tallyscope_export") / "sub";  // created on the way
    std::string error;
    ASSERT_TRUE(ExportGraphs(dir.string(), 400, 120, results, error)) << error;
    EXPECT_EQ(error, "");
    for (const char* name : {"X.png", "Y.png", "dXY.png", "H.png", "TTF.png"}) {
        QImage image;
        ASSERT_TRUE(image.load(QString::fromStdString((dir / name).string()))) << name;
        EXPECT_EQ(image.width(), 400) << name;
        EXPECT_EQ(image.height(), 120) << name;
    }
    std::filesystem::remove_all(dir.parent_path());
}

TEST(GraphExport, RejectsBadSizeAndFolder) {
    tResultSet results;
    std::string error;
    const auto root = testing::FreshTestDir("tallyscope_export");
    const auto dir = root / "out";
    // Zero, a negative side and one pixel above the maximum are refused, and this happens before
    // the folder is created.
    for (auto [w, h] : {std::pair{0, 240}, std::pair{1000, -1}, std::pair{kExportMaxSide + 1, 10}}) {
        EXPECT_FALSE(ExportGraphs(dir.string(), w, h, results, error));
        EXPECT_NE(error, "");
        EXPECT_FALSE(std::filesystem::exists(dir)) << "nothing written";
    }
    // A file in the way of the folder.
    std::filesystem::create_directories(dir);
    {
        // An ordinary file under the target name means that no folder can be made there, so the
        // export has to report failure.
        std::FILE* f = std::fopen((dir / "file").string().c_str(), "w");
        std::fclose(f);
    }
    EXPECT_FALSE(ExportGraphs((dir / "file").string(), 100, 100, results, error));
    EXPECT_NE(error, "");
    std::filesystem::remove_all(root);
}

TEST(QtCanvas, ColoursAndFills) {
    // $00BBGGRR: the low byte is red.
    EXPECT_EQ(ToQColor(0x000000FF), QColor(255, 0, 0));
    EXPECT_EQ(ToQColor(0x00F0CAA6), QColor(0xA6, 0xCA, 0xF0));
    EXPECT_EQ(FromQColor(QColor(0x12, 0x34, 0x56)), 0x00563412u);

    QImage image(20, 20, QImage::Format_RGB32);
    image.fill(Qt::white);
    {
        QtCanvas c(image);
        EXPECT_EQ(c.FontHeight(), kDefaultFontPixels);
        EXPECT_GT(c.TextWidth("X.XXX"), c.TextWidth("X"));
        c.SetBrushColor(0x000000FF);
        // The corners are given in reverse; the area still covers (5, 5) and leaves (15, 15)
        // white.
        c.FillRect(10, 10, 2, 2);  // corners in either order
        c.SetBrushColor(0x00FF0000);
        c.SetBrushStyle(BrushStyle::Clear);
        // This area covers both pixels checked below, so either would turn blue if the clear brush
        // painted.
        c.FillRect(0, 0, 20, 20);  // clear brush: no fill
    }
    EXPECT_EQ(image.pixelColor(5, 5), QColor(255, 0, 0));
    EXPECT_EQ(image.pixelColor(15, 15), QColor(255, 255, 255));
}

TEST(QtCanvas, HostileGraphRendersOnImage) {
    tGroup group;
    const double huge[] = {1e308, -1e308, std::numeric_limits<double>::infinity(),
                           std::numeric_limits<double>::quiet_NaN(), 1.0};
    for (double v : huge) StatsAdd(group[0], v, v, true);
    StatsCompute(group[0]);
    tGraphSetup g;
    InitGraphSetup(g);
    g.aSt = &group;
    QImage image(300, 10, QImage::Format_RGB32);  // too low for a plot area
    QtCanvas c(image);
    DrawGraph(c, g, image.width(), image.height(), 4);
    // A new QImage has undefined pixels, so white here shows that the paper was painted.
    EXPECT_EQ(image.pixelColor(0, 0), QColor(255, 255, 255));
}

}  // namespace
}  // namespace tally
