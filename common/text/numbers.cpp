#include "common/text/numbers.h"

#include <array>
#include <charconv>
#include <cstring>
#include <system_error>

#include "common/text/fields.h"
#include "common/text/number_format.h"
#include "common/text/plain_decimal.h"

namespace tally {

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Text assembled on the stack while it fits, on the heap beyond. Keeps the
// number parsers free of allocation for ordinary fields.
class Scratch {
public:
    void Append(std::string_view s) {
        if (!big_.empty() || n_ + s.size() > sizeof(small_)) {
            if (big_.empty()) big_.assign(small_, n_);
            big_.append(s);
            return;
        }
        std::memcpy(small_ + n_, s.data(), s.size());
        n_ += s.size();
    }
    void Append(char c) { Append(std::string_view(&c, 1)); }
    std::string_view View() const { return big_.empty() ? std::string_view(small_, n_) : std::string_view(big_); }

private:
    char small_[128];
    std::size_t n_ = 0;
    std::string big_;
};

// `text` without any thousand separator. Returns `text` itself when it holds
// none, which is the common case.
std::string_view WithoutThousands(std::string_view text, const NumberFormat& format, Scratch& scratch,
                                  std::string& heap) {
    const std::string& sep = format.thousandSep;
    if (sep.empty()) return text;
    std::size_t pos = text.find(sep);
    if (pos == std::string_view::npos) return text;
    std::size_t from = 0;
    while (pos != std::string_view::npos) {
        scratch.Append(text.substr(from, pos - from));
        from = pos + sep.size();
        pos = text.find(sep, from);
    }
    scratch.Append(text.substr(from));
    std::string_view once = scratch.View();
    // Removal can only join a new separator out of invalid UTF-8 around a
    // multi-byte one; the general routine handles that rare case.
    if (once.find(sep) == std::string_view::npos) return once;
    heap = ReplaceAll(text, sep, "");
    return heap;
}

bool StartsWithSep(std::string_view s, std::size_t i, const std::string& sep) {
    return !sep.empty() && s.substr(i).starts_with(sep);
}

// The float conversion: blanks, optional sign, digits with at most one
// decimal separator (at least one digit), optional exponent, blanks. An
// overflow fails; an underflow gives the nearest value (zero or denormal).
bool ConvertFloat(std::string_view s, const NumberFormat& format, double& out) {
    const std::string& dec = format.decimalSep;
    const std::size_t n = s.size();
    std::size_t i = 0;
    while (i < n && s[i] == ' ') ++i;
    bool negative = false;
    if (i < n && (s[i] == '+' || s[i] == '-')) {
        negative = s[i] == '-';
        ++i;
    }
    const std::size_t numStart = i;
    std::size_t sepPos = std::string_view::npos;
    std::size_t digits = 0;
    // For telling an overflow from an underflow.
    bool seenNonZero = false;
    long long intDigits = 0;
    long long fracZeros = 0;
    while (i < n) {
        if (IsDigit(s[i])) {
            ++digits;
            if (sepPos == std::string_view::npos) {
                if (seenNonZero || s[i] != '0') {
                    seenNonZero = true;
                    ++intDigits;
                }
            } else if (!seenNonZero) {
                if (s[i] == '0')
                    ++fracZeros;
                else
                    seenNonZero = true;
            }
            ++i;
        } else if (sepPos == std::string_view::npos && StartsWithSep(s, i, dec)) {
            sepPos = i;
            i += dec.size();
        } else {
            break;
        }
    }
    if (digits == 0) return false;
    long long exponent = 0;
    if (i < n && (s[i] == 'e' || s[i] == 'E')) {
        ++i;
        bool expNeg = false;
        if (i < n && (s[i] == '+' || s[i] == '-')) {
            expNeg = s[i] == '-';
            ++i;
        }
        const std::size_t expDigits = i;
        while (i < n && IsDigit(s[i])) {
            if (exponent < (1LL << 40)) exponent = exponent * 10 + (s[i] - '0');
            ++i;
        }
        if (i == expDigits) return false;
        if (expNeg) exponent = -exponent;
    }
    const std::size_t numEnd = i;
    while (i < n && s[i] == ' ') ++i;
    if (i != n) return false;

    std::string_view number = s.substr(numStart, numEnd - numStart);
    Scratch normalised;
    if (sepPos != std::string_view::npos && dec != ".") {
        normalised.Append(s.substr(numStart, sepPos - numStart));
        normalised.Append('.');
        normalised.Append(s.substr(sepPos + dec.size(), numEnd - sepPos - dec.size()));
        number = normalised.View();
    }
    double value = 0;
    const auto [ptr, ec] =
        std::from_chars(number.data(), number.data() + number.size(), value, std::chars_format::general);
    if (ec == std::errc::result_out_of_range) {
        // The decimal exponent of the first non-zero digit.
        const long long leadExp = (intDigits > 0 ? intDigits - 1 : -(fracZeros + 1)) + exponent;
        if (leadExp > 0) return false;
        value = 0;
    } else if (ec != std::errc() || ptr != number.data() + number.size()) {
        return false;
    }
    out = negative ? -value : value;
    return true;
}

// The shape almost every field of a result file has (plain_decimal.h),
// many times faster than the general path, which gives the same value for
// these texts.
bool FastPlainDecimal(std::string_view s, const NumberFormat& format, double& out) {
    return format.decimalSep.size() == 1 && ParsePlainDecimal(s, format.decimalSep[0], out);
}

// Plain decimal integers (optional sign, up to nine digits) convert without
// the cleaning steps, which would leave such a text unchanged anyway.
bool FastPlainInt(std::string_view s, std::int32_t& out) {
    if (s.empty() || s.size() > 10) return false;
    std::size_t i = 0;
    const bool negative = s[0] == '-';
    if (s[0] == '-' || s[0] == '+') i = 1;
    if (i == s.size() || s.size() - i > 9) return false;
    std::int32_t value = 0;
    for (; i < s.size(); ++i) {
        const char c = s[i];
        if (c < '0' || c > '9') return false;
        value = value * 10 + (c - '0');
    }
    out = negative ? -value : value;
    return true;
}

using CharSet = std::array<bool, 256>;

constexpr CharSet MakeSet(std::string_view chars) {
    CharSet set{};
    for (char c : chars) set[static_cast<unsigned char>(c)] = true;
    return set;
}

constexpr CharSet kIntegerChars = MakeSet("$+-0123456789ABCDEFabcdef");
constexpr CharSet kFloatChars = MakeSet("+-0123456789");

// Longest leading run of characters in `set`, plus the decimal separator
// when `decimalSep` is given.
std::string_view LeadingRun(std::string_view s, const CharSet& set, const std::string* decimalSep) {
    std::size_t i = 0;
    while (i < s.size()) {
        if (set[static_cast<unsigned char>(s[i])]) {
            ++i;
        } else if (decimalSep != nullptr && StartsWithSep(s, i, *decimalSep)) {
            i += decimalSep->size();
        } else {
            break;
        }
    }
    return s.substr(0, i);
}

std::string_view IntegerRun(std::string_view text, const NumberFormat& format, Scratch& scratch, std::string& heap) {
    return LeadingRun(WithoutThousands(TrimView(text), format, scratch, heap), kIntegerChars, nullptr);
}

std::string_view FloatRun(std::string_view text, const NumberFormat& format, Scratch& scratch, std::string& heap) {
    return LeadingRun(WithoutThousands(TrimView(text), format, scratch, heap), kFloatChars, &format.decimalSep);
}

// Optional sign, then decimal digits or "$" and hexadecimal digits; anything
// else, or a value outside the 32-bit range, gives 0.
std::int32_t ConvertInt(std::string_view s) {
    bool negative = false;
    std::size_t i = 0;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
        negative = s[i] == '-';
        ++i;
    }
    int base = 10;
    if (i < s.size() && s[i] == '$') {
        base = 16;
        ++i;
    }
    if (i == s.size()) return 0;
    std::uint64_t magnitude = 0;
    const char* end = s.data() + s.size();
    const auto [ptr, ec] = std::from_chars(s.data() + i, end, magnitude, base);
    if (ec != std::errc() || ptr != end) return 0;
    if (negative) {
        if (magnitude > 2147483648ULL) return 0;
        return static_cast<std::int32_t>(-static_cast<std::int64_t>(magnitude));
    }
    if (magnitude > 2147483647ULL) return 0;
    return static_cast<std::int32_t>(magnitude);
}

