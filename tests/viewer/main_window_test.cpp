#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QWheelEvent>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "common/text.h"
#include "tests/support/test_dirs.h"
#include "tests/support/window_loads.h"
#include "tools/result_generator.h"
#include "viewer/app/app_setup.h"
#include "viewer/graph/graph_drawing.h"
#include "viewer/graph/qt_canvas.h"
#include "viewer/window/hover.h"
#include "viewer/window/main_window.h"

namespace tally {
namespace {

// Two receivers, three rounds; receiver B has no fix in round 2.
const char* const kFixture =
    "; rig run 12\r\n"
    ";Test Description: Site 4|Night run\r\n"
    "1,Rover A,1,0,25.0,10.50,20.50,5.25,0.02,0.03,,,,,,14,2.5,0.01,,RTK fixed,1.5,3\r\n"
    "2,Rover B,1,0,30.0,11.00,21.00,6.00,0.02,0.03,,,,,,12,2.5,,,RTK fixed,1.0,4\r\n"
    "1,Rover A,2,0,26.0,10.52,20.49,5.27,0.02,0.03,,,,,,14,2.6,,,RTK fixed,1.5,5\r\n"
    "2,Rover B,2,1,0,0,0,0,0,0,,,,,,0,2.6,,,none,0,6\r\n"
    "1,Rover A,3,0,24.0,10.49,20.51,5.24,0.02,0.03,,,,,,14,2.7,,,RTK fixed,1.5,7\r\n"
    "2,Rover B,3,0,28.0,11.02,21.01,6.02,0.02,0.03,,,,,,12,2.7,,,RTK fixed,1.0,8\r\n";

int CountPixels(const QImage& image, const QRect& area, QRgb colour) {
    int n = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if ((image.pixel(x, y) & 0xFFFFFF) == (colour & 0xFFFFFF)) ++n;
    return n;
}

class MainWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        SetNumberFormat(NumberFormat{".", ","});
        // The window reads and writes its settings; keep them in the sandbox.
        oldConfig_ = qgetenv(tally::testing::kSettingsHomeVar);
        qputenv(tally::testing::kSettingsHomeVar, QByteArray::fromStdString(dir_.string()));
        file_ = (dir_ / "run.csv").string();
        std::ofstream(file_, std::ios::binary) << kFixture;
        window_ = std::make_unique<TfTallyscan>();
        window_->eFN->SetText(file_);
        window_->show();  // the first showing loads the file
        QApplication::processEvents();
        tally::testing::WaitForLoads(*window_);
        tally::testing::WaitForLoads(*window_);
    }
    void TearDown() override {
        window_.reset();  // saves its settings while the sandbox is still set
        MouseInGraph = false;
        if (oldConfig_.isNull())
            qunsetenv(tally::testing::kSettingsHomeVar);
        else
            qputenv(tally::testing::kSettingsHomeVar, oldConfig_);
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }

    QRect AreaOf(QWidget* w) const { return QRect(w->mapTo(window_.get(), QPoint(0, 0)), w->size()); }

    std::filesystem::path dir_ = testing::FreshTestDir("tally_main_window");
    QByteArray oldConfig_;
    std::string file_;
    std::unique_ptr<TfTallyscan> window_;
};

TEST_F(MainWindowTest, ShowsTheLoadedFile) {
    TfTallyscan& w = *window_;
    EXPECT_EQ(w.SG->Cell(0, 1), "Rounds");
    EXPECT_EQ(w.SG->Cell(1, 0), "Rover A X");
    EXPECT_EQ(w.SG->Cell(1, 1), "         3");
    EXPECT_EQ(w.SG->Cell(2, 2), "         2");
    EXPECT_EQ(w.SG->Cell(2, 3), "   (33%) 1");
    EXPECT_EQ(w.SG->Cell(3, 1), "");
    EXPECT_EQ(w.SG->Cell(4, 0), "");
    EXPECT_EQ(w.mTestDesc->LineCount(), 2);
    EXPECT_EQ(w.mTestDesc->Line(0), " Site 4");
    EXPECT_EQ(w.mTestDesc->Line(1), "Night run");
    EXPECT_NE(w.mTopDesc->Text().find(" Run "), std::string::npos);
    EXPECT_EQ(w.Stats->SimpleText(), file_ + " loaded: " + IntStrGrouped(LoadCount));

    // The graphs stack X, Y, dXY, H, TTF above the scroll bar.
    const GraphStack stack = StackGraphs(w.ScrollBar->geometry().top(), w.gbP->width());
    EXPECT_EQ(w.pbX->geometry(), QRect(1, stack.top[GraphStack::X], stack.width, stack.height[GraphStack::X]));
    EXPECT_EQ(w.pbdXY->y(), stack.top[GraphStack::dXY]);
    EXPECT_EQ(w.pbTTF->y(), stack.top[GraphStack::TTF]);
    EXPECT_GT(stack.height[GraphStack::X], 50);

    // A screen capture holds the drawn graphs: receiver A's blue trace in
    // each of the five boxes.
    const QImage shot = w.grab().toImage();
    for (TPaintBox* box : {w.pbX, w.pbY, w.pbdXY, w.pbH, w.pbTTF})
        EXPECT_GT(CountPixels(shot, AreaOf(box), ToQColor(ReceiverColour(0)).rgb()), 5);
}

