/*
 * Turns the raw bytes of a result file into UTF-8 text, as a whole or piece by piece. A leading
 * mark is looked for first; unmarked bytes are scanned to choose between UTF-8 and Windows-1252.
 * Clean UTF-8 is passed through as a view of the caller's bytes, and other input is converted into
 * the caller's storage, so a returned view lasts only as long as the buffer it points into.
 * Nothing here keeps state between calls.
 */
#include "results/text_decode.h"

#include <cstdint>
#include <cstring>

#include "common/text.h"
#include "results/byte_scan.h"

namespace tally {
namespace {

struct Utf8Scan {
    bool wellFormed = true;
    bool hasNul = false;
};

// Result files are almost all ASCII: long stretches of it are passed over
// as wide as the processor allows.
Utf8Scan ScanUtf8(std::string_view bytes) {
    Utf8Scan scan;
    const auto begin = reinterpret_cast<const unsigned char*>(bytes.data());
    auto p = begin;
    const auto end = p + bytes.size();
    while (p < end) {
        p += PlainAsciiPrefix(reinterpret_cast<const char*>(p), static_cast<std::size_t>(end - p));
        if (p == end) break;
        if (*p == 0) {
            scan.hasNul = true;
            ++p;
            continue;
        }
        const std::size_t n = Utf8SequenceAt(bytes, static_cast<std::size_t>(p - begin));
        if (n == 0) {
            // The scan stops here, so hasNul covers only the bytes before this one; callers rely
            // on it only when the text is well formed.
            scan.wellFormed = false;
            return scan;
        }
        p += n;
    }
    return scan;
}

// Copies UTF-8, replacing every byte that starts no well-formed sequence,
// and every NUL, by U+FFFD.
void SanitiseUtf8(std::string_view bytes, std::string& out) {
    out.clear();
    out.reserve(bytes.size() + bytes.size() / 8);
    std::size_t i = 0;
    while (i < bytes.size()) {
        const auto b = static_cast<unsigned char>(bytes[i]);
        // Zero stands for both a NUL and a broken sequence, so each costs one byte and one U+FFFD.
        // E2 82 41 gives two of them and then A.
        const std::size_t n = b == 0 ? 0 : b < 0x80 ? 1 : Utf8SequenceAt(bytes, i);
        if (n == 0) {
            AppendUtf8(out, kReplacementChar);
            ++i;
        } else {
            out.append(bytes, i, n);
            i += n;
        }
    }
}

// 0x80..0x9F of Windows-1252. The five unassigned codes map to the C1
// controls of the same value, as Windows itself converts them.
constexpr char16_t kCp1252High[32] = {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                      0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
                                      0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                      0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

void DecodeCp1252(std::string_view bytes, std::string& out) {
    out.clear();
    out.reserve(bytes.size() + bytes.size() / 4);
    for (const char ch : bytes) {
        const auto b = static_cast<unsigned char>(ch);
        if (b == 0) {
            AppendUtf8(out, kReplacementChar);
        } else if (b < 0x80) {
            out += ch;
        } else if (b < 0xA0) {
            // Byte 0x93 takes entry 19, U+201C.
            AppendUtf8(out, kCp1252High[b - 0x80]);
        } else {
            // From 0xA0 up the byte equals its code point: 0xE9 becomes U+00E9, written as C3 A9.
            AppendUtf8(out, b);
        }
    }
}

void DecodeUtf16(std::string_view bytes, bool bigEndian, std::string& out) {
    out.clear();
    out.reserve(bytes.size() + bytes.size() / 2);
    auto p = reinterpret_cast<const unsigned char*>(bytes.data());
    // An odd last byte is left out of this count and answered by one U+FFFD after the loop.
    const std::size_t units = bytes.size() / 2;
    auto unitAt = [&](std::size_t i) -> char32_t {
        const unsigned a = p[2 * i], b = p[2 * i + 1];
        return bigEndian ? (a << 8 | b) : (b << 8 | a);
    };
    for (std::size_t i = 0; i < units; ++i) {
        const char32_t u = unitAt(i);
        if (u >= 0xD800 && u <= 0xDBFF && i + 1 < units) {
            const char32_t low = unitAt(i + 1);
            if (low >= 0xDC00 && low <= 0xDFFF) {
                // D83D DE00 gives 0x10000 + 0xF400 + 0x200 = U+1F600; the extra step then skips
                // the low half.
                AppendUtf8(out, 0x10000 + ((u - 0xD800) << 10) + (low - 0xDC00));
                ++i;
                continue;
            }
        }
        // A surrogate that gets here found no partner: only this unit is replaced, and the next
        // one is read afresh.
        const bool unusable = u == 0 || (u >= 0xD800 && u <= 0xDFFF);
        AppendUtf8(out, unusable ? kReplacementChar : u);
    }
    if (bytes.size() % 2 != 0) AppendUtf8(out, kReplacementChar);
}

bool StartsWith(std::string_view bytes, std::string_view mark) { return bytes.substr(0, mark.size()) == mark; }

}  // namespace

TextEncoding DetectTextEncoding(std::string_view bytes) {
    if (StartsWith(bytes, "\xEF\xBB\xBF")) return TextEncoding::Utf8Bom;
    if (StartsWith(bytes, "\xFF\xFE")) return TextEncoding::Utf16Le;
    if (StartsWith(bytes, "\xFE\xFF")) return TextEncoding::Utf16Be;
    // NULs do not count against UTF-8 here.
    return ScanUtf8(bytes).wellFormed ? TextEncoding::Utf8 : TextEncoding::Windows1252;
}

std::string_view DecodeResultTextView(std::string_view bytes, std::string& storage) {
    if (StartsWith(bytes, "\xFF\xFE")) {
        DecodeUtf16(bytes.substr(2), false, storage);
        return storage;
    }
    if (StartsWith(bytes, "\xFE\xFF")) {
        DecodeUtf16(bytes.substr(2), true, storage);
        return storage;
    }
    // The mark settles the encoding: broken bytes after it are replaced, never reread as
    // Windows-1252.
    const bool marked = StartsWith(bytes, "\xEF\xBB\xBF");
    if (marked) bytes.remove_prefix(3);
    const Utf8Scan scan = ScanUtf8(bytes);
    if (scan.wellFormed && !scan.hasNul) return bytes;
    if (scan.wellFormed || marked) {
        SanitiseUtf8(bytes, storage);
    } else {
        DecodeCp1252(bytes, storage);
    }
    return storage;
}

bool DecodePiece(std::string_view bytes, TextEncoding encoding, std::string& storage, std::string_view& text) {
    switch (encoding) {
        case TextEncoding::Utf16Le:
        case TextEncoding::Utf16Be:
            DecodeUtf16(bytes, encoding == TextEncoding::Utf16Be, storage);
            text = storage;
            return true;
        case TextEncoding::Windows1252:
            DecodeCp1252(bytes, storage);
            text = storage;
            return true;
        case TextEncoding::Utf8:
        case TextEncoding::Utf8Bom: {
            const Utf8Scan scan = ScanUtf8(bytes);
            if (scan.wellFormed && !scan.hasNul) {
                text = bytes;
                return true;
            }
            // Neither storage nor text is written on this path, so the caller must check the
            // result before using them.
            if (!scan.wellFormed && encoding == TextEncoding::Utf8) return false;
            SanitiseUtf8(bytes, storage);
            text = storage;
            return true;
        }
    }
    return false;
}

std::string DecodeResultText(std::string_view bytes) {
    std::string storage;
    const std::string_view text = DecodeResultTextView(bytes, storage);
    // Converted text already lies in storage, which is handed over without another copy; otherwise
    // the view's bytes are copied out.
    if (text.data() == storage.data()) return storage;
    return std::string(text);
}

}  // namespace tally
