// Shared main of the viewer tests: widgets and QPainter need an application
// object, and the tests must run without a display.
#include <gtest/gtest.h>
#include <QApplication>
#include <QTemporaryDir>
#include <cstdlib>

int main(int argc, char** argv) {
    if (std::getenv("QT_QPA_PLATFORM") == nullptr) setenv("QT_QPA_PLATFORM", "offscreen", 0);
    // Windows save their settings when destroyed; no test may touch the
    // user's own, whether or not it sets a folder of its own.
    QTemporaryDir settings;
    if (settings.isValid()) setenv("XDG_CONFIG_HOME", settings.path().toLocal8Bit().constData(), 1);
    ::testing::InitGoogleTest(&argc, argv);
    QApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
