/*
 * Runs the main window against small result files in a sandbox folder and checks what a user would
 * see: grid cells, hint text, drawn pixels, tooltips, scroll position and the arguments passed on
 * when saving. The fixture writes a file, sets its name and shows the window. Tests then call
 * handlers directly or send Qt events, and a test that rewrites the file must call btReloadClick
 * and WaitForLoads before it reads results. The number format and the settings environment
 * variable are process-wide, so tests that change them put them back. A few tests need no window
 * and cover locale formats, the recent files list and the save arguments.
 */
#include <gtest/gtest.h>

#include <QDropEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QScrollBar>
#include <QShortcut>
#include <QUrl>

#include <QApplication>
#include <QElapsedTimer>
#include <QFontMetrics>
#include <QImage>
#include <QTextDocument>
#include <QThread>
#include <QWheelEvent>

#include <algorithm>
#include <array>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "common/ini_file.h"
#include "common/text.h"
#include "tests/support/test_dirs.h"
#include "tests/support/window_loads.h"
#include "tools/result_generator.h"
#include "viewer/app/app_setup.h"
#include "viewer/graph/graph_drawing.h"
#include "viewer/graph/qt_canvas.h"
#include "viewer/window/hover.h"
#include "viewer/window/main_window.h"
#include "viewer/window/recent_files.h"
#include "viewer/window/save_outputs.h"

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

// Counts exact matches only, with the alpha byte masked off, so a blended edge pixel does not
// count. QRect's bottom() and right() are the last row and column inside it, hence <=. The area
// must lie within the image.
int CountPixels(const QImage& image, const QRect& area, QRgb colour) {
    int n = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if ((image.pixel(x, y) & 0xFFFFFF) == (colour & 0xFFFFFF)) ++n;
    return n;
}

// GoogleTest builds a new object of this class for each test, so window, file and settings start
// afresh. Inside namespace tally the plain name testing finds tally::testing, which is why
// GoogleTest's own base class is written ::testing::Test.
class MainWindowTest : public ::testing::Test {
protected:
    // The order matters: number format, settings variable and result file must be in place before
    // the window is built and shown, because the window reads its settings and loads the file
    // named in eFN.
    void SetUp() override {
        // The expected texts are written with a point for decimals and a comma for thousands, so
        // the format is fixed here instead of being taken from the machine's locale.
        SetNumberFormat(NumberFormat{".", ","});
        // The window reads and writes its settings; keep them in the sandbox.
        oldConfig_ = qgetenv(tally::testing::kSettingsHomeVar);
        qputenv(tally::testing::kSettingsHomeVar, QByteArray::fromStdString(dir_.string()));
        file_ = (dir_ / "run.csv").string();
        // The stream is a temporary, closed at the end of this statement, so the file is complete
        // on disk before the window opens it. Binary mode keeps the \r\n endings as written on
        // every platform.
        std::ofstream(file_, std::ios::binary) << kFixture;
        window_ = std::make_unique<TfTallyscan>();
        window_->Ui().eFN->SetText(file_);
        window_->show();  // the first showing loads the file
        QApplication::processEvents();
        tally::testing::WaitForLoads(*window_);
        tally::testing::WaitForLoads(*window_);
    }
    // Undoes SetUp in reverse: the window goes first, then the environment variable is restored,
    // and the folder is removed last, when nothing needs to write there.
    void TearDown() override {
        window_.reset();  // saves its settings while the sandbox is still set
        // qgetenv returns a null array for an unset variable and an empty but non-null one for a
        // variable set to nothing. Testing isNull keeps the two apart, so the variable is removed
        // only if it was absent before.
        if (oldConfig_.isNull())
            qunsetenv(tally::testing::kSettingsHomeVar);
        else
            qputenv(tally::testing::kSettingsHomeVar, oldConfig_);
        // With an error_code the removal reports failure instead of throwing, so a leftover folder
        // does not fail the test.
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }

    // Translates a widget's rectangle into window coordinates, the ones a picture from
    // window_->grab() uses when one logical pixel is one image pixel.
    QRect AreaOf(QWidget* w) const { return QRect(w->mapTo(window_.get(), QPoint(0, 0)), w->size()); }

    std::filesystem::path dir_ = testing::FreshTestDir("tally_main_window");
    QByteArray oldConfig_;
    std::string file_;
    // Held by pointer so that TearDown can destroy the window at a chosen moment, before the
    // environment is restored.
    std::unique_ptr<TfTallyscan> window_;
};

