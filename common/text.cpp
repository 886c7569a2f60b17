#include "common/text.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstring>
#include <system_error>

namespace tally {

namespace {

NumberFormat gFormat;

constexpr char32_t kReplacement = 0xFFFD;

// Padding beyond this many characters is not written: a width far larger
// than any column is a caller's fault, not a reason to allocate gigabytes.
constexpr int kMaxPadWidth = 1 << 16;

bool IsCont(unsigned char b) { return (b & 0xC0) == 0x80; }

// Decodes the character starting at byte i and returns its length in bytes.
// An invalid or truncated sequence counts as one character of one byte.
std::size_t DecodeAt(std::string_view s, std::size_t i, char32_t& cp)
{
    const auto b0 = static_cast<unsigned char>(s[i]);
    if (b0 < 0x80) {
        cp = b0;
        return 1;
    }
    std::size_t len;
    char32_t min;
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        len = 2;
        min = 0x80;
        cp = b0 & 0x1F;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        len = 3;
        min = 0x800;
        cp = b0 & 0x0F;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        len = 4;
        min = 0x10000;
        cp = b0 & 0x07;
    } else {
        cp = kReplacement;
        return 1;
    }
    if (s.size() - i < len) {
        cp = kReplacement;
        return 1;
    }
    for (std::size_t k = 1; k < len; ++k) {
        const auto b = static_cast<unsigned char>(s[i + k]);
        if (!IsCont(b)) {
            cp = kReplacement;
            return 1;
        }
        cp = (cp << 6) | (b & 0x3F);
    }
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
        cp = kReplacement;
        return 1;
    }
    return len;
}

std::size_t CharLenAt(std::string_view s, std::size_t i)
{
    char32_t cp;
    return DecodeAt(s, i, cp);
}

char32_t UpperAscii(char32_t c) { return (c >= U'a' && c <= U'z') ? c - 32 : c; }

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Text assembled on the stack while it fits, on the heap beyond. Keeps the
// number parsers free of allocation for ordinary fields.
class Scratch {
public:
    void Append(std::string_view s)
    {
        if (!big_.empty() || n_ + s.size() > sizeof(small_)) {
            if (big_.empty())
                big_.assign(small_, n_);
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
                                  std::string& heap)
{
    const std::string& sep = format.thousandSep;
    if (sep.empty())
        return text;
    std::size_t pos = text.find(sep);
    if (pos == std::string_view::npos)
        return text;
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
    if (once.find(sep) == std::string_view::npos)
        return once;
    heap = ReplaceAll(text, sep, "");
    return heap;
}

bool StartsWithSep(std::string_view s, std::size_t i, const std::string& sep)
{
    return !sep.empty() && s.substr(i).starts_with(sep);
}

// The float conversion: blanks, optional sign, digits with at most one
// decimal separator (at least one digit), optional exponent, blanks. An
// overflow fails; an underflow gives the nearest value (zero or denormal).
bool ConvertFloat(std::string_view s, const NumberFormat& format, double& out)
{
    const std::string& dec = format.decimalSep;
    const std::size_t n = s.size();
    std::size_t i = 0;
    while (i < n && s[i] == ' ')
        ++i;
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
    if (digits == 0)
        return false;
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
            if (exponent < (1LL << 40))
                exponent = exponent * 10 + (s[i] - '0');
            ++i;
        }
        if (i == expDigits)
            return false;
        if (expNeg)
            exponent = -exponent;
    }
    const std::size_t numEnd = i;
    while (i < n && s[i] == ' ')
        ++i;
    if (i != n)
        return false;

