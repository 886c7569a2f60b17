/*
 * Draws cumulative error curves on a recording canvas and compares the recorded lines and labels
 * with the geometry the drawing returns. Made-up result lines go in through LoadResultBytes, so
 * the errors are known whole metres. Expected pixels come from the returned X and Y mappings,
 * which ties curve, labels and axis together without fixed pixel numbers.
 */
#include "viewer/graph/cdf_drawing.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/text.h"
#include "results/load.h"
#include "tests/support/recording_canvas.h"
#include "viewer/graph/colours.h"

namespace tally {
namespace {

// Receiver A ten fixes 1 to 10 m east of the reference; receiver B (when
// asked) a thousand times farther: single point beside RTK.
tResultSet ErrorsOf(bool withB) {
    // With the reference at the origin, the sixth field of a line is the error itself: k metres
    // for A, 1000 * k for B.
    std::string text;
    for (int k = 1; k <= 10; ++k) {
        text += "1,A," + std::to_string(k) + ",0,10," + std::to_string(k) + ",0,0,0.02,0.03\n";
        if (withB) text += "2,B," + std::to_string(k) + ",0,10," + std::to_string(1000 * k) + ",0,0,0.02,0.03\n";
    }
    tResultSet rs;
    rs.Reference = tReference{0, 0, 0};
    LoadResultBytes(text, rs);
    return rs;
}

// A curve is recognised by the receiver's colour and a pen width of 2 together, so changing either
// in the drawing leaves this list empty.
std::vector<CanvasCall> CurveOf(const RecordingCanvas& canvas, int receiver) {
    std::vector<CanvasCall> lines;
    for (const CanvasCall& c : canvas.CallsOf(CallKind::LineTo))
        if (c.pen == ReceiverColour(receiver) && c.penWidth == 2) lines.push_back(c);
    return lines;
}

class CdfDrawing : public ::testing::Test {
protected:
    void SetUp() override { SetNumberFormat({".", ","}); }
};

TEST_F(CdfDrawing, ARiseOfOneFixAtEachErrorAndTheCrossingsWhereThePercentilesAre) {
    const tResultSet rs = ErrorsOf(false);
    RecordingCanvas canvas;
    const CdfGeometry g = DrawCdf(canvas, rs, 600, 400);
    EXPECT_FALSE(g.log) << "one receiver spans no factor of 30";

    // Rows count downward, so a smaller y2 at an unchanged x is a rise. Fix k lifts the share to k
    // / 10 at an error of k metres.
    std::vector<CanvasCall> rises;
    for (const CanvasCall& c : CurveOf(canvas, 0))
        if (c.x1 == c.x2 && c.y2 < c.y1) rises.push_back(c);
    ASSERT_EQ(rises.size(), 10u);
    for (int k = 1; k <= 10; ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(rises[k - 1].x1, g.X(k));
        EXPECT_EQ(rises[k - 1].y2, g.Y(k / 10.0));
    }
    // Nearest rank: the 5th and the 10th of ten.
    const CanvasCall* p50 = canvas.FindText("5.000");
    const CanvasCall* p95 = canvas.FindText("10.000");
    ASSERT_TRUE(p50 && p95);
    EXPECT_EQ(p50->x1, g.X(5) + 3);
    EXPECT_EQ(p50->y1, g.Y(0.5) - kRecTextHeight);
    EXPECT_EQ(p95->x1, g.X(10) + 3);
    EXPECT_EQ(p95->font, ReceiverColour(0));
    for (const char* share : {"0 %", "50 %", "95 %", "100 %"}) EXPECT_TRUE(canvas.FindText(share)) << share;
}

TEST_F(CdfDrawing, ReceiversAThousandTimesApartGetALogAxisWithItsDecades) {
    const tResultSet rs = ErrorsOf(true);
    ASSERT_TRUE(CdfWantsLog(CdfCurves(rs)));
    RecordingCanvas canvas;
    const CdfGeometry g = DrawCdf(canvas, rs, 600, 400);
    ASSERT_TRUE(g.log);
    for (const char* decade : {"1", "10", "100", "1000", "10000"}) {
        SCOPED_TRACE(decade);
        const CanvasCall* label = canvas.FindText(decade);
        ASSERT_TRUE(label);
        // Left edge plus half the width must hit the decade's pixel: 1000 has four characters, so
        // its centre is 4 * 6 / 2 = 12 pixels in.
        EXPECT_EQ(label->x1 + static_cast<int>(std::string(decade).size()) * kRecCharWidth / 2, g.X(std::stod(decade)));
    }
    // Equal steps per decade: 1 to 10 m spans what 1 to 10 km does.
    EXPECT_NEAR(g.X(10) - g.X(1), g.X(10000) - g.X(1000), 1);
    EXPECT_EQ(CurveOf(canvas, 1).back().x2, g.X(10000));
    // Asked for, the linear axis squeezes receiver A against the left edge.
    RecordingCanvas linear;
    EXPECT_FALSE(DrawCdf(linear, rs, 600, 400, CdfScale::Linear).log);
}

}  // namespace
}  // namespace tally