// Cells are addressed as (column, row): column 0 holds the labels, column 1 Rover A and column 2
// Rover B.
TEST_F(MainWindowTest, ShowsTheLoadedFile) {
    TfTallyscan& w = *window_;
    EXPECT_EQ(w.Ui().SG->Cell(0, 1), "Rounds");
    EXPECT_EQ(w.Ui().SG->Cell(1, 0), "Rover A X");
    // Figures are right-aligned in ten characters, so the leading spaces are part of the expected
    // text.
    EXPECT_EQ(w.Ui().SG->Cell(1, 1), "         3");
    // Rover B has three rounds in the file, two with a fix and one without: 2 here, and 1 of 3, or
    // 33%, in the next row.
    EXPECT_EQ(w.Ui().SG->Cell(2, 2), "         2");
    EXPECT_EQ(w.Ui().SG->Cell(2, 3), "   (33%) 1");
    // The fixture has only two receivers, so the columns for a third and a fourth stay blank, in
    // the heading too.
    EXPECT_EQ(w.Ui().SG->Cell(3, 1), "");
    EXPECT_EQ(w.Ui().SG->Cell(4, 0), "");
    // The description is split at the '|' into two lines. The blank after the colon is kept, hence
    // the leading space in the first line.
    EXPECT_EQ(w.Ui().mTestDesc->LineCount(), 2);
    EXPECT_EQ(w.Ui().mTestDesc->Line(0), " Site 4");
    EXPECT_EQ(w.Ui().mTestDesc->Line(1), "Night run");
    EXPECT_NE(w.Ui().mTopDesc->Text().find(" Run "), std::string::npos);
    EXPECT_EQ(w.Ui().Stats->SimpleText(), file_ + " loaded: " + IntStrGrouped(w.Loads().Count()));

    // The graphs stack X, Y, dXY, H, TTF above the scroll bar.
    const GraphStack stack = StackGraphs(w.Ui().ScrollBar->geometry().top(), w.Ui().gbP->width());
    // The expected places come from the same StackGraphs call on live sizes, so this checks that
    // the window applies the layout, not the layout's own figures. The height check below guards
    // against a stack squeezed to nothing.
    EXPECT_EQ(w.Ui().GraphBox(GraphId::X)->geometry(),
              QRect(1, stack.top[SlotOf(GraphId::X)], stack.width, stack.height[SlotOf(GraphId::X)]));
    EXPECT_EQ(w.Ui().GraphBox(GraphId::dXY)->y(), stack.top[SlotOf(GraphId::dXY)]);
    EXPECT_EQ(w.Ui().GraphBox(GraphId::TTF)->y(), stack.top[SlotOf(GraphId::TTF)]);
    EXPECT_GT(stack.height[SlotOf(GraphId::X)], 50);

    // A screen capture holds the drawn graphs: receiver A's blue trace in
    // each of the five boxes.
    const QImage shot = w.grab().toImage();
    for (TPaintBox* box : w.Ui().GraphBoxes)
        EXPECT_GT(CountPixels(shot, AreaOf(box), ToQColor(ReceiverColour(0)).rgb()), 5);
}

// XOfStep counts rounds back from the newest: step 0 is round 3, step 1 is round 2, and a negative
// step lies to the right of the newest round.
TEST_F(MainWindowTest, HoverShowsTheRoundUnderThePointer) {
    TfTallyscan& w = *window_;
    const GraphGeometry& drawn = w.LastDrawn()[0];
    ASSERT_TRUE(drawn.HasRounds());

    w.pbGraphMouseMove(drawn.XOfStep(0));  // the newest round
    // rfind with start position 0 can only match at index 0, so comparing its result with 0 is a
    // "starts with" test. The same idiom is used throughout these tests.
    EXPECT_EQ(w.Ui().Hint->Line(0).rfind("GPSA  Rnd 3", 0), 0u) << w.Ui().Hint->Text();
    EXPECT_EQ(w.Ui().FIXA->BrushColor(), kFixGood);
    EXPECT_EQ(w.Ui().FIXB->BrushColor(), kFixGood);
    // No line in the file belongs to a third receiver, so its lamp shows "no round", which differs
    // from "round without a value".
    EXPECT_EQ(w.Ui().FIXC->BrushColor(), kFixNoRound);

    // One step back is round 2, where Rover B has a line but no fix, so its lamp changes to the
    // no-value colour.
    w.pbGraphMouseMove(drawn.XOfStep(1));
    EXPECT_EQ(w.Ui().FIXB->BrushColor(), kFixNoValue);

    // Far right of the newest round: no such round, nothing changes.
    const std::string before = w.Ui().Hint->Text();
    w.pbGraphMouseMove(drawn.XOfStep(-10));
    EXPECT_EQ(w.Ui().Hint->Text(), before);
    EXPECT_EQ(w.Ui().FIXB->BrushColor(), kFixNoValue);
}

