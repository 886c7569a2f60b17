// Cutting texts for display. A receiver name or a test description may be
// megabytes long; drawing or laying out all of it on every repaint or reload
// would freeze the window, while no screen shows more than a few hundred
// characters of one line. The figures, the report and the exports keep the
// full texts.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace tally {

// Texts drawn on the graphs and the map, and single-line places (grid cells,
// status line).
constexpr std::size_t kShownLineChars = 300;
// Panes of several lines (details, description, log entries): per line, and
// for the whole text.
constexpr std::size_t kShownPaneLineChars = 2000;
constexpr std::size_t kShownPaneChars = 64 * 1024;

// The text cut after `maxChars` characters with "…" (U+2026) in place of the
// rest; a text that fits comes back unchanged. Never cuts inside a UTF-8
// character, and reads no further into the text than the cut.
std::string ElideText(std::string_view text, std::size_t maxChars = kShownLineChars);

// Each line (ended by CR LF, LF or CR, which are kept) elided to
// `maxLineChars`; after `maxTotalChars` characters in all, the rest of the
// text becomes one last line "…" (or the "…" ending the line that reached
// the limit). Copies no more than it keeps.
std::string ElideLines(std::string_view text, std::size_t maxLineChars = kShownPaneLineChars,
                       std::size_t maxTotalChars = kShownPaneChars);

}  // namespace tally
