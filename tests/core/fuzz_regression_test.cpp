// Replays every seed and every input a fuzzer ever found through the fuzz
// target bodies, so each stays a case of the normal (and sanitised) suite.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <unistd.h>

#include "fuzz/targets.h"

namespace fs = std::filesystem;

namespace {

struct Target {
    const char* name;
    void (*body)(const std::uint8_t*, std::size_t);
};

// The bodies abort on a broken property; the name of the input then goes to
// stderr, which the abort would otherwise leave unknown.
char gReplaying[4096];

extern "C" void ReportInputAndDie(int sig) {
    const char prefix[] = "\nfuzz input that failed: ";
    (void)!::write(2, prefix, sizeof prefix - 1);
    (void)!::write(2, gReplaying, std::strlen(gReplaying));
    (void)!::write(2, "\n", 1);
    std::signal(sig, SIG_DFL);
    std::raise(sig);
}

std::vector<fs::path> InputsOf(const char* target) {
    std::vector<fs::path> files;
    for (const char* kind : {"corpus", "regressions"}) {
        const fs::path dir = fs::path(TALLY_FUZZ_DIR) / kind / target;
        if (!fs::is_directory(dir)) continue;
        for (const auto& entry : fs::directory_iterator(dir))
            if (entry.is_regular_file()) files.push_back(entry.path());
    }
    return files;
}

class FuzzReplay : public ::testing::TestWithParam<Target> {};

TEST_P(FuzzReplay, EveryKeptInputPasses) {
    const std::vector<fs::path> inputs = InputsOf(GetParam().name);
    // An empty list would mean the folder moved and nothing was replayed.
    ASSERT_FALSE(inputs.empty()) << "no inputs below " << TALLY_FUZZ_DIR << " for " << GetParam().name;

    auto* previous = std::signal(SIGABRT, ReportInputAndDie);
    for (const fs::path& path : inputs) {
        std::snprintf(gReplaying, sizeof gReplaying, "%s", path.string().c_str());
        std::ifstream in(path, std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        GetParam().body(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
    }
    std::signal(SIGABRT, previous);
}

INSTANTIATE_TEST_SUITE_P(Targets, FuzzReplay,
                         ::testing::Values(Target{"load", tally::fuzz::LoadWithReportOne},
                                           Target{"ini", tally::fuzz::IniOne},
                                           Target{"settings", tally::fuzz::SettingsCycleOne},
                                           Target{"numbers", tally::fuzz::NumbersOne}),
                         [](const ::testing::TestParamInfo<Target>& info) { return std::string(info.param.name); });

}  // namespace
