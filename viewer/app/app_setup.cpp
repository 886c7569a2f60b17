#include "viewer/app/app_setup.h"

#include <QDate>
#include <QTime>

#ifdef _WIN32
#include <io.h>
#else
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "common/datetime.h"
#include "common/platform/platform.h"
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
        if (c == QLatin1Char('\'')) quoted = !quoted;
        if (!quoted && c == QLatin1Char('t')) continue;
        out += c;
    }
    // A zone written in parentheses ("H:mm:ss (t)") leaves them empty.
    out.remove(QStringLiteral("()"));
    return out.simplified();
}

// Qt's messages while the application starts: kept back, so that a failure
// to reach the display ends in one clear line instead of the toolkit's
// advice on plugins, and replayed when the start succeeds.
struct StartMessages {
    QtMessageHandler previous = nullptr;
    std::vector<std::pair<QtMsgType, QString>> kept;
};
StartMessages* gStart = nullptr;

std::string DisplayDescription() {
    std::string text;
    for (const char* name : {"QT_QPA_PLATFORM", "WAYLAND_DISPLAY", "DISPLAY"}) {
        const char* value = std::getenv(name);
        if (value == nullptr || *value == '\0') continue;
        text += text.empty() ? " (" : ", ";
        text += std::string(name) + "=" + value;
    }
    return text.empty() ? " (neither DISPLAY nor WAYLAND_DISPLAY is set)" : text + ")";
}

[[noreturn]] void NoDisplay() {
    const std::string line = "tallyscope: no usable display" + DisplayDescription() +
                             "; --report, --json, --follow, --export and --html need none\n";
#ifdef _WIN32
    (void)!::_write(2, line.data(), static_cast<unsigned>(line.size()));
#else
    (void)!::write(2, line.data(), line.size());
#endif
    std::_Exit(1);
}

void KeepStartMessage(QtMsgType type, const QMessageLogContext&, const QString& message) {
    if (type == QtFatalMsg) NoDisplay();
    gStart->kept.emplace_back(type, message);
}

}  // namespace

void InstallNumberFormat(const QLocale& locale) {
    NumberFormat format;
    const QString dec = locale.decimalPoint();
    const QString group = locale.groupSeparator();
    if (!dec.isEmpty()) format.decimalSep = dec.toStdString();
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
    if (!p.valid) return {};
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

namespace tally {

namespace {

// Without XDG_RUNTIME_DIR Qt picks a folder of its own and says so on
// stderr in every mode, noise in scripts' logs. A private folder of our own
// is named instead; one that is not ours alone (a link, another owner,
// other rights) is left to Qt, which then warns as before.
void PrepareRuntimeFolder() {
#ifndef _WIN32
    const char* set = std::getenv("XDG_RUNTIME_DIR");
    if (set != nullptr && *set != '\0') return;
    const std::string dir = "/tmp/tallyscope-runtime-" + std::to_string(::geteuid());
    ::mkdir(dir.c_str(), 0700);
    struct stat st {};
    if (::lstat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid() ||
        (st.st_mode & 0777) != 0700)
        return;
    ::setenv("XDG_RUNTIME_DIR", dir.c_str(), 1);
#endif
}

}  // namespace

void UseNoDisplay() {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // Qt draws text there with FreeType from one folder of font files, by
    // default a folder beside Qt's libraries, which a static program lacks.
    if (const std::string fonts = platform::SystemFontsFolder(); !fonts.empty() && qgetenv("QT_QPA_FONTDIR").isEmpty())
        qputenv("QT_QPA_FONTDIR", QString::fromStdString(fonts).toLocal8Bit());
    PrepareRuntimeFolder();
}

std::unique_ptr<QApplication> OpenWindowApplication(int& argc, char** argv) {
    PrepareRuntimeFolder();
#ifndef _WIN32  // Windows always has its desktop
    const char* platform = std::getenv("QT_QPA_PLATFORM");
    const bool named = platform != nullptr && *platform != '\0';
    const char* x11 = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    if (!named && (x11 == nullptr || *x11 == '\0') && (wayland == nullptr || *wayland == '\0')) NoDisplay();
#endif
    StartMessages start;
    gStart = &start;
    start.previous = qInstallMessageHandler(KeepStartMessage);
    auto app = std::make_unique<QApplication>(argc, argv);
    qInstallMessageHandler(start.previous);
    gStart = nullptr;
    for (const auto& [type, message] : start.kept) {
        const QMessageLogContext context;
        if (start.previous)
            start.previous(type, context, message);
        else
            std::fprintf(stderr, "%s\n", message.toLocal8Bit().constData());
    }
    return app;
}

}  // namespace tally
