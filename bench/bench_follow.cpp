// Live following: the CPU time of one check that finds a round appended to
// a large file (the incremental path) against a load of the whole file and
// against counting the file's lines with `wc -l` (one beside each tick, the
// ratio taken pair by pair), all measured in the same run; and the peak
// memory of a load of the whole file.
//
//   bench_follow [--mb SIZE] [--ticks N] [--ticks-only]
//
// The file (default 100 MB) is generated in the temp folder and removed.
// --ticks-only runs the first load and the ticks alone, for a profiler:
//   valgrind --tool=callgrind --toggle-collect='*FollowTick*' bench_follow --ticks-only
// counts the instructions of the ticks only.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "bench/bench_arguments.h"
#include "bench/follow_measures.h"
#include "results/follower.h"
#include "tools/generated_file.h"
#include "tools/result_generator.h"

namespace {

using tally::bench::CpuSeconds;
using tally::bench::Figures;
using tally::bench::LoadAverage;
using tally::bench::Spread;
using tally::bench::WcSeconds;

void Print(const char* what, const Figures& f) { tally::bench::PrintMs(what, f, 44); }

// Peak resident size (kB) of a child that loads the file whole, and its
// resident size before the load.
bool PeakOfWholeLoad(const std::string& path, long& startKb, long& peakKb) {
    int fds[2];
    if (pipe(fds) != 0) return false;
    std::fflush(stdout);
    const pid_t child = fork();
    if (child == 0) {
        close(fds[0]);
        rusage usage{};
        getrusage(RUSAGE_SELF, &usage);
        long figures[2] = {usage.ru_maxrss, 0};
        auto rs = std::make_unique<tally::tResultSet>();
        tally::LoadOptions options;
        options.follow = false;
        const bool ok = tally::LoadInto(path, *rs, options).read;
        getrusage(RUSAGE_SELF, &usage);
        figures[1] = ok ? usage.ru_maxrss : -1;
        if (write(fds[1], figures, sizeof figures) != sizeof figures) _exit(2);
        _exit(0);
    }
    close(fds[1]);
    long figures[2] = {0, 0};
    const bool ok = read(fds[0], figures, sizeof figures) == sizeof figures;
    close(fds[0]);
    waitpid(child, nullptr, 0);
    startKb = figures[0];
    peakKb = figures[1];
    return ok && peakKb > 0;
}

// One check of the followed file; apart, so that a profiler can count it alone.
[[gnu::noinline]] bool FollowTick(tally::Follower& follower, const std::string& path, tally::tResultSet& rs) {
    if (!follower.Due(path, tally::FileVersionOf(path))) return false;
    return follower.Load(path, rs, false).appended;
}

}  // namespace

int main(int argc, char** argv) {
    long long megabytes = 100;
    int ticks = 30;
    bool ticksOnly = false;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--ticks-only") {
            ticksOnly = true;
            continue;
        }
        const char* value = i + 1 < argc ? argv[i + 1] : nullptr;
        const long long most = a == "--mb" || a == "--ticks" ? 100000 : 0;
        const bool taken =
            value != nullptr && ((a == "--mb" && tally::bench::PositiveArgument(value, most, megabytes)) ||
                                 (a == "--ticks" && tally::bench::PositiveArgument(value, most, ticks)));
        if (!taken)
            return tally::bench::ArgumentError("bench_follow", "bench_follow [--mb SIZE] [--ticks N] [--ticks-only]",
                                               argv[i], value, most);
        ++i;
    }
    const std::string path =
        (std::filesystem::temp_directory_path() / ("bench_follow_" + std::to_string(getpid()) + ".csv")).string();
    tally::ResultGenerator gen(424242);
    if (!tally::tools::WriteGeneratedFile(path, gen, tally::tools::kAllRounds,
                                          static_cast<std::uint64_t>(megabytes) * 1000 * 1000)) {
        std::cerr << "cannot write " << path << "\n";
        return 1;
    }
    const auto size = std::filesystem::file_size(path);
    std::printf("file: %.1f MB, %d ticks of one appended round (4 lines)\n", static_cast<double>(size) / 1e6, ticks);

    if (ticksOnly) {
        tally::Follower follower;
        auto rs = std::make_unique<tally::tResultSet>();
        follower.Load(path, *rs, false);
        int appended = 0;
        for (int t = 0; t < ticks; ++t) {
            std::string round;
            gen.AppendRound(round);
            std::ofstream(path, std::ios::binary | std::ios::app) << round;
            appended += FollowTick(follower, path, *rs) ? 1 : 0;
        }
        std::printf("%d of %d ticks read only what was appended\n", appended, ticks);
        std::filesystem::remove(path);
        return 0;
    }

    long startKb = 0, peakKb = 0;
    if (PeakOfWholeLoad(path, startKb, peakKb))
        std::printf("peak resident size of a whole load: %.1f MB = %.2f x the file (%.2f x above the start)\n",
                    static_cast<double>(peakKb) / 1024, peakKb * 1024.0 / static_cast<double>(size),
                    (peakKb - startKb) * 1024.0 / static_cast<double>(size));

    // Whole loads and wc -l, interleaved so that both see the same machine.
    std::vector<double> whole, wc;
    for (int run = 0; run < 3; ++run) {
        wc.push_back(WcSeconds(path));
        auto rs = std::make_unique<tally::tResultSet>();
        tally::LoadOptions options;
        options.follow = false;
        const double t0 = CpuSeconds();
        tally::LoadInto(path, *rs, options);
        whole.push_back(CpuSeconds() - t0);
    }

    // Following: one set, as --follow holds it; a round appended per tick.
    tally::Follower follower;
    auto rs = std::make_unique<tally::tResultSet>();
    follower.Load(path, *rs, false);
    std::vector<double> tick, ratio;
    int appended = 0;
    for (int t = 0; t < ticks; ++t) {
        // A wc -l beside each tick: the ratio is taken pair by pair.
        const double wcNow = WcSeconds(path);
        wc.push_back(wcNow);
        std::string round;
        gen.AppendRound(round);
        std::ofstream(path, std::ios::binary | std::ios::app) << round;
        const double t0 = CpuSeconds();
        appended += FollowTick(follower, path, *rs) ? 1 : 0;
        tick.push_back(CpuSeconds() - t0);
        ratio.push_back(tick.back() / std::max(wcNow, 1e-6));
    }

    Print("wc -l of the file (CPU)", Spread(wc));
    Print("load of the whole file (CPU)", Spread(whole));
    Print("tick with one round appended (CPU)", Spread(tick));
    const Figures r = Spread(ratio);
    std::printf(
        "tick / wc -l: %.2f (min %.2f, max %.2f; pairs of a tick and a wc -l beside it; target <= 1)\n"
        "%d of %d ticks read only what was appended; load average %.2f\n",
        r.median, r.low, r.high, appended, ticks, LoadAverage());

    std::filesystem::remove(path);
    return 0;
}
