// The whole result file load (read, decode, parse, statistics, offsets,
// accuracy figures), by one thread and by one thread per core, both as the
// window loads (every line's details kept) and as --report and --json load
// (the figures only), and `tallyscope --report` as a whole process where
// the program was built beside this benchmark. Against two baselines on the
// same file in the same run: a plain C++ loop that splits lines and fields,
// converts every numeric field with std::from_chars and computes mean,
// standard deviation, minimum and maximum of the six measured quantities per
// receiver; and pandas reading the same columns and computing the same
// figures per receiver, where /usr/bin/python3 can import it, measured both
// around its work alone and as the whole process.
//
//   bench_load [FILE] [--lines N] [--runs R] [--load-only [--threads N] [--figures-only]]
//
// --load-only loads the file R times in this process and prints nothing
// else: for a profiler (--threads N: with N threads, 1 by default;
// --figures-only: the load of --report and --json).
//
// Without FILE a file of N data lines (default 1,000,000) is generated in
// the temp folder and removed afterwards. Every measurement runs in a child
// process of its own, so no run's memory or warm caches count towards
// another's peak; the runs of all of them are interleaved, so that each round
// sees the same machine, and the ratios are taken within a round.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "bench/bench_arguments.h"
#include "common/platform/platform.h"
#include "results/accuracy.h"
#include "results/follower.h"
#include "results/load.h"
#include "tools/generated_file.h"
#include "tools/result_generator.h"

namespace {

double Secs(const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6; }

rusage Usage() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage;
}
double CpuSeconds(const rusage& u) { return Secs(u.ru_utime) + Secs(u.ru_stime); }

struct Measure {
    bool ok = false;
    double wall = 0;     // seconds from start to end of the work
    double cpu = 0;      // user + system seconds of the work alone
    double system = 0;   // of which in the kernel
    double peakMb = 0;   // peak resident size of the process, 1e6 bytes
    double startMb = 0;  // resident size before the work began
    double check = 0;    // data lines read, so the runs can be compared
};

// Runs `work` in a forked child, measured from inside it.
Measure InChild(const std::function<double()>& work) {
    Measure m;
    int fds[2];
    if (pipe(fds) != 0) return m;
    std::fflush(stdout);
    const pid_t child = fork();
    if (child < 0) return m;
    if (child == 0) {
        close(fds[0]);
        Measure f;
        const rusage u0 = Usage();
        f.startMb = static_cast<double>(u0.ru_maxrss) * 1024.0 / 1e6;
        const auto t0 = std::chrono::steady_clock::now();
        f.check = work();
        f.wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        const rusage u1 = Usage();
        f.cpu = CpuSeconds(u1) - CpuSeconds(u0);
        f.system = Secs(u1.ru_stime) - Secs(u0.ru_stime);
        f.peakMb = static_cast<double>(u1.ru_maxrss) * 1024.0 / 1e6;
        f.ok = std::isfinite(f.check);
        const bool written = write(fds[1], &f, sizeof f) == static_cast<ssize_t>(sizeof f);
        _exit(written ? 0 : 1);
    }
    close(fds[1]);
    const bool got = read(fds[0], &m, sizeof m) == static_cast<ssize_t>(sizeof m);
    close(fds[0]);
    int status = 0;
    waitpid(child, &status, 0);
    m.ok = m.ok && got && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return m;
}

// --- The load ------------------------------------------------------------

// threads 0: as the program loads by default. `details` false: the load
// of an output that shows only figures (--report, --json).
double Load(const std::string& path, unsigned threads, bool details) {
    auto rs = std::make_unique<tally::tResultSet>();
    tally::LoadOptions options;
    options.follow = false;
    options.threads = threads;
    options.details = details;
    const tally::LoadOutcome outcome = tally::LoadInto(path, *rs, options);
    tally::LogLoadLines(outcome);
    if (!outcome.read) return NAN;
    double lines = 0;
    for (const tally::tStats& s : rs->StatX) lines += static_cast<double>(s.Pnt.size());
    return lines;
}

// --- The plain loop --------------------------------------------------------

struct Figures {
    double mean = 0, std = 0, min = 0, max = 0;
};