    std::string_view number = s.substr(numStart, numEnd - numStart);
    Scratch normalised;
    if (sepPos != std::string_view::npos && dec != ".") {
        normalised.Append(s.substr(numStart, sepPos - numStart));
        normalised.Append('.');
        normalised.Append(s.substr(sepPos + dec.size(), numEnd - sepPos - dec.size()));
        number = normalised.View();
    }
    double value = 0;
    const auto [ptr, ec] = std::from_chars(number.data(), number.data() + number.size(), value,
                                           std::chars_format::general);
    if (ec == std::errc::result_out_of_range) {
        // The decimal exponent of the first non-zero digit.
        const long long leadExp = (intDigits > 0 ? intDigits - 1 : -(fracZeros + 1)) + exponent;
        if (leadExp > 0)
            return false;
        value = 0;
    } else if (ec != std::errc() || ptr != number.data() + number.size()) {
        return false;
    }
    out = negative ? -value : value;
    return true;
}

// The shape almost every field of a result file has: an optional sign and
// at most 19 digits with at most one decimal separator, nothing else. Such a
// text converts exactly with one division (both operands are exact doubles,
// so the quotient is correctly rounded), many times faster than the general
// path. Anything else returns false and takes the general path, which gives
// the same value for these texts.
bool FastPlainDecimal(std::string_view s, const NumberFormat& format, double& out)
{
    const std::string& dec = format.decimalSep;
    if (dec.size() != 1 || s.empty() || s.size() > 24)
        return false;
    const char decChar = dec[0];
    std::size_t i = 0;
    bool negative = false;
    if (s[0] == '-' || s[0] == '+') {
        negative = s[0] == '-';
        i = 1;
    }
    const char* p = s.data() + i;
    const char* const end = s.data() + s.size();
    std::uint64_t mantissa = 0;
    const char* const intStart = p;
    for (; p != end && static_cast<unsigned char>(*p - '0') < 10; ++p)
        mantissa = mantissa * 10 + static_cast<unsigned>(*p - '0');
    int digits = static_cast<int>(p - intStart);
    int fraction = 0;
    if (p != end && *p == decChar) {
        const char* const fracStart = ++p;
        for (; p != end && static_cast<unsigned char>(*p - '0') < 10; ++p)
            mantissa = mantissa * 10 + static_cast<unsigned>(*p - '0');
        fraction = static_cast<int>(p - fracStart);
        digits += fraction;
    }
    if (p != end || digits == 0 || digits > 19 || mantissa > (std::uint64_t{1} << 53))
        return false;
    static constexpr double kPow10[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                        1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                        1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
    double value = static_cast<double>(mantissa);
    if (fraction > 0)
        value /= kPow10[fraction];
    out = negative ? -value : value;
    return true;
}

// Plain decimal integers (optional sign, up to nine digits) convert without
// the cleaning steps, which would leave such a text unchanged anyway.
bool FastPlainInt(std::string_view s, std::int32_t& out)
{
    if (s.empty() || s.size() > 10)
        return false;
    std::size_t i = 0;
    const bool negative = s[0] == '-';
    if (s[0] == '-' || s[0] == '+')
        i = 1;
    if (i == s.size() || s.size() - i > 9)
        return false;
    std::int32_t value = 0;
    for (; i < s.size(); ++i) {
        const char c = s[i];
        if (c < '0' || c > '9')
            return false;
        value = value * 10 + (c - '0');
    }
    out = negative ? -value : value;
    return true;
}

using CharSet = std::array<bool, 256>;

constexpr CharSet MakeSet(std::string_view chars)
{
    CharSet set{};
    for (char c : chars)
        set[static_cast<unsigned char>(c)] = true;
    return set;
}

constexpr CharSet kIntegerChars = MakeSet("$+-0123456789ABCDEFabcdef");
constexpr CharSet kFloatChars = MakeSet("+-0123456789");

// Longest leading run of characters in `set`, plus the decimal separator
// when `decimalSep` is given.
std::string_view LeadingRun(std::string_view s, const CharSet& set, const std::string* decimalSep)
{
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

std::string_view IntegerRun(std::string_view text, const NumberFormat& format, Scratch& scratch, std::string& heap)
{
    return LeadingRun(WithoutThousands(TrimView(text), format, scratch, heap), kIntegerChars, nullptr);
}

std::string_view FloatRun(std::string_view text, const NumberFormat& format, Scratch& scratch, std::string& heap)
{
    return LeadingRun(WithoutThousands(TrimView(text), format, scratch, heap), kFloatChars, &format.decimalSep);
}

// Optional sign, then decimal digits or "$" and hexadecimal digits; anything
// else, or a value outside the 32-bit range, gives 0.
std::int32_t ConvertInt(std::string_view s)
{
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
    if (i == s.size())
        return 0;
    std::uint64_t magnitude = 0;
    const char* end = s.data() + s.size();
    const auto [ptr, ec] = std::from_chars(s.data() + i, end, magnitude, base);
    if (ec != std::errc() || ptr != end)
        return 0;
    if (negative) {
        if (magnitude > 2147483648ULL)
            return 0;
        return static_cast<std::int32_t>(-static_cast<std::int64_t>(magnitude));
    }
    if (magnitude > 2147483647ULL)
        return 0;
    return static_cast<std::int32_t>(magnitude);
}

std::string Pad(std::string_view text, int width, char fill)
{
    const int w = std::min(width, kMaxPadWidth);
    const std::size_t count = CharCount(text);
    if (w <= 0 || count >= static_cast<std::size_t>(w))
        return std::string(text);
    std::string out(static_cast<std::size_t>(w) - count, fill);
    out.append(text);
    return out;
}

std::string ReplaceDot(std::string s)
{
    const std::string& dec = gFormat.decimalSep;
    if (dec.empty() || dec == ".")
        return s;
    const std::size_t pos = s.find('.');
    if (pos != std::string::npos)
        s.replace(pos, 1, dec);
    return s;
}

}  // namespace

void SetNumberFormat(const NumberFormat& format) { gFormat = format; }
const NumberFormat& CurrentNumberFormat() { return gFormat; }

std::size_t CharCount(std::string_view text)
{
    std::size_t count = 0;
    for (std::size_t i = 0; i < text.size(); ++count)
        i += CharLenAt(text, i);
    return count;
}

std::size_t Utf8SequenceAt(std::string_view text, std::size_t i)
{
    char32_t cp;
    const std::size_t len = DecodeAt(text, i, cp);
    // An invalid byte decodes as a one-byte replacement character; a real
    // one takes three bytes.
    return len == 1 && cp == kReplacement ? 0 : len;
}

bool IsValidUtf8(std::string_view text)
{
    for (std::size_t i = 0; i < text.size();) {
        if (static_cast<unsigned char>(text[i]) < 0x80) {
            ++i;
            continue;
        }
        const std::size_t len = Utf8SequenceAt(text, i);
        if (len == 0)
            return false;
        i += len;
    }
    return true;
}

void AppendUtf8(std::string& out, char32_t c)
{
    if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))
        c = kReplacement;
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

