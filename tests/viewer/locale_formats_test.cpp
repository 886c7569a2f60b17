// The program's number and date-time texts under the desktops' locales.
#include <gtest/gtest.h>

#include <QLocale>

#include <string>

#include "common/text.h"
#include "viewer/app/app_setup.h"

namespace tally {
namespace {

TEST(LocaleFormats, SeparatorsAndDateTimesOfCommonDesktops) {
    struct Case {
        QLocale locale;
        const char* decimal;
    };
    const Case cases[] = {
        {QLocale(QLocale::English, QLocale::UnitedStates), "."}, {QLocale(QLocale::German, QLocale::Germany), ","},
        {QLocale(QLocale::French, QLocale::France), ","},        {QLocale(QLocale::Dutch, QLocale::Netherlands), ","},
        {QLocale(QLocale::German, QLocale::Switzerland), "."},   {QLocale(QLocale::Spanish, QLocale::Spain), ","},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.locale.name().toStdString());
        InstallNumberFormat(c.locale);
        EXPECT_EQ(DecimalSep(), c.decimal);
        EXPECT_NE(ThousandSep(), DecimalSep());
        // 1 January 2024, 09:00:00: a time zone the format asks for leaves
        // neither its parentheses nor a double blank behind.
        const std::string text = LocaleDateTimeText(c.locale, 45292.375);
        EXPECT_EQ(text.find("()"), std::string::npos) << text;
        EXPECT_EQ(text.find("  "), std::string::npos) << text;
        EXPECT_NE(text.find("9:00:00"), std::string::npos) << text;
    }
    SetNumberFormat({".", ","});
}

}  // namespace
}  // namespace tally
