// What the following benchmarks measure a tick against, in the same run:
// the CPU of this process and of `wc -l` on the file, and the spread of a
// series of figures.
#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

extern char** environ;

namespace tally::bench {

inline double Secs(const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6; }

// User and system CPU seconds of this process (all its threads), or of its
// children that have ended.
inline double CpuSeconds(int who = RUSAGE_SELF) {
    rusage usage{};
    getrusage(who, &usage);
    return Secs(usage.ru_utime) + Secs(usage.ru_stime);
}

struct Figures {
    double median = 0, low = 0, high = 0;
};
inline Figures Spread(std::vector<double> v) {
    if (v.empty()) return {};
    std::sort(v.begin(), v.end());
    return {v[v.size() / 2], v.front(), v.back()};
}
// One line of seconds in milliseconds, the label padded to `width`.
inline void PrintMs(const char* what, const Figures& f, int width) {
    std::printf("%-*s %9.2f ms  (min %.2f, max %.2f)\n", width, what, f.median * 1000, f.low * 1000, f.high * 1000);
}

inline double LoadAverage() {
    double load[1] = {0};
    return getloadavg(load, 1) == 1 ? load[0] : -1;
}

// CPU seconds of `wc -l FILE` in a child, started as a shell starts it:
// posix_spawn shares no copy of this process (a fork would mark every page
// of the loaded set copy-on-write, so the next tick faults on each page it
// writes, and the child would spend its time tearing the copy down).
inline double WcSeconds(const std::string& path) {
    const double before = CpuSeconds(RUSAGE_CHILDREN);
    std::fflush(stdout);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    std::string wc = "wc", lines = "-l", file = path;
    char* args[] = {wc.data(), lines.data(), file.data(), nullptr};
    pid_t child = 0;
    if (posix_spawnp(&child, "wc", &actions, nullptr, args, environ) == 0) waitpid(child, nullptr, 0);
    posix_spawn_file_actions_destroy(&actions);
    return CpuSeconds(RUSAGE_CHILDREN) - before;
}

}  // namespace tally::bench