std::int32_t ParseIntWith(std::string_view text, const NumberFormat& format) {
    std::int32_t fast = 0;
    if (FastPlainInt(text, fast)) return fast;
    Scratch scratch;
    std::string heap;
    return ConvertInt(IntegerRun(text, format, scratch, heap));
}

bool TryParseFloatWith(std::string_view text, const NumberFormat& format, double& value) {
    if (FastPlainDecimal(text, format, value)) return true;
    Scratch scratch;
    std::string heap;
    return ConvertFloat(WithoutThousands(text, format, scratch, heap), format, value);
}

double ParseFloatDefWith(std::string_view text, const NumberFormat& format, double def) {
    double fast = 0;
    if (FastPlainDecimal(text, format, fast)) return fast;
    Scratch scratch;
    std::string heap;
    const std::string_view run = FloatRun(text, format, scratch, heap);
    double value = 0;
    if (run.empty() || !ConvertFloat(run, format, value)) return def;
    return value;
}

// The result file's own way of writing a number: a full stop as the decimal
// point and no grouping, whatever locale the rig or the desk runs in.
const NumberFormat kFileFormat{".", ""};

// Optional sign, digits with at most one full stop among or after them (at
// least one digit), optional exponent; nothing else.
bool IsFileNumber(std::string_view s) {
    std::size_t i = 0;
    const std::size_t n = s.size();
    if (i < n && (s[i] == '+' || s[i] == '-')) ++i;
    std::size_t digits = 0;
    while (i < n && IsDigit(s[i])) {
        ++i;
        ++digits;
    }
    if (i < n && s[i] == '.') {
        ++i;
        while (i < n && IsDigit(s[i])) {
            ++i;
            ++digits;
        }
    }
    if (digits == 0) return false;
    if (i < n && (s[i] == 'e' || s[i] == 'E')) {
        ++i;
        if (i < n && (s[i] == '+' || s[i] == '-')) ++i;
        const std::size_t expStart = i;
        while (i < n && IsDigit(s[i])) ++i;
        if (i == expStart) return false;
    }
    return i == n;
}