TEST_F(MainWindowTest, ReceiverTitleTipShowsTheWholeTitle) {
    TfTallyscan& w = *window_;
    for (std::size_t g = 0; g < w.LastDrawn().size(); ++g) {
        TPaintBox* box = w.Ui().GraphBoxes[g];
        const GraphGeometry& drawn = w.LastDrawn()[g];
        const auto& span = drawn.titleSpan[1];
        // The span must not be empty, or its middle would not be a point on the title. Index 1 is
        // the second receiver, Rover B.
        ASSERT_LT(span[0], span[1]) << g;
        // Half of drawn.top is above the plot, in the title strip, and the x is the middle of
        // Rover B's title.
        box->OnMouseMove((span[0] + span[1]) / 2, drawn.top / 2);
        // The tooltip is HTML. Passing it through a QTextDocument removes the tags and decodes
        // entities, so it can be compared with the plain title text.
        QTextDocument shown;
        shown.setHtml(box->toolTip());
        const std::string tip = shown.toPlainText().toStdString();
        EXPECT_NE(tip.find(drawn.titleText[1]), std::string::npos) << tip;
        EXPECT_EQ(drawn.titleText[1].rfind("Rover B ", 0), 0u) << drawn.titleText[1];
        EXPECT_NE(tip.find("Click to hide/show this receiver."), std::string::npos) << tip;

        box->OnMouseMove((span[0] + span[1]) / 2, drawn.top + 20);  // in the plot: the graph's keys
        EXPECT_EQ(box->toolTip(), GraphBoxTip("")) << g;
        EXPECT_TRUE(box->toolTip().contains(QStringLiteral("F1"))) << g;
    }
}

TEST_F(MainWindowTest, LabelColumnHoldsEveryLabel) {
    TfTallyscan& w = *window_;
    const QFontMetrics metrics(w.Ui().SG->font());
    // Without a reference the grid fits the default panel without
    // scrolling sideways; with one the column grows for its rows.
    for (const std::string& label : SummaryGridLabels(false))
        EXPECT_LT(metrics.horizontalAdvance(QString::fromStdString(label)), w.Ui().SG->ColWidth(0)) << label;
    EXPECT_FALSE(w.Ui().SG->horizontalScrollBar()->isVisible())
        << w.GBWidth() << " " << w.Ui().SG->width() << " " << w.Ui().SG->ColWidth(0) << " " << w.Ui().SG->ColWidth(1);
    // Setting the reference does not by itself refill the grid in this test: LoadGrid is called
    // next, and only then are the column widths read.
    w.Loads().SetReference(tReference{4123456.8, 512345.7, 245.1});
    w.LoadGrid();
    // Called without an argument, SummaryGridLabels includes the rows for a reference. The
    // assertion below makes sure of that, or the loop would check only the shorter list again.
    const std::vector<std::string> labels = SummaryGridLabels();
    ASSERT_NE(std::find(labels.begin(), labels.end(), "-vs Reference-"), labels.end());
    for (const std::string& label : labels)
        EXPECT_LT(metrics.horizontalAdvance(QString::fromStdString(label)), w.Ui().SG->ColWidth(0)) << label;
    w.Loads().SetReference(std::nullopt);
}

TEST_F(MainWindowTest, WheelScrollsOnlyOverTheGraphs) {
    TfTallyscan& w = *window_;
    std::ofstream(file_, std::ios::binary | std::ios::trunc) << GenerateResultText(2000, 7);
    w.btReloadClick();
    tally::testing::WaitForLoads(w);
    // Scroll positions are zero-based round indices, so 2000 rounds give a largest position of
    // 1999.
    ASSERT_EQ(w.Ui().ScrollBar->Max(), 1999);
    bool handled = true;
    // A QImage's cacheKey changes when its content is altered or replaced, so equal keys before
    // and after mean that the picture was not redrawn.
    const qint64 picture = w.Ui().GraphBox(GraphId::X)->Picture().cacheKey();
    // One wheel notch is 120 units. The distance it scrolls depends on how many rounds are
    // visible, so it is computed here instead of written as a fixed number.
    const std::int64_t tenth = WheelRounds(120, w.VisibleRounds());
    ASSERT_GT(tenth, 1);

    w.pbXMouseLeave();                // wherever the platform put the pointer
    w.FormMouseWheel(-120, handled);  // pointer outside the graphs
    // handled starts out true, so finding it false shows that the handler itself turned the notch
    // down.
    EXPECT_FALSE(handled);
    EXPECT_EQ(w.Ui().ScrollBar->Position(), 1999);

    w.pbXMouseEnter();
    w.FormMouseWheel(120, handled);  // already at the newest round
    EXPECT_EQ(w.Ui().ScrollBar->Position(), 1999);
    EXPECT_EQ(w.Ui().GraphBox(GraphId::X)->Picture().cacheKey(), picture) << "no change, no redraw";

    // A negative delta scrolls towards older rounds, by one notch from 1999. The scroll bar and
    // the round at the right edge must agree on the result.
    w.FormMouseWheel(-120, handled);
    EXPECT_EQ(w.Ui().ScrollBar->Position(), 1999 - tenth);
    EXPECT_EQ(w.EdgeRoundOf(w.Setups()[GraphId::X]), 1999 - tenth);
    EXPECT_NE(w.Ui().GraphBox(GraphId::X)->Picture().cacheKey(), picture);

    w.pbXMouseLeave();
    w.FormMouseWheel(-120, handled);
    EXPECT_EQ(w.Ui().ScrollBar->Position(), 1999 - tenth);
}

