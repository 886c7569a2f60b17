/*
 * Checks the conversion of day numbers, counted from 30 December 1899 with the time of day as the
 * fraction, into calendar parts and text. One table-driven test covers the split, and another
 * covers values outside the supported years. The last test swaps the text formatter, which is
 * shared state, so it resets it before and after.
 */
#include "common/datetime.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

using namespace tally;

namespace {
// One second as a fraction of a day. Near day 45000 a double resolves under a microsecond, so
// millisecond cases hold.
constexpr double kSecond = 1.0 / 86400;
}

TEST(DateTime, SplitDateTime) {
    struct Case {
        double value;
        int year, month, day, hour, minute, second, millisecond;
    };
    // Negative values keep the whole part as the day: -1.25 is day -1 at 06:00, -0.75 day 0 at
    // 18:00.
    const Case cases[] = {
        {0, 1899, 12, 30, 0, 0, 0, 0},
        {1.5, 1899, 12, 31, 12, 0, 0, 0},
        {-1.25, 1899, 12, 29, 6, 0, 0, 0},  // time of day from the fraction's magnitude
        {-0.75, 1899, 12, 30, 18, 0, 0, 0},
        {60, 1900, 2, 28, 0, 0, 0, 0},
        {45351 + (13 * 3600 + 14 * 60 + 15.25) * kSecond, 2024, 2, 29, 13, 14, 15, 250},
        {44989 + 0.0004 * kSecond, 2023, 3, 4, 0, 0, 0, 0},   // milliseconds round
        {44989 + 59.9996 * kSecond, 2023, 3, 4, 0, 1, 0, 0},  // and carry
        {44989.99999999999, 2023, 3, 5, 0, 0, 0, 0},          // into the next day
        {-693593, 1, 1, 1, 0, 0, 0, 0},
        {2958465.5, 9999, 12, 31, 12, 0, 0, 0},
    };
    for (const Case& c : cases) {
        const DateTimeParts p = SplitDateTime(c.value);
        EXPECT_TRUE(p.valid) << c.value;
        EXPECT_EQ(p.year, c.year) << c.value;
        EXPECT_EQ(p.month, c.month) << c.value;
        EXPECT_EQ(p.day, c.day) << c.value;
        EXPECT_EQ(p.hour, c.hour) << c.value;
        EXPECT_EQ(p.minute, c.minute) << c.value;
        EXPECT_EQ(p.second, c.second) << c.value;
        EXPECT_EQ(p.millisecond, c.millisecond) << c.value;
    }
}

TEST(DateTime, OutsideYearsOneToNineThousandIsInvalid) {
    // The literal 2958465.9999999999 is nearer to 2958466 than a double can tell, so it equals
    // that value.
    for (double v :
         {-693594.0, -693594.5, 2958466.0, 2958465.9999999999, 1e300, -1e300, HUGE_VAL, -HUGE_VAL, std::nan("")})
        EXPECT_FALSE(SplitDateTime(v).valid) << v;
}

TEST(DateTime, DefaultAndInstalledFormatter) {
    SetDateTimeFormatter(nullptr);
    // Text drops the fraction of a second: 7.9 shows as 07.
    EXPECT_EQ(DateTimeText(44989 + (5 * 3600 + 6 * 60 + 7.9) * kSecond), "2023-03-04 05:06:07");
    EXPECT_EQ(DateTimeText(44989), "2023-03-04");  // midnight: no time
    EXPECT_EQ(DateTimeText(44989 + 0.001 * kSecond), "2023-03-04 00:00:00");
    EXPECT_EQ(DateTimeText(-693593), "0001-01-01");
    EXPECT_EQ(DateTimeText(std::nan("")), "?");
    EXPECT_EQ(DateTimeText(1e18), "?");

    SetDateTimeFormatter([](double) { return std::string("mine"); });
    EXPECT_EQ(DateTimeText(1), "mine");
    SetDateTimeFormatter(nullptr);
    EXPECT_EQ(DateTimeText(1), "1899-12-31");
}
