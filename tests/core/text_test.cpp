/*
 * Checks the text helpers: character access, padding, replacing and splitting, reading and writing
 * of numbers, and durations. The separators come from a shared number format, so SeparatorTest
 * sets one before each test and puts the default back afterwards. Each TEST_P runs once per
 * format, with its dot-style cases turned into the current format by Localised. The last tests
 * feed malformed text and extreme values to check that calls return and results stay within size
 * limits.
 */
#include "common/text.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>
#include <vector>

using namespace tally;

namespace {

// Number cases are written for "." as decimal and "," as thousand separator.
// Under the other pair the two characters swap places in inputs and
// expectations alike.
std::string Localised(std::string s) {
    // The current separator is read here, so this must run after SetUp has set the format. The
    // swap is done in a single pass, turning 1,234.5 into 1.234,5; two whole-text replacements
    // would merge the separators.
    if (DecimalSep() == ".") return s;
    for (char& c : s) {
        if (c == '.')
            c = ',';
        else if (c == ',')
            c = '.';
    }
    return s;
}

class SeparatorTest : public ::testing::TestWithParam<NumberFormat> {
protected:
    void SetUp() override { SetNumberFormat(GetParam()); }
    // GoogleTest runs TearDown even after a failed check, so the format does not leak into later
    // tests.
    void TearDown() override { SetNumberFormat(NumberFormat{}); }
};

std::string PairName(const ::testing::TestParamInfo<NumberFormat>& info) {
    return info.param.decimalSep == "." ? "DotDecimal" : "CommaDecimal";
}

INSTANTIATE_TEST_SUITE_P(Text, SeparatorTest, ::testing::Values(NumberFormat{".", ","}, NumberFormat{",", "."}),
                         PairName);

}  // namespace

// --- Characters, padding, editing ----------------------------------------------

TEST(TextChars, CharAtCountsCharactersNotBytes) {
    const std::string text = "a\xC3\xA9\xE2\x82\xAC";  // a, e acute, euro sign
    EXPECT_EQ(CharCount(text), 3u);
    EXPECT_EQ(CharAt(text, 1), U'a');
    EXPECT_EQ(CharAt(text, 2), U'\u00E9');
    EXPECT_EQ(CharAt(text, 3), U'\u20AC');
    // Positions count from 1, and one outside the text gives a blank. INT_MIN is tried because
    // subtracting one from it overflows an int.
    EXPECT_EQ(CharAt(text, 4), U' ');
    EXPECT_EQ(CharAt(text, 0), U' ');
    EXPECT_EQ(CharAt(text, INT_MIN), U' ');
    EXPECT_EQ(FirstChar(""), U' ');
    EXPECT_EQ(Utf8Of(U'\u20AC'), "\xE2\x82\xAC");
}

TEST(TextChars, Padding) {
    EXPECT_EQ(IntZeroPad(7, 3), "007");
    // The zeros go in front of the finished text, sign included: -5 has two characters, so width 4
    // adds two zeros.
    EXPECT_EQ(IntZeroPad(-5, 4), "00-5");
    EXPECT_EQ(ZeroPad("\xC3\xA9", 3), "00\xC3\xA9");  // width counts characters
    EXPECT_EQ(SpacePad("ab", 4), "  ab");
    EXPECT_EQ(SpacePad("abcdef", 3), "abcdef");
    EXPECT_EQ(SpacePad("abc", -1), "abc");
}

// Replacing goes on while the old text still occurs, so results can match again: aabb loses its
// inner ab, becomes ab and then empty. For aaab each step moves the b one place left: aaba, abaa,
// baaa. A new text that contains the old one could never finish this way.
TEST(TextEdit, ReplaceAll) {
    struct Case {
        const char* text;
        const char* oldText;
        const char* newText;
        const char* expected;
    };
    const Case cases[] = {
        {"a|b||c", "|", "\r\n", "a\r\nb\r\n\r\nc"},
        {"banana", "a", "aa", "banana"},  // new holds old: unchanged
        {"aabb", "ab", "", ""},           // replacements form new occurrences
        {"xaaay", "aa", "b", "xbay"},
        {"abc", "", "x", "abc"},
        {"", "a", "b", ""},
        {"aaab", "ab", "ba", "baaa"},
    };
    for (const Case& c : cases) EXPECT_EQ(ReplaceAll(c.text, c.oldText, c.newText), c.expected) << c.text;
}

