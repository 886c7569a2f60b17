// Realistic result files for demos, benchmarks and tests: four receivers
// with a few centimetres of noise around fixed positions, some outliers and
// rounds without a fix, time stamps advancing per round. The same seed gives
// the same text on every machine.
#pragma once

#include <cstdint>
#include <string>

namespace tally {

class ResultGenerator {
public:
    explicit ResultGenerator(std::uint64_t seed, double startTime = 45292.375, double roundSeconds = 90);

    // ";Test Description:" line, ended by CR LF.
    std::string DescriptionLine() const;
    // Appends the four lines of the next round, each ended by CR LF.
    void AppendRound(std::string& out);
    // As AppendRound, with the round stamped at `time` instead of the
    // generator's own clock.
    void AppendRoundAt(std::string& out, double time);
    long long RoundsWritten() const { return round_; }

private:
    double Uniform();
    double Gauss();
    std::uint64_t Next();

    std::uint64_t state_;
    double startTime_;
    double roundSeconds_;
    long long round_ = 0;
};

// A whole file: the description line and `rounds` rounds of four lines.
std::string GenerateResultText(long long rounds, std::uint64_t seed);

}  // namespace tally
