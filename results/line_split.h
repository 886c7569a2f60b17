// Splitting of result file text into lines and of a data line into its
// fields, without a copy per field.
#pragma once

#include <algorithm>
#include <array>
#include <string>
#include <string_view>

#include "common/text.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace tally {

constexpr int kFieldCount = 22;  // fields 0..21 of a data line; the rest is ignored

#if defined(__SSE2__)
// Index of the first byte at or after `pos` that equals `a` or `b`, or the
// text's size. Fields and lines are short, so a library call per search
// costs more than the search; sixteen bytes are compared at a time instead.
inline std::size_t FindEither(std::string_view text, std::size_t pos, char a, char b) {
    const std::size_t n = text.size();
    const char* d = text.data();
    const __m128i va = _mm_set1_epi8(a);
    const __m128i vb = _mm_set1_epi8(b);
    while (pos + 16 <= n) {
        const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d + pos));
        const int mask = _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(chunk, va), _mm_cmpeq_epi8(chunk, vb)));
        if (mask != 0) return pos + static_cast<std::size_t>(__builtin_ctz(static_cast<unsigned>(mask)));
        pos += 16;
    }
    while (pos < n && d[pos] != a && d[pos] != b) ++pos;
    return pos;
}
#else
inline std::size_t FindEither(std::string_view text, std::size_t pos, char a, char b) {
    while (pos < text.size() && text[pos] != a && text[pos] != b) ++pos;
    return pos;
}
#endif

// Number of CR and LF bytes in the text: one more is an upper bound of its
// lines.
#if defined(__SSE2__)
inline std::size_t CountLineBreaks(std::string_view text) {
    const std::size_t n = text.size();
    const char* d = text.data();
    const __m128i cr = _mm_set1_epi8('\r');
    const __m128i lf = _mm_set1_epi8('\n');
    const __m128i zero = _mm_setzero_si128();
    std::size_t count = 0;
    std::size_t pos = 0;
    // Byte-wise counters, folded into `count` before any of them can wrap.
    while (pos + 16 <= n) {
        __m128i counters = zero;
        for (int round = 0; round < 255 && pos + 16 <= n; ++round, pos += 16) {
            const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d + pos));
            counters = _mm_sub_epi8(counters, _mm_or_si128(_mm_cmpeq_epi8(chunk, cr), _mm_cmpeq_epi8(chunk, lf)));
        }
        const __m128i sums = _mm_sad_epu8(counters, zero);
        count += static_cast<std::size_t>(_mm_cvtsi128_si32(sums)) +
                 static_cast<std::size_t>(_mm_cvtsi128_si32(_mm_srli_si128(sums, 8)));
    }
    for (; pos < n; ++pos) count += d[pos] == '\r' || d[pos] == '\n';
    return count;
}
#else
inline std::size_t CountLineBreaks(std::string_view text) {
    std::size_t count = 0;
    for (const char c : text) count += c == '\r' || c == '\n';
    return count;
}
#endif

// Walks the lines of a text, split at CR LF, LF or CR.
class LineCursor {
public:
    explicit LineCursor(std::string_view text) : text_(text) {}

    bool Next(std::string_view& line) {
        if (pos_ >= text_.size()) return false;
        const std::size_t stop = FindEither(text_, pos_, '\n', '\r');
        line = text_.substr(pos_, stop - pos_);
        pos_ = stop + 1;
        if (stop + 1 < text_.size() && text_[stop] == '\r' && text_[stop + 1] == '\n') ++pos_;
        return true;
    }

private:
    std::string_view text_;
    std::size_t pos_ = 0;
};

// Fields 0..21 of a data line, cut as NextField(line, ",") cuts them. Plain
// fields are views into the line; a field that opens with a quote goes
// through NextField itself and is kept in `quoted`.
struct DataFields {
    std::array<std::string_view, kFieldCount> f;
    std::array<std::string, kFieldCount> quoted;

    void Split(std::string_view line) {
        const char* d = line.data();
        const std::size_t n = line.size();
        int i = 0;
        std::size_t start = 0;
        if (n > 0 && IsQuote(d[0])) {
            SplitQuoted(line, 0);
            return;
        }
#if defined(__SSE2__)
        // One pass over the line: the commas of sixteen bytes at a time, as
        // a bit mask, cut the fields in order.
        const __m128i comma = _mm_set1_epi8(',');
        for (std::size_t base = 0; base < n; base += 16) {
            unsigned mask = 0;
            if (base + 16 <= n) {
                const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d + base));
                mask = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(chunk, comma)));
            } else {
                for (std::size_t k = base; k < n; ++k)
                    if (d[k] == ',') mask |= 1u << (k - base);
            }
            while (mask != 0) {
                const std::size_t pos = base + static_cast<std::size_t>(__builtin_ctz(mask));
                mask &= mask - 1;
                f[i++] = line.substr(start, pos - start);
                start = pos + 1;
                if (i == kFieldCount) return;
                if (start < n && IsQuote(d[start])) {
                    SplitQuoted(line.substr(start), i);
                    return;
                }
            }
        }
#else
        for (std::size_t pos = line.find(','); pos != std::string_view::npos; pos = line.find(',', start)) {
            f[i++] = line.substr(start, pos - start);
            start = pos + 1;
            if (i == kFieldCount) return;
            if (start < n && IsQuote(d[start])) {
                SplitQuoted(line.substr(start), i);
                return;
            }
        }
#endif
        // The text after the last comma, then nothing.
        f[i++] = line.substr(std::min(start, n));
        for (; i < kFieldCount; ++i) f[i] = {};
    }

private:
    static bool IsQuote(char c) { return c == '"' || c == '\''; }

    // From field i on, field by field; quoted fields go through NextField
    // itself.
    void SplitQuoted(std::string_view line, int i) {
        for (; i < kFieldCount; ++i) {
            if (line.empty() || (line.front() != '"' && line.front() != '\'')) {
                const std::size_t comma = line.find(',');
                f[i] = line.substr(0, comma);
                line = comma == std::string_view::npos ? std::string_view{} : line.substr(comma + 1);
                continue;
            }
            // NextField reads no further than the closing quote and the one
            // character after it (at most four bytes), so it is given only
            // that much; what it takes off the front is what the line loses.
            const std::size_t close = line.find(line.front(), 1);
            piece_.assign(line.substr(0, close == std::string_view::npos ? line.size() : close + 5));
            const std::size_t pieceSize = piece_.size();
            quoted[i] = NextField(piece_, ",");
            f[i] = quoted[i];
            const std::size_t taken = pieceSize - std::min(piece_.size(), pieceSize);
            line.remove_prefix(std::min(taken, line.size()));
        }
    }

    std::string piece_;
};

}  // namespace tally
