// Writes realistic result files.
//
//   gen_results --rounds N --out FILE [--seed S]
//       writes a file of N rounds (four lines each) after its description line.
//   gen_results --live --out FILE [--interval-ms 1000] [--seed S] [--seed-rounds N]
//       appends one round every interval until killed, flushing each round,
//       as the rig does while a test runs; a new file starts with its
//       description line and N rounds already run, stamped one interval
//       apart up to now, so the live rounds continue the same run.
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <thread>

#include "tools/generated_file.h"
#include "tools/result_generator.h"

namespace {

int Usage() {
    std::cerr << "usage: gen_results --rounds N --out FILE [--seed S]\n"
                 "       gen_results --live --out FILE [--interval-ms MS] [--seed S] [--seed-rounds N]\n";
    return 2;
}

bool ParseNumber(const char* text, long long& value) {
    char* end = nullptr;
    errno = 0;
    value = std::strtoll(text, &end, 10);
    return errno == 0 && end != text && *end == '\0' && value >= 0;
}

// Now as a day-based date-time in local time.
double NowDateTime() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    const double unixLocal = static_cast<double>(now) + static_cast<double>(local.tm_gmtoff);
    return unixLocal / 86400.0 + 25569.0;  // 25569: days from 1899-12-30 to 1970-01-01
}

int WriteFile(const std::string& out, long long rounds, std::uint64_t seed) {
    tally::ResultGenerator gen(seed);
    if (!tally::tools::WriteGeneratedFile(out, gen, rounds)) {
        std::cerr << "cannot write " << out << ": " << std::strerror(errno) << "\n";
        return 1;
    }
    return 0;
}

int Live(const std::string& out, long long intervalMs, std::uint64_t seed, long long seedRounds) {
    const bool fresh = !std::filesystem::exists(out);
    std::ofstream file(out, std::ios::binary | std::ios::app);
    if (!file) {
        std::cerr << "cannot write " << out << ": " << std::strerror(errno) << "\n";
        return 1;
    }
    tally::ResultGenerator gen(seed);
    std::string round;
    if (fresh) {
        // The rounds already run end one interval before the first live one,
        // so stamps and round numbers carry on without a jump.
        round = gen.DescriptionLine();
        const double interval = static_cast<double>(intervalMs) / 86400000.0;
        const double now = NowDateTime();
        for (long long i = seedRounds; i > 0; --i) gen.AppendRoundAt(round, now - static_cast<double>(i) * interval);
        file << round << std::flush;
    }
    auto next = std::chrono::steady_clock::now();
    for (;;) {
        round.clear();
        gen.AppendRoundAt(round, NowDateTime());
        file.write(round.data(), static_cast<std::streamsize>(round.size()));
        file.flush();
        if (!file) {
            std::cerr << "cannot write " << out << "\n";
            return 1;
        }
        next += std::chrono::milliseconds(intervalMs);
        std::this_thread::sleep_until(next);
    }
}

}  // namespace

int main(int argc, char** argv) {
    std::string out;
    long long rounds = -1, seed = 1, intervalMs = 1000, seedRounds = 0;
    bool live = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool hasValue = i + 1 < argc;
        if (arg == "--live") {
            live = true;
        } else if (arg == "--out" && hasValue) {
            out = argv[++i];
        } else if (arg == "--rounds" && hasValue) {
            if (!ParseNumber(argv[++i], rounds)) return Usage();
        } else if (arg == "--seed" && hasValue) {
            if (!ParseNumber(argv[++i], seed)) return Usage();
        } else if (arg == "--seed-rounds" && hasValue) {
            if (!ParseNumber(argv[++i], seedRounds)) return Usage();
        } else if (arg == "--interval-ms" && hasValue) {
            if (!ParseNumber(argv[++i], intervalMs) || intervalMs == 0) return Usage();
        } else {
            return Usage();
        }
    }
    if (out.empty() || live == (rounds >= 0) || (seedRounds > 0 && !live)) return Usage();
    const auto s = static_cast<std::uint64_t>(seed);
    return live ? Live(out, intervalMs, s, seedRounds) : WriteFile(out, rounds, s);
}