TEST_F(MainWindowTest, KeysWalkTheCursorThroughEveryRound) {
    TfTallyscan& w = *window_;
    std::ofstream(file_, std::ios::binary | std::ios::trunc) << GenerateResultText(2000, 7);
    w.btReloadClick();
    tally::testing::WaitForLoads(w);
    auto press = [&](int key) {
        QKeyEvent event(QEvent::KeyPress, key, Qt::NoModifier);
        // sendEvent delivers the key before it returns, so the checks can follow at once without
        // running the event loop.
        QApplication::sendEvent(w.Ui().gbP, &event);
    };
    press(Qt::Key_Left);  // the cursor appears on the newest round
    press(Qt::Key_Left);
    // cursorRound is zero-based while the hint counts from one: two presses of Left reach index
    // 1998, shown as "Rnd 1999".
    EXPECT_EQ(w.View().cursorRound, 1998);
    EXPECT_EQ(w.View().cursorPoints[0], 1998);
    EXPECT_NE(w.Ui().Hint->Text().find("Rnd 1999"), std::string::npos) << w.Ui().Hint->Text();
    press(Qt::Key_Home);
    EXPECT_EQ(w.View().cursorRound, 0);
    // The edge round is the one at the right of the plot. With round 0 at the far left it is the
    // last visible one, VisibleRounds() - 1.
    EXPECT_EQ(w.EdgeRoundOf(w.Setups()[GraphId::X]), w.VisibleRounds() - 1) << "the first round sits at the left edge";
    EXPECT_EQ(w.LastDrawn()[0].XOfRound(0), w.LastDrawn()[0].XOfStep(w.VisibleRounds() - 1));
    // A page is one full screen of rounds, so from round 0 the cursor lands on index
    // VisibleRounds(), the first round that was out of view.
    press(Qt::Key_PageDown);
    EXPECT_EQ(w.View().cursorRound, w.VisibleRounds());
    press(Qt::Key_End);
    EXPECT_EQ(w.View().cursorRound, 1999);
    EXPECT_EQ(w.Ui().ScrollBar->Position(), w.Ui().ScrollBar->Max()) << "at the end the view follows new rounds";
}

TEST_F(MainWindowTest, ResizedGraphsAreRedrawnAtTheirNewSize) {
    TfTallyscan& w = *window_;
    w.resize(900, 700);
    // Lets the pending layout and paint events run, so that the sizes and the picture read below
    // belong to the new window size.
    QApplication::processEvents();
    const QImage shot = w.grab().toImage();
    const GraphStack stack = StackGraphs(w.Ui().ScrollBar->geometry().top(), w.Ui().gbP->width());
    EXPECT_EQ(w.Ui().GraphBox(GraphId::H)->size(), QSize(stack.width, stack.height[SlotOf(GraphId::H)]));
    // The box keeps its drawing as a separate picture, which could keep the old size after a
    // resize. Comparing both sizes catches that.
    EXPECT_EQ(w.Ui().GraphBox(GraphId::H)->Picture().size(), w.Ui().GraphBox(GraphId::H)->size());
    EXPECT_GT(CountPixels(shot, AreaOf(w.Ui().GraphBox(GraphId::H)), ToQColor(ReceiverColour(0)).rgb()), 5);
}

// Dates are day numbers whose fraction is the time of day: 2.0 is the start of 1 January 1900 and
// 2.5 is noon on that day.
TEST(AppSetup, LocaleFormatsForTheCore) {
    const QLocale us(QLocale::English, QLocale::UnitedStates);
    const std::string noon = LocaleDateTimeText(us, 2.5);  // noon, 1 January 1900
    EXPECT_NE(noon.find("12:00:00"), std::string::npos) << noon;
    EXPECT_EQ(noon.find("UTC"), std::string::npos) << "no time-zone name: " << noon;
    const std::string midnight = LocaleDateTimeText(us, 2.0);
    EXPECT_EQ(midnight.find(':'), std::string::npos) << "only the date at midnight: " << midnight;
    // The midnight text must be the start of the noon text: the same date in the same form, only
    // without the time.
    EXPECT_EQ(midnight, noon.substr(0, midnight.size()));

    // This replaces the process-wide number format, so the test sets the point-and-comma format
    // again at its end. Without that, later tests in the same run could see German separators.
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
    w.pbGraphMouseMove(w.LastDrawn()[0].right);  // the newest round, 3
    ASSERT_EQ(w.Ui().Hint->Line(0).rfind("GPSA  Rnd 3", 0), 0u) << w.Ui().Hint->Text();
    EXPECT_TRUE(w.View().cursorShown);

    // A fourth round arrives: the pointer has not moved, the details still
    // describe round 3.
    std::ofstream(file_, std::ios::binary | std::ios::app)
        << "1,Rover A,4,0,25.0,10.51,20.50,5.25,0.02,0.03,,,,,,14,2.8,,,RTK fixed,1.5,9\r\n";
    w.btReloadClick();
    tally::testing::WaitForLoads(w);
    EXPECT_EQ(w.Ui().Hint->Line(0).rfind("GPSA  Rnd 3", 0), 0u) << w.Ui().Hint->Text();
    // Points are zero-based, so round 3 is index 2. It stays 2 although the newest round now has
    // index 3.
    EXPECT_EQ(w.View().cursorPoints[0], 2);

    // A shorter file takes its place: round 3 is gone, the details clear.
    std::ofstream(file_, std::ios::binary | std::ios::trunc)
        << "1,Rover A,1,0,25.0,10.50,20.50,5.25,0.02,0.03,,,,,,14,2.5,0.01,,RTK fixed,1.5,3\r\n";
    w.btReloadClick();
    tally::testing::WaitForLoads(w);
    EXPECT_EQ(w.Ui().Hint->Line(0).rfind("Move the mouse over a graph", 0), 0u) << w.Ui().Hint->Text();
    EXPECT_EQ(w.Ui().FIXA->BrushColor(), kFixNoRound);
}