TEST(TextEdit, UnquoteAppendHasChar) {
    EXPECT_EQ(Unquote("\"abc\""), "abc");
    EXPECT_EQ(Unquote("'abc'"), "abc");
    EXPECT_EQ(Unquote("\"\""), "");
    // Removal needs the same quote at both ends; a lone quote cannot be its own start and end.
    EXPECT_EQ(Unquote("\""), "\"");
    EXPECT_EQ(Unquote("'abc\""), "'abc\"");
    EXPECT_EQ(Unquote(" \"a\" "), " \"a\" ");  // no trimming

    std::string list;
    AppendWithComma(list, "a");
    AppendWithComma(list, "b");
    EXPECT_EQ(list, "a,b");

    EXPECT_TRUE(HasChar(U'e', "1.5E10"));
    EXPECT_TRUE(HasChar(U'E', "abe"));
    EXPECT_FALSE(HasChar(U'\u00E9', "\xC3\x89"));  // only a..z fold
    EXPECT_FALSE(HasChar(U'x', ""));
}

TEST(TextEdit, NextField) {
    struct Case {
        std::string line;
        std::string separators;
        std::vector<std::string> fields;  // taken one after the other
        std::string rest;
    };
    // A double-quoted field keeps its quotes, and a non-empty one in apostrophes comes back in
    // double quotes. The character after the closing quote is taken off whatever it is: 'ab'cd
    // yields ab in double quotes and leaves d, without the c. If the closing quote is missing, the
    // opening one is dropped and the rest of the line is the field.
    const Case cases[] = {
        {"a,b,c", ",", {"a", "b", "c"}, ""},
        {"\"x y\",z", ",", {"\"x y\""}, "z"},
        {",x", ",", {""}, "x"},
        {"a,b c", "", {"a,b", "c"}, ""},  // a blank anywhere wins over the comma
        {"a;b", "", {"a", "b"}, ""},
        {"\"\",z", ",", {"\"\""}, "z"},
        {"'',z", ",", {""}, ",z"},  // the separator after an empty apostrophe field stays
        {"'ab'cd", ",", {"\"ab\""}, "d"},
        {"\"abc", ",", {"abc"}, ""},
        {"'abc", ",", {"abc"}, ""},
        {"\"ab\"\xC3\xA9z", ",", {"\"ab\""}, "z"},  // removes the whole character after the quote
        {"a\xE2\x82\xAC"
         "b",
         "\xE2\x82\xAC",
         {"a"},
         "b"},
        {"", ",", {""}, ""},
    };
    for (const Case& c : cases) {
        std::string line = c.line;
        for (const std::string& expected : c.fields) EXPECT_EQ(NextField(line, c.separators), expected) << c.line;
        EXPECT_EQ(line, c.rest) << c.line;
    }
}

TEST(TextEdit, SplitLines) {
    using Lines = std::vector<std::string>;
    EXPECT_EQ(SplitLines(""), Lines{""});
    EXPECT_EQ(SplitLines("a"), Lines{"a"});
    // The extra parentheses keep the commas inside the braces from splitting the macro's
    // arguments.
    EXPECT_EQ(SplitLines("a\r\nb\nc\rd"), (Lines{"a", "b", "c", "d"}));
    EXPECT_EQ(SplitLines("a\r\n"), (Lines{"a", ""}));
    EXPECT_EQ(SplitLines("\n\r\n"), (Lines{"", "", ""}));
    EXPECT_EQ(SplitLines("a\n\rb"), (Lines{"a", "", "b"}));
    // The settings file's rules: only LF breaks, a CR before it goes with it,
    // and a final break starts no empty line.
    const LineRules ini{.loneCrBreaks = false, .lastBreakEndsText = true};
    EXPECT_EQ(SplitLines("", ini), Lines{});
    EXPECT_EQ(SplitLines("\n", ini), Lines{""});
    EXPECT_EQ(SplitLines("a\r\nb\rc\n", ini), (Lines{"a", "b\rc"}));
    // Only one CR goes with the LF, so the first line keeps its other CR. A CR at the very end of
    // the text is dropped too, although no LF follows.
    EXPECT_EQ(SplitLines("a\r\r\nb\r", ini), (Lines{"a\r", "b"}));
}