TEST_F(MainWindowTest, HoverShowsTheRoundUnderThePointer) {
    TfTallyscan& w = *window_;
    const GraphGeometry& drawn = w.LastDrawn[0];
    ASSERT_TRUE(drawn.HasRounds());

    w.pbGraphMouseMove(drawn.XOfStep(0));  // the newest round
    EXPECT_EQ(w.Hint->Line(0).rfind("GPSA  Rnd 3", 0), 0u) << w.Hint->Text();
    EXPECT_EQ(w.FIXA->BrushColor(), kFixGood);
    EXPECT_EQ(w.FIXB->BrushColor(), kFixGood);
    EXPECT_EQ(w.FIXC->BrushColor(), kFixNoRound);

    w.pbGraphMouseMove(drawn.XOfStep(1));
    EXPECT_EQ(w.FIXB->BrushColor(), kFixNoValue);

    // Far right of the newest round: no such round, nothing changes.
    const std::string before = w.Hint->Text();
    w.pbGraphMouseMove(drawn.XOfStep(-10));
    EXPECT_EQ(w.Hint->Text(), before);
    EXPECT_EQ(w.FIXB->BrushColor(), kFixNoValue);
}

TEST_F(MainWindowTest, WheelScrollsOnlyOverTheGraphs) {
    TfTallyscan& w = *window_;
    bool handled = true;
    const qint64 picture = w.pbX->Picture().cacheKey();

    w.pbXMouseLeave();                // wherever the platform put the pointer
    w.FormMouseWheel(-120, handled);  // pointer outside the graphs
    EXPECT_FALSE(handled);
    EXPECT_EQ(w.ScrollBar->Position(), 1000);

    w.pbXMouseEnter();
    w.FormMouseWheel(120, handled);  // already at the newest round
    EXPECT_EQ(w.ScrollBar->Position(), 1000);
    EXPECT_EQ(w.pbX->Picture().cacheKey(), picture) << "no change, no redraw";

    w.FormMouseWheel(-120, handled);
    EXPECT_EQ(w.ScrollBar->Position(), 996);
    EXPECT_NE(w.pbX->Picture().cacheKey(), picture);

    w.pbXMouseLeave();
    w.FormMouseWheel(-120, handled);
    EXPECT_EQ(w.ScrollBar->Position(), 996);
}

TEST_F(MainWindowTest, ResizedGraphsAreRedrawnAtTheirNewSize) {
    TfTallyscan& w = *window_;
    w.resize(900, 700);
    QApplication::processEvents();
    const QImage shot = w.grab().toImage();
    const GraphStack stack = StackGraphs(w.ScrollBar->geometry().top(), w.gbP->width());
    EXPECT_EQ(w.pbH->size(), QSize(stack.width, stack.height[GraphStack::H]));
    EXPECT_EQ(w.pbH->Picture().size(), w.pbH->size());
    EXPECT_GT(CountPixels(shot, AreaOf(w.pbH), ToQColor(ReceiverColour(0)).rgb()), 5);
}

TEST(AppSetup, LocaleFormatsForTheCore) {
    const QLocale us(QLocale::English, QLocale::UnitedStates);
    const std::string noon = LocaleDateTimeText(us, 2.5);  // noon, 1 January 1900
    EXPECT_NE(noon.find("12:00:00"), std::string::npos) << noon;
    EXPECT_EQ(noon.find("UTC"), std::string::npos) << "no time-zone name: " << noon;
    const std::string midnight = LocaleDateTimeText(us, 2.0);
    EXPECT_EQ(midnight.find(':'), std::string::npos) << "only the date at midnight: " << midnight;
    EXPECT_EQ(midnight, noon.substr(0, midnight.size()));

    InstallNumberFormat(QLocale(QLocale::German, QLocale::Germany));
    EXPECT_EQ(CurrentNumberFormat().decimalSep, ",");
    EXPECT_EQ(CurrentNumberFormat().thousandSep, ".");
    EXPECT_EQ(FloatStrGrouped(1234.5, 1), "1.234,5");
    SetNumberFormat(NumberFormat{".", ","});
}

}  // namespace
}  // namespace tally