TEST_F(MainWindowTest, DetailsOfReceiversOfDifferentLengthsAreTheDotsUnderThePointer) {
    TfTallyscan& w = *window_;
    // Rover A gets a fourth round, Rover B keeps three: at the edge A shows
    // round 4 and B its newest, round 3.
    std::ofstream(file_, std::ios::binary | std::ios::app)
        << "1,Rover A,4,0,25.0,10.51,20.50,5.25,0.02,0.03,,,,,,14,2.8,,,RTK fixed,1.5,9\r\n";
    w.btReloadClick();
    tally::testing::WaitForLoads(w);
    // One pointer position is resolved separately for each receiver, so a single hover can
    // describe different round numbers.
    w.pbGraphMouseMove(w.LastDrawn()[0].right);
    const std::string text = w.Ui().Hint->Text();
    EXPECT_NE(text.find("GPSA  Rnd 4"), std::string::npos) << text;
    EXPECT_NE(text.find("GPSB  Rnd 3"), std::string::npos) << text;
}

TEST_F(MainWindowTest, ScrolledBackTheViewKeepsItsRoundsWhileTheFileGrows) {
    TfTallyscan& w = *window_;
    std::ofstream(file_, std::ios::binary | std::ios::trunc) << GenerateResultText(200, 7);
    w.btReloadClick();
    tally::testing::WaitForLoads(w);
    // The scroll position is the index of the round at the right edge, so position 100 puts round
    // index 100 there.
    w.Ui().ScrollBar->SetPosition(100);
    const int edge = w.EdgeRoundOf(w.Setups()[GraphId::X]);
    EXPECT_EQ(edge, 100);
    // The file is replaced by a longer run of 300 rounds. The view stays on index 100 because the
    // bar was not at its maximum when the reload came.
    std::ofstream(file_, std::ios::binary | std::ios::trunc) << GenerateResultText(300, 7);
    w.btReloadClick();
    tally::testing::WaitForLoads(w);
    EXPECT_EQ(w.EdgeRoundOf(w.Setups()[GraphId::X]), edge);
    EXPECT_EQ(w.Ui().ScrollBar->Max(), 299) << "the bar's range grew with the run";

    // At the newest end the view follows new rounds again.
    w.Ui().ScrollBar->SetPosition(w.Ui().ScrollBar->Max());
    std::ofstream(file_, std::ios::binary | std::ios::trunc) << GenerateResultText(320, 7);
    w.btReloadClick();
    tally::testing::WaitForLoads(w);
    // The bar stood at its maximum, 299, before this reload, so the view moved along to the last
    // of 320 rounds, index 319.
    EXPECT_EQ(w.EdgeRoundOf(w.Setups()[GraphId::X]), 319);
}

