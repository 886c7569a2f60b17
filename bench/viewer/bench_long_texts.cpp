// What megabyte-long receiver names and descriptions cost on screen: the
// five graphs repainted, the grid, details, description and log filled, each
// against the same work with ordinary texts in the same run. Prints medians
// with their spread (min..max) over the rounds; the machine is shared, so
// only the ratios mean much.
#include <QApplication>
#include <QImage>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "common/text.h"
#include "results/details_text.h"
#include "results/load.h"
#include "results/result_set.h"
#include "results/summary_grid.h"
#include "viewer/graph/graph_drawing.h"
#include "viewer/graph/graph_setups.h"
#include "viewer/graph/qt_canvas.h"
#include "viewer/window/log_window.h"
#include "viewer/window/toolkit.h"

namespace {

using namespace tally;

// Result of one measured case over its rounds, in milliseconds.
struct Spread {
    double median, min, max;
};

// Times each call of `work` by the wall clock and sorts the times, so min and max are the two
// ends. The median is the element at size / 2: index 3 of 7 rounds, or the upper of the two middle
// ones for an even count. `rounds` must be at least 1, as an empty list has no element to read;
// main passes 3 or more.
Spread Measure(int rounds, const std::function<void()>& work) {
    std::vector<double> ms;
    for (int i = 0; i < rounds; ++i) {
        const auto start = std::chrono::steady_clock::now();
        work();
        ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    std::sort(ms.begin(), ms.end());
    return {ms[ms.size() / 2], ms.front(), ms.back()};
}

// Builds a results file in memory: one description line, then 200 rounds of 4 receivers. The
// description occurs once but the name on all 800 lines, so a 2 MB name alone makes about 1.6 GB
// of text.
std::string ResultText(const std::string& name, const std::string& description) {
    std::string text = ";Test Description:" + description + "\r\n";
    for (int round = 1; round <= 200; ++round)
        for (int r = 1; r <= 4; ++r)
            text += std::to_string(r) + "," + name + "," + std::to_string(round) + ",0,25.0," +
                    std::to_string(10.5 + (round % 7) * 0.01) + ",20.5,5.25,0.02,0.03,,,,,,14,2.5,,,RTK,1,3\r\n";
    return text;
}

// The ratio divides the medians, long by ordinary: 2 ms against 5 ms prints x2.50.
void Report(const char* what, const Spread& base, const Spread& longer) {
    std::printf("%-34s %9.2f ms [%7.2f..%7.2f]  %9.2f ms [%7.2f..%7.2f]  x%.2f\n", what, base.median, base.min,
                base.max, longer.median, longer.min, longer.max, longer.median / base.median);
}

}  // namespace

int main(int argc, char** argv) {
    // Must come before the QApplication, which picks its platform plugin when constructed. The
    // final 1 overrides a value already set in the environment.
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    SetNumberFormat({".", ","});
    // Text that is no number gives 0 from atoi and so ends up as 3 rounds.
    const int rounds = argc > 1 ? std::max(3, std::atoi(argv[1])) : 7;

    struct Variant {
        const char* label;
        tResultSet rs;
    };
    // Sized once and not resized later: the closures below hold references to the result sets
    // inside the elements.
    std::vector<Variant> variants(3);
    variants[0].label = "ordinary";
    variants[1].label = "200 KB name";
    variants[2].label = "2 MB name, 5 MB description";
    LoadResultBytes(ResultText("Rover A", "Roof, night run"), variants[0].rs);
    LoadResultBytes(ResultText(std::string(200 * 1024, 'N'), "Roof, night run"), variants[1].rs);
    LoadResultBytes(ResultText(std::string(2 * 1024 * 1024, 'N'), std::string(5 * 1024 * 1024, 'd')), variants[2].rs);

    std::printf("%d rounds; median [min..max]; ratio against the ordinary texts\n", rounds);
    std::printf("%-34s %-32s %-32s\n", "", "ordinary", "long");
    // Variant 0 is the base, measured afresh beside each long variant.
    for (std::size_t v = 1; v < variants.size(); ++v) {
        std::printf("-- %s\n", variants[v].label);
        auto repaint = [](const tResultSet& rs) {
            return [&rs] {
                // Setups and image are made inside the timed work, so their cost counts as part of
                // the repaint.
                tGraphSetups setups;
                InitGraphSetups(setups, rs);
                QImage image(1000, 240, QImage::Format_RGB32);
                for (GraphId id : InPanelOrder()) {
                    image.fill(Qt::white);
                    QtCanvas canvas(image);
                    // 199 is the zero-based index of the last of the 200 rounds from ResultText;
                    // the two must change together.
                    DrawGraph(canvas, setups[id], 1000, 240, 199);
                }
            };
        };
        Report("five graphs repainted", Measure(rounds, repaint(variants[0].rs)),
               Measure(rounds, repaint(variants[v].rs)));

        auto show = [](const tResultSet& rs) {
            return [&rs] {
                // The widgets are created and destroyed in every round, so each fill starts from
                // empty ones and the times include both.
                TStringGrid grid(kGridColumns, kGridRows);
                TMemo description, details;
                const SummaryGrid cells = BuildSummaryGrid(rs);
                for (int row = 0; row < kGridWrittenRows; ++row)
                    for (int col = 0; col < kGridColumns; ++col) grid.SetCell(col, row, cells.cells[row][col]);
                description.SetText(rs.TestDesc);
                description.SetText(rs.TestDesc);  // the next reload
                std::string hint;
                // Joins the last round's details of every receiver into one text.
                for (int r = 0; r < kReceivers; ++r) hint += RoundDetails(rs, RoundCount(rs) - 1, r);
                details.SetText(hint);
                TfLogger logger;
                logger.Log("X " + rs.StatX[0].Title.str() + " summary");
            };
        };
        Report("grid, description x2, details, log", Measure(rounds, show(variants[0].rs)),
               Measure(rounds, show(variants[v].rs)));
    }
    return 0;
}
