// The plain-decimal fast path must give exactly what std::from_chars gives
// for every text it takes, wherever the text ends relative to the eight-byte
// steps, and take no text of another shape; the fixed-step path for short
// decimals exactly what the plain path gives.
#include <gtest/gtest.h>

#include <charconv>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <utility>

#include "common/text/plain_decimal.h"

namespace tally {
namespace {

// The shape by hand: sign, digits, at most one '.', 1..19 digits in all.
bool IsPlainShape(const std::string& s) {
    std::size_t i = (!s.empty() && (s[0] == '-' || s[0] == '+')) ? 1 : 0;
    int digits = 0, dots = 0;
    for (; i < s.size(); ++i) {
        if (s[i] >= '0' && s[i] <= '9')
            ++digits;
        else if (s[i] == '.' && dots == 0)
            ++dots;
        else
            return false;
    }
    return digits >= 1 && digits <= 19;
}

TEST(PlainDecimal, TakesExactlyThePlainShapeAndRoundsAsFromChars) {
    std::mt19937_64 rng(3);
    const char alphabet[] = "0123456789012345678901234567890123456789.-+eE, \x80/:";
    int taken = 0;
    for (int t = 0; t < 400000; ++t) {
        std::string s;
        if (t % 2 == 0) {
            if (rng() % 4 == 0) s += "-+"[rng() % 2];
            for (int k = static_cast<int>(rng() % 21); k > 0; --k) s += static_cast<char>('0' + rng() % 10);
            if (rng() % 3 != 0) s += '.';
            for (int k = static_cast<int>(rng() % 21); k > 0; --k) s += static_cast<char>('0' + rng() % 10);
        } else {
            for (int k = static_cast<int>(rng() % 26); k > 0; --k) s += alphabet[rng() % (sizeof alphabet - 1)];
        }
        // Digits right after the text must not be read as part of it.
        const std::string host = s + "12345678";
        double got = 0;
        const bool ok = ParsePlainDecimal(std::string_view(host.data(), s.size()), '.', got);
        if (ok) {
            ++taken;
            const std::size_t skip = s[0] == '+' ? 1 : 0;
            double want = 0;
            const auto r = std::from_chars(s.data() + skip, s.data() + s.size(), want, std::chars_format::fixed);
            ASSERT_TRUE(r.ec == std::errc() && r.ptr == s.data() + s.size()) << s;
            ASSERT_EQ(std::memcmp(&got, &want, sizeof got), 0) << s << ": " << got << " / " << want;
        } else {
            // Only a value past 2^53 in its digits may leave the plain shape
            // to the general path.
            if (IsPlainShape(s)) {
                std::uint64_t digits = 0;
                for (char c : s)
                    if (c >= '0' && c <= '9') digits = digits * 10 + static_cast<unsigned>(c - '0');
                ASSERT_GT(digits, std::uint64_t{1} << 53) << s;
            }
        }
    }
    EXPECT_GT(taken, 100000);
    double comma = 0;
    EXPECT_TRUE(ParsePlainDecimal("12,5", ',', comma));
    EXPECT_EQ(comma, 12.5);
    EXPECT_FALSE(ParsePlainDecimal("12.5", ',', comma));
}

// The fixed-step path must give the very double the plain path gives, for
// every text it takes, and take every text of its shape: sign, up to 7
// digits, a full stop and up to 8 digits.
bool IsShortShape(const std::string& s) {
    std::size_t i = (!s.empty() && (s[0] == '-' || s[0] == '+')) ? 1 : 0;
    int whole = 0, fraction = 0, dots = 0;
    for (; i < s.size(); ++i) {
        if (s[i] >= '0' && s[i] <= '9')
            ++(dots == 0 ? whole : fraction);
        else if (s[i] == '.' && dots == 0)
            ++dots;
        else
            return false;
    }
    return whole + fraction >= 1 && whole <= 7 && fraction <= 8;
}

// "" when ParseShortDecimal agrees with ParsePlainDecimal on `s`, which is
// followed by digits that must not be read.
std::string ShortDifference(const std::string& s) {
    const std::string host = s + "98765432";
    double got = 0, want = 0;
    const bool ok = ParseShortDecimal(host.data(), s.size(), got);
    if (ok != IsShortShape(s)) return s + (ok ? " taken" : " not taken");
    if (!ok) return {};
    if (!ParsePlainDecimal(s, '.', want)) return s + ": the plain path does not take it";
    if (std::memcmp(&got, &want, sizeof got) != 0) return s + ": " + std::to_string(got) + " / " + std::to_string(want);
    return {};
}

TEST(ShortDecimal, GivesThePlainPathsDoubleForEveryTextOfItsShape) {
    // Exhaustively: every integer below 10^6 with the point at each place
    // and after it, with and without a sign.
    for (std::uint32_t v = 0; v < 1000000; ++v) {
        const std::string digits = std::to_string(v);
        for (std::size_t at = 0; at <= digits.size(); ++at) {
            const std::string s = digits.substr(0, at) + "." + digits.substr(at);
            ASSERT_EQ(ShortDifference(s), "");
            if (v % 7 == 0) {
                ASSERT_EQ(ShortDifference("-" + s), "");
            }
        }
        ASSERT_EQ(ShortDifference(digits), "");
    }
    // Tricky decimals: the longest runs on both sides, halfway and nearly
    // halfway cases, leading and trailing zeros, and the shapes around it.
    for (const char* s :
         {"9999999.99999999", "0000000.00000000", "4123456.78912345", "0.1", "0.30000000", "1.00000005", "0.00000001",
          "9007199.25474099", "8388607.5", "45292.37500000", "-0", "-0.0", "+.5", "-.5", "5.", ".", "-", "+", "",
          "12345678", "12345678.5", "1.123456789", "1.2.3", "1e5", " 1", "1 ", "1,5", "--1", "0x10", "7.-1"})
        EXPECT_EQ(ShortDifference(s), "");
    std::mt19937_64 rng(5);
    for (int t = 0; t < 300000; ++t) {
        std::string s;
        if (rng() % 4 == 0) s += "-+"[rng() % 2];
        for (int k = static_cast<int>(rng() % 9); k > 0; --k) s += static_cast<char>('0' + rng() % 10);
        if (rng() % 4 != 0) s += '.';
        for (int k = static_cast<int>(rng() % 10); k > 0; --k) s += static_cast<char>('0' + rng() % 10);
        ASSERT_EQ(ShortDifference(s), "");
    }
}

// The short integers: what FastPlainInt's rules give, and nothing else.
TEST(ShortDecimal, IntegersGiveTheirValueAndTakeNothingElse) {
    const std::pair<const char*, std::int32_t> taken[] = {
        {"0", 0}, {"7", 7}, {"-7", -7}, {"+12", 12}, {"00000001", 1}, {"99999999", 99999999}, {"-99999999", -99999999}};
    for (const auto& [text, value] : taken) {
        const std::string host = std::string(text) + "12345678";
        std::int32_t got = -1;
        EXPECT_TRUE(ParseShortInt(host.data(), std::strlen(text), got)) << text;
        EXPECT_EQ(got, value) << text;
    }
    for (const char* text : {"", "-", "+", "123456789", "1.5", "1a", " 1", "1 ", "--1", "0x1"}) {
        const std::string host = std::string(text) + "12345678";
        std::int32_t got = 0;
        EXPECT_FALSE(ParseShortInt(host.data(), std::strlen(text), got)) << text;
    }
}

}  // namespace
}  // namespace tally