TEST_F(MainWindowTest, KeysZoomOutToTheWholeRunAndBack) {
    TfTallyscan& w = *window_;
    std::ofstream(file_, std::ios::binary | std::ios::trunc) << GenerateResultText(5000, 7);
    w.btReloadClick();
    tally::testing::WaitForLoads(w);
    w.ZoomOutClick();
    // A larger step means further out: zooming out from a fresh window gives 2, while zooming in
    // from one gives 0 in the last test of this group.
    EXPECT_EQ(w.View().zoom, (ZoomState{2, false}));
    EXPECT_EQ(StdStr(w.Ui().gbP->ZoomLabel->text()), "2.5 px/round");
    w.ZoomFitClick();
    EXPECT_TRUE(w.View().zoom.fit);
    EXPECT_TRUE(ScaleShowsAll(w.LastDrawn()[0].scale, 5000, w.LastDrawn()[0].right - w.LastDrawn()[0].left));
    // Hover at the left end of the plot finds one of the oldest rounds.
    w.pbGraphMouseMove(w.LastDrawn()[0].left + 1);
    // Allows twice the whole rounds per pixel, plus 2. On a plot 800 pixels wide, 5000 / 800 is 6
    // in integer division, so the index found must be below 6 * 2 + 2 = 14.
    EXPECT_LT(w.View().cursorPoints[0], 5000 / (w.LastDrawn()[0].right - w.LastDrawn()[0].left) * 2 + 2);
    w.ZoomInClick();
    EXPECT_FALSE(w.View().zoom.fit);
    EXPECT_FALSE(ScaleShowsAll(w.LastDrawn()[0].scale, 5000, w.LastDrawn()[0].right - w.LastDrawn()[0].left));

    // Ctrl and the wheel over the graphs zoom and do not scroll.
    const ZoomState before = w.View().zoom;
    w.pbXMouseEnter();
    // The event goes to the window itself, so its own choice between zooming and scrolling is
    // tested, not just the wheel handler.
    QWheelEvent out(QPointF(10, 10), QPointF(10, 10), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::ControlModifier,
                    Qt::NoScrollPhase, false);
    QApplication::sendEvent(&w, &out);
    EXPECT_EQ(w.View().zoom, ZoomOut(before, 5000, w.LastDrawn()[0].right - w.LastDrawn()[0].left, 5));
    EXPECT_EQ(w.Ui().ScrollBar->Position(), w.Ui().ScrollBar->Max());
}

TEST_F(MainWindowTest, ASmallScreenKeepsTheGraphsReadableAndThePanelNarrows) {
    TfTallyscan& w = *window_;
    w.resize(1024, 640);
    QApplication::processEvents();
    for (const TPaintBox* box : w.Ui().GraphBoxes) EXPECT_GE(box->Height(), 90);
    // Narrowed to its least, the controls wrap and stay inside the panel.
    const int wide = w.GBWidth();
    // The panel is set to the least width its contents ask for. A panel 400 wide must then be 300
    // or less.
    w.SetGBWidth(w.Ui().GB->minimumSizeHint().width());
    QApplication::processEvents();
    EXPECT_LE(w.GBWidth(), wide * 3 / 4) << "a quarter narrower at least";
    // The controls are of different classes, so the list needs its element type spelled out: a
    // plain braced list could not be deduced.
    for (const QWidget* control :
         std::initializer_list<const QWidget*>{w.Ui().cbFixRange, w.Ui().cbRobust, w.Ui().btTestStats, w.Ui().btShowLog,
                                               w.Ui().btFileBrowse, w.Ui().btReload, w.Ui().cbAuto}) {
        // Controls may be nested, so each rectangle is mapped into the panel's coordinates first.
        // contains() demands that the whole rectangle lies inside.
        const QRect place(control->mapTo(w.Ui().GB, QPoint(0, 0)), control->size());
        EXPECT_TRUE(w.Ui().GB->rect().contains(place)) << StdStr(control->objectName());
    }
    // The details keep all four receivers at the default size.
    w.resize(1076, 650);
    w.SetDefaultRightPaneHeights();
    EXPECT_GE(w.DetailsPaneHeight(), 19 * w.Ui().Hint->fontMetrics().lineSpacing());
}

TEST_F(MainWindowTest, F1ShowsTheKeys) {
    TfTallyscan& w = *window_;
    // Emits the shortcut's signal directly. A real key press would trigger it only in an active
    // window, which a test run cannot count on.
    for (QShortcut* shortcut : w.findChildren<QShortcut*>())
        if (shortcut->key() == QKeySequence(Qt::Key_F1)) emit shortcut->activated();
    QApplication::processEvents();
    bool shown = false;
    // The help is a window of its own, so it is looked for among the top-level widgets by its
    // title, and closed so that it does not stay open for later tests.
    for (QWidget* top : QApplication::topLevelWidgets())
        if (top->isVisible() && top->windowTitle() == QStringLiteral("Keys and mouse")) {
            shown = true;
            top->close();
        }
    EXPECT_TRUE(shown);
}

TEST_F(MainWindowTest, DroppedFilesOpenTheFirstAndAFolderIsRefused) {
    TfTallyscan& w = *window_;
    const std::string other = (dir_ / "other.csv").string();
    std::ofstream(other, std::ios::binary) << kFixture;

    w.OpenDroppedFiles({dir_.string()});
    EXPECT_EQ(w.Ui().eFN->Text(), file_) << "a folder opens nothing";
    EXPECT_EQ(w.Ui().Stats->SimpleText().rfind("Cannot open a folder: ", 0), 0u) << w.Ui().Stats->SimpleText();

    // Dropped as a desktop drops them: URLs of local files.
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(QString::fromStdString(other)),
                  QUrl::fromLocalFile(QString::fromStdString(file_)),
                  QUrl::fromLocalFile(QString::fromStdString(file_ + ".2"))});
    QDragEnterEvent enter(QPoint(20, 20), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&w, &enter);
    EXPECT_TRUE(enter.isAccepted());
    // A drop follows an accepted drag-enter, so both events are sent in that order. Of the three
    // URLs the first is opened and the other two are only counted in the status text.
    QDropEvent drop(QPointF(20, 20), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&w, &drop);
    tally::testing::WaitForLoads(w);
    EXPECT_EQ(w.Ui().eFN->Text(), other);
    EXPECT_NE(w.Ui().Stats->SimpleText().find("; 2 more dropped files not opened"), std::string::npos)
        << w.Ui().Stats->SimpleText();
    // The newest name comes first. The fixture's own file is listed because it was loaded when the
    // window was first shown, and the refused folder is absent.
    EXPECT_EQ(w.Recent().Names(), (std::vector<std::string>{other, file_}));
}

