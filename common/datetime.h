// Day-based date-times (days since 30 December 1899, time of day as the
// fraction) and their text in the user's locale.
#pragma once

#include <functional>
#include <string>

namespace tally {

// Turns a date-time into the locale's short date, a blank and the time with
// seconds (the time left out at exactly midnight). The program installs one
// built on its locale; tests install their own.
using DateTimeFormatter = std::function<std::string(double dateTime)>;

void SetDateTimeFormatter(DateTimeFormatter formatter);
std::string DateTimeText(double dateTime);

// Calendar parts of a date-time, for formatters.
struct DateTimeParts {
    int year = 1899, month = 12, day = 30;
    int hour = 0, minute = 0, second = 0, millisecond = 0;
    bool valid = false;  // false for values outside years 1..9999 or not finite
};
DateTimeParts SplitDateTime(double dateTime);

}  // namespace tally
