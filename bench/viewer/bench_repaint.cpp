// Repaint of the five graphs at 1000x240 each, for 1k, 100k and 1M rounds,
// at zoom level 1 and zoomed out to the whole run. Prints the median time
// of a repaint with its spread (min..max over the repetitions), its ratio
// to a baseline measured in the same run (the 1k-round repaint at level 1),
// the same repaint without the per-load summaries (every point scanned on
// every repaint, as before), and the one-off cost per load of building the
// summaries. No pass or fail: the machine is shared and noisy.
#include <QGuiApplication>
#include <QImage>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <random>
#include <vector>

#include "results/result_set.h"
#include "stats/stats.h"
#include "viewer/graph/graph_drawing.h"
#include "viewer/graph/graph_setups.h"
#include "viewer/graph/qt_canvas.h"
#include "viewer/graph/zoom_summary.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kWidth = 1000, kHeight = 240, kReps = 11;

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// Centimetre noise with a metre-level outlier every few thousand rounds and
// a round without a fix now and then, in every group.
void Fill(tally::tResultSet& rs, int rounds) {
    std::mt19937_64 rng(42);
    std::normal_distribution<double> noise(0.0, 0.01);
    std::uniform_int_distribution<int> pick(0, 9999);
    tally::tGroup* groups[] = {&rs.StatX, &rs.StatY, &rs.StatH, &rs.StatdXY, &rs.StatTTF};
    for (tally::tGroup* g : groups)
        for (int r = 0; r < tally::kReceivers; ++r) {
            tally::tStats& s = (*g)[static_cast<std::size_t>(r)];
            tally::StatsClear(s);
            s.Title = "GPS" + std::string(1, static_cast<char>('A' + r)) + " X";
            s.Pnt.reserve(static_cast<std::size_t>(rounds));
            for (int i = 0; i < rounds; ++i) {
                const int p = pick(rng);
                const double v = 100.0 + noise(rng) + (p < 3 ? 1.5 : 0.0);
                tally::StatsAdd(s, v, 0.01, p >= 20);
            }
            tally::StatsCompute(s);
        }
}

struct Timing {
    double median, lo, hi;
};

// The thread's own CPU time: on a shared machine the wall clock mostly
// measures the neighbours.
double CpuMs() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) * 1e3 + static_cast<double>(ts.tv_nsec) / 1e6;
}

// `prepare` runs before each repaint, untimed.
template <typename F, typename P>
Timing Measure(F repaint, P prepare) {
    std::vector<double> t;
    for (int i = 0; i < kReps; ++i) {
        prepare();
        const double start = CpuMs();
        repaint();
        t.push_back(CpuMs() - start);
    }
    std::sort(t.begin(), t.end());
    return {t[t.size() / 2], t.front(), t.back()};
}

template <typename F>
Timing Measure(F repaint) {
    return Measure(repaint, [] {});
}

}  // namespace

int main(int argc, char** argv) {
    if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QGuiApplication app(argc, argv);

    const int sizes[] = {1000, 100000, 1000000};
    std::printf("Repaint of five graphs at %dx%d, CPU time of the drawing thread (median of %d, min..max)\n", kWidth,
                kHeight, kReps);
    double baseline = 0;
    for (int rounds : sizes) {
        auto rs = std::make_unique<tally::tResultSet>();
        Fill(*rs, rounds);
        tally::tGraphSetups setups;
        tally::InitGraphSetups(setups, *rs);
        std::array<const tally::tGraphSetup*, tally::kGraphCount> order{};
        for (std::size_t g = 0; g < order.size(); ++g) order[g] = &setups.all[g];

        std::array<tally::GroupSummary, tally::kGraphCount> summaries;
        const auto buildStart = Clock::now();
        for (std::size_t g = 0; g < order.size(); ++g) summaries[g].Build(*order[g]->aSt, order[g]->Ynorm);
        const double buildMs = Ms(Clock::now() - buildStart);

        std::vector<QImage> images(tally::kGraphCount, QImage(kWidth, kHeight, QImage::Format_RGB32));
        auto repaint = [&](tally::ZoomState zoom, bool withSummary) {
            for (std::size_t g = 0; g < order.size(); ++g) {
                tally::GraphView view;
                view.zoom = zoom;
                view.fitRounds = rounds;
                view.summary = withSummary ? &summaries[g] : nullptr;
                images[g].fill(Qt::white);
                tally::QtCanvas canvas(images[g]);
                tally::DrawGraph(canvas, *order[g], kWidth, kHeight, rounds - 1, view);
            }
        };
        const Timing zoom1 = Measure([&] { repaint(tally::ZoomState{}, true); });
        // After a load: the summaries are built again (ranges and, on the
        // first zoomed-out paint, the pyramids and the column spans).
        const Timing fitAfterLoad = Measure([&] {
            for (std::size_t g = 0; g < order.size(); ++g) summaries[g].Build(*order[g]->aSt, order[g]->Ynorm);
            repaint(tally::ZoomState{1, true}, true);
        });
        // The same in the window: its load's worker builds the summaries,
        // pyramids included, so its thread only pays for the paint.
        const Timing fitAfterWorkerLoad = Measure(
            [&] {
                repaint(tally::ZoomState{1, true}, true);
            },
            [&] {
                for (std::size_t g = 0; g < order.size(); ++g)
                    summaries[g].BuildWithPyramids(*order[g]->aSt, order[g]->Ynorm);
            });
        // The pointer moves: same data, same columns.
        const Timing fit = Measure([&] { repaint(tally::ZoomState{1, true}, true); });
        const Timing scan = Measure([&] { repaint(tally::ZoomState{}, false); });
        if (baseline == 0) baseline = zoom1.median;
        auto line = [&](const char* what, const Timing& t) {
            std::printf("  %-9d %-42s %8.2f ms  (%.2f..%.2f)  x%.2f of baseline\n", rounds, what, t.median, t.lo, t.hi,
                        t.median / baseline);
        };
        line("zoom 1", zoom1);
        line("fit (whole run)", fit);
        line("fit, first paint after a load", fitAfterLoad);
        line("fit, first paint, summaries built by load", fitAfterWorkerLoad);
        line("zoom 1, scanning every point (before)", scan);
        std::printf("  %-9d %-42s %8.2f ms\n", rounds, "ranges once per load", buildMs);
    }
    std::printf("Baseline: 1000 rounds at zoom 1, %.2f ms.\n", baseline);
    return 0;
}
