#include "viewer/app_setup.h"

#include <QDate>
#include <QTime>

#include "common/datetime.h"
#include "common/text.h"

namespace tally {

namespace {

// The locale's long time format without its time-zone part ("t" letters
// outside quotes) and the blanks that separated it.
QString TimeFormatWithoutZone(const QLocale& locale) {
    const QString format = locale.timeFormat(QLocale::LongFormat);
    QString out;
    bool quoted = false;
    for (QChar c : format) {
        if (c == QLatin1Char('\''))
            quoted = !quoted;
        if (!quoted && c == QLatin1Char('t'))
            continue;
        out += c;
    }
    return out.simplified();
}

}  // namespace

void InstallNumberFormat(const QLocale& locale) {
    NumberFormat format;
    const QString dec = locale.decimalPoint();
    const QString group = locale.groupSeparator();
    if (!dec.isEmpty())
        format.decimalSep = dec.toStdString();
    // A locale without grouping keeps the separator it has (may be empty in
    // Qt); the core needs one character, and one that differs from the
    // decimal separator.
    if (!group.isEmpty() && group != dec)
        format.thousandSep = group.toStdString();
    else if (format.decimalSep == ",")
        format.thousandSep = ".";
    SetNumberFormat(format);
}

std::string LocaleDateTimeText(const QLocale& locale, double dateTime) {
    const DateTimeParts p = SplitDateTime(dateTime);
    if (!p.valid)
        return {};
    const QDate date(p.year, p.month, p.day);
    QString text = locale.toString(date, QLocale::ShortFormat);
    if (p.hour != 0 || p.minute != 0 || p.second != 0 || p.millisecond != 0) {
        const QTime time(p.hour, p.minute, p.second, p.millisecond);
        text += QLatin1Char(' ');
        text += locale.toString(time, TimeFormatWithoutZone(locale));
    }
    return text.toStdString();
}

void InstallDateTimeFormatter(const QLocale& locale) {
    SetDateTimeFormatter([locale](double dateTime) { return LocaleDateTimeText(locale, dateTime); });
}

void InstallLocaleFormats() {
    const QLocale locale = QLocale::system();
    InstallNumberFormat(locale);
    InstallDateTimeFormatter(locale);
}

}  // namespace tally
