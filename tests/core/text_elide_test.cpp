/*
 * Checks the shortening of long text for display: ElideText cuts a text after a number of
 * characters, while ElideLines does so line by line and also limits the total. The ellipsis that
 * marks a cut is not counted in the limit, so abcd cut at 3 becomes four characters.
 */
#include "common/text_elide.h"

#include <gtest/gtest.h>

#include <string>

#include "common/text.h"

namespace tally {
namespace {

const std::string kEll = "\u2026";

TEST(TextElide, CutsAfterTheCharactersNeverInsideOne) {
    struct Case {
        std::string text;
        std::size_t max;
        std::string want;
    };
    const Case cases[] = {
        {"", 3, ""},
        {"abc", 3, "abc"},
        {"abcd", 3, "abc" + kEll},
        {"\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9", 2, "\xC3\xA9\xC3\xA9" + kEll},  // two-byte characters
        {"a\xF0\x9F\x98\x80z", 2, "a\xF0\x9F\x98\x80" + kEll},               // four-byte character
        {"\xE9\xE9\xE9\xE9", 2, "\xE9\xE9" + kEll},                          // stray bytes count one each
        {"abc", 0, kEll},
    };
    for (const Case& c : cases) EXPECT_EQ(ElideText(c.text, c.max), c.want) << c.text;
}

TEST(TextElide, LinesAreCutEachAndTheWholeIsBounded) {
    EXPECT_EQ(ElideLines("abcdef\r\nxy\nlonger line\rz", 4, 100), "abcd" + kEll + "\r\nxy\nlong" + kEll + "\rz");
    // Line breaks do not use up the total: ab and cd take all 4 characters, yet both breaks are
    // kept before the ellipsis.
    EXPECT_EQ(ElideLines("ab\r\ncd\r\nef\r\n", 10, 4), "ab\r\ncd\r\n" + kEll);
    EXPECT_EQ(ElideLines("abcdef\r\ngh", 10, 3), "abc" + kEll);
    EXPECT_EQ(ElideLines("\r\n\r\n", 10, 10), "\r\n\r\n");

    const std::string huge(5 * 1024 * 1024, 'd');
    const std::string shown = ElideLines(huge + "\r\n" + huge);
    EXPECT_LE(CharCount(shown), kShownPaneChars + 2);
    // The extra one is the ellipsis.
    EXPECT_EQ(CharCount(ElideText(huge)), kShownLineChars + 1);
}

}  // namespace
}  // namespace tally
