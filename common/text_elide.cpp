#include "common/text_elide.h"

#include <algorithm>

namespace tally {

namespace {

constexpr std::string_view kEllipsis = "\u2026";

bool IsContinuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// Byte length of the first `maxChars` characters of `text` (counting each
// invalid byte as one), or npos when the text has no more than that.
std::size_t PrefixBytes(std::string_view text, std::size_t maxChars) {
    std::size_t chars = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (IsContinuation(text[i]) && i > 0) continue;
        if (chars == maxChars) return i;
        ++chars;
    }
    return std::string_view::npos;
}

}  // namespace

std::string ElideText(std::string_view text, std::size_t maxChars) {
    const std::size_t cut = PrefixBytes(text, maxChars);
    if (cut == std::string_view::npos) return std::string(text);
    std::string out(text.substr(0, cut));
    out += kEllipsis;
    return out;
}

std::string ElideLines(std::string_view text, std::size_t maxLineChars, std::size_t maxTotalChars) {
    std::string out;
    std::size_t total = 0;
    std::size_t pos = 0;
    while (pos < text.size()) {
        if (total >= maxTotalChars) {
            out += kEllipsis;
            break;
        }
        // The line's end, but looking no further than the characters kept.
        const std::size_t room = std::min(maxLineChars, maxTotalChars - total);
        std::size_t end = pos;
        std::size_t chars = 0;
        bool cut = false;
        while (end < text.size() && text[end] != '\r' && text[end] != '\n') {
            if (!IsContinuation(text[end])) {
                if (chars == room) {
                    cut = true;
                    break;
                }
                ++chars;
            }
            ++end;
        }
        out.append(text.substr(pos, end - pos));
        total += chars;
        if (cut) {
            out += kEllipsis;
            if (room < maxLineChars) break;  // the whole text's share is used up
            // memchr-fast searches; a cut line may run on for megabytes.
            end = std::min({text.find('\n', end), text.find('\r', end), text.size()});
        }
        if (end < text.size()) {
            const std::size_t breakLen = text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n' ? 2 : 1;
            out.append(text.substr(end, breakLen));
            end += breakLen;
        }
        pos = end;
    }
    return out;
}

}  // namespace tally