Figures FiguresOf(const std::vector<double>& v) {
    Figures f;
    if (v.empty()) return f;
    double sum = 0;
    f.min = f.max = v.front();
    for (const double x : v) {
        sum += x;
        f.min = std::min(f.min, x);
        f.max = std::max(f.max, x);
    }
    f.mean = sum / static_cast<double>(v.size());
    double squares = 0;
    for (const double x : v) squares += (x - f.mean) * (x - f.mean);
    f.std = std::sqrt(squares / static_cast<double>(v.size()));
    return f;
}

// What anyone would write first: the file read whole, split at line breaks
// and commas, every numeric field converted, the six quantities (fields 4
// to 9) kept per receiver and their figures computed at the end.
double PlainLoop(const std::string& path) {
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    std::string text(static_cast<std::size_t>(std::max<std::streamoff>(in.tellg(), 0)), '\0');
    in.seekg(0);
    in.read(text.data(), static_cast<std::streamsize>(text.size()));
    text.resize(static_cast<std::size_t>(std::max<std::streamsize>(in.gcount(), 0)));
    std::vector<double> values[4][6];
    std::vector<std::string_view> fields;
    double numbers[32];
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t end = text.find('\n', pos);
        if (end == std::string::npos) end = text.size();
        std::string_view line(text.data() + pos, end - pos);
        pos = end + 1;
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (line.empty() || line.front() == ';') continue;
        fields.clear();
        for (std::size_t start = 0;;) {
            const std::size_t comma = line.find(',', start);
            fields.push_back(
                line.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start));
            if (comma == std::string_view::npos) break;
            start = comma + 1;
        }
        if (fields.size() < 10) continue;
        for (std::size_t i = 0; i < fields.size() && i < 32; ++i) {
            numbers[i] = 0;
            if (i == 1 || i == 19 || fields[i].empty()) continue;  // the texts
            std::from_chars(fields[i].data(), fields[i].data() + fields[i].size(), numbers[i]);
        }
        const int r = static_cast<int>(numbers[0]) - 1;
        if (r < 0 || r > 3) continue;
        for (int q = 0; q < 6; ++q) values[r][q].push_back(numbers[4 + q]);
    }
    double lines = 0;
    for (auto& receiver : values) {
        lines += static_cast<double>(receiver[0].size());
        for (auto& quantity : receiver) {
            const Figures f = FiguresOf(quantity);
            if (!std::isfinite(f.mean + f.std + f.min + f.max)) return NAN;
        }
    }
    return lines;
}

// --- pandas ------------------------------------------------------------------

constexpr const char* kPython = "/usr/bin/python3";

// Reads the columns the load reads (fields 0 to 9 and 15 to 21), then the
// mean and standard deviation of the six quantities per receiver. CPU time is taken around
// that work only: the interpreter's start and the import are left out.
constexpr const char* kPandasScript = R"(
import resource, sys
import pandas as pd
import time
u0 = resource.getrusage(resource.RUSAGE_SELF)
t0 = time.monotonic()
df = pd.read_csv(sys.argv[1], header=None, comment=';', usecols=list(range(10)) + list(range(15, 22)))
figures = df.groupby(0)[[4, 5, 6, 7, 8, 9]].agg(['mean', 'std'])
wall = time.monotonic() - t0
u1 = resource.getrusage(resource.RUSAGE_SELF)
cpu = u1.ru_utime + u1.ru_stime - u0.ru_utime - u0.ru_stime
print(cpu, u1.ru_stime - u0.ru_stime, u0.ru_maxrss, u1.ru_maxrss, figures.shape[0], wall)
)";