std::string Utf8Of(char32_t c)
{
    std::string out;
    AppendUtf8(out, c);
    return out;
}

// --- Character access and padding -----------------------------------------

char32_t CharAt(std::string_view text, int position)
{
    if (position < 1)
        return U' ';
    int k = 1;
    for (std::size_t i = 0; i < text.size(); ++k) {
        char32_t cp;
        const std::size_t len = DecodeAt(text, i, cp);
        if (k == position)
            return cp;
        i += len;
    }
    return U' ';
}

char32_t FirstChar(std::string_view text) { return CharAt(text, 1); }

std::string ZeroPad(std::string_view text, int width) { return Pad(text, width, '0'); }
std::string SpacePad(std::string_view text, int width) { return Pad(text, width, ' '); }
std::string IntZeroPad(std::int64_t value, int width) { return ZeroPad(IntStr(value), width); }

// --- Text editing ------------------------------------------------------------

std::string ReplaceAll(std::string_view text, std::string_view oldText, std::string_view newText)
{
    if (oldText.empty() || newText.find(oldText) != std::string_view::npos ||
        text.find(oldText) == std::string_view::npos)
        return std::string(text);

    // Replacing the first occurrence and searching again from the front is
    // the same as streaming the text through `out` and replacing whenever
    // `out` ends in the old text: all occurrences have the same length, so the
    // one that ends first is the one that starts first. The replacement is fed
    // back through the stream, so occurrences it forms with its neighbours are
    // found too. A rewrite that would grow without end stops at the caps.
    const std::size_t maxReplacements = (std::size_t{1} << 24) + text.size();
    const std::size_t maxLength =
        text.size() * std::max<std::size_t>(1, newText.size()) + (std::size_t{1} << 18);
    std::string out;
    out.reserve(text.size());
    std::string pending;  // replacement bytes still to stream, last first
    std::size_t next = 0;
    std::size_t replacements = 0;
    while (true) {
        char c;
        if (!pending.empty()) {
            c = pending.back();
            pending.pop_back();
        } else if (next < text.size()) {
            c = text[next++];
        } else {
            break;
        }
        out.push_back(c);
        if (out.size() >= oldText.size() && std::string_view(out).ends_with(oldText)) {
            if (replacements >= maxReplacements ||
                out.size() + pending.size() + newText.size() > maxLength) {
                out.append(pending.rbegin(), pending.rend());
                out.append(text.substr(next));
                return out;
            }
            ++replacements;
            out.resize(out.size() - oldText.size());
            pending.append(newText.rbegin(), newText.rend());
        }
    }
    return out;
}

