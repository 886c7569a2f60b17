// The plain-decimal fast path must give exactly what std::from_chars gives
// for every text it takes, wherever the text ends relative to the eight-byte
// steps, and take no text of another shape.
#include <gtest/gtest.h>

#include <charconv>
#include <cstring>
#include <random>
#include <string>

#include "common/text/numbers.h"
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

// The padded forms read past the text's end: digits there, or a full stop,
// must change nothing, and each must agree with its general form on every
// text, taken or not.
TEST(PlainDecimal, PaddedFormsAgreeWithTheGeneralOnes) {
    std::mt19937_64 rng(5);
    const char alphabet[] = "0123456789012345678901234567890123456789.-+e, ";
    for (int t = 0; t < 200000; ++t) {
        std::string s;
        for (int k = static_cast<int>(rng() % 20); k > 0; --k) s += alphabet[rng() % (sizeof alphabet - 1)];
        for (const char* after : {"12345678901234567890", ".5.5.5.5.5.5.5.5.5.5", ",,,,,,,,,,,,,,,,,,,,"}) {
            const std::string host = s + after;
            const std::string_view text(host.data(), s.size());
            double want = -1, got = -1;
            const bool plain = ParsePlainDecimal(text, '.', want);
            ASSERT_EQ(ParsePlainDecimalPadded(text, got), plain) << s;
            if (plain) {
                ASSERT_EQ(std::memcmp(&got, &want, sizeof got), 0) << s;
            }
            std::int32_t whole = 0;
            if (ParsePlainIntPadded(text, whole)) {
                ASSERT_EQ(whole, ParseFileInt(s)) << s;
            } else {
                // Only texts that are no short plain integer go the general way.
                const std::size_t sign = !s.empty() && (s[0] == '-' || s[0] == '+') ? 1 : 0;
                const bool digits = s.size() > sign && s.find_first_not_of("0123456789", sign) == std::string::npos;
                ASSERT_FALSE(digits && s.size() - sign <= 8) << s;
            }
        }
    }
}

}  // namespace
}  // namespace tally
