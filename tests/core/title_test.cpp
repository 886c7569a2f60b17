#include "stats/title.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "common/text_elide.h"

namespace tally {
namespace {

tTitle Shared(const std::string& name, const char* suffix) {
    return tTitle(std::make_shared<const std::string>(name), suffix);
}

// A title made of a shared name and a suffix reads as the whole text would.
TEST(Title, ASharedNameAndASuffixReadAsTheWholeText) {
    const struct {
        tTitle title;
        std::string whole;
    } cases[] = {
        {Shared("Rover B", " X"), "Rover B X"},
        {Shared("", " dXY"), " dXY"},
        {tTitle("Rover B X"), "Rover B X"},
        {tTitle(), ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.whole);
        EXPECT_EQ(c.title.str(), c.whole);
        EXPECT_EQ(c.title.size(), c.whole.size());
        EXPECT_TRUE(c.title == c.whole);
        EXPECT_TRUE(c.title == tTitle(c.whole)) << "split elsewhere, still equal";
        EXPECT_FALSE(c.title == c.whole + "!");
        EXPECT_EQ(c.title.EndsWith(" X"), c.whole.ends_with(" X"));
        EXPECT_EQ(c.title.EndsWith("B X"), c.whole.ends_with("B X"));
    }
    EXPECT_FALSE(Shared("Rover B", " X") == Shared("Rover", " B Y"));
    EXPECT_TRUE(Shared("Rover B", " X") == Shared("Rover", " B X"));
}

// The cut a log line makes of a title is ElideText's cut of the whole text,
// also for names far longer than what is kept.
TEST(Title, ElidedAsTheWholeTextWouldBe) {
    const std::string euro = "\xE2\x82\xAC";  // three bytes, one character
    for (const std::string& unit : {std::string("N"), euro}) {
        for (std::size_t chars : {5u, 6u, 7u, 40u, 100u}) {
            std::string name;
            for (std::size_t i = 0; i < chars; ++i) name += unit;
            const tTitle title = Shared(name, " X");
            SCOPED_TRACE(std::to_string(chars) + " x " + unit);
            EXPECT_EQ(ElidedTitle(title, 6), ElideText(title.str(), 6));
        }
    }
}

}  // namespace
}  // namespace tally