std::string Unquote(std::string_view text)
{
    if (text.size() > 1 && (text.front() == '"' || text.front() == '\'') && text.back() == text.front())
        return std::string(text.substr(1, text.size() - 2));
    return std::string(text);
}

void AppendWithComma(std::string& list, std::string_view item)
{
    if (list.empty()) {
        list.assign(item);
    } else {
        list += ',';
        list.append(item);
    }
}

bool HasChar(char32_t c, std::string_view text)
{
    const char32_t wanted = UpperAscii(c);
    for (std::size_t i = 0; i < text.size();) {
        char32_t cp;
        i += DecodeAt(text, i, cp);
        if (UpperAscii(cp) == wanted)
            return true;
    }
    return false;
}

std::string NextField(std::string& line, std::string_view separators)
{
    if (line.empty())
        return {};

    const char quote = line[0];
    if (quote == '"' || quote == '\'') {
        const std::size_t close = line.find(quote, 1);
        if (close == std::string::npos) {
            std::string field = line.substr(1);
            line.clear();
            return field;
        }
        std::string field;
        std::size_t consumed = close + 1;
        if (close == 1 && quote == '\'') {
            // An empty apostrophe field leaves the separator after it.
        } else {
            // The character after the closing quote goes too, whatever it is.
            if (consumed < line.size())
                consumed += CharLenAt(line, consumed);
            field.reserve(close + 1);
            field += '"';
            field.append(line, 1, close - 1);
            field += '"';
        }
        line.erase(0, consumed);
        return field;
    }

    if (separators.empty())
        separators = " ;,\t";
    std::size_t pos = std::string::npos;
    std::size_t sepLen = 0;
    for (std::size_t i = 0; i < separators.size();) {
        const std::size_t len = CharLenAt(separators, i);
        pos = len == 1 ? line.find(separators[i]) : line.find(separators.substr(i, len));
        if (pos != std::string::npos) {
            sepLen = len;
            break;
        }
        i += len;
    }
    if (pos == std::string::npos) {
        std::string field = std::move(line);
        line.clear();
        return field;
    }
    std::string field = line.substr(0, pos);
    line.erase(0, pos + sepLen);
    return field;
}

std::string_view TrimView(std::string_view text)
{
    std::size_t b = 0;
    std::size_t e = text.size();
    while (b < e && static_cast<unsigned char>(text[b]) < 33)
        ++b;
    while (e > b && static_cast<unsigned char>(text[e - 1]) < 33)
        --e;
    return text.substr(b, e - b);
}

std::string Trim(std::string_view text) { return std::string(TrimView(text)); }

std::vector<std::string> SplitLines(std::string_view text)
{
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\r' && text[i] != '\n')
            continue;
        lines.emplace_back(text.substr(start, i - start));
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
            ++i;
        start = i + 1;
    }
    lines.emplace_back(text.substr(start));
    return lines;
}

