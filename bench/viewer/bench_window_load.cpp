// The window while it loads a big file: time from showing it to its first
// painted state, the longest stall of its thread during the first load and
// during a reload that keeps the last results on screen, and the peak
// resident size as a multiple of the file size.
//
// A stall is the longest gap between two ticks of a 2 ms timer. On a busy
// machine most of a gap can be the thread waiting for a core, not working,
// so each gap is also measured in the thread's own CPU time: the longest
// of those is what the window's code itself held the thread for.
//
//   bench_window_load FILE      (QT_QPA_PLATFORM=offscreen for no display)
#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <sys/resource.h>
#include <time.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>

#include "viewer/app/app_setup.h"
#include "viewer/window/main_window.h"

namespace {

long PeakKb() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

long CurrentKb() {
    long pages = 0, resident = 0;
    if (std::FILE* f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
        std::fclose(f);
    }
    return resident * 4;
}

double ThreadCpuMs() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

struct Stall {
    double wallMs = 0;  // the longest gap between ticks
    double cpuMs = 0;   // the most CPU the thread spent within one gap
};

// Runs the event loop until the window's load has ended.
Stall LongestStall(tally::TfTallyscan& w, long& peakKb) {
    QElapsedTimer clock;
    clock.start();
    qint64 lastNs = clock.nsecsElapsed();
    double lastCpu = ThreadCpuMs();
    Stall longest;
    QEventLoop loop;
    QTimer tick;
    tick.setInterval(2);
    tick.setTimerType(Qt::PreciseTimer);
    QObject::connect(&tick, &QTimer::timeout, &loop, [&] {
        const qint64 nowNs = clock.nsecsElapsed();
        const double nowCpu = ThreadCpuMs();
        longest.wallMs = std::max(longest.wallMs, static_cast<double>(nowNs - lastNs) / 1e6);
        longest.cpuMs = std::max(longest.cpuMs, nowCpu - lastCpu);
        peakKb = std::max(peakKb, CurrentKb());
        lastNs = clock.nsecsElapsed();
        lastCpu = ThreadCpuMs();
        if (!w.Loads().Running()) loop.quit();
    });
    tick.start();
    loop.exec();
    return longest;
}

double LoadAverage() {
    double one = 0;
    if (std::FILE* f = std::fopen("/proc/loadavg", "r")) {
        if (std::fscanf(f, "%lf", &one) != 1) one = 0;
        std::fclose(f);
    }
    return one;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2 || argv[1][0] == '-') {
        std::fprintf(stderr, "usage: bench_window_load FILE\n");
        return 2;
    }
    const std::string file = std::filesystem::absolute(argv[1]).string();
    std::error_code error;
    const auto bytes = std::filesystem::file_size(file, error);
    if (error) {
        std::fprintf(stderr, "bench_window_load: %s: %s\n", file.c_str(), error.message().c_str());
        return 1;
    }
    const double size = static_cast<double>(bytes);
    QApplication app(argc, argv);
    tally::InstallLocaleFormats();
    const long startKb = CurrentKb();

    QElapsedTimer clock;
    clock.start();
    auto window = std::make_unique<tally::TfTallyscan>();
    window->Ui().ReloadTImer->stop();
    window->StartFile = file;
    window->show();
    QApplication::processEvents();  // shown and painted; the load runs on
    const double firstPaintMs = static_cast<double>(clock.nsecsElapsed()) / 1e6;
    long peakKb = CurrentKb();
    const Stall firstStall = LongestStall(*window, peakKb);
    const double firstLoadMs = static_cast<double>(clock.nsecsElapsed()) / 1e6;
    const long afterFirstKb = CurrentKb();

    window->btReloadClick();  // whole again, the last results on screen meanwhile
    long reloadPeakKb = CurrentKb();
    const Stall reloadStall = LongestStall(*window, reloadPeakKb);

    std::printf("file %.0f MB\n", size / 1e6);
    std::printf("first paint after show: %.1f ms; first load done after %.0f ms\n", firstPaintMs, firstLoadMs);
    std::printf("longest stall of the window's thread: first load %.0f ms, reload %.0f ms\n", firstStall.wallMs,
                reloadStall.wallMs);
    std::printf("most of its own CPU within one stall: first load %.1f ms, reload %.1f ms (load average %.1f)\n",
                firstStall.cpuMs, reloadStall.cpuMs, LoadAverage());
    std::printf(
        "resident size above the start: first load peak %.2f x the file, after it %.2f x, "
        "reload holding the old results %.2f x (max rss %.2f x)\n",
        (peakKb - startKb) * 1024.0 / size, (afterFirstKb - startKb) * 1024.0 / size,
        (reloadPeakKb - startKb) * 1024.0 / size, (PeakKb() - startKb) * 1024.0 / size);
    std::printf("status: %s\n", window->Ui().Stats->SimpleText().c_str());
    window.reset();
    return 0;
}