bool PandasAvailable() {
    std::fflush(stdout);
    const pid_t child = fork();
    if (child == 0) {
        if (freopen("/dev/null", "w", stderr) == nullptr) _exit(2);
        execl(kPython, kPython, "-c", "import pandas", static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = 0;
    waitpid(child, &status, 0);
    return child > 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Waits for a child started at `t0`: its wall time, and its CPU time and
// peak memory as the kernel counts them for the whole process. `ok` says
// only that the child was waited for; `status` says how it ended.
Measure AwaitChild(pid_t child, std::chrono::steady_clock::time_point t0, int& status) {
    Measure m;
    rusage usage{};
    if (wait4(child, &status, 0, &usage) != child) return m;
    m.wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    m.cpu = CpuSeconds(usage);
    m.system = Secs(usage.ru_stime);
    m.peakMb = static_cast<double>(usage.ru_maxrss) * 1024.0 / 1e6;
    m.ok = true;
    return m;
}

// The work alone, as the script measures it, and the whole process (the
// interpreter's start and the import too), as the kernel counts it.
struct PandasMeasure {
    Measure work, whole;
};

PandasMeasure Pandas(const std::string& path) {
    PandasMeasure pm;
    Measure& m = pm.work;
    int fds[2];
    if (pipe(fds) != 0) return pm;
    std::fflush(stdout);
    const auto t0 = std::chrono::steady_clock::now();
    const pid_t child = fork();
    if (child < 0) return pm;
    if (child == 0) {
        close(fds[0]);
        dup2(fds[1], 1);
        execl(kPython, kPython, "-c", kPandasScript, path.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    close(fds[1]);
    std::string out;
    char buf[256];
    for (ssize_t n; (n = read(fds[0], buf, sizeof buf)) > 0;) out.append(buf, static_cast<std::size_t>(n));
    close(fds[0]);
    int status = 0;
    pm.whole = AwaitChild(child, t0, status);
    std::istringstream fields(out);
    double startKb = 0, peakKb = 0;
    int receivers = 0;
    fields >> m.cpu >> m.system >> startKb >> peakKb >> receivers >> m.wall;
    m.ok = static_cast<bool>(fields) && WIFEXITED(status) && WEXITSTATUS(status) == 0 && receivers == 4;
    m.startMb = startKb * 1024.0 / 1e6;
    m.peakMb = peakKb * 1024.0 / 1e6;
    pm.whole.ok = pm.whole.ok && m.ok;
    return pm;
}

// --- Whole processes -----------------------------------------------------------

// Runs the program with its arguments, output to /dev/null, and takes the
// CPU time and peak memory of the whole process from the kernel.
Measure WholeProcess(const std::vector<std::string>& args, const char* env = nullptr) {
    Measure m;
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    std::fflush(stdout);
    const auto t0 = std::chrono::steady_clock::now();
    const pid_t child = fork();
    if (child < 0) return m;
    if (child == 0) {
        if (freopen("/dev/null", "w", stdout) == nullptr) _exit(2);
        if (env != nullptr) putenv(const_cast<char*>(env));
        execv(argv[0], argv.data());
        _exit(127);
    }
    int status = 0;
    m = AwaitChild(child, t0, status);
    m.ok = m.ok && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return m;
}

// The program beside this benchmark in the build folder, or "".
std::string ProgramBeside(const char* name) {
    std::error_code ec;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) return {};
    const std::filesystem::path program = self.parent_path() / name;
    return std::filesystem::exists(program, ec) ? program.string() : std::string();
}

// --- Reporting ----------------------------------------------------------------

struct Spread {
    double median = 0, low = 0, high = 0;
};
Spread SpreadOf(std::vector<double> v) {
    if (v.empty()) return {};
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    const double median = n % 2 == 1 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
    return {median, v.front(), v.back()};
}

void PrintRow(const char* what, const std::vector<Measure>& runs, double mb) {
    std::vector<double> cpu, system, peak, wall;
    for (const Measure& m : runs) {
        cpu.push_back(m.cpu);
        system.push_back(m.system);
        peak.push_back(m.peakMb);
        wall.push_back(m.wall);
    }
    const Spread c = SpreadOf(cpu), s = SpreadOf(system), p = SpreadOf(peak), w = SpreadOf(wall);
    std::printf(
        "%-30s cpu %6.3f s (%.3f-%.3f; system %.3f) = %5.0f MB/s   wall %6.3f s (%.3f-%.3f)   peak %6.1f MB = "
        "%.2f x file (start %.1f MB)\n",
        what, c.median, c.low, c.high, s.median, mb / c.median, w.median, w.low, w.high, p.median, p.median / mb,
        runs.front().startMb);
}

// The ratio base / load of CPU time (or of wall time), taken within each
// round, so that each pair saw the same machine.
void PrintRatio(const char* what, const std::vector<Measure>& base, const std::vector<Measure>& load,
                const char* target, bool wall = false) {
    std::vector<double> ratios;
    for (std::size_t i = 0; i < base.size() && i < load.size(); ++i)
        ratios.push_back(wall ? base[i].wall / load[i].wall : base[i].cpu / load[i].cpu);
    const Spread s = SpreadOf(ratios);
    std::printf("%-40s %5.2f x (min %.2f, max %.2f over %zu rounds; target %s)\n", what, s.median, s.low, s.high,
                ratios.size(), target);
}

double LoadAverage() {
    double load[1] = {0};
    return getloadavg(load, 1) == 1 ? load[0] : NAN;
}

// The accuracy figures are computed once at the end of every load; their
// cost is set against a load of the same file in the same process.
void PrintAccuracyCost(const std::string& path) {
    InChild([&] {
        auto rs = std::make_unique<tally::tResultSet>();
        const double start = CpuSeconds(Usage());
        tally::LoadResultFile(path, *rs);
        const double loadCpu = CpuSeconds(Usage()) - start;
        std::vector<double> runs;
        for (int i = 0; i < 5; ++i) {
            const double t0 = CpuSeconds(Usage());
            tally::ComputeAccuracy(*rs);
            runs.push_back(CpuSeconds(Usage()) - t0);
        }
        const Spread s = SpreadOf(runs);
        std::printf("accuracy figures: %.1f ms (%.1f-%.1f) = %.1f %% of that load's %.3f s\n", s.median * 1e3,
                    s.low * 1e3, s.high * 1e3, 100 * s.median / loadCpu, loadCpu);
        std::fflush(stdout);
        return 0.0;
    });
}

}  // namespace

int main(int argc, char** argv) {
    std::string path;
    long long lines = 1000000;
    int runs = 5;
    bool loadOnly = false;
    bool figuresOnly = false;
    unsigned threads = 1;
    constexpr const char* kUsageLine =
        "bench_load [FILE] [--lines N] [--runs R] [--load-only [--threads N] [--figures-only]]";
    using tally::bench::PositiveArgument;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--load-only") {
            loadOnly = true;
        } else if (arg == "--figures-only") {
            figuresOnly = true;
        } else if (arg == "--lines" || arg == "--runs" || arg == "--threads") {
            const long long most = arg == "--lines" ? 1000000000000 : arg == "--runs" ? 1000 : tally::kMaxLoadThreads;
            const char* value = i + 1 < argc ? argv[i + 1] : nullptr;
            const bool taken = value != nullptr && ((arg == "--lines" && PositiveArgument(value, most, lines)) ||
                                                    (arg == "--runs" && PositiveArgument(value, most, runs)) ||
                                                    (arg == "--threads" && PositiveArgument(value, most, threads)));
            if (!taken) return tally::bench::ArgumentError("bench_load", kUsageLine, argv[i], value, most);
            ++i;
        } else if (!arg.empty() && arg[0] != '-' && path.empty()) {
            path = arg;
        } else {
            return tally::bench::ArgumentError("bench_load", kUsageLine, argv[i], nullptr, 0);
        }
    }
    bool generated = false;
    if (path.empty()) {
        path = (std::filesystem::temp_directory_path() / ("bench_load_" + std::to_string(getpid()) + ".csv")).string();
        std::cout << "generating " << lines << " data lines in " << path << " ..." << std::endl;
        tally::ResultGenerator gen(20240601);
        if (!tally::tools::WriteGeneratedFile(path, gen, (lines + 3) / 4)) {
            std::cerr << "cannot write " << path << "\n";
            return 1;
        }
        generated = true;
    }
    std::error_code ec;
    const double mb = static_cast<double>(std::filesystem::file_size(path, ec)) / 1e6;
    if (ec) {
        std::cerr << "cannot read " << path << ": " << ec.message() << "\n";
        return 1;
    }
    if (loadOnly) {
        for (int run = 0; run < runs; ++run) std::printf("%.0f data lines\n", Load(path, threads, !figuresOnly));
        if (generated) std::filesystem::remove(path, ec);
        return 0;
    }
    const bool pandas = PandasAvailable();
    const std::string program = ProgramBeside("tallyscope");
    // As the program's default: one thread per core this process may use.
    const unsigned cores = std::min(tally::platform::UsableCores(), tally::kMaxLoadThreads);
    std::printf(
        "file: %.1f MB; %d rounds of: the window's load and the figures-only load of --report and --json, each by "
        "one thread and by one thread per core (%u)%s, plain loop%s (medians and min-max)\nload average before: "
        "%.2f\n",
        mb, runs, cores, program.empty() ? "" : ", tallyscope --report (one thread, whole process)",
        pandas ? ", pandas" : "; pandas not importable by /usr/bin/python3, left out", LoadAverage());

    std::vector<Measure> one, all, report, reportAll, whole, plain, pd, pdWhole;
    bool failed = false;
    // Each round starts one measure later: the first of a round runs on
    // memory the last round's children just gave back, which on a virtual
    // machine costs more to touch again, and no measure should always be it.
    std::vector<std::function<void()>> measures = {
        [&] { one.push_back(InChild([&] { return Load(path, 1, true); })); },
        [&] { all.push_back(InChild([&] { return Load(path, cores, true); })); },
        [&] { report.push_back(InChild([&] { return Load(path, 1, false); })); },
        [&] { reportAll.push_back(InChild([&] { return Load(path, cores, false); })); },
        [&] { plain.push_back(InChild([&] { return PlainLoop(path); })); },
    };
    if (!program.empty())
        measures.emplace_back([&] {
            whole.push_back(WholeProcess({program, "--report", path}, "TALLY_LOAD_THREADS=1"));
        });
    if (pandas)
        measures.emplace_back([&] {
            const PandasMeasure m = Pandas(path);
            pd.push_back(m.work);
            pdWhole.push_back(m.whole);
        });
    for (int run = 0; run < runs && !failed; ++run) {
        for (std::size_t i = 0; i < measures.size(); ++i)
            measures[(i + static_cast<std::size_t>(run)) % measures.size()]();
        failed = !one.back().ok || !all.back().ok || !report.back().ok || !reportAll.back().ok ||
                 (!program.empty() && !whole.back().ok) || !plain.back().ok || (pandas && !pd.back().ok);
    }
    if (failed) {
        std::fprintf(stderr,
                     "a run failed (window load %d/%d, report load %d/%d, --report %d, plain loop %d, pandas %d)\n",
                     one.back().ok, all.back().ok, report.back().ok, reportAll.back().ok,
                     program.empty() ? 1 : whole.back().ok, plain.back().ok, pandas ? pd.back().ok : 1);
    } else {
        if (one.front().check != plain.front().check)
            std::printf("note: the plain loop read %.0f data lines, the load %.0f\n", plain.front().check,
                        one.front().check);
        PrintRow("window load, one thread", one, mb);
        PrintRow("window load, thread per core", all, mb);
        PrintRow("report load, one thread", report, mb);
        PrintRow("report load, thread per core", reportAll, mb);
        if (!program.empty()) PrintRow("tallyscope --report, 1 thread", whole, mb);
        PrintRow("plain loop (std::from_chars)", plain, mb);
        if (pandas) {
            PrintRow("pandas, the work alone", pd, mb);
            PrintRow("pandas, whole process", pdWhole, mb);
        }
        std::printf("CPU, one thread:\n");
        PrintRatio("  report load faster than plain loop", plain, report, ">= 2");
        if (!program.empty()) PrintRatio("  --report, whole process, faster than plain loop", plain, whole, ">= 2");
        if (pandas) {
            PrintRatio("  report load faster than pandas, work alone", pd, report, ">= 10");
            if (!program.empty())
                PrintRatio("  --report faster than pandas, both whole processes", pdWhole, whole, ">= 10");
        }
        PrintRatio("  window load faster than plain loop", plain, one, "-");
        if (pandas) PrintRatio("  window load faster than pandas, work alone", pd, one, "-");
        std::printf("wall:\n");
        PrintRatio("  window load, thread per core over one thread", all, one, "<= 0.6", true);
        PrintRatio("  report load, thread per core over one thread", reportAll, report, "<= 0.6", true);
        PrintRatio("  window load (threads) faster than plain loop", plain, all, "-", true);
        if (pandas) PrintRatio("  window load (threads) faster than pandas", pd, all, "-", true);
        auto peakOf = [&](const std::vector<Measure>& runs) {
            std::vector<double> peaks;
            for (const Measure& m : runs) peaks.push_back(m.peakMb);
            return SpreadOf(peaks).median / mb;
        };
        std::printf(
            "peak memory over file size (target <= 1.2): window load %.2f one thread, %.2f threads; report load "
            "%.2f, %.2f",
            peakOf(one), peakOf(all), peakOf(report), peakOf(reportAll));
        if (!program.empty()) std::printf("; --report %.2f", peakOf(whole));
        std::printf("\n");
        PrintAccuracyCost(path);
    }
    std::printf("load average after: %.2f\n", LoadAverage());
    if (generated) std::filesystem::remove(path, ec);
    return failed ? 1 : 0;
}