// --- Locale separators -----------------------------------------------------------

const std::string& ThousandSep() { return gFormat.thousandSep; }
const std::string& DecimalSep() { return gFormat.decimalSep; }

// --- Number parsing -----------------------------------------------------------

namespace {

std::int32_t ParseIntWith(std::string_view text, const NumberFormat& format)
{
    std::int32_t fast = 0;
    if (FastPlainInt(text, fast))
        return fast;
    Scratch scratch;
    std::string heap;
    return ConvertInt(IntegerRun(text, format, scratch, heap));
}

bool TryParseFloatWith(std::string_view text, const NumberFormat& format, double& value)
{
    if (FastPlainDecimal(text, format, value))
        return true;
    Scratch scratch;
    std::string heap;
    return ConvertFloat(WithoutThousands(text, format, scratch, heap), format, value);
}

double ParseFloatDefWith(std::string_view text, const NumberFormat& format, double def)
{
    double fast = 0;
    if (FastPlainDecimal(text, format, fast))
        return fast;
    Scratch scratch;
    std::string heap;
    const std::string_view run = FloatRun(text, format, scratch, heap);
    double value = 0;
    if (run.empty() || !ConvertFloat(run, format, value))
        return def;
    return value;
}

// The result file's own way of writing a number: a full stop as the decimal
// point and no grouping, whatever locale the rig or the desk runs in.
const NumberFormat kFileFormat{".", ""};

// Optional sign, digits with at most one full stop among or after them (at
// least one digit), optional exponent; nothing else.
bool IsFileNumber(std::string_view s)
{
    std::size_t i = 0;
    const std::size_t n = s.size();
    if (i < n && (s[i] == '+' || s[i] == '-'))
        ++i;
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
    if (digits == 0)
        return false;
    if (i < n && (s[i] == 'e' || s[i] == 'E')) {
        ++i;
        if (i < n && (s[i] == '+' || s[i] == '-'))
            ++i;
        const std::size_t expStart = i;
        while (i < n && IsDigit(s[i]))
            ++i;
        if (i == expStart)
            return false;
    }
    return i == n;
}

// A result file field and the rules it is read by: the file's own format
// when it is written that way, else the user's locale.
struct FileNumberText {
    std::string_view text;
    const NumberFormat* format;
};

FileNumberText ClassifyFileNumber(std::string_view text)
{
    const std::string_view trimmed = TrimView(text);
    if (IsFileNumber(trimmed))
        return {text, &kFileFormat};
    // Where the decimal separator is a comma, a writer that follows the
    // locale has to quote its decimals to keep them in one field.
    if (gFormat.decimalSep == "," && trimmed.size() >= 2 && trimmed.front() == '"' && trimmed.back() == '"') {
        const std::string_view inner = trimmed.substr(1, trimmed.size() - 2);
        return {inner, IsFileNumber(TrimView(inner)) ? &kFileFormat : &gFormat};
    }
    return {text, &gFormat};
}

}  // namespace

std::string IntegerText(std::string_view text)
{
    Scratch scratch;
    std::string heap;
    return std::string(IntegerRun(text, gFormat, scratch, heap));
}

std::string FloatText(std::string_view text)
{
    Scratch scratch;
    std::string heap;
    return std::string(FloatRun(text, gFormat, scratch, heap));
}

std::int32_t ParseInt(std::string_view text) { return ParseIntWith(text, gFormat); }

std::int32_t ParseIntDef(std::string_view text, std::int32_t def)
{
    return text.empty() ? def : ParseInt(text);
}

bool TryParseFloat(std::string_view text, double& value) { return TryParseFloatWith(text, gFormat, value); }

double ParseFloat(std::string_view text)
{
    double value = 0;
    if (!TryParseFloat(text, value))
        throw ConversionError("'" + std::string(text.substr(0, 64)) + "' is not a valid floating point value");
    return value;
}

double ParseFloatDef(std::string_view text, double def) { return ParseFloatDefWith(text, gFormat, def); }

