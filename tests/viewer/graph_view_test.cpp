// Zoom, robust range, receivers set aside and the cursor: the plain
// geometry as tables, the drawing through the recording canvas (6 px per
// character, 13 px per text: with W = 300, H = 240 the plot runs from
// L = 34 to R = 240, top T = 13, bottom B = 224).
#include <gtest/gtest.h>

#include <QApplication>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "results/result_set.h"
#include "stats/stats.h"
#include "tests/support/recording_canvas.h"
#include "tests/support/test_dirs.h"
#include "tests/support/window_loads.h"
#include "tools/result_generator.h"
#include "viewer/graph/colours.h"
#include "viewer/graph/graph_drawing.h"
#include "viewer/graph/graph_geometry.h"
#include "viewer/graph/graph_view_state.h"
#include "viewer/graph/qt_canvas.h"
#include "viewer/graph/zoom_summary.h"
#include "viewer/window/main_window.h"

namespace tally {
namespace {

constexpr int W = 300, H = 240;
constexpr int T = 13, B = 224, L = 34, R = 240;

TEST(RoundGeometry, ZoomLevelsColumnsAndPointer) {
    struct Case {
        const char* name;
        RoundScale scale;
        std::int64_t step;     // rounds back from the edge
        std::int64_t column;   // its column left of R
        int x;                 // a pointer column
        std::int64_t stepAtX;  // the round hover picks there
    };
    const Case cases[] = {
        {"level 1: five pixels a round", ScaleOfLevel(1, 5), 3, 15, R - 17, 3},
        {"level 1: right of the edge continues", ScaleOfLevel(1, 5), -2, -10, R + 10, -2},
        {"level 2: 2.5 px, nearest round", ScaleOfLevel(2, 5), 3, 8, R - 8, 3},
        {"level 4: 1.6 rounds a column", ScaleOfLevel(4, 5), 7, 4, R - 4, 7},
        {"level 4: column 1 starts at its newest round", ScaleOfLevel(4, 5), 2, 1, R - 1, 2},
        {"level 11: 204.8 rounds a column", ScaleOfLevel(11, 5), 1000, 4, R - 5, 1024},
        {"fit: 20000 rounds on 200 columns", FitScale(20000, 200, 5), 19999, 199, R - 199, 19999},
        {"level 0: ten pixels a round", ScaleOfLevel(0, 5), 3, 30, R - 34, 3},
        {"level -1: twenty pixels a round", ScaleOfLevel(-1, 5), 2, 40, R - 49, 2},
        {"fit: a short run spread over the plot", FitScale(30, 200, 5), 29, 199, R - 7, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ColumnOfStep(c.scale, c.step), c.column);
        EXPECT_EQ(StepAtX(c.scale, R, c.x), c.stepAtX);
    }
    EXPECT_TRUE(ScaleShowsAll(FitScale(123457, 987, 5), 123457, 987));
    EXPECT_FALSE(ScaleShowsAll(ScaleOfLevel(1, 5), 41, 200));
}

TEST(RoundGeometry, ZoomStepsDoubleUpToFitAndBack) {
    // 2000 rounds on 200 columns: level 1 shows 40, level 2 80, ... level 6
    // 1280, level 7 would show all of them, so it is "fit".
    ZoomState z;
    std::vector<ZoomState> out;
    for (int i = 0; i < 8; ++i) out.push_back(z = ZoomOut(z, 2000, 200, 5));
    EXPECT_EQ(out[0], (ZoomState{2, false}));
    EXPECT_EQ(out[4], (ZoomState{6, false}));
    EXPECT_EQ(out[5], (ZoomState{6, true}));
    EXPECT_EQ(out[7], (ZoomState{6, true}));
    EXPECT_EQ(ZoomIn(ZoomState{1, true}, 2000, 200, 5), (ZoomState{6, false}));
    EXPECT_EQ(ZoomIn(ZoomState{6, false}, 2000, 200, 5), (ZoomState{5, false}));
    // Past level 1 the zoom magnifies, to 20 pixels a round.
    EXPECT_EQ(ZoomIn(ZoomState{1, false}, 2000, 200, 5), (ZoomState{0, false}));
    EXPECT_EQ(ZoomIn(ZoomState{0, false}, 2000, 200, 5), (ZoomState{-1, false}));
    EXPECT_EQ(ZoomIn(ZoomState{-1, false}, 2000, 200, 5), (ZoomState{-1, false}));
    // A short run: out from a level that shows it all would magnify, so
    // nothing changes; in from a fit wider than every level neither.
    EXPECT_EQ(ZoomOut(ZoomState{}, 10, 200, 5), ZoomState{});
    EXPECT_EQ(ZoomIn(ZoomState{1, true}, 10, 200, 5), (ZoomState{1, true}));
    // 60 rounds fit at 3.4 px: in goes to 5 px, the coarsest finer level.
    EXPECT_EQ(ZoomIn(ZoomState{1, true}, 60, 200, 5), (ZoomState{1, false}));
}

TEST(RoundGeometry, PointsUnderTheCursorFollowEachReceiversOwnEdge) {
    tGroup g;
    g[0].Pnt.resize(10);
    g[1].Pnt.resize(7);
    const auto at = PointsAtStep(g, 9, 2);
    EXPECT_EQ(at[0], 7);
    EXPECT_EQ(at[1], 4) << "the shorter receiver's newest point sits on the edge too";
    EXPECT_EQ(at[2], -1);
    EXPECT_EQ(PointsAtStep(g, 9, 8)[1], -1);
    EXPECT_EQ(MaskFromText(MaskText({false, true, false, true})), (ReceiverMask{false, true, false, true}));
    EXPECT_EQ(MaskFromText("x1"), (ReceiverMask{false, true, false, false}));
}

// A run of `n` rounds around 0 with noise of a centimetre, one outlier of
// half a metre at `outlier` and a bad fix marked at `bad`.
tGroup NoisyGroup(int n, int outlier, int bad) {
    tGroup g;
    for (int r = 0; r < kReceivers; ++r) g[r].Title = "GPS" + std::string(1, static_cast<char>('A' + r)) + " X";
    for (int i = 0; i < n; ++i) StatsAdd(g[0], i == outlier ? 0.5 : 0.01 * std::sin(i * 0.7), 0.001, true);
    StatsCompute(g[0]);
    g[0].Pnt.SetBadFIX(static_cast<std::size_t>(bad), true);
    return g;
}

tGraphSetup SetupOf(const tGroup& g) {
    tGraphSetup s;
    InitGraphSetup(s);
    s.Title = "X";
    s.aSt = &g;
    return s;
}

TEST(ZoomedOutDrawing, AColumnKeepsItsOutlierAndItsBadFix) {
    const tGroup g = NoisyGroup(100000, 31337, 77777);
    GroupSummary summary;
    summary.Build(g, true);
    GraphView view;
    view.zoom = ZoomState{1, true};
    view.fitRounds = 100000;
    view.summary = &summary;
    tGraphSetup s = SetupOf(g);
    RecordingCanvas c;
    const GraphGeometry plot = DrawGraph(c, s, W, H, 99999, view);
    ASSERT_FALSE(plot.scale.PerRound());

    // The outlier's column reaches the top of the automatic range, and the
    // bad fix's column has a red span.
    const int outlierX = R - static_cast<int>(ColumnOfStep(plot.scale, 99999 - 31337));
    const int badX = R - static_cast<int>(ColumnOfStep(plot.scale, 99999 - 77777));
    bool outlierSeen = false, badSeen = false;
    int lines = 0;
    for (const CanvasCall& f : c.CallsOf(CallKind::FillRect)) {
        if (f.x2 != f.x1 + 1) continue;  // one-pixel columns
        ++lines;
        if (f.x1 == outlierX && std::min(f.y1, f.y2) <= T + 2) outlierSeen = true;
        if (f.x1 == badX && f.brush == kColourRed) badSeen = true;
    }
    EXPECT_TRUE(outlierSeen);
    EXPECT_TRUE(badSeen);
    EXPECT_LT(lines, 3 * (R - L)) << "one span per column, not one per round";
    EXPECT_TRUE(c.CallsOf(CallKind::Ellipse).empty()) << "no dots when columns cover several rounds";
}

TEST(ZoomedOutDrawing, SummaryRangeIsTheScannedRangeToTheBit) {
    const tGroup g = NoisyGroup(5000, 17, 4000);
    for (bool relative : {true, false}) {
        tGraphSetup a = SetupOf(g), b = SetupOf(g);
        a.Ynorm = b.Ynorm = relative;
        GroupSummary summary;
        summary.Build(g, relative);
        GraphView view;
        view.summary = &summary;
        RecordingCanvas ca, cb;
        const ValueRange scanned = DrawGraph(ca, a, W, H, 4999).range;
        const ValueRange summarised = DrawGraph(cb, b, W, H, 4999, view).range;
        EXPECT_EQ(std::memcmp(&scanned.hi, &summarised.hi, sizeof(double)), 0);
        EXPECT_EQ(std::memcmp(&scanned.lo, &summarised.lo, sizeof(double)), 0);
        EXPECT_EQ(ca.Calls().size(), cb.Calls().size());
    }
    // A summary of other data is not used.
    GroupSummary stale;
    stale.Build(NoisyGroup(10, 1, 2), true);
    EXPECT_FALSE(stale.Matches(g, true));
}

TEST(RobustDrawing, RangesOverCleanValuesWithTicksOnTheStep) {
    const tGroup g = NoisyGroup(200, 190, 190);  // the outlier is the bad fix
    tGraphSetup s = SetupOf(g);
    GraphView view;
    view.robust = true;
    RecordingCanvas c;
    const GraphGeometry plot = DrawGraph(c, s, W, H, 199, view);
    EXPECT_LT(plot.range.hi, 0.05) << "the half-metre bad fix does not stretch the range";
    // Every tick label is a whole multiple of the step and 0 is among them.
    bool zero = false;
    for (const CanvasCall& t : c.CallsOf(CallKind::TextOut))
        if (t.text == "0.000") zero = true;
    EXPECT_TRUE(zero);
    bool zeroLine = false;
    for (const CanvasCall& l : c.CallsOf(CallKind::LineTo))
        if (l.x1 == plot.left + 1 && l.x2 == R - 1 && l.pen == s.cAvg) zeroLine = true;
    EXPECT_TRUE(zeroLine);
    // The bad fix is a red mark on the top edge, nothing beyond the plot.
    const int x = R - 5 * (199 - 190);
    bool marked = false;
    for (const CanvasCall& f : c.CallsOf(CallKind::FillRect))
        if (f.brush == kColourRed && f.x1 <= x && x < f.x2 && f.y1 == T + 1) marked = true;
    EXPECT_TRUE(marked);
    for (const CanvasCall& e : c.CallsOf(CallKind::Ellipse)) EXPECT_GE(e.y1, T - 2);

    // A fixed range wins over the robust one.
    tGraphSetup fixed = SetupOf(g);
    fixed.YautoMax = fixed.YautoMin = false;
    fixed.YMax = 1;
    fixed.YMin = -1;
    RecordingCanvas c2;
    EXPECT_EQ(DrawGraph(c2, fixed, W, H, 199, view).range.hi, 1);
}

TEST(ReceiversAside, HiddenReceiverDrawsOnlyItsGreyName) {
    tGroup g = NoisyGroup(50, 10, 20);
    g[1].Title = "GPSB X";
    for (int i = 0; i < 50; ++i) StatsAdd(g[1], 100.0 + i, 0, true);
    StatsCompute(g[1]);
    tGraphSetup s = SetupOf(g);
    s.Ynorm = false;
    GraphView view;
    view.hidden = {false, true, false, false};
    RecordingCanvas c;
    const GraphGeometry plot = DrawGraph(c, s, W, H, 49, view);
    EXPECT_LT(plot.range.hi, 1.0) << "the hidden receiver's metres do not count for the range";
    for (const CanvasCall& call : c.Calls()) {
        if (call.kind == CallKind::TextOut) continue;
        EXPECT_NE(call.pen == ReceiverColour(1) && call.kind == CallKind::LineTo, true);
        EXPECT_NE(call.kind == CallKind::FillRect && call.brush == ReceiverColour(1), true);
    }
    const auto& span = plot.titleSpan[1];
    ASSERT_LT(span[0], span[1]);
    EXPECT_EQ(ReceiverAtTitle(plot, (span[0] + span[1]) / 2, T - 3), 1);
    EXPECT_EQ(ReceiverAtTitle(plot, (span[0] + span[1]) / 2, T + 20), -1);
}

TEST(CursorDrawing, LineAndRingsMarkTheRound) {
    const tGroup g = NoisyGroup(50, 10, 20);
    tGraphSetup s = SetupOf(g);
    GraphView view;
    view.cursor = {45, -1, -1, -1};
    view.cursorShown = true;
    RecordingCanvas c;
    DrawGraph(c, s, W, H, 49, view);
    const int x = R - 5 * 4;
    bool line = false;
    for (const CanvasCall& l : c.CallsOf(CallKind::LineTo))
        if (l.x1 == x && l.x2 == x && l.y1 == T + 1 && l.y2 == B) line = true;
    EXPECT_TRUE(line);
    bool ring = false;
    for (const CanvasCall& e : c.CallsOf(CallKind::Ellipse))
        if (e.brushStyle == BrushStyle::Clear && e.x1 == x - 4 && e.x2 == x + 4) ring = true;
    EXPECT_TRUE(ring);
}

// A window following a growing file, zoomed out to the whole run where the
// pyramids draw, with Robust, FixRange and a hidden receiver changed on the
// way: after every tick its graphs and grid are those of a fresh window on
// the file as it is.
TEST(FollowingWindow, ShowsWhatAFreshWindowShowsOnEveryTick) {
    const std::filesystem::path dir = tally::testing::FreshTestDir("tally_follow_view");
    const tally::testing::ScopedEnv home(tally::testing::kSettingsHomeVar, dir.string());
    const std::string file = (dir / "run.csv").string();
    ResultGenerator gen(3);
    std::string text = gen.DescriptionLine();
    for (int i = 0; i < 3000; ++i) gen.AppendRound(text);
    auto write = [&] { std::ofstream(file, std::ios::binary | std::ios::trunc) << text; };
    write();
    auto open = [&](TfTallyscan& w) {
        w.Ui().eFN->SetText(file);
        w.resize(1200, 900);
        w.show();
        QApplication::processEvents();
        ASSERT_TRUE(tally::testing::WaitForLoads(w));
        w.ZoomFitClick();
    };
    TfTallyscan following;
    open(following);
    following.Ui().cbAuto->SetChecked(true);
    for (int tick = 0; tick < 10; ++tick) {
        SCOPED_TRACE(tick);
        if (tick == 4) {
            // A late outlier far off every cleaning window.
            std::string round;
            gen.AppendRound(round);
            round.insert(
                round.find(',', round.find(',', round.find(',', round.find(',', round.find(',') + 1) + 1) + 1) + 1) + 1,
                "9");
            text += round;
        }
        for (int i = 0; i < 40 * (tick + 1); ++i) gen.AppendRound(text);
        if (tick == 7) text.resize(text.find("\r\n", text.size() / 2) + 2);
        write();
        if (tick == 2) following.Ui().cbRobust->SetChecked(true);
        if (tick == 5) following.Ui().cbFixRange->SetChecked(true);
        if (tick == 6) following.ToggleReceiver(1);
        following.ReloadTImerTimer();
        ASSERT_TRUE(tally::testing::WaitForLoads(following));
        QApplication::processEvents();
        TfTallyscan fresh;
        open(fresh);
        // A window before it left its settings behind.
        fresh.Ui().cbRobust->SetChecked(following.View().robust);
        fresh.Ui().cbFixRange->SetChecked(following.View().fixRange);
        if (fresh.View().hidden[1] != following.View().hidden[1]) fresh.ToggleReceiver(1);
        QApplication::processEvents();
        ASSERT_EQ(fresh.View().zoom, following.View().zoom);
        for (std::size_t g = 0; g < kGraphCount; ++g) {
            SCOPED_TRACE(g);
            const GraphGeometry& a = following.LastDrawn()[g];
            const GraphGeometry& b = fresh.LastDrawn()[g];
            EXPECT_EQ(a.edgeRound, b.edgeRound);
            EXPECT_TRUE(a.scale == b.scale);
            EXPECT_EQ(a.range.lo, b.range.lo);
            EXPECT_EQ(a.range.hi, b.range.hi);
            EXPECT_EQ(a.titleText, b.titleText);
            EXPECT_EQ(a.values.YMin, b.values.YMin);
            EXPECT_EQ(a.values.k, b.values.k);
            // The traces pixel for pixel, by colour (the lettering's edges
            // may be smoothed differently from one window to another).
            const QImage& pa = following.Ui().GraphBoxes[g]->Picture();
            const QImage& pb = fresh.Ui().GraphBoxes[g]->Picture();
            ASSERT_EQ(pa.size(), pb.size());
            for (int r = 0; r < kReceivers; ++r) {
                const QRgb colour = ToQColor(ReceiverColour(r)).rgb() & 0xFFFFFFu;
                int differ = 0;
                for (int y = 0; y < pa.height(); ++y)
                    for (int x = 0; x < pa.width(); ++x)
                        if (((pa.pixel(x, y) & 0xFFFFFFu) == colour) != ((pb.pixel(x, y) & 0xFFFFFFu) == colour))
                            ++differ;
                EXPECT_EQ(differ, 0) << "receiver " << r;
            }
        }
        for (int row = 0; row < following.Ui().SG->RowCount(); ++row)
            for (int col = 0; col < following.Ui().SG->ColCount(); ++col)
                ASSERT_EQ(following.Ui().SG->Cell(col, row), fresh.Ui().SG->Cell(col, row)) << col << "," << row;
    }
    following.FormDestroy();
    std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace tally