TEST_F(MainWindowTest, ARecentFileThatIsGoneIsTakenOffTheList) {
    TfTallyscan& w = *window_;
    const std::string gone = (dir_ / "gone.csv").string();
    // The name is listed without a file behind it. Opening it must leave the current file name
    // alone and remove only this entry.
    w.Recent().Add(gone);
    w.OpenRecentFile(gone);
    EXPECT_EQ(w.Ui().eFN->Text(), file_);
    EXPECT_EQ(w.Ui().Stats->SimpleText(), gone + " is no longer there: taken off the recent files");
    EXPECT_EQ(w.Recent().Names(), (std::vector<std::string>{file_}));
}

TEST(RecentFileList, NewestFirstEightAtMostNamesKeptByteForByte) {
    RecentFiles recent;
    // Ten names go into a list of eight, so run1 and run2 drop out. Adding run5 again then moves
    // it to the front without pushing out run3.
    for (int i = 1; i <= 10; ++i) recent.Add("run" + std::to_string(i) + ".csv");
    recent.Add("run5.csv");  // opened again: moves up, not in twice
    const std::vector<std::string> expected = {"run5.csv", "run10.csv", "run9.csv", "run8.csv",
                                               "run7.csv", "run6.csv",  "run4.csv", "run3.csv"};
    EXPECT_EQ(recent.Names(), expected);

    const std::filesystem::path dir = testing::FreshTestDir("tally_recent");
    IniFile ini((dir / "settings.ini").string());
    RecentFiles untouched;
    untouched.Write(ini);  // never listed anything: writes nothing
    EXPECT_FALSE(std::filesystem::exists(dir / "settings.ini"));

    RecentFiles stored;
    // The byte 0xFC alone is not valid UTF-8, so a round trip through a text conversion would
    // damage the name. The escape ends before 'l', which is not a hex digit.
    const std::string latin1 = "/data/M\xfcller run.csv";  // not UTF-8
    stored.Add("/data/second.csv");
    stored.Add(latin1);
    stored.Write(ini);
    RecentFiles back;
    back.Read(ini);
    EXPECT_EQ(back.Names(), (std::vector<std::string>{latin1, "/data/second.csv"}));
    back.Remove(latin1);
    back.Remove("/data/second.csv");
    back.Write(ini);  // a list emptied is written empty, not left stale
    RecentFiles empty;
    empty.Read(ini);
    EXPECT_TRUE(empty.Names().empty());
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
}

TEST(SaveCommand, TheWindowsViewAsTheCommandLineSaysIt) {
    SaveRequest html;
    html.target = "out.html";
    // The name starts with a dash like an option. It must still be passed on unchanged, directly
    // after the target.
    html.resultFile = "-run.csv";
    html.view.zoom = ZoomState{-1, false};
    // Becomes one digit per receiver, 1 for hidden: only the second is hidden, so "0100".
    html.view.hidden = {false, true, false, false};
    EXPECT_EQ(SaveArguments(html), (std::vector<std::string>{"--html", "out.html", "-run.csv", "--zoom", "-1", "--hide",
                                                             "0100", "--map-axes", "xnorth"}));
    SaveRequest images = html;
    images.kind = SaveKind::Images;
    images.target = "shots";
    // With fit set the step 3 is ignored, and the argument is "fit".
    images.view.zoom = ZoomState{3, true};
    images.view.robust = true;
    images.axes = MapAxes::XEast;
    images.reference = tReference{4123456.5, 512345.25, 245};
    images.replace = true;  // only a report is ever forced
    EXPECT_EQ(SaveArguments(images),
              (std::vector<std::string>{"--reference", "4123456.5,512345.25,245", "--export", "shots", "-run.csv",
                                        "--zoom", "fit", "--robust", "--hide", "0100", "--map-axes", "xeast"}));
    // Only the line starting with the program's name is used, without that prefix and the line
    // break. The warning before it is dropped.
    EXPECT_EQ(SaveOutcomeText(html, 1, "warning\ntallyscope: Will not write run.csv: it is the result file\n"),
              "Not saved: Will not write run.csv: it is the result file");
    EXPECT_EQ(SaveOutcomeText(html, 0, ""), "Saved the report out.html");
    // With no message to quote, the text falls back to the exit code.
    EXPECT_EQ(SaveOutcomeText(html, 139, ""), "Not saved: the program ended with code 139");
}