TEST(TextArithmetic, MinMaxBetween) {
    EXPECT_TRUE(Between(5, 10, 0));
    EXPECT_TRUE(Between(10, 0, 10));
    EXPECT_TRUE(Between(0, 0, 10));
    EXPECT_FALSE(Between(-0.5, 0, 10));
    EXPECT_FALSE(Between(10.5, 10, 0));
    EXPECT_EQ(MinF(2, 1), 1);
    EXPECT_EQ(MaxF(2, 1), 2);
    double acc = 1.5;
    EXPECT_EQ(AddTo(acc, 2), 3.5);
    EXPECT_EQ(acc, 3.5);
}

// --- Number parsing -----------------------------------------------------------

TEST_P(SeparatorTest, ParseInt) {
    struct Case {
        const char* text;
        std::int32_t expected;
    };
    // A leading $ marks hexadecimal, so $1F is 1 * 16 + 15 = 31. Values beyond 32 bits give 0
    // instead of wrapping: 2147483647 is kept, 2147483648 is 0. A blank or decimal separator ends
    // the number, so 12 rounds is 12 and 1.5 is 1, while 12abc is 0.
    const Case cases[] = {
        {"12 rounds", 12},
        {"$1F", 31},
        {"$1f", 31},
        {"12abc", 0},
        {"1,234", 1234},
        {" 1,234,567\t", 1234567},
        {"+7", 7},
        {"-2147483648", INT32_MIN},
        {"2147483647", INT32_MAX},
        {"2147483648", 0},
        {"-2147483649", 0},
        {"99999999999999999999999", 0},
        {"--5", 0},
        {"+-5", 0},
        {"$", 0},
        {"-", 0},
        {"", 0},
        {" ", 0},
        {"x12", 0},
        {"1.5", 1},
        {"0000000000000000000000042", 42},
    };
    for (const Case& c : cases) EXPECT_EQ(ParseInt(Localised(c.text)), c.expected) << Localised(c.text);
    EXPECT_EQ(IntegerText(Localised(" 1,234x")), "1234");
    EXPECT_EQ(ParseIntDef("", 7), 7);
    // The default is only for empty text; a blank or unreadable text gives 0.
    EXPECT_EQ(ParseIntDef(" ", 7), 0);
    EXPECT_EQ(ParseIntDef("abc", 7), 0);
}

// The plain decimals of a result file take a shortcut; it must round exactly
// like the general conversion (checked against strtod) and hand everything
// outside its shape to the general rules.
TEST_P(SeparatorTest, PlainDecimalsRoundExactly) {
    // 9007199254740993 is 2^53 + 1, which a double cannot hold, so it must round to the even
    // neighbour 9007199254740992 as strtod does.
    for (const char* text : {"4123456.773", "-0.0159", "0.1", "9007199254740993", "123456789012345678.9",
                             "0.000000000000000000001", "45292.37504630", "+7", "-0", "19.2"}) {
        double got = 0;
        ASSERT_TRUE(TryParseFloat(Localised(text), got)) << text;
        EXPECT_EQ(got, std::strtod(text, nullptr)) << text;
        // -0 and 0 compare equal, so the sign needs a check of its own.
        EXPECT_EQ(std::signbit(got), text[0] == '-') << text;
        EXPECT_EQ(ParseFloatDef(Localised(text), 99), got) << text;
    }
    double unused = 0;
    EXPECT_FALSE(TryParseFloat(Localised("1.2.3"), unused));
    EXPECT_FALSE(TryParseFloat("-", unused));
    EXPECT_EQ(ParseInt("-123456789"), -123456789);
    EXPECT_EQ(ParseInt("2147483647"), 2147483647);
    EXPECT_EQ(ParseInt("2147483648"), 0);
}

TEST_P(SeparatorTest, ParseFloatDef) {
    struct Case {
        const char* text;
        double expected;
    };
    // No case parses to -99, so that result shows the default was used. Unlike with ParseIntDef, a
    // lone blank gives the default here.
    const double def = -99;
    const Case cases[] = {
        {"1,2.5 m", 12.5},  // the thousand separator goes wherever it stands
        {"1.5e3", 1.5},     // letters end the number
        {" -0.25 ", -0.25}, {".5", 0.5},  {"7.", 7},  {"", def},    {" ", def},
        {"1.2.3", def},     {"+-1", def}, {"-", def}, {"abc", def},
    };
    for (const Case& c : cases) EXPECT_EQ(ParseFloatDef(Localised(c.text), def), c.expected) << Localised(c.text);
    EXPECT_EQ(FloatText(Localised(" 1,234.5e3")), Localised("1234.5"));
}

