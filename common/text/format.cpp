#include "common/text/format.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>

#include "common/text/fields.h"
#include "common/text/number_format.h"
#include "common/text/utf8.h"

namespace tally {

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

std::string ReplaceDot(std::string s) {
    const std::string& dec = DecimalSep();
    if (dec.empty() || dec == ".") return s;
    const std::size_t pos = s.find('.');
    if (pos != std::string::npos) s.replace(pos, 1, dec);
    return s;
}

}  // namespace

// Fixed notation rounded at the coarser of `decimals` places and 18
// significant digits (exact ties to the even digit), then padded with zeros
// to `decimals` places. Choices
// where fixed notation has nothing sensible to say: decimals are limited to
// 0..18; an integer part of more than 18 digits is written in exponent form
// with 18 significant digits ("1.00000000000000000E+308"); non-finite values
// are "NAN", "INF" and "-INF"; a value that rounds to zero has no minus sign.
std::string FloatStr(double value, int decimals) {
    if (std::isnan(value)) return "NAN";
    if (std::isinf(value)) return value < 0 ? "-INF" : "INF";
    decimals = std::clamp(decimals, 0, 18);

    // 18 significant digits: d.ddddddddddddddddde[+-]x
    std::array<char, 64> sci{};
    auto r = std::to_chars(sci.data(), sci.data() + sci.size(), value, std::chars_format::scientific, 17);
    const std::string_view sciText(sci.data(), static_cast<std::size_t>(r.ptr - sci.data()));
    const std::size_t ePos = sciText.find('e');
    int exponent = 0;
    std::from_chars(sciText.data() + ePos + 1 + (sciText[ePos + 1] == '+' ? 1 : 0), sciText.data() + sciText.size(),
                    exponent);

    std::string out;
    if (exponent >= 18) {
        out.assign(sciText.substr(0, ePos));
        out += 'E';
        out += '+';
        out += std::to_string(exponent);
        return ReplaceDot(std::move(out));
    }

    if (exponent + 1 + decimals <= 18) {
        std::array<char, 64> fixed{};
        r = std::to_chars(fixed.data(), fixed.data() + fixed.size(), value, std::chars_format::fixed, decimals);
        out.assign(fixed.data(), r.ptr);
    } else {
        // Rounding at 18 significant digits is coarser; lay those digits out.
        // Here 0 <= exponent < 18, so all of them fall within the decimals.
        std::string digits;
        const std::size_t mantStart = sciText[0] == '-' ? 1 : 0;
        for (std::size_t i = mantStart; i < ePos; ++i)
            if (IsDigit(sciText[i])) digits += sciText[i];
        if (mantStart == 1) out += '-';
        const std::size_t intLen = static_cast<std::size_t>(exponent) + 1;  // 0 <= exponent < 18 here
        out.append(digits, 0, intLen);
        if (decimals > 0) {
            out += '.';
            std::string frac = digits.substr(intLen);
            frac.resize(static_cast<std::size_t>(decimals), '0');
            out += frac;
        }
    }
    if (out[0] == '-' && out.find_first_of("123456789") == std::string::npos) out.erase(0, 1);
    return ReplaceDot(std::move(out));
}

std::string IntStr(std::int64_t value) {
    std::array<char, 24> buf{};
    const auto r = std::to_chars(buf.data(), buf.data() + buf.size(), value);
    return std::string(buf.data(), r.ptr);
}

std::string GroupDigits(std::string_view text) {
    const std::string_view t = TrimView(text);
    if (t.empty()) return {};
    const std::string allowed = "0123456789+-" + DecimalSep();
    for (std::size_t i = 0; i < t.size();) {
        char32_t cp;
        i += DecodeUtf8At(t, i, cp);
        if (!HasChar(cp, allowed)) return std::string(t);
    }

    std::string_view rest = t;
    const bool negative = rest.front() == '-';
    if (negative) rest.remove_prefix(1);
    const std::string& dec = DecimalSep();
    const std::size_t sepPos = dec.empty() ? std::string_view::npos : rest.find(dec);
    const std::string_view before = rest.substr(0, sepPos);
    const std::string_view after =
        sepPos == std::string_view::npos ? std::string_view() : rest.substr(sepPos + dec.size());
    const std::string& thou = ThousandSep();

    std::string out;
    if (negative) out += '-';
    // Groups of the integer part count from the right end.
    const std::size_t beforeCount = CharCount(before);
    std::size_t k = 0;
    for (std::size_t i = 0; i < before.size(); ++k) {
        if (k > 0 && (beforeCount - k) % 3 == 0) out += thou;
        const std::size_t len = Utf8CharLengthAt(before, i);
        out.append(before.substr(i, len));
        i += len;
    }
    if (sepPos != std::string_view::npos) {
        out += dec;
        // Groups of the decimals count from the left end.
        k = 0;
        for (std::size_t i = 0; i < after.size(); ++k) {
            if (k > 0 && k % 3 == 0) out += thou;
            const std::size_t len = Utf8CharLengthAt(after, i);
            out.append(after.substr(i, len));
            i += len;
        }
    }
    return out;
}

std::string FloatStrGrouped(double value, int decimals) { return GroupDigits(FloatStr(value, decimals)); }
std::string IntStrGrouped(std::int64_t value) { return GroupDigits(IntStr(value)); }

}  // namespace tally
