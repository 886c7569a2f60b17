// Peak memory of every headless mode of the program on files whose texts are
// tens of megabytes: one receiver name of 50 MB, a description of 50 MB in
// lines of 1 MB, and an ordinary run of the same size for comparison. Each
// mode runs as a child of its own, as a user starts it; the figure is its
// peak resident size above the peak of `--help` (the program's own
// footprint, measured in the same run), as a multiple of the file's size,
// beside the allowance of 3 x the file + 64 MB. Medians with their spread
// over interleaved rounds.
//
//   bench_output_memory [PROGRAM] [ROUNDS]
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr double kMb = 1024.0 * 1024.0;

// Peak resident size of one run, in kB; -1 when it did not end well.
long PeakKb(const std::string& program, const std::vector<std::string>& args) {
    // Else the child would hand on what this process has not printed yet.
    std::fflush(stdout);
    const pid_t child = ::fork();
    if (child == 0) {
        if (std::freopen("/dev/null", "w", stdout) == nullptr || std::freopen("/dev/null", "w", stderr) == nullptr)
            ::_exit(126);
        std::vector<char*> argv{const_cast<char*>(program.c_str())};
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        ::execv(program.c_str(), argv.data());
        ::_exit(127);
    }
    int status = 0;
    rusage usage{};
    if (::wait4(child, &status, 0, &usage) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
    return usage.ru_maxrss;
}

void WriteRounds(std::ofstream& out, int firstRound, int rounds, const std::string& nameOfA) {
    for (int round = firstRound; round < firstRound + rounds; ++round) {
        for (int r = 0; r < 4; ++r) {
            const std::string name = r == 0 && round == firstRound ? nameOfA : "GPS" + std::string(1, char('A' + r));
            out << r + 1 << ',' << name << ',' << round << ",0,25.0," << 4123456.5 + round * 0.001 << ','
                << 512345.25 + r * 0.002 << ",310.5,0.02,0.03,,,,,,14,45000." << round % 10
                << ",0.01,,RTK fixed,1.5,3\n";
        }
    }
}

struct Input {
    const char* name;
    fs::path path;
};

std::vector<Input> MakeInputs(const fs::path& dir) {
    fs::create_directories(dir);
    std::vector<Input> inputs;
    {
        std::ofstream out(dir / "name50mb.csv", std::ios::binary);
        WriteRounds(out, 1, 10, std::string(50u << 20, 'N'));
        inputs.push_back({"one 50 MB receiver name", dir / "name50mb.csv"});
    }
    {
        std::ofstream out(dir / "desc50mb.csv", std::ios::binary);
        for (int i = 0; i < 50; ++i) out << ";Test Description: " << std::string(1u << 20, 'D') << "\n";
        WriteRounds(out, 1, 10, "GPSA");
        inputs.push_back({"a 50 MB description", dir / "desc50mb.csv"});
    }
    {
        std::ofstream out(dir / "plain50mb.csv", std::ios::binary);
        // About 105 bytes a line: 500,000 lines make 50 MB.
        WriteRounds(out, 1, 125000, "GPSA");
        inputs.push_back({"an ordinary 50 MB run", dir / "plain50mb.csv"});
    }
    return inputs;
}

struct Spread {
    double median, min, max;
};

Spread Of(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return {v[v.size() / 2], v.front(), v.back()};
}

}  // namespace

int main(int argc, char** argv) {
    const std::string program = argc > 1 ? argv[1] : "./tallyscope";
    const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;
    const fs::path dir = fs::temp_directory_path() / ("tally_bench_output_memory_" + std::to_string(::getpid()));
    const std::vector<Input> inputs = MakeInputs(dir);
    const std::string out = (dir / "out").string();

    struct Mode {
        const char* name;
        std::vector<std::string> args;  // FILE stands for the input
    };
    const Mode modes[] = {{"--report", {"--report", "FILE"}},
                          {"--json", {"--json", "FILE"}},
                          {"--html", {"--html", out + ".html", "FILE"}},
                          {"--export", {"--export", out, "FILE"}},
                          {"--follow", {"--follow", "FILE", "--for", "0"}}};

    std::printf("program %s, %d interleaved rounds; peak resident size above --help's, x the file (median, min-max)\n",
                program.c_str(), rounds);
    for (const Input& input : inputs) {
        const double size = static_cast<double>(fs::file_size(input.path));
        const double allowance = 3 * size + 64 * kMb;
        std::printf("\n%s (%.1f MB; allowance 3 x file + 64 MB = %.1f MB)\n", input.name, size / kMb, allowance / kMb);
        std::vector<std::vector<double>> above(std::size(modes)), absolute(std::size(modes));
        for (int round = 0; round < rounds; ++round) {
            const long baseKb = PeakKb(program, {"--help"});
            for (std::size_t m = 0; m < std::size(modes); ++m) {
                std::vector<std::string> args = modes[m].args;
                std::replace(args.begin(), args.end(), std::string("FILE"), input.path.string());
                const long kb = PeakKb(program, args);
                if (kb < 0 || baseKb < 0) {
                    std::printf("  %s failed\n", modes[m].name);
                    return 1;
                }
                above[m].push_back((kb - baseKb) * 1024.0 / size);
                absolute[m].push_back(kb * 1024.0);
            }
        }
        for (std::size_t m = 0; m < std::size(modes); ++m) {
            const Spread a = Of(above[m]);
            const Spread peak = Of(absolute[m]);
            std::printf(
                "  %-9s %6.1f MB peak = %.2f x the file above the footprint (%.2f-%.2f); %.2f of the allowance\n",
                modes[m].name, peak.median / kMb, a.median, a.min, a.max, peak.median / allowance);
        }
    }
    fs::remove_all(dir);
    return 0;
}