TEST_P(SeparatorTest, ParseFloatAccepts) {
    struct Case {
        const char* text;
        double expected;
    };
    // Apart from blanks around it, the whole text has to be a number, and an exponent counts:
    // -1,234.5e-1 is -1234.5 / 10 = -123.45. Values too small for a double become 0, whereas too
    // large ones such as 1e309 are refused in the next test.
    const Case cases[] = {
        {"1.5", 1.5},
        {"1,5", 15},  // a thousand separator, removed
        {"  -1,234.5e-1  ", -123.45},
        {"+2.5E+2", 250},
        {"0.000", 0},
        {"1.7976931348623157e308", DBL_MAX},
        {"4.9406564584124654e-324", std::numeric_limits<double>::denorm_min()},
        {"1e-400", 0},  // underflow gives the nearest value
        {"0.000001e-99999999999999999999", 0},
        {"00000000000000000000000000000000012.5", 12.5},
    };
    for (const Case& c : cases) {
        const std::string text = Localised(c.text);
        EXPECT_EQ(ParseFloat(text), c.expected) << text;
        double value = 0;
        EXPECT_TRUE(TryParseFloat(text, value)) << text;
        EXPECT_EQ(value, c.expected) << text;
    }
    EXPECT_TRUE(std::signbit(ParseFloat("-1e-400")));
}

TEST_P(SeparatorTest, ParseFloatRejects) {
    // ParseFloatDef stops at trailing letters, but here they make the text invalid. A tab is not
    // skipped like a blank, and forms that strtod takes, such as inf or 0x1A, are refused.
    const char* cases[] = {
        "",      " ",    "-",    "inf", "nan", "Infinity", "0x1A", "1e",    "1e+",
        "1.2.3", "1..2", "1e5x", "\t1", "1 2", "+-1",      "e5",   "1e309", "-1e99999999999999999999",
        "1.5 m", ".",
    };
    for (const char* c : cases) {
        const std::string text = Localised(c);
        EXPECT_THROW(ParseFloat(text), ConversionError) << text;
        double value = 42;
        EXPECT_FALSE(TryParseFloat(text, value)) << text;
    }
    // The explicit length keeps the NUL in the string; without it the text would be just 1 and
    // would parse.
    EXPECT_THROW(ParseFloat(std::string("1\0", 2)), ConversionError);
}

// --- Number formatting -----------------------------------------------------------