// The plain decimal fast path comes first: it is the file's own format and
// needs no look at the text's shape.

std::int32_t ParseFileInt(std::string_view text)
{
    std::int32_t fast = 0;
    if (FastPlainInt(text, fast))
        return fast;
    const FileNumberText n = ClassifyFileNumber(text);
    return ParseIntWith(n.text, *n.format);
}

std::int32_t ParseFileIntDef(std::string_view text, std::int32_t def)
{
    return text.empty() ? def : ParseFileInt(text);
}

bool TryParseFileFloat(std::string_view text, double& value)
{
    if (FastPlainDecimal(text, kFileFormat, value))
        return true;
    const FileNumberText n = ClassifyFileNumber(text);
    return TryParseFloatWith(n.text, *n.format, value);
}

double ParseFileFloatDef(std::string_view text, double def)
{
    double fast = 0;
    if (FastPlainDecimal(text, kFileFormat, fast))
        return fast;
    const FileNumberText n = ClassifyFileNumber(text);
    return ParseFloatDefWith(n.text, *n.format, def);
}

// --- Number formatting -----------------------------------------------------------

// Fixed notation rounded at the coarser of `decimals` places and 18
// significant digits (exact ties to the even digit), then padded with zeros
// to `decimals` places. Choices
// where fixed notation has nothing sensible to say: decimals are limited to
// 0..18; an integer part of more than 18 digits is written in exponent form
// with 18 significant digits ("1.00000000000000000E+308"); non-finite values
// are "NAN", "INF" and "-INF"; a value that rounds to zero has no minus sign.
std::string FloatStr(double value, int decimals)
{
    if (std::isnan(value))
        return "NAN";
    if (std::isinf(value))
        return value < 0 ? "-INF" : "INF";
    decimals = std::clamp(decimals, 0, 18);

    // 18 significant digits: d.ddddddddddddddddde[+-]x
    std::array<char, 64> sci{};
    auto r = std::to_chars(sci.data(), sci.data() + sci.size(), value, std::chars_format::scientific, 17);
    const std::string_view sciText(sci.data(), static_cast<std::size_t>(r.ptr - sci.data()));
    const std::size_t ePos = sciText.find('e');
    int exponent = 0;
    std::from_chars(sciText.data() + ePos + 1 + (sciText[ePos + 1] == '+' ? 1 : 0),
                    sciText.data() + sciText.size(), exponent);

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
            if (IsDigit(sciText[i]))
                digits += sciText[i];
        if (mantStart == 1)
            out += '-';
        const auto intLen = static_cast<std::size_t>(exponent + 1);
        out.append(digits, 0, intLen);
        if (decimals > 0) {
            out += '.';
            std::string frac = digits.substr(intLen);
            frac.resize(static_cast<std::size_t>(decimals), '0');
            out += frac;
        }
    }
    if (out[0] == '-' && out.find_first_of("123456789") == std::string::npos)
        out.erase(0, 1);
    return ReplaceDot(std::move(out));
}

std::string IntStr(std::int64_t value)
{
    std::array<char, 24> buf{};
    const auto r = std::to_chars(buf.data(), buf.data() + buf.size(), value);
    return std::string(buf.data(), r.ptr);
}

