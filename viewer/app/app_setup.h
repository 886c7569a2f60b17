// Ties the core's number and date-time texts to the user's locale. Run once
// at start by every mode of the program; tests use it to get the program's
// own formats.
#pragma once

#include <QApplication>
#include <QLocale>

#include <memory>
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

// Every mode but the viewer draws and prints without a screen: called before
// such a mode creates anything, it keeps Qt off any display whatever
// DISPLAY, WAYLAND_DISPLAY or QT_QPA_PLATFORM say.
void UseNoDisplay();

// The application for the windows. Without a usable display it writes one
// line saying so to stderr and ends the program with exit code 1, where the
// toolkit would abort.
std::unique_ptr<QApplication> OpenWindowApplication(int& argc, char** argv);

}  // namespace tally
