/*
 * Builds synthetic result text: a description line, then rounds of four comma-separated lines, one
 * for each entry of a fixed receiver table. The randomness comes from one 64-bit state that each
 * draw advances, so adding, removing or reordering a draw changes the rest of the text for a given
 * seed. AppendRound derives the time stamp from the round count and leaves the lines to
 * AppendRoundAt, which appends to the caller's string without clearing it.
 */
#include "tools/result_generator.h"

#include <array>
#include <charconv>
#include <cmath>

namespace tally {
namespace {

struct Receiver {
    const char* name;
    double x, y, h;  // the fixed position it scatters around
    double noise;    // horizontal standard deviation, metres
};

// One name carries quotes, as some rig configurations write them.
constexpr std::array<Receiver, 4> kReceivers = {{
    {"Rover A", 4123456.789, 512345.678, 245.123, 0.008},
    {"Rover B", 4123456.812, 512345.655, 245.141, 0.012},
    {"\"Base Check\"", 4123456.770, 512345.690, 245.100, 0.010},
    {"Rover D", 4123456.801, 512345.702, 245.132, 0.020},
}};

// to_chars ignores the locale and writes a point before the decimals, which matters because commas
// separate the fields. It adds no terminator, so the text ends at res.ptr. The text must fit in 64
// characters; 4123456.789 takes 11.
void AppendFixed(std::string& out, double v, int decimals) {
    char buf[64];
    const auto res = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, decimals);
    out.append(buf, res.ptr);
}

void AppendInt(std::string& out, long long v) {
    // The longest value, -9223372036854775808, takes 20 characters.
    char buf[24];
    const auto res = std::to_chars(buf, buf + sizeof buf, v);
    out.append(buf, res.ptr);
}

}  // namespace

ResultGenerator::ResultGenerator(std::uint64_t seed, double startTime, double roundSeconds)
    : state_(seed), startTime_(startTime), roundSeconds_(roundSeconds) {}

// splitmix64: small, fast and the same everywhere, unlike the standard
// distributions, whose output differs between libraries.
std::uint64_t ResultGenerator::Next() {
    std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

// Keeps the top 53 bits, as many as a double holds exactly, and scales them by 2 to the power -53,
// so the result is at least 0 and below 1.
double ResultGenerator::Uniform() { return static_cast<double>(Next() >> 11) * 0x1.0p-53; }

// Box-Muller transform. Each call takes two draws and uses only the cosine half of the pair.
double ResultGenerator::Gauss() {
    // Zero is excluded because its logarithm is infinite.
    const double u1 = 1.0 - Uniform();  // (0, 1]
    const double u2 = Uniform();
    return std::sqrt(-2.0 * std::log(u1)) * std::cos(6.283185307179586 * u2);
}

std::string ResultGenerator::DescriptionLine() const {
    return ";Test Description: Rooftop pillar 3, open sky|RTK against local base, 90 s rounds\r\n";
}

void ResultGenerator::AppendRound(std::string& out) {
    // round_ still counts the rounds already written, so the first one falls exactly on
    // startTime_. Time is in days: with the defaults the second round is at 45292.375 + 90 /
    // 86400, about 45292.37604167. Multiplying instead of summing keeps rounding errors from
    // piling up.
    AppendRoundAt(out, startTime_ + static_cast<double>(round_) * roundSeconds_ / 86400.0);
}

void ResultGenerator::AppendRoundAt(std::string& out, double time) {
    ++round_;
    for (int r = 0; r < 4; ++r) {
        const Receiver& rx = kReceivers[r];
        const double luck = Uniform();
        const bool noFix = luck < 0.02;
        // A luck of 0.005 gives status 1, 0.015 gives 3, 0.98 gives 2 and 0.5 gives 0.
        const int status = noFix ? (luck < 0.01 ? 1 : 3) : (luck > 0.97 ? 2 : 0);
        double spread = rx.noise;
        if (noFix)
            spread = 2.5;
        else if (luck > 0.995)
            spread = 0.6;  // an outlier that still claims a fix
        const double hrms = 0.007 + 0.012 * Uniform();
        const double vrms = 0.012 + 0.018 * Uniform();

        AppendInt(out, r + 1);
        out += ',';
        out += rx.name;
        out += ',';
        AppendInt(out, round_);
        out += ',';
        AppendInt(out, status);
        out += ',';
        AppendFixed(out, noFix ? 180.0 : 6.0 + 4.0 * std::fabs(Gauss()) + 12.0 * Uniform(), 1);
        out += ',';
        AppendFixed(out, rx.x + spread * Gauss(), 3);
        out += ',';
        AppendFixed(out, rx.y + spread * Gauss(), 3);
        out += ',';
        AppendFixed(out, rx.h + 1.6 * spread * Gauss(), 3);
        out += ',';
        AppendFixed(out, hrms, 4);
        out += ',';
        AppendFixed(out, vrms, 4);
        out += ',';
        // Fields 10 to 14: PDOP, HDOP and VDOP, then two the viewer ignores.
        AppendFixed(out, 1.2 + Uniform(), 1);
        out += ',';
        AppendFixed(out, 0.7 + 0.5 * Uniform(), 1);
        out += ',';
        AppendFixed(out, 1.0 + 0.8 * Uniform(), 1);
        out += ",,,";
        AppendInt(out, 10 + static_cast<long long>(Next() % 15));
        out += ',';
        // The receivers are stamped 2 seconds apart, the fourth 6 seconds after the first.
        AppendFixed(out, time + r * 2.0 / 86400.0, 8);
        out += ',';
        // Some receivers leave the X and Y errors out now and then.
        if (Uniform() < 0.7) {
            AppendFixed(out, hrms * (0.6 + 0.2 * Uniform()), 4);
            out += ',';
            AppendFixed(out, hrms * (0.6 + 0.2 * Uniform()), 4);
        } else {
            // This comma and the one below leave both fields empty, so the line keeps its number
            // of fields.
            out += ',';
        }
        out += ',';
        out += noFix ? "No fix" : (status == 2 ? "RTK float" : "RTK fixed");
        out += ',';
        AppendFixed(out, 0.5 + 2.0 * Uniform(), 1);
        out += ',';
        AppendInt(out, round_ % 1000);
        out += "\r\n";
    }
}

std::string GenerateResultText(long long rounds, std::uint64_t seed) {
    ResultGenerator gen(seed);
    std::string text = gen.DescriptionLine();
    // 120 bytes a line is an estimate that only saves reallocations. A negative count is taken as
    // 0 here, and the loop then adds no round.
    text.reserve(text.size() + static_cast<std::size_t>(rounds > 0 ? rounds : 0) * 4 * 120);
    for (long long i = 0; i < rounds; ++i) gen.AppendRound(text);
    return text;
}

}  // namespace tally
