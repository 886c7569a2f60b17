// Throughput and peak memory of the whole result file load: read, decode,
// parse, statistics and details texts; then the cost of the accuracy figures.
//
//   bench_load [FILE] [--lines N] [--runs R]
//
// Without FILE a file of N data lines (default 1,000,000) is generated in
// the temp folder and removed afterwards. Each run loads in a forked child,
// so neither the generator's memory nor an earlier run counts towards the
// child's peak resident size.
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "results/accuracy.h"
#include "results/load.h"
#include "tools/result_generator.h"

namespace {

struct RunFigures {
    double seconds = 0;     // wall clock
    double cpuSeconds = 0;  // user + system time of the load
    double userSeconds = 0;
    double warmCpuSeconds = 0;  // a second load in the same process, as a reload
    long warmMaxRssKb = 0;

    long maxRssKb = 0;
    long startRssKb = 0;
    int receiversWithPoints = 0;
    long long points = 0;
};

double Secs(const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6; }
double UserSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return Secs(usage.ru_utime);
}
double CpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return Secs(usage.ru_utime) + Secs(usage.ru_stime);
}

long MaxRssKb() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

bool Generate(const std::string& path, long long lines) {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    tally::ResultGenerator gen(20240601);
    std::string chunk = gen.DescriptionLine();
    for (long long round = 0; round < (lines + 3) / 4; ++round) {
        gen.AppendRound(chunk);
        if (chunk.size() > (1u << 20)) {
            file.write(chunk.data(), static_cast<std::streamsize>(chunk.size()));
            chunk.clear();
        }
    }
    file.write(chunk.data(), static_cast<std::streamsize>(chunk.size()));
    return static_cast<bool>(file);
}

bool RunOnce(const std::string& path, RunFigures& figures) {
    int fds[2];
    if (pipe(fds) != 0) return false;
    const pid_t child = fork();
    if (child < 0) return false;
    if (child == 0) {
        close(fds[0]);
        RunFigures f;
        f.startRssKb = MaxRssKb();
        const double cpu0 = CpuSeconds();
        const double user0 = UserSeconds();
        const auto t0 = std::chrono::steady_clock::now();
        const tally::LoadOutcome outcome = tally::LoadResultFile(path);
        const auto t1 = std::chrono::steady_clock::now();
        f.seconds = std::chrono::duration<double>(t1 - t0).count();
        f.cpuSeconds = CpuSeconds() - cpu0;
        f.userSeconds = UserSeconds() - user0;
        f.maxRssKb = MaxRssKb();
        const double cpu1 = CpuSeconds();
        tally::LoadResultFile(path);
        f.warmCpuSeconds = CpuSeconds() - cpu1;
        f.warmMaxRssKb = MaxRssKb();
        for (const tally::tStats& s : tally::Results().StatX) {
            f.points += static_cast<long long>(s.Pnt.size());
            f.receiversWithPoints += s.Pnt.empty() ? 0 : 1;
        }
        if (!outcome.read) f.seconds = -1;
        const bool ok = write(fds[1], &f, sizeof f) == static_cast<ssize_t>(sizeof f);
        _exit(ok ? 0 : 1);
    }
    close(fds[1]);
    const bool got = read(fds[0], &figures, sizeof figures) == static_cast<ssize_t>(sizeof figures);
    close(fds[0]);
    int status = 0;
    waitpid(child, &status, 0);
    return got && WIFEXITED(status) && WEXITSTATUS(status) == 0 && figures.seconds >= 0;
}

// CPU time this machine takes to fault in `bytes` of fresh memory (huge
// pages advised, as the load does), measured in a child. A load cannot be
// faster than faulting in its own peak.
double FreshMemorySeconds(std::size_t bytes) {
    int fds[2];
    if (bytes == 0 || pipe(fds) != 0) return 0;
    const pid_t child = fork();
    if (child < 0) return 0;
    if (child == 0) {
        close(fds[0]);
        const double cpu0 = CpuSeconds();
        void* p = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        double seconds = -1;
        if (p != MAP_FAILED) {
            madvise(p, bytes, MADV_HUGEPAGE);
            for (std::size_t i = 0; i < bytes; i += 4096) static_cast<volatile char*>(p)[i] = 1;
            seconds = CpuSeconds() - cpu0;
        }
        const bool ok = write(fds[1], &seconds, sizeof seconds) == static_cast<ssize_t>(sizeof seconds);
        _exit(ok ? 0 : 1);
    }
    close(fds[1]);
    double seconds = 0;
    if (read(fds[0], &seconds, sizeof seconds) != static_cast<ssize_t>(sizeof seconds)) seconds = 0;
    close(fds[0]);
    int status = 0;
    waitpid(child, &status, 0);
    return seconds;
}

