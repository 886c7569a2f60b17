// The window following a big file that grows by one round per second: the
// CPU of the whole process (window thread and load thread) for each tick,
// from the round's arrival until the window has shown it (grid, details,
// graphs painted), against the CPU of one `wc -l` of the file run beside
// that tick, the ratio taken pair by pair. Also the longest stall of the
// window's thread within a tick.
//
//   bench_window_follow [--mb SIZE] [--ticks N] [--interval-ms MS]
//
// The file (default 1000 MB) is generated in the temp folder and removed.
// QT_QPA_PLATFORM=offscreen for no display; the graphs are painted there as
// on a screen.
#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QThread>
#include <QTimer>

#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "bench/bench_arguments.h"
#include "bench/follow_measures.h"
#include "tools/generated_file.h"
#include "viewer/app/app_setup.h"
#include "viewer/window/main_window.h"

namespace {

using tally::bench::CpuSeconds;
using tally::bench::Figures;
using tally::bench::LoadAverage;
using tally::bench::Spread;
using tally::bench::WcSeconds;

double ThreadCpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

// Runs the window's events until its load has ended and the paints it
// asked for are done; the longest stretch of the window thread's own CPU
// between two ticks of a 2 ms timer goes into `longestStall`. The loop
// sleeps between events, as the window's own does.
void RunUntilShown(tally::TfTallyscan& w, double& longestStall) {
    double last = ThreadCpuSeconds();
    QEventLoop loop;
    QTimer tick;
    tick.setInterval(2);
    tick.setTimerType(Qt::PreciseTimer);
    int idle = 0;
    QObject::connect(&tick, &QTimer::timeout, &loop, [&] {
        const double now = ThreadCpuSeconds();
        longestStall = std::max(longestStall, now - last);
        last = now;
        // The results arrive as a queued call; their paints follow as
        // posted updates, done within the next few ticks.
        idle = w.Loads().Running() ? 0 : idle + 1;
        if (idle >= 3) loop.quit();
    });
    tick.start();
    loop.exec();
}

}  // namespace

int main(int argc, char** argv) {
    long long megabytes = 1000;
    int ticks = 20;
    int intervalMs = 1000;
    using tally::bench::PositiveArgument;
    for (int i = 1; i < argc; i += 2) {
        const std::string a = argv[i];
        const char* value = i + 1 < argc ? argv[i + 1] : nullptr;
        const long long most = a == "--interval-ms" ? 3600000 : a == "--mb" || a == "--ticks" ? 100000 : 0;
        const bool taken = value != nullptr && ((a == "--mb" && PositiveArgument(value, most, megabytes)) ||
                                                (a == "--ticks" && PositiveArgument(value, most, ticks)) ||
                                                (a == "--interval-ms" && PositiveArgument(value, most, intervalMs)));
        if (!taken)
            return tally::bench::ArgumentError("bench_window_follow",
                                               "bench_window_follow [--mb SIZE] [--ticks N] [--interval-ms MS]",
                                               argv[i], value, most);
    }
    const std::string path =
        (std::filesystem::temp_directory_path() / ("bench_window_follow_" + std::to_string(getpid()) + ".csv"))
            .string();
    tally::ResultGenerator gen(424242);
    if (!tally::tools::WriteGeneratedFile(path, gen, tally::tools::kAllRounds,
                                          static_cast<std::uint64_t>(megabytes) * 1000 * 1000)) {
        std::fprintf(stderr, "cannot write %s\n", path.c_str());
        return 1;
    }
    const double size = static_cast<double>(std::filesystem::file_size(path));

    QApplication app(argc, argv);
    tally::InstallLocaleFormats();
    auto window = std::make_unique<tally::TfTallyscan>();
    // The ticks are driven here, one per appended round, so that each is
    // measured alone; the window's own timer would run the same handler.
    window->Ui().ReloadTImer->stop();
    window->StartFile = path;
    window->StartAuto = true;
    window->resize(1600, 1000);
    window->show();
    double firstStall = 0;
    RunUntilShown(*window, firstStall);

    std::vector<double> tick, wc, ratio, stall, windowThread;
    int shown = 0;
    const long long roundsBefore = gen.RoundsWritten();
    for (int t = 0; t < ticks; ++t) {
        QElapsedTimer interval;
        interval.start();
        const double wcNow = WcSeconds(path);
        std::string round;
        gen.AppendRound(round);
        std::ofstream(path, std::ios::binary | std::ios::app) << round;

        const double before = CpuSeconds();
        double longest = 0;
        const double windowBefore = ThreadCpuSeconds();
        window->ReloadTImerTimer();
        RunUntilShown(*window, longest);
        windowThread.push_back(ThreadCpuSeconds() - windowBefore);
        tick.push_back(CpuSeconds() - before);
        wc.push_back(wcNow);
        ratio.push_back(tick.back() / std::max(wcNow, 1e-6));
        stall.push_back(longest);
        if (static_cast<long long>(window->Shown().StatX[0].Pnt.size()) == roundsBefore + t + 1) ++shown;

        while (interval.elapsed() < intervalMs) {
            QApplication::processEvents(QEventLoop::AllEvents, 10);
            QThread::msleep(5);
        }
    }

    const auto print = [](const char* what, const tally::bench::Figures& f) { tally::bench::PrintMs(what, f, 52); };
    std::printf("file: %.0f MB, %d ticks of one appended round, one every %d ms\n", size / 1e6, ticks, intervalMs);
    print("wc -l of the file (CPU)", Spread(wc));
    print("window tick, round arrived to shown (process CPU)", Spread(tick));
    print("of which the window's thread", Spread(windowThread));
    print("longest stretch of the window thread's CPU in a tick", Spread(stall));
    const Figures r = Spread(ratio);
    std::printf(
        "window tick / wc -l: %.2f (min %.2f, max %.2f; pairs; target <= 1)\n"
        "%d of %d ticks showed the new round; first load's longest stretch %.1f ms; load average %.2f\n",
        r.median, r.low, r.high, shown, ticks, firstStall * 1000, LoadAverage());

    window.reset();
    std::filesystem::remove(path);
    return 0;
}
