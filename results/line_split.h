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
        for (;;) {
            if (start < n && IsQuote(d[start])) {
                start = TakeQuoted(line, start, i);
                if (++i == kFieldCount) return;
                continue;
            }
            if (ScanPlain(line, start, i)) {
                if (i == kFieldCount) return;
                continue;  // stopped in front of a quoted field
            }
            // The text after the last comma, then nothing.
            f[i++] = line.substr(std::min(start, n));
            break;
        }
        for (; i < kFieldCount; ++i) f[i] = {};
    }

private:
    static bool IsQuote(char c) { return c == '"' || c == '\''; }

    // Cuts plain fields from `start` on at the commas, sixteen bytes at a
    // time. Returns true when it stopped because all fields were cut or a
    // quoted field begins at `start`; false when no comma is left.
    bool ScanPlain(std::string_view line, std::size_t& start, int& i) {
        const char* d = line.data();
        const std::size_t n = line.size();
        for (std::size_t base = start; base < n; base += 16) {
            unsigned mask = 0;
#if defined(__SSE2__)
            if (base + 16 <= n) {
                const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d + base));
                mask = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(chunk, _mm_set1_epi8(','))));
            } else
#endif
            {
                for (std::size_t k = base; k < n && k < base + 16; ++k)
                    if (d[k] == ',') mask |= 1u << (k - base);
            }
            while (mask != 0) {
                const std::size_t pos = base + static_cast<std::size_t>(__builtin_ctz(mask));
                mask &= mask - 1;
                f[i++] = line.substr(start, pos - start);
                start = pos + 1;
                if (i == kFieldCount || (start < n && IsQuote(d[start]))) return true;
            }
        }
        return false;
    }

    // A field that opens with a quote goes through NextField itself, which
    // reads no further than the closing quote and the one character after
    // it; it is given only that much, and what it takes off the front is
    // what the line loses. Returns where the next field begins.
    std::size_t TakeQuoted(std::string_view line, std::size_t start, int i) {
        const std::string_view rest = line.substr(start);
        const std::size_t close = rest.find(rest.front(), 1);
        piece_.assign(rest.substr(0, close == std::string_view::npos ? rest.size() : close + 5));
        const std::size_t pieceSize = piece_.size();
        quoted[i] = NextField(piece_, ",");
        f[i] = quoted[i];
        const std::size_t taken = pieceSize - std::min(piece_.size(), pieceSize);
        return start + std::min(taken, rest.size());
    }

    std::string piece_;
};

}  // namespace tally
