// Plain decimals, the shape almost every number of a result file has: an
// optional sign and 1 to 19 digits with at most one decimal separator among
// or after them, nothing else, the digits' value at most 2^53. Such a text
// converts exactly with one division (both operands are exact doubles, so
// the quotient is correctly rounded, as std::from_chars rounds). Eight
// digits are taken at a time where the text is long enough.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace tally {
namespace plain_decimal {

// The digit run keeps its running figures in registers only when inlined.
#if defined(__GNUC__) || defined(__clang__)
#define TALLY_PLAIN_INLINE inline __attribute__((always_inline))
#else
#define TALLY_PLAIN_INLINE inline
#endif

inline std::uint64_t Load8(const char* p) {
    std::uint64_t v;
    std::memcpy(&v, p, 8);
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
    v = __builtin_bswap64(v);
#endif
    return v;
}

// The eight bytes from `i` on, the first in the lowest byte; bytes past the
// end of the text (n >= 8) come out as 0, which is no digit.
inline std::uint64_t Chunk(const char* p, std::size_t n, std::size_t i) {
    if (i + 8 <= n) return Load8(p + i);
    return Load8(p + n - 8) >> (8 * (8 - (n - i)));
}

// How many of the chunk's bytes, from the first, are digits.
inline int LeadingDigits(std::uint64_t w) {
    constexpr std::uint64_t k30 = 0x3030303030303030ull, k7F = 0x7F7F7F7F7F7F7F7Full, k76 = 0x7676767676767676ull,
                            k80 = 0x8080808080808080ull;
    const std::uint64_t x = w ^ k30;  // a digit's byte becomes 0..9
    const std::uint64_t other = (((x & k7F) + k76) | x) & k80;
    return other == 0 ? 8 : __builtin_ctzll(other) >> 3;
}

// The value of the first k (1..8) bytes of the chunk, all digits.
inline std::uint64_t DigitsValue(std::uint64_t w, int k) {
    if (k < 8) {
        const int shift = 8 * (8 - k);
        w = (w << shift) | (0x3030303030303030ull >> (64 - shift));  // leading '0's
    }
    w -= 0x3030303030303030ull;
    w = (w * 10) + (w >> 8);
    constexpr std::uint64_t mask = 0x000000FF000000FFull;
    constexpr std::uint64_t mul1 = 0x000F424000000064ull;  // 100 + (1000000 << 32)
    constexpr std::uint64_t mul2 = 0x0000271000000001ull;  // 1 + (10000 << 32)
    return (((w & mask) * mul1) + (((w >> 16) & mask) * mul2)) >> 32;
}

constexpr std::uint64_t kPow10Int[] = {1, 10, 100, 1000, 10000, 100000, 1000000, 10000000, 100000000};
constexpr double kPow10[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                             1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

// Reads a run of digits at p[i..n): adds them to `mantissa`, counts them
// in `digits`; false once more than 19 digits are met. A text of eight
// bytes or more is taken eight at a time (the last eight bytes, shifted,
// for its end); a shorter one byte by byte, which costs less for so few.
TALLY_PLAIN_INLINE bool DigitRun(const char* p, std::size_t n, std::size_t& i, std::uint64_t& mantissa, int& digits) {
    if (n >= 8) {
        while (i < n) {
            const std::uint64_t w = Chunk(p, n, i);
            const int k = LeadingDigits(w);
            if (k == 0) break;
            digits += k;
            if (digits > 19) return false;
            mantissa = mantissa * kPow10Int[k] + DigitsValue(w, k);
            i += static_cast<std::size_t>(k);
            if (k < 8) break;
        }
        return true;
    }
    for (; i < n && static_cast<unsigned char>(p[i] - '0') < 10; ++i) {
        mantissa = mantissa * 10 + static_cast<unsigned>(p[i] - '0');
        ++digits;
    }
    return true;  // under 8 bytes hold fewer than 19 digits
}

// DigitsValue for k of 1 to 8 digits: the bytes after them are shifted
// out after '0' is taken from every byte (a borrow only runs towards the
// later bytes), so no '0's need filling in.
TALLY_PLAIN_INLINE std::uint64_t DigitsValueShifted(std::uint64_t w, std::size_t k) {
    w = (w - 0x3030303030303030ull) << (64 - 8 * k);
    w = (w * 10) + (w >> 8);
    constexpr std::uint64_t mask = 0x000000FF000000FFull;
    constexpr std::uint64_t mul1 = 0x000F424000000064ull;
    constexpr std::uint64_t mul2 = 0x0000271000000001ull;
    return (((w & mask) * mul1) + (((w >> 16) & mask) * mul2)) >> 32;
}

// DigitsValueShifted for k of 0 to 8; no digits are worth 0.
TALLY_PLAIN_INLINE std::uint64_t DigitsValueOrZero(std::uint64_t w, std::size_t k) {
    return k == 0 ? 0 : DigitsValueShifted(w, k);
}

}  // namespace plain_decimal

// Bytes the padded conversions below may read from the start of a text,
// whatever its length.
constexpr std::size_t kPaddedReadBytes = 17;

// False for any other text, which then takes the general conversion.
inline bool ParsePlainDecimal(std::string_view s, char decimalSep, double& out) {
    using namespace plain_decimal;
    const char* p = s.data();
    const std::size_t n = s.size();
    if (n == 0) return false;
    std::size_t i = 0;
    const bool negative = p[0] == '-';
    if (p[0] == '-' || p[0] == '+') i = 1;
    std::uint64_t mantissa = 0;
    int digits = 0;
    if (!DigitRun(p, n, i, mantissa, digits)) return false;
    int fraction = 0;
    if (i < n && p[i] == decimalSep) {
        ++i;
        const int before = digits;
        if (!DigitRun(p, n, i, mantissa, digits)) return false;
        fraction = digits - before;
    }
    if (i != n || digits == 0 || mantissa > (std::uint64_t{1} << 53)) return false;
    double value = static_cast<double>(mantissa);
    if (fraction > 0) value /= kPow10[fraction];
    out = negative ? -value : value;
    return true;
}

// ParsePlainDecimal with '.' for the texts of up to 17 bytes whose integer
// and fraction digits each fit in one eight-byte load, for a text with
// kPaddedReadBytes readable from its start: no loop and no byte-by-byte
// tail. False for every other text, which ParsePlainDecimal then decides.
TALLY_PLAIN_INLINE bool TryPlainDecimalPadded(std::string_view s, double& out) {
    using namespace plain_decimal;
    const char* p = s.data();
    const std::size_t n = s.size();
    if (n == 0 || n > 17) return false;
    const std::size_t sign = (p[0] == '-' || p[0] == '+') ? 1 : 0;
    const std::size_t rem = n - sign;
    const std::uint64_t w0 = Load8(p + sign);
    const std::size_t k0 = std::min(static_cast<std::size_t>(LeadingDigits(w0)), rem);
    double value = 0;
    if (k0 == rem) {
        if (k0 == 0) return false;
        value = static_cast<double>(DigitsValueShifted(w0, k0));
    } else if (k0 < 8 && p[sign + k0] == '.') {
        const std::size_t rest = rem - k0 - 1;
        if (rest > 8) return false;
        const std::uint64_t w1 = Load8(p + sign + k0 + 1);
        if (static_cast<std::size_t>(LeadingDigits(w1)) < rest || k0 + rest == 0) return false;
        // At most 15 digits: the mantissa is exact, as ParsePlainDecimal's.
        // Up to eight, the full stop is cut out and the digits convert as one.
        std::uint64_t mantissa = 0;
        if (k0 + rest <= 8)
            mantissa = DigitsValueShifted((w0 & ((std::uint64_t{1} << (8 * k0)) - 1)) | (w1 << (8 * k0)), k0 + rest);
        else
            mantissa = DigitsValueOrZero(w0, k0) * kPow10Int[rest] + DigitsValueOrZero(w1, rest);
        value = static_cast<double>(mantissa);
        if (rest > 0) value /= kPow10[rest];
    } else {
        return false;
    }
    out = sign == 1 && p[0] == '-' ? -value : value;
    return true;
}

// ParsePlainDecimal with '.', for a text with kPaddedReadBytes readable
// from its start.
inline bool ParsePlainDecimalPadded(std::string_view s, double& out) {
    return TryPlainDecimalPadded(s, out) || ParsePlainDecimal(s, '.', out);
}

// An optional sign and 1 to 8 digits, for a text with kPaddedReadBytes
// readable from its start; false for any other text, which the caller
// converts the general way.
inline bool ParsePlainIntPadded(std::string_view s, std::int32_t& out) {
    using namespace plain_decimal;
    const char* p = s.data();
    const std::size_t n = s.size();
    if (n == 0) return false;
    const std::size_t sign = (p[0] == '-' || p[0] == '+') ? 1 : 0;
    const std::size_t rem = n - sign;
    if (rem == 0 || rem > 8) return false;
    const std::uint64_t w = Load8(p + sign);
    if (static_cast<std::size_t>(LeadingDigits(w)) < rem) return false;
    const auto value = static_cast<std::int32_t>(DigitsValueShifted(w, rem));
    out = p[0] == '-' ? -value : value;
    return true;
}

}  // namespace tally