TEST_P(SeparatorTest, FloatStr) {
    struct Case {
        double value;
        int decimals;
        const char* expected;
    };
    // The number of decimals is held between 0 and 18, so -3 acts as 0 and 1000 as 18. In 123.456
    // three of the 18 significant digits stand before the point, so 15 decimals carry digits and
    // the last 3 are filler zeros. The exponent form ignores the decimals argument. A negative
    // value that rounds to zero loses its minus.
    const Case cases[] = {
        {2.5, 2, "2.50"},
        {2.75, 0, "3"},
        {-1234567.891, 2, "-1234567.89"},
        {-0.001, 2, "0.00"},
        {0, 3, "0.000"},
        // 18 significant digits, then zeros
        {123.456, 18, "123.456000000000003000"},
        {0.1, 18, "0.100000000000000006"},
        {1.25, -3, "1"},
        {1.0, 1000, "1.000000000000000000"},
        {123456789012345678.0, 2, "123456789012345680.00"},
        // more than 18 digits before the point
        {1e20, 2, "1.00000000000000000E+20"},
        {DBL_MAX, 2, "1.79769313486231571E+308"},
        {-1e300, 0, "-1.00000000000000005E+300"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FloatStr(c.value, c.decimals), Localised(c.expected)) << c.value << " " << c.decimals;
    EXPECT_EQ(FloatStr(std::nan(""), 2), "NAN");
    EXPECT_EQ(FloatStr(HUGE_VAL, 2), "INF");
    EXPECT_EQ(FloatStr(-HUGE_VAL, 2), "-INF");
    // INT64_MIN has no positive counterpart in 64 bits, so plain negation cannot produce its
    // digits.
    EXPECT_EQ(IntStr(INT64_MIN), "-9223372036854775808");
}

TEST_P(SeparatorTest, GroupDigits) {
    struct Case {
        const char* text;
        const char* expected;
    };
    // Blanks around the number are dropped. Exponent text such as 1.5E10 comes back ungrouped,
    // since a separator within the exponent would spoil the number.
    const Case cases[] = {
        {"1234567", "1,234,567"},
        {"-1234.5678", "-1,234.567,8"},  // decimals group from the left
        {"1234567.1234567", "1,234,567.123,456,7"},
        {"123", "123"},
        {"123456", "123,456"},
        {"1.5E10", "1.5E10"},
        {"NAN", "NAN"},
        {" 12345 ", "12,345"},
        {"+1234", "+1,234"},
        {".12345", ".123,45"},
        {"-", "-"},
        {"", ""},
        {"   ", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(GroupDigits(Localised(c.text)), Localised(c.expected)) << c.text;
    EXPECT_EQ(IntStrGrouped(INT64_MIN), Localised("-9,223,372,036,854,775,808"));
    EXPECT_EQ(FloatStrGrouped(-1234.5, 2), Localised("-1,234.50"));
    EXPECT_EQ(FloatStrGrouped(1e20, 1), Localised("1.00000000000000000E+20"));
}

TEST(TextNumbers, MultiByteThousandSeparator) {
    const std::string nnbsp = "\xE2\x80\xAF";  // narrow no-break space
    SetNumberFormat(NumberFormat{",", nnbsp});
    EXPECT_EQ(GroupDigits("1234567,5"), "1" + nnbsp + "234" + nnbsp + "567,5");
    EXPECT_EQ(ParseFloat("1" + nnbsp + "234,5"), 1234.5);
    EXPECT_EQ(ParseFloatDef("-1" + nnbsp + "234,5 m", 0), -1234.5);
    EXPECT_EQ(ParseInt("1" + nnbsp + "234"), 1234);
    // This test has no fixture to put the format back, and later tests read the same setting.
    SetNumberFormat(NumberFormat{});
}

// --- Durations ---------------------------------------------------------------------

namespace {
constexpr double kSecond = 1.0 / 86400;
}

TEST(TextDuration, Words) {
    struct Case {
        double start, finish;
        int style;
        const char* expected;
    };
    const double d1 = 1 + (2 * 3600 + 3 * 60 + 4.5) * kSecond;
    // With finish 0 the start is itself the duration; two nonzero times give finish minus start.
    // Output begins at the largest unit that is not zero and includes the zeros below it: 363 days
    // are 360 + 0 * 30 + 3, hence 1 Y 0 M 3 D 0 h 0 m. Rounding to tenths has to come before the
    // split into units, or 59.96 seconds would read 60.0 seconds. The minus is dropped if the
    // magnitude rounds to zero.
    const Case cases[] = {
        {d1, 0, 0, "1 D 2 h 3 m 4.5 seconds"},
        {d1, 0, 1, "1 Day 2 hours 3 minutes 4.5 seconds"},
        {5.25 * kSecond, 0, 0, " 5.2 seconds"},  // tenths round halves to even
        {5.35 * kSecond, 0, 0, " 5.4 seconds"},
        {0, 5, 0, "*?*"},
        {0, 0, 0, " 0.0 seconds"},
        {363, 0, 0, "1 Y 0 M 3 D 0 h 0 m 0.0 seconds"},  // a year is 360 days
        {2 * 360 + 2 * 30 + 2 + 2 * 3600 * kSecond + 120 * kSecond, 0, 1,
         "2 Years 2 Months 2 Days 2 hours 2 minutes 0.0 seconds"},
        {30 + 3600 * kSecond + 60 * kSecond + 1, 0, 1, "1 Month 1 Day 1 hour 1 minute 0.0 seconds"},
        {61 * kSecond, 0, 1, "1 minute 1.0 seconds"},
        // start and finish as date-times
        {45000.5, 45000.5 + 90 * kSecond, 0, "1 m 30.0 seconds"},
        // tenths that round to ten carry into the next second and on up
        {4.96 * kSecond, 0, 0, " 5.0 seconds"},
        {59.96 * kSecond, 0, 0, "1 m 0.0 seconds"},
        {86399.96 * kSecond, 0, 0, "1 D 0 h 0 m 0.0 seconds"},
        // negative durations: a minus in front of the magnitude's text
        {45001, 45000, 0, "-1 D 0 h 0 m 0.0 seconds"},
        {-5.25 * kSecond, 0, 0, "- 5.2 seconds"},
        {-0.01 * kSecond, 0, 0, " 0.0 seconds"},
    };
    for (const Case& c : cases) EXPECT_EQ(DurationText(c.start, c.finish, c.style), c.expected) << c.expected;
}

// --- Hostile input --------------------------------------------------------------

TEST(TextRobustness, HostileTextsStayTotalAndBounded) {
    // The literal with NUL bytes is split after its first \0, since \02 in one piece would be a
    // single octal escape.
    const std::string hostile[] = {
        std::string("\x80\xBF\xFF\xFE", 4),  // stray bytes
        std::string("\xC3", 1),              // truncated sequence
        std::string("\xED\xA0\x80", 3),      // encoded surrogate
        std::string("\xF4\x90\x80\x80", 4),  // beyond U+10FFFF
        std::string("\xC0\xAF", 2),          // overlong
        std::string("1\0"
                    "2,\0",
                    5),          // NUL bytes
        std::string(5000, '9'),  // huge integer
        "1e" + std::string(400, '9'),
        "\"" + std::string(1000, '\''),
        "-$" + std::string(100, 'F'),
    };
    for (const std::string& text : hostile) {
        const std::size_t n = text.size();
        EXPECT_LE(CharCount(text), n);
        CharAt(text, 3);
        EXPECT_LE(ZeroPad(text, 10).size(), n + 10);
        EXPECT_EQ(SpacePad(text, INT_MIN), text);
        EXPECT_LE(ReplaceAll(text, "\x80", "xy").size(), 2 * n);
        Unquote(text);
        HasChar(U'a', text);
        std::string line = text;
        // The cap turns a call that takes nothing off the line into a failed check below instead
        // of an endless loop.
        for (int i = 0; i < 10000 && !line.empty(); ++i) NextField(line, "");
        EXPECT_TRUE(line.empty());
        EXPECT_LE(IntegerText(text).size(), n);
        EXPECT_LE(FloatText(text).size(), n);
        ParseInt(text);
        ParseFloatDef(text, 0);
        double value;
        TryParseFloat(text, value);
        EXPECT_LE(GroupDigits(text).size(), 2 * n);
        EXPECT_LE(SplitLines(text).size(), n + 1);
    }
    EXPECT_LE(ZeroPad("1", INT_MAX).size(), 70000u);

    // A rewrite that doubles the text for every letter stops at its cap.
    EXPECT_LE(ReplaceAll(std::string(40, 'a') + "b", "ab", "bba").size(), 1u << 20);
}

TEST(TextRobustness, HostileNumbersStayBounded) {
    // 9.2233720368547758e18 is 2^63, one more than the largest signed 64-bit integer, so a plain
    // conversion to that type would overflow.
    const double values[] = {std::nan(""),
                             -std::nan(""),
                             HUGE_VAL,
                             -HUGE_VAL,
                             DBL_MAX,
                             -DBL_MAX,
                             std::numeric_limits<double>::denorm_min(),
                             -0.0,
                             1e300,
                             -1e-300,
                             9.2233720368547758e18};
    const int decimals[] = {INT_MIN, -1, 0, 2, 18, 19, INT_MAX};
    for (double v : values) {
        for (int d : decimals) {
            EXPECT_LE(FloatStr(v, d).size(), 48u) << v << " " << d;
            EXPECT_LE(FloatStrGrouped(v, d).size(), 64u) << v << " " << d;
        }
        for (int style : {0, 1, -7})
            for (double other : {0.0, 1.0, v}) {
                EXPECT_LE(DurationText(v, other, style).size(), 128u);
                EXPECT_LE(DurationText(other, v, style).size(), 128u);
            }
    }
    EXPECT_EQ(DurationText(std::nan(""), 0, 0), "*?*");
    EXPECT_EQ(DurationText(1, HUGE_VAL, 0), "*?*");
}
