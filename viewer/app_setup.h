// Ties the core's number and date-time texts to the user's locale. Run once
// at start by every mode of the program; tests use it to get the program's
// own formats.
#pragma once

#include <QLocale>
#include <string>

namespace tally {

// Decimal and thousand separators of `locale` as the core's number format.
void InstallNumberFormat(const QLocale& locale);
// Short date, a blank and the time with seconds, without a time-zone name;
// only the date at exactly midnight.
std::string LocaleDateTimeText(const QLocale& locale, double dateTime);
void InstallDateTimeFormatter(const QLocale& locale);
// Both of the above for the system locale.
void InstallLocaleFormats();

}  // namespace tally