namespace tally {
namespace {

TEST_F(MainWindowTest, DetailsFollowTheirRoundAcrossReloads) {
    TfTallyscan& w = *window_;
    w.pbGraphMouseMove(w.LastDrawn[0].R);  // the newest round, 3
    ASSERT_EQ(w.Hint->Line(0).rfind("GPSA  Rnd 3", 0), 0u) << w.Hint->Text();
    EXPECT_TRUE(w.CursorShown);

    // A fourth round arrives: the pointer has not moved, the details still
    // describe round 3.
    std::ofstream(file_, std::ios::binary | std::ios::app)
        << "1,Rover A,4,0,25.0,10.51,20.50,5.25,0.02,0.03,,,,,,14,2.8,,,RTK fixed,1.5,9\r\n";
    w.btReloadClick();
    tally::testing::WaitForLoads(w);
    EXPECT_EQ(w.Hint->Line(0).rfind("GPSA  Rnd 3", 0), 0u) << w.Hint->Text();
    EXPECT_EQ(w.DetailsPoints[0], 2);

    // A shorter file takes its place: round 3 is gone, the details clear.
    std::ofstream(file_, std::ios::binary | std::ios::trunc)
        << "1,Rover A,1,0,25.0,10.50,20.50,5.25,0.02,0.03,,,,,,14,2.5,0.01,,RTK fixed,1.5,3\r\n";
    w.btReloadClick();
    tally::testing::WaitForLoads(w);
    EXPECT_EQ(w.Hint->Text(), "");
    EXPECT_EQ(w.FIXA->BrushColor(), kFixNoRound);
}

TEST_F(MainWindowTest, DetailsOfReceiversOfDifferentLengthsAreTheDotsUnderThePointer) {
    TfTallyscan& w = *window_;
    // Rover A gets a fourth round, Rover B keeps three: at the edge A shows
    // round 4 and B its newest, round 3.
    std::ofstream(file_, std::ios::binary | std::ios::app)
        << "1,Rover A,4,0,25.0,10.51,20.50,5.25,0.02,0.03,,,,,,14,2.8,,,RTK fixed,1.5,9\r\n";
    w.btReloadClick();
    tally::testing::WaitForLoads(w);
    w.pbGraphMouseMove(w.LastDrawn[0].R);
    const std::string text = w.Hint->Text();
    EXPECT_NE(text.find("GPSA  Rnd 4"), std::string::npos) << text;
    EXPECT_NE(text.find("GPSB  Rnd 3"), std::string::npos) << text;
}

TEST_F(MainWindowTest, ScrolledBackTheViewKeepsItsRoundsWhileTheFileGrows) {
    TfTallyscan& w = *window_;
    std::ofstream(file_, std::ios::binary | std::ios::trunc) << GenerateResultText(200, 7);
    w.btReloadClick();
    tally::testing::WaitForLoads(w);
    w.ScrollBar->SetPosition(500);
    const int edge = w.EdgeRoundOf(w.G.gX);
    EXPECT_EQ(edge, 100);
    std::ofstream(file_, std::ios::binary | std::ios::trunc) << GenerateResultText(300, 7);
    w.btReloadClick();
    tally::testing::WaitForLoads(w);
    EXPECT_EQ(w.EdgeRoundOf(w.G.gX), edge);
    EXPECT_LT(w.ScrollBar->Position(), 500) << "the bar shows where the round now lies";

    // At the newest end the view follows new rounds again.
    w.ScrollBar->SetPosition(w.ScrollBar->Max());
    std::ofstream(file_, std::ios::binary | std::ios::trunc) << GenerateResultText(320, 7);
    w.btReloadClick();
    tally::testing::WaitForLoads(w);
    EXPECT_EQ(w.EdgeRoundOf(w.G.gX), 319);
}

TEST_F(MainWindowTest, KeysZoomOutToTheWholeRunAndBack) {
    TfTallyscan& w = *window_;
    std::ofstream(file_, std::ios::binary | std::ios::trunc) << GenerateResultText(5000, 7);
    w.btReloadClick();
    tally::testing::WaitForLoads(w);
    w.ZoomOutClick();
    EXPECT_EQ(w.Zoom, (ZoomState{2, false}));
    w.ZoomFitClick();
    EXPECT_TRUE(w.Zoom.fit);
    EXPECT_TRUE(ScaleShowsAll(w.LastDrawn[0].scale, 5000, w.LastDrawn[0].R - w.LastDrawn[0].L));
    // Hover at the left end of the plot finds one of the oldest rounds.
    w.pbGraphMouseMove(w.LastDrawn[0].L + 1);
    EXPECT_LT(w.DetailsPoints[0], 5000 / (w.LastDrawn[0].R - w.LastDrawn[0].L) * 2 + 2);
    w.ZoomInClick();
    EXPECT_FALSE(w.Zoom.fit);
    EXPECT_FALSE(ScaleShowsAll(w.LastDrawn[0].scale, 5000, w.LastDrawn[0].R - w.LastDrawn[0].L));

    // Ctrl and the wheel over the graphs zoom and do not scroll.
    const ZoomState before = w.Zoom;
    w.pbXMouseEnter();
    QWheelEvent out(QPointF(10, 10), QPointF(10, 10), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::ControlModifier,
                    Qt::NoScrollPhase, false);
    QApplication::sendEvent(&w, &out);
    EXPECT_EQ(w.Zoom, ZoomOut(before, 5000, w.LastDrawn[0].R - w.LastDrawn[0].L, 5));
    EXPECT_EQ(w.ScrollBar->Position(), w.ScrollBar->Max());
}

}  // namespace
}  // namespace tally
