#include "common/text/fields.h"

#include <algorithm>

#include "common/text/format.h"
#include "common/text/utf8.h"

namespace tally {

namespace {

// Padding beyond this many characters is not written: a width far larger
// than any column is a caller's fault, not a reason to allocate gigabytes.
constexpr int kMaxPadWidth = 1 << 16;

char32_t UpperAscii(char32_t c) { return (c >= U'a' && c <= U'z') ? c - 32 : c; }

std::string Pad(std::string_view text, int width, char fill) {
    const int w = std::min(width, kMaxPadWidth);
    const std::size_t count = CharCount(text);
    if (w <= 0 || count >= static_cast<std::size_t>(w)) return std::string(text);
    std::string out(static_cast<std::size_t>(w) - count, fill);
    out.append(text);
    return out;
}

}  // namespace

// --- Character access and padding -----------------------------------------

char32_t CharAt(std::string_view text, int position) {
    if (position < 1) return U' ';
    int k = 1;
    for (std::size_t i = 0; i < text.size(); ++k) {
        char32_t cp;
        const std::size_t len = DecodeUtf8At(text, i, cp);
        if (k == position) return cp;
        i += len;
    }
    return U' ';
}

char32_t FirstChar(std::string_view text) { return CharAt(text, 1); }

std::string ZeroPad(std::string_view text, int width) { return Pad(text, width, '0'); }
std::string SpacePad(std::string_view text, int width) { return Pad(text, width, ' '); }
std::string IntZeroPad(std::int64_t value, int width) { return ZeroPad(IntStr(value), width); }

// --- Text editing ------------------------------------------------------------

std::string ReplaceAll(std::string_view text, std::string_view oldText, std::string_view newText) {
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
    const std::size_t maxLength = text.size() * std::max<std::size_t>(1, newText.size()) + (std::size_t{1} << 18);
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
            if (replacements >= maxReplacements || out.size() + pending.size() + newText.size() > maxLength) {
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

std::string Unquote(std::string_view text) {
    if (text.size() > 1 && (text.front() == '"' || text.front() == '\'') && text.back() == text.front())
        return std::string(text.substr(1, text.size() - 2));
    return std::string(text);
}

void AppendWithComma(std::string& list, std::string_view item) {
    if (list.empty()) {
        list.assign(item);
    } else {
        list += ',';
        list.append(item);
    }
}

bool HasChar(char32_t c, std::string_view text) {
    const char32_t wanted = UpperAscii(c);
    for (std::size_t i = 0; i < text.size();) {
        char32_t cp;
        i += DecodeUtf8At(text, i, cp);
        if (UpperAscii(cp) == wanted) return true;
    }
    return false;
}

std::string NextField(std::string& line, std::string_view separators) {
    if (line.empty()) return {};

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
            if (consumed < line.size()) consumed += Utf8CharLengthAt(line, consumed);
            field.reserve(close + 1);
            field += '"';
            field.append(line, 1, close - 1);
            field += '"';
        }
        line.erase(0, consumed);
        return field;
    }

    if (separators.empty()) separators = " ;,\t";
    std::size_t pos = std::string::npos;
    std::size_t sepLen = 0;
    for (std::size_t i = 0; i < separators.size();) {
        const std::size_t len = Utf8CharLengthAt(separators, i);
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

std::string_view TrimView(std::string_view text) {
    std::size_t b = 0;
    std::size_t e = text.size();
    while (b < e && static_cast<unsigned char>(text[b]) < 33) ++b;
    while (e > b && static_cast<unsigned char>(text[e - 1]) < 33) --e;
    return text.substr(b, e - b);
}

std::string Trim(std::string_view text) { return std::string(TrimView(text)); }

// --- Lines --------------------------------------------------------------------

std::vector<std::string> SplitLines(std::string_view text, LineRules rules) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\n') {
            const std::size_t end = i > start && text[i - 1] == '\r' ? i - 1 : i;
            lines.emplace_back(text.substr(start, end - start));
            start = i + 1;
        } else if (text[i] == '\r' && rules.loneCrBreaks && (i + 1 == text.size() || text[i + 1] != '\n')) {
            lines.emplace_back(text.substr(start, i - start));
            start = i + 1;
        }
    }
    if (start < text.size() || !rules.lastBreakEndsText) {
        std::string_view last = text.substr(start);
        if (!rules.loneCrBreaks && last.ends_with('\r')) last.remove_suffix(1);
        lines.emplace_back(last);
    }
    return lines;
}

}  // namespace tally
