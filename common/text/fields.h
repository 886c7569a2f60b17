// Character access, padding, trimming, quoting and splitting of texts.
//
// Where a routine speaks of positions, lengths or padding widths it counts
// characters (code points), not bytes.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tally {

// --- Character access and padding -----------------------------------------

char32_t CharAt(std::string_view text, int position);  // 1-based; blank beyond the end
char32_t FirstChar(std::string_view text);
std::string ZeroPad(std::string_view text, int width);
std::string SpacePad(std::string_view text, int width);
std::string IntZeroPad(std::int64_t value, int width);

// --- Text editing ------------------------------------------------------------

std::string ReplaceAll(std::string_view text, std::string_view oldText, std::string_view newText);
std::string Unquote(std::string_view text);
void AppendWithComma(std::string& list, std::string_view item);
bool HasChar(char32_t c, std::string_view text);
// Takes the next field off the front of `line`. An empty `separators` means
// blank, semicolon, comma and tab, in that order.
std::string NextField(std::string& line, std::string_view separators);

// Trims blanks and control characters (code below 33) from both ends.
std::string_view TrimView(std::string_view text);
std::string Trim(std::string_view text);

// --- Lines --------------------------------------------------------------------

// Where a text breaks into lines. CR LF and LF always end a line.
struct LineRules {
    // Whether a CR alone ends a line too. Where it does not, a CR just
    // before the end of a line still goes with the line break.
    bool loneCrBreaks = true;
    // Whether a final line break ends the text rather than starting an
    // empty last line (an empty text then has no lines at all).
    bool lastBreakEndsText = false;
};

// Splits by `rules`. By default every part is a line, so a text ending in a
// line break gives a final empty part and an empty text one empty part.
std::vector<std::string> SplitLines(std::string_view text, LineRules rules = {});

}  // namespace tally