std::string GroupDigits(std::string_view text)
{
    const std::string_view t = TrimView(text);
    if (t.empty())
        return {};
    const std::string allowed = "0123456789+-" + gFormat.decimalSep;
    for (std::size_t i = 0; i < t.size();) {
        char32_t cp;
        i += DecodeAt(t, i, cp);
        if (!HasChar(cp, allowed))
            return std::string(t);
    }

    std::string_view rest = t;
    const bool negative = rest.front() == '-';
    if (negative)
        rest.remove_prefix(1);
    const std::string& dec = gFormat.decimalSep;
    const std::size_t sepPos = dec.empty() ? std::string_view::npos : rest.find(dec);
    const std::string_view before = rest.substr(0, sepPos);
    const std::string_view after =
        sepPos == std::string_view::npos ? std::string_view() : rest.substr(sepPos + dec.size());
    const std::string& thou = gFormat.thousandSep;

    std::string out;
    if (negative)
        out += '-';
    // Groups of the integer part count from the right end.
    const std::size_t beforeCount = CharCount(before);
    std::size_t k = 0;
    for (std::size_t i = 0; i < before.size(); ++k) {
        if (k > 0 && (beforeCount - k) % 3 == 0)
            out += thou;
        const std::size_t len = CharLenAt(before, i);
        out.append(before.substr(i, len));
        i += len;
    }
    if (sepPos != std::string_view::npos) {
        out += dec;
        // Groups of the decimals count from the left end.
        k = 0;
        for (std::size_t i = 0; i < after.size(); ++k) {
            if (k > 0 && k % 3 == 0)
                out += thou;
            const std::size_t len = CharLenAt(after, i);
            out.append(after.substr(i, len));
            i += len;
        }
    }
    return out;
}

std::string FloatStrGrouped(double value, int decimals) { return GroupDigits(FloatStr(value, decimals)); }
std::string IntStrGrouped(std::int64_t value) { return GroupDigits(IntStr(value)); }

std::string DurationText(double start, double finish, int style)
{
    double duration;
    if (finish == 0) {
        duration = start;
    } else if (start == 0) {
        return "*?*";
    } else {
        duration = finish - start;
    }
    // Beyond some hundred million years the millisecond count would not fit
    // in 64 bits; no rig runs that long.
    constexpr double kMaxDays = 1e11;
    if (!std::isfinite(duration) || std::fabs(duration) > kMaxDays)
        return "*?*";

    const auto ms = static_cast<std::int64_t>(std::llround(std::fabs(duration) * 86400000.0));
    // Tenths of a second, halves to the even neighbour. Rounding the total
    // carries 9.95 s into the next whole second (and on up), rather than
    // writing ten tenths.
    std::int64_t tenths = ms / 100;
    const std::int64_t rest = ms % 100;
    if (rest > 50 || (rest == 50 && tenths % 2 != 0))
        ++tenths;
    if (duration < 0 && tenths > 0)
        return "-" + DurationText(-duration, 0, style);

    const std::int64_t totalSeconds = tenths / 10;
    const std::int64_t seconds = totalSeconds % 60;
    const std::int64_t minutes = totalSeconds / 60 % 60;
    const std::int64_t hours = totalSeconds / 3600 % 24;
    const std::int64_t wholeDays = totalSeconds / 86400;
    const std::int64_t years = wholeDays / 30 / 12;
    const std::int64_t months = wholeDays / 30 % 12;
    const std::int64_t days = wholeDays % 30;

    // Style 1 writes the long words; any other style the short ones.
    const bool longWords = style == 1;
    struct Unit {
        std::int64_t n;
        const char* shortWord;
        const char* plural;
        const char* singular;
    };
    const Unit units[] = {
        {years, "Y", "Years", "Year"},     {months, "M", "Months", "Month"}, {days, "D", "Days", "Day"},
        {hours, "h", "hours", "hour"},     {minutes, "m", "minutes", "minute"},
    };
    std::string out;
    bool writing = false;
    for (const Unit& u : units) {
        writing = writing || u.n != 0;
        if (!writing)
            continue;
        if (!out.empty())
            out += ' ';
        out += IntStr(u.n);
        out += ' ';
        out += !longWords ? u.shortWord : (u.n == 1 ? u.singular : u.plural);
    }
    out += ' ';
    out += IntStr(seconds);
    out += '.';
    out += IntStr(tenths % 10);
    out += " seconds";
    return out;
}

// --- Arithmetic -----------------------------------------------------------------

double AddTo(double& accumulator, double x)
{
    accumulator += x;
    return accumulator;
}

double MinF(double a, double b) { return a < b ? a : b; }
double MaxF(double a, double b) { return a > b ? a : b; }
bool Between(double x, double a, double b) { return x >= MinF(a, b) && x <= MaxF(a, b); }

}  // namespace tally