// The accuracy figures are computed once at the end of every load; their
// cost is set against a load of the same file in the same run.
void PrintAccuracyCost(const std::string& path) {
    auto rs = std::make_unique<tally::tResultSet>();
    const double start = CpuSeconds();
    tally::LoadResultFile(path, *rs);
    const double loadCpu = CpuSeconds() - start;
    std::vector<double> ms;
    for (int i = 0; i < 7; ++i) {
        const auto t0 = std::chrono::steady_clock::now();
        tally::ComputeAccuracy(*rs);
        ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
    }
    std::sort(ms.begin(), ms.end());
    std::printf("accuracy figures: median %.1f ms (min %.1f, max %.1f over %zu runs) = %.1f %% of the load's %.3f s cpu\n",
                ms[ms.size() / 2], ms.front(), ms.back(), ms.size(), ms[ms.size() / 2] / 10.0 / loadCpu, loadCpu);
}

}  // namespace

int main(int argc, char** argv) {
    std::string path;
    long long lines = 1000000;
    int runs = 3;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--lines" && i + 1 < argc) {
            lines = std::atoll(argv[++i]);
        } else if (arg == "--runs" && i + 1 < argc) {
            runs = std::atoi(argv[++i]);
        } else if (!arg.empty() && arg[0] != '-' && path.empty()) {
            path = arg;
        } else {
            std::cerr << "usage: bench_load [FILE] [--lines N] [--runs R]\n";
            return 2;
        }
    }
    bool generated = false;
    if (path.empty()) {
        path = (std::filesystem::temp_directory_path() / ("bench_load_" + std::to_string(getpid()) + ".csv")).string();
        std::cout << "generating " << lines << " data lines in " << path << " ..." << std::endl;
        if (!Generate(path, lines)) {
            std::cerr << "cannot write " << path << "\n";
            return 1;
        }
        generated = true;
    }
    std::error_code ec;
    const double size = static_cast<double>(std::filesystem::file_size(path, ec));
    if (ec) {
        std::cerr << "cannot read " << path << ": " << ec.message() << "\n";
        return 1;
    }
    const double mb = size / 1e6;
    std::printf("file: %.1f MB\n", mb);

    double best = 0;
    long peakKb = 0;
    for (int run = 0; run < runs; ++run) {
        RunFigures f;
        if (!RunOnce(path, f)) {
            std::cerr << "load run failed\n";
            break;
        }
        // The load is single-threaded, so its CPU time is its time on one
        // core; the wall clock also counts waiting for a busy machine.
        const double rate = mb / f.cpuSeconds;
        const double peak = static_cast<double>(f.maxRssKb) * 1024.0;
        std::printf("run %d: cpu %.3f s (user %.3f, system %.3f) = %.0f MB/s; wall %.3f s = %.0f MB/s; "
                    "peak RSS %.1f MB = %.2f x file size; reload cpu %.3f s = %.0f MB/s, peak RSS %.2f x file size "
                    "(child start %.1f MB; %lld points in %d receivers)\n",
                    run + 1, f.cpuSeconds, f.userSeconds, f.cpuSeconds - f.userSeconds, rate, f.seconds, mb / f.seconds,
                    peak / 1e6, peak / size, f.warmCpuSeconds, mb / f.warmCpuSeconds,
                    static_cast<double>(f.warmMaxRssKb) * 1024.0 / size, f.startRssKb * 1024.0 / 1e6, f.points,
                    f.receiversWithPoints);
        if (rate > best) best = rate;
        if (f.maxRssKb > peakKb) peakKb = f.maxRssKb;
    }
    std::printf("best throughput: %.0f MB/s of CPU time on one core (target >= 300)\n", best);
    const double fresh = FreshMemorySeconds(static_cast<std::size_t>(peakKb) * 1024);
    std::printf("faulting in %.0f MB of fresh memory alone takes %.3f s of CPU here (a ceiling of %.0f MB/s)\n",
                static_cast<double>(peakKb) * 1024.0 / 1e6, fresh, fresh > 0 ? mb / fresh : 0.0);
    std::printf("peak memory: %.2f x file size (target <= 3)\n", static_cast<double>(peakKb) * 1024.0 / size);
    PrintAccuracyCost(path);
    if (generated) std::filesystem::remove(path, ec);
    return 0;
}
