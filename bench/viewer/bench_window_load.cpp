// The window while it loads a big file: time from showing it to its first
// painted state, the longest stall of its thread during the first load and
// during a reload that keeps the last results on screen, and the peak
// resident size as a multiple of the file size.
//
//   bench_window_load FILE      (QT_QPA_PLATFORM=offscreen for no display)
#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <sys/resource.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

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

// Runs the event loop until the window's load has ended; returns the
// longest gap between two ticks of a 2 ms timer, in ms.
double LongestStall(tally::TfTallyscan& w, long& peakKb) {
    QElapsedTimer clock;
    clock.start();
    qint64 last = clock.elapsed();
    qint64 longest = 0;
    QEventLoop loop;
    QTimer tick;
    tick.setInterval(2);
    QObject::connect(&tick, &QTimer::timeout, &loop, [&] {
        const qint64 now = clock.elapsed();
        longest = std::max(longest, now - last);
        last = now;
        peakKb = std::max(peakKb, CurrentKb());
        if (!w.Loads().Running()) loop.quit();
    });
    tick.start();
    loop.exec();
    return static_cast<double>(longest);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: bench_window_load FILE\n");
        return 2;
    }
    const std::string file = std::filesystem::absolute(argv[1]).string();
    const double size = static_cast<double>(std::filesystem::file_size(file));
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
    const double firstStall = LongestStall(*window, peakKb);
    const double firstLoadMs = static_cast<double>(clock.nsecsElapsed()) / 1e6;
    const long afterFirstKb = CurrentKb();

    window->btReloadClick();  // whole again, the last results on screen meanwhile
    long reloadPeakKb = CurrentKb();
    const double reloadStall = LongestStall(*window, reloadPeakKb);

    std::printf("file %.0f MB\n", size / 1e6);
    std::printf("first paint after show: %.1f ms; first load done after %.0f ms\n", firstPaintMs, firstLoadMs);
    std::printf("longest stall of the window's thread: first load %.0f ms, reload %.0f ms\n", firstStall, reloadStall);
    std::printf(
        "resident size above the start: first load peak %.2f x the file, after it %.2f x, "
        "reload holding the old results %.2f x (max rss %.2f x)\n",
        (peakKb - startKb) * 1024.0 / size, (afterFirstKb - startKb) * 1024.0 / size,
        (reloadPeakKb - startKb) * 1024.0 / size, (PeakKb() - startKb) * 1024.0 / size);
    std::printf("status: %s\n", window->Ui().Stats->SimpleText().c_str());
    window.reset();
    return 0;
}
