// The five graphs of files with hostile numbers: every graph must draw on an
// image and keep every coordinate it hands the canvas within a sane bound,
// whatever the values, their sums or the number of rounds.
#include <gtest/gtest.h>

#include <QImage>

#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "results/load.h"
#include "results/result_set.h"
#include "tests/support/recording_canvas.h"
#include "viewer/graph/graph_drawing.h"
#include "viewer/graph/graph_setups.h"
#include "viewer/graph/qt_canvas.h"

namespace tally {
namespace {

// The drawing promises never to hand the canvas a coordinate beyond this.
constexpr int kBound = kPixelLimit;

// Rounds for all four receivers; `measured(r, k)` gives fields 4 to 9.
std::string Rounds(int count, const std::function<std::string(int r, int k)>& measured) {
    // The lines of one round stand together, receivers 1 to 4. The field before the measured ones
    // is 1 in every ninth round and 0 otherwise, so of 12 rounds only round 9 has it set.
    std::string text;
    for (int k = 1; k <= count; ++k)
        for (int r = 1; r <= 4; ++r)
            text += std::to_string(r) + ",R" + std::to_string(r) + "," + std::to_string(k) + "," +
                    (k % 9 == 0 ? "1" : "0") + "," + measured(r, k) + "\n";
    return text;
}

// One input: the name appears in failure messages, and the text is loaded from memory without a
// file on disk.
struct Hostile {
    const char* name;
    std::string text;
};

std::vector<Hostile> HostileFiles() {
    return {
        {"plus and minus 1e308", Rounds(12,
                                        [](int r, int k) {
                                            // The sign flips from round to round and from receiver
                                            // to receiver: in round 1, receiver 1 has -1e308 and
                                            // receiver 2 has 1e308. Their difference, 2e308, is
                                            // beyond the largest double of about 1.8e308, so even
                                            // the range of the values overflows.
                                            const std::string v = (k + r) % 2 ? "1e308" : "-1e308";
                                            return v + "," + v + "," + v + "," + v + ",1e308," + v;
                                        })},
        {"sums that overflow to infinity",
         Rounds(12, [](int, int) { return std::string("1e308,1e308,1e308,1e308,1e308,1e308"); })},
        {"one outlier of 1e308 among small values",
         Rounds(30,
                [](int r, int k) {
                    // Only round 17 has the huge value; the others lie between 0.000 and 0.006, so
                    // the scale has to span both.
                    const std::string x = k == 17 ? "1e308" : "0.00" + std::to_string(k % 7);
                    return "20," + x + ",-0.001," + std::to_string(r) + ",0.02,0.03";
                })},
        {"denormals", Rounds(12,
                             [](int, int k) {
                                 // 4.9e-324 is the smallest positive double. A scale made by
                                 // dividing by a range this small becomes infinite.
                                 return std::string(k % 2 ? "4.9e-324" : "-4.9e-324") +
                                        ",4.9e-324,2.2e-308,-4.9e-324,1e-310,4.9e-324";
                             })},
        {"10,050 rounds", Rounds(10'050,
                                 [](int r, int k) {
                                     // Ordinary values, but far more rounds than the 600 or 40
                                     // pixels of width used below, so many rounds share a column.
                                     return std::to_string(20 + k % 13) + "," + std::to_string((k * r) % 11) +
                                            ".5,2,3,0.02,0.03";
                                 })},
    };
}

// Looks for the largest coordinate first and checks it once, so a bad drawing gives one message
// naming the worst call instead of one for each coordinate.
void ExpectWithinBound(const RecordingCanvas& canvas) {
    int worst = 0;
    const CanvasCall* worstCall = nullptr;
    for (const CanvasCall& c : canvas.Calls()) {
        for (int v : {c.x1, c.y1, c.x2, c.y2}) {
            if (std::abs(v) > worst) {
                worst = std::abs(v);
                worstCall = &c;
            }
        }
    }
    // The message is built only on failure. The worst value is then above the bound, so worstCall
    // has been set and is not null.
    EXPECT_LE(worst, kBound) << "call kind " << static_cast<int>(worstCall->kind) << " (" << worstCall->x1 << ", "
                             << worstCall->y1 << ", " << worstCall->x2 << ", " << worstCall->y2 << ")";
}

TEST(HostileRender, AllFiveGraphsDrawWithBoundedCoordinates) {
    for (const Hostile& file : HostileFiles()) {
        SCOPED_TRACE(file.name);
        auto results = std::make_unique<tResultSet>();
        ASSERT_TRUE(LoadResultBytes(file.text, *results).read);
        // Two points at least show that the rounds were taken in and give a curve something to
        // join.
        ASSERT_GT(results->StatX[0].Pnt.size(), 1u);

        tGraphSetups setups;
        InitGraphSetups(setups, *results);
        for (bool fixRange : {false, true}) {
            ApplyFixRange(setups, fixRange);
            for (const tGraphSetup& setup : setups.all) {
                SCOPED_TRACE(setup.Title + (fixRange ? " fixed range" : ""));
                // The first, middle and last scroll positions, so the start round is tested at
                // both ends of its range.
                for (int position : {0, kScrollMax / 2, kScrollMax}) {
                    const int start = GraphStartRound(setup, position, kScrollMax);
                    // The second size leaves hardly any room for a plot, which tests the scaling
                    // when the space for it shrinks towards nothing.
                    for (auto [w, h] : {std::pair{600, 240}, std::pair{40, 30}}) {
                        RecordingCanvas recorder;
                        // The first pass only records the calls, which exposes the numbers
                        // themselves; the second draws the same graph on a real image.
                        DrawGraph(recorder, setup, w, h, start);
                        EXPECT_FALSE(recorder.Calls().empty());
                        ExpectWithinBound(recorder);

                        QImage image(w, h, QImage::Format_RGB32);
                        // A new QImage has undefined contents, and black gives the corner check
                        // below a known colour to differ from.
                        image.fill(Qt::black);
                        {
                            // The canvas is destroyed at the end of this block, before the image
                            // is read.
                            QtCanvas canvas(image);
                            DrawGraph(canvas, setup, w, h, start);
                        }
                        // The paper is painted: the drawing reached the image.
                        EXPECT_NE(image.pixelColor(0, 0), QColor(Qt::black));
                    }
                }
            }
        }
    }
}

}  // namespace
}  // namespace tally