TEST_F(MainWindowTest, SaveWritesThroughTheProgramAndSaysWhyItCannot) {
#ifdef _WIN32
    GTEST_SKIP() << "runs the program as a child process, which the tests under Wine do not start";
#endif
    TfTallyscan& w = *window_;
    w.SaveProgram = TALLY_PROGRAM;
    std::string target;
    // Replaces the question for a target, so the test needs no dialog. It captures target by
    // reference, so the save helper must set it before calling SaveOutputs.
    w.ChooseSaveTarget = [&](SaveKind, const std::string&) { return std::optional<std::string>(target); };
    // Saving runs in a child process, whose end reaches the window through the event loop. Events
    // are therefore processed until SaveRunning turns false, for at most 60 seconds, so a hung
    // child fails the test instead of blocking it.
    auto save = [&](SaveKind kind, const std::string& to) {
        target = to;
        w.SaveOutputs(kind);
        QElapsedTimer waited;
        waited.start();
        while (w.SaveRunning() && waited.elapsed() < 60000) {
            QApplication::processEvents(QEventLoop::AllEvents, 20);
            QThread::msleep(5);
        }
        EXPECT_FALSE(w.SaveRunning());
        return w.Ui().Stats->SimpleText();
    };
    const std::string report = (dir_ / "r.html").string();
    EXPECT_EQ(save(SaveKind::HtmlReport, report), "Saved the report " + report);
    std::ifstream in(report, std::ios::binary);
    // "<!DOCTYPE html>" is 15 characters long, so the buffer holds exactly the expected start of
    // the report.
    std::string head(15, '\0');
    in.read(head.data(), 15);
    EXPECT_EQ(head, "<!DOCTYPE html>");

    const std::string folder = (dir_ / "images").string();
    EXPECT_EQ(save(SaveKind::Images, folder), "Saved the graphs, the map and the CDF in " + folder);
    EXPECT_TRUE(std::filesystem::exists(dir_ / "images" / "TTF.png"));
    EXPECT_TRUE(std::filesystem::exists(dir_ / "images" / "Map.png"));

    // Onto the result file itself: refused, the file unharmed.
    EXPECT_EQ(save(SaveKind::HtmlReport, file_).rfind("Not saved: Will not write", 0), 0u)
        << w.Ui().Stats->SimpleText();
    // Read in binary mode, so the comparison covers the \r\n endings as well.
    std::ifstream kept(file_, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), kFixture);
}

// The controls, the keys and the pointer all change one view state, and
// "Save…" hands the command line that very state: what is saved is what
// is shown.
TEST_F(MainWindowTest, TheViewOnScreenIsTheViewSaved) {
#ifdef _WIN32
    GTEST_SKIP() << "the stand-in program is a POSIX shell script";
#endif
    TfTallyscan& w = *window_;
    w.Ui().cbRobust->SetChecked(true);
    w.Ui().cbFixRange->SetChecked(true);
    w.ToggleReceiver(1);
    w.ZoomInClick();
    w.pbXMouseEnter();
    // A reference to the window's view, read after the changes above: a checkbox, a receiver
    // toggle, a zoom and a pointer move must all show up in the same object.
    const ViewState& view = w.View();
    EXPECT_TRUE(view.robust);
    EXPECT_TRUE(view.fixRange);
    EXPECT_EQ(view.hidden, (ReceiverMask{false, true, false, false}));
    EXPECT_EQ(view.zoom, (ZoomState{0, false}));
    EXPECT_TRUE(view.pointerInGraph);
    w.pbXMouseLeave();
    EXPECT_FALSE(w.View().pointerInGraph);

    const std::string program = (dir_ / "save.sh").string();
    const std::string said = (dir_ / "args.txt").string();
    std::ofstream(program, std::ios::binary) << "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" << said << "'\n";
    std::filesystem::permissions(program, std::filesystem::perms::owner_all);
    w.SaveProgram = program;
    const std::string target = (dir_ / "r.html").string();
    w.ChooseSaveTarget = [&](SaveKind, const std::string&) { return std::optional<std::string>(target); };
    w.SaveOutputs(SaveKind::HtmlReport);
    QElapsedTimer waited;
    waited.start();
    while (w.SaveRunning() && waited.elapsed() < 60000) {
        QApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(5);
    }
    std::ifstream in(said, std::ios::binary);
    std::vector<std::string> args;
    for (std::string line; std::getline(in, line);) args.push_back(line);
    // The fix range and the pointer state are part of the view but have no argument here. The axes
    // are "xnorth" because nothing in the fresh sandbox chose otherwise.
    EXPECT_EQ(args, (std::vector<std::string>{"--html", target, file_, "--zoom", "0", "--robust", "--hide", "0100",
                                              "--map-axes", "xnorth"}));
}

}  // namespace
}  // namespace tally
