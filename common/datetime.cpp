/*
 * Splits a day count into calendar parts and turns it into text through one replaceable,
 * program-wide formatter. Until another is installed, DateTimeText uses a default built on
 * SplitDateTime. Values that cannot be split come back with valid false, which the default shows
 * as "?".
 */
#include "common/datetime.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <utility>

namespace tally {

namespace {

// Day numbers of 0001-01-01 and 9999-12-31 counted from 1899-12-30.
constexpr std::int64_t kFirstDay = -693593;
constexpr std::int64_t kLastDay = 2958465;
// 1899-12-30 lies this many days before 1970-01-01.
constexpr std::int64_t kUnixEpochDay = 25569;
constexpr std::int64_t kMsPerDay = 86400000;

std::string DefaultFormatter(double dateTime) {
    const DateTimeParts p = SplitDateTime(dateTime);
    if (!p.valid) return "?";
    char buf[40];
    // A time of only some milliseconds past midnight still prints, as 00:00:00.
    if (p.hour == 0 && p.minute == 0 && p.second == 0 && p.millisecond == 0)
        std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", p.year, p.month, p.day);
    else
        std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d", p.year, p.month, p.day, p.hour, p.minute,
                      p.second);
    return buf;
}

DateTimeFormatter gFormatter = DefaultFormatter;

}  // namespace

void SetDateTimeFormatter(DateTimeFormatter formatter) {
    // An empty formatter brings back the default, so DateTimeText has a target to call.
    gFormatter = formatter ? std::move(formatter) : DateTimeFormatter(DefaultFormatter);
}

std::string DateTimeText(double dateTime) { return gFormatter(dateTime); }

DateTimeParts SplitDateTime(double dateTime) {
    DateTimeParts parts;
    // The lower bound is a day early because truncation goes toward zero: -693593.75 is 18:00 on
    // the first day.
    if (!std::isfinite(dateTime) || dateTime <= static_cast<double>(kFirstDay - 1) ||
        dateTime >= static_cast<double>(kLastDay + 1))
        return parts;

    const double whole = std::trunc(dateTime);
    auto day = static_cast<std::int64_t>(whole);
    // Before 1899-12-30 the time of day is still counted forward from the
    // day's midnight, so its fraction is taken without the sign.
    auto ms = static_cast<std::int64_t>(std::llround(std::fabs(dateTime - whole) * kMsPerDay));
    // Rounding can reach a full 24 hours: 1.9999999999 gives 86400000 ms and becomes day 2 at
    // midnight. On the last day this would enter year 10000, hence the second range check.
    if (ms >= kMsPerDay) {
        ++day;
        ms -= kMsPerDay;
    }
    if (day > kLastDay) return parts;

    // Civil date from a day count (Howard Hinnant's algorithm).
    const std::int64_t z = day - kUnixEpochDay + 719468;
    // Years here start on 1 March, which puts the leap day last. Day 0 gives z 693899, era 4, doe
    // 109511, yoe 299, doy 304 and mp 9, so 1899-12-30.
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const std::int64_t doe = z - era * 146097;
    const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const std::int64_t mp = (5 * doy + 2) / 153;
    const std::int64_t d = doy - (153 * mp + 2) / 5 + 1;
    const std::int64_t m = mp < 10 ? mp + 3 : mp - 9;
    const std::int64_t y = yoe + era * 400 + (m <= 2 ? 1 : 0);

    parts.year = static_cast<int>(y);
    parts.month = static_cast<int>(m);
    parts.day = static_cast<int>(d);
    parts.hour = static_cast<int>(ms / 3600000);
    parts.minute = static_cast<int>(ms / 60000 % 60);
    parts.second = static_cast<int>(ms / 1000 % 60);
    parts.millisecond = static_cast<int>(ms % 1000);
    parts.valid = true;
    return parts;
}

}  // namespace tally
