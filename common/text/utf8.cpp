/*
 * Validates, decodes, counts and encodes UTF-8 one character at a time. Utf8SequenceAt alone
 * judges what is well formed. Validation stops at its 0, while decoding and counting turn that 0
 * into a step of one byte, so their loops advance over any input. Encoding runs separately through
 * AppendUtf8.
 */
#include "common/text/utf8.h"

namespace tally {

namespace {

bool IsCont(unsigned char b) { return (b & 0xC0) == 0x80; }

}  // namespace

// The caller keeps i below text.size(), since the lead byte is read before any length check.
std::size_t Utf8SequenceAt(std::string_view text, std::size_t i) {
    const auto* p = reinterpret_cast<const unsigned char*>(text.data()) + i;
    const unsigned c = p[0];
    if (c < 0x80) return 1;
    // 0x80 to 0xBF are continuation bytes, and 0xC0 and 0xC1 could only begin overlong forms of
    // ASCII.
    if (c < 0xC2) return 0;
    const std::size_t avail = text.size() - i;
    if (c < 0xE0) return avail >= 2 && IsCont(p[1]) ? 2 : 0;
    // The second byte's range is what rules out overlong forms, surrogates
    // and values beyond U+10FFFF.
    if (c < 0xF0) {
        if (avail < 3) return 0;
        // E0 9F BF would be U+07FF, which fits two bytes, and ED A0 80 would be the surrogate
        // U+D800.
        const unsigned lo = c == 0xE0 ? 0xA0 : 0x80;
        const unsigned hi = c == 0xED ? 0x9F : 0xBF;
        return p[1] >= lo && p[1] <= hi && IsCont(p[2]) ? 3 : 0;
    }
    if (c < 0xF5) {
        if (avail < 4) return 0;
        // F0 8F BF BF would be U+FFFF, which fits three bytes, and F4 90 80 80 would be 0x110000.
        const unsigned lo = c == 0xF0 ? 0x90 : 0x80;
        const unsigned hi = c == 0xF4 ? 0x8F : 0xBF;
        return p[1] >= lo && p[1] <= hi && IsCont(p[2]) && IsCont(p[3]) ? 4 : 0;
    }
    return 0;
}

bool IsValidUtf8(std::string_view text) {
    for (std::size_t i = 0; i < text.size();) {
        if (static_cast<unsigned char>(text[i]) < 0x80) {
            ++i;
            continue;
        }
        const std::size_t len = Utf8SequenceAt(text, i);
        if (len == 0) return false;
        i += len;
    }
    return true;
}

std::size_t DecodeUtf8At(std::string_view text, std::size_t i, char32_t& c) {
    const auto b0 = static_cast<unsigned char>(text[i]);
    if (b0 < 0x80) {
        c = b0;
        return 1;
    }
    const std::size_t len = Utf8SequenceAt(text, i);
    if (len == 0) {
        c = kReplacementChar;
        return 1;
    }
    // The lead byte keeps 7 - len payload bits.
    c = b0 & (0x7Fu >> len);
    // For E2 82 AC the lead leaves 2, then 0x82, then 0x20AC.
    for (std::size_t k = 1; k < len; ++k) c = (c << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
    return len;
}

std::size_t Utf8CharLengthAt(std::string_view text, std::size_t i) {
    const std::size_t len = Utf8SequenceAt(text, i);
    return len == 0 ? 1 : len;
}

std::size_t CharCount(std::string_view text) {
    std::size_t count = 0;
    for (std::size_t i = 0; i < text.size(); ++count) i += Utf8CharLengthAt(text, i);
    return count;
}

void AppendUtf8(std::string& out, char32_t c) {
    // Replaced before the length is chosen, so a bad value takes the three-byte branch as EF BF
    // BD.
    if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) c = kReplacementChar;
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

std::string Utf8Of(char32_t c) {
    std::string out;
    AppendUtf8(out, c);
    return out;
}

}  // namespace tally