// A result file field and the rules it is read by: the file's own format
// when it is written that way, else the user's locale.
struct FileNumberText {
    std::string_view text;
    const NumberFormat* format;
};

FileNumberText ClassifyFileNumber(std::string_view text) {
    const NumberFormat& locale = CurrentNumberFormat();
    const std::string_view trimmed = TrimView(text);
    if (IsFileNumber(trimmed)) return {text, &kFileFormat};
    // Where the decimal separator is a comma, a writer that follows the
    // locale has to quote its decimals to keep them in one field.
    if (locale.decimalSep == "," && trimmed.size() >= 2 && trimmed.front() == '"' && trimmed.back() == '"') {
        const std::string_view inner = trimmed.substr(1, trimmed.size() - 2);
        return {inner, IsFileNumber(TrimView(inner)) ? &kFileFormat : &locale};
    }
    return {text, &locale};
}

}  // namespace

std::string IntegerText(std::string_view text) {
    Scratch scratch;
    std::string heap;
    return std::string(IntegerRun(text, CurrentNumberFormat(), scratch, heap));
}

std::string FloatText(std::string_view text) {
    Scratch scratch;
    std::string heap;
    return std::string(FloatRun(text, CurrentNumberFormat(), scratch, heap));
}

std::int32_t ParseInt(std::string_view text) { return ParseIntWith(text, CurrentNumberFormat()); }

std::int32_t ParseIntDef(std::string_view text, std::int32_t def) { return text.empty() ? def : ParseInt(text); }

bool TryParseFloat(std::string_view text, double& value) {
    return TryParseFloatWith(text, CurrentNumberFormat(), value);
}

double ParseFloat(std::string_view text) {
    double value = 0;
    if (!TryParseFloat(text, value))
        throw ConversionError("'" + std::string(text.substr(0, 64)) + "' is not a valid floating point value");
    return value;
}

double ParseFloatDef(std::string_view text, double def) { return ParseFloatDefWith(text, CurrentNumberFormat(), def); }

// The plain decimal fast path comes first: it is the file's own format and
// needs no look at the text's shape.

std::int32_t ParseFileInt(std::string_view text) {
    std::int32_t fast = 0;
    if (FastPlainInt(text, fast)) return fast;
    const FileNumberText n = ClassifyFileNumber(text);
    return ParseIntWith(n.text, *n.format);
}

std::int32_t ParseFileIntDef(std::string_view text, std::int32_t def) {
    return text.empty() ? def : ParseFileInt(text);
}

bool TryParseFileFloat(std::string_view text, double& value) {
    if (FastPlainDecimal(text, kFileFormat, value)) return true;
    const FileNumberText n = ClassifyFileNumber(text);
    return TryParseFloatWith(n.text, *n.format, value);
}

double ParseFileFloatDef(std::string_view text, double def) {
    double fast = 0;
    if (FastPlainDecimal(text, kFileFormat, fast)) return fast;
    const FileNumberText n = ClassifyFileNumber(text);
    return ParseFloatDefWith(n.text, *n.format, def);
}

}  // namespace tally
