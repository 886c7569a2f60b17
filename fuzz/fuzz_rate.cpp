// Inputs per CPU second of the load target's body against the full check
// (grid and report for every input, as the target ran before), over the kept
// inputs, in alternating rounds so both see the same machine.
#include <algorithm>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "fuzz/targets.h"

namespace fs = std::filesystem;

namespace {

double CpuSeconds() { return static_cast<double>(std::clock()) / CLOCKS_PER_SEC; }

double Rate(void (*body)(const std::uint8_t*, std::size_t), const std::vector<std::string>& inputs, int passes) {
    const double start = CpuSeconds();
    for (int p = 0; p < passes; ++p)
        for (const std::string& in : inputs) body(reinterpret_cast<const std::uint8_t*>(in.data()), in.size());
    return static_cast<double>(inputs.size()) * passes / (CpuSeconds() - start);
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> inputs;
    for (int a = 1; a < argc; ++a) {
        std::error_code ec;
        for (const auto& entry : fs::directory_iterator(argv[a], ec)) {
            std::ifstream in(entry.path(), std::ios::binary);
            inputs.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        }
    }
    if (inputs.empty()) {
        std::fprintf(stderr, "usage: fuzz_rate CORPUS_DIR...\n");
        return 2;
    }
    std::vector<double> fast, full;
    for (int round = 0; round < 5; ++round) {
        fast.push_back(Rate(tally::fuzz::LoadOne, inputs, 3));
        full.push_back(Rate(tally::fuzz::LoadWithReportOne, inputs, 1));
    }
    std::sort(fast.begin(), fast.end());
    std::sort(full.begin(), full.end());
    std::printf("%zu inputs; inputs per CPU second, median [min, max] of 5 rounds\n", inputs.size());
    std::printf("load target now:          %8.0f [%8.0f, %8.0f]\n", fast[2], fast[0], fast[4]);
    std::printf("with grid and report:     %8.0f [%8.0f, %8.0f]\n", full[2], full[0], full[4]);
    std::printf("ratio (median):           %8.2f\n", fast[2] / full[2]);
    return 0;
}
