// Shared main of the viewer tests: widgets and QPainter need an application
// object, and the tests must run without a display.
#include <gtest/gtest.h>
#include <QApplication>
#include <QDir>
#include <QTemporaryDir>
#include <cstdlib>

#include "common/platform/platform.h"
#include "tests/support/portable.h"

int main(int argc, char** argv) {
    if (std::getenv("QT_QPA_PLATFORM") == nullptr) tally::testing::SetEnvVar("QT_QPA_PLATFORM", "offscreen");
    // The offscreen platform reads font files from one folder; the program
    // names the system's where it has to (Windows), and so do the tests.
    if (const std::string fonts = tally::platform::SystemFontsFolder();
        !fonts.empty() && std::getenv("QT_QPA_FONTDIR") == nullptr)
        tally::testing::SetEnvVar("QT_QPA_FONTDIR", fonts);
    // Windows save their settings when destroyed; no test may touch the
    // user's own, whether or not it sets a folder of its own.
    QTemporaryDir settings;
    if (settings.isValid())
        tally::testing::SetEnvVar(tally::testing::kSettingsHomeVar,
                                  QDir::toNativeSeparators(settings.path()).toStdString());
    ::testing::InitGoogleTest(&argc, argv);
    QApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
