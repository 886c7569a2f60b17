/*
 * Drives the log window through its public calls and checks its fixed look, how it splits and
 * trims lines, and where it appears and saves its place. Each test gets a window of its own that
 * reads and writes a settings file in the test's folder. Placement tests put a LOGFORM section
 * there with Store, call show and compare the window's frame with the screen's free area. The
 * section is written when a shown window is destroyed, so tests that look at the saved text reset
 * logger_ first.
 */
#include "viewer/window/log_window.h"

#include <QApplication>
#include <QGuiApplication>
#include <QScreen>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>

#include <unistd.h>

#include "common/ini_file.h"
#include "common/known_folders.h"
#include "common/logger.h"
#include "tests/support/test_dirs.h"

namespace fs = std::filesystem;

namespace {

// Each test gets its own settings folder, so nothing touches the user's.
class LogWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The override has to be in place before the window is built, so that the settings path
        // already leads into dir_.
        dir_ = tally::testing::FreshTestDir("tally_logwin");
        config_.emplace(tally::testing::kSettingsHomeVar, dir_.string());
        logger_ = std::make_unique<tally::TfLogger>();
    }
    void TearDown() override {
        // The window goes first, since destroying it can write the settings file, which must still
        // land in dir_. Only then may the override end and the folder go.
        logger_.reset();
        config_.reset();
        fs::remove_all(dir_);
    }

    std::string SettingsText() const {
        // Read as bytes, so line ends are compared exactly. A missing file gives an empty string.
        std::ifstream in(tally::SettingsPath(), std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    // The arguments come in the order of the file's keys, not in QRect's order of x, y, width,
    // height.
    void Store(int top, int left, int height, int width) {
        fs::create_directories(fs::path(tally::SettingsPath()).parent_path());
        tally::IniFile ini(tally::SettingsPath());
        ini.WriteInteger("LOGFORM", "Top", top);
        ini.WriteInteger("LOGFORM", "Left", left);
        ini.WriteInteger("LOGFORM", "Height", height);
        ini.WriteInteger("LOGFORM", "Width", width);
    }
    static QRect Area() { return QGuiApplication::primaryScreen()->availableGeometry(); }

    fs::path dir_;
    std::optional<tally::testing::ScopedEnv> config_;
    std::unique_ptr<tally::TfLogger> logger_;
};

TEST_F(LogWindowTest, IsAFixedReadOnlyWindowThatHidesOnClose) {
    EXPECT_EQ(logger_->windowTitle(), "Tallyscope Log");
    EXPECT_EQ(logger_->size(), QSize(925, 512));
    // Equal limits are what keep the user from resizing the window.
    EXPECT_EQ(logger_->minimumSize(), logger_->maximumSize());
    EXPECT_TRUE(logger_->mLog->isReadOnly());
    EXPECT_EQ(logger_->mLog->lineWrapMode(), QPlainTextEdit::NoWrap);
    EXPECT_EQ(logger_->mLog->font().pixelSize(), 13);

    logger_->show();
    // Closing only hides: the same object is used again below.
    EXPECT_TRUE(logger_->close());
    EXPECT_TRUE(logger_->isHidden());
    logger_->show();  // and can be shown again
    EXPECT_TRUE(logger_->isVisible());
}

// The limit is checked before a message is added, not after. With 401 lines present, message "402"
// first cuts them to the newest 350, which are "52" to "401", and then makes 351. With exactly 400
// present nothing is cut, so a message of five lines brings the count to 405.
TEST_F(LogWindowTest, KeepsTheMostRecentLines) {
    struct Case {
        const char* what;
        int oneLiners;     // messages "1", "2", ... first
        const char* last;  // then this message, if any
        int expectedLines;
        const char* expectedFirst;
    } cases[] = {
        {"exactly 400 is not trimmed", 400, nullptr, 400, "1"},
        {"401 after 400", 401, nullptr, 401, "1"},
        {"402 trims to 350 before adding", 402, nullptr, 351, "52"},
        {"five lines at 401", 401, "a\r\nb\r\nc\nd\re", 355, "52"},
        {"five lines at 400", 400, "a\r\nb\r\nc\r\nd\r\ne", 405, "1"},
    };
    for (const auto& c : cases) {
        tally::TfLogger window;
        for (int i = 1; i <= c.oneLiners; ++i) window.Log(std::to_string(i));
        if (c.last) window.Log(c.last);
        EXPECT_EQ(window.LineCount(), c.expectedLines) << c.what;
        EXPECT_EQ(window.mLog->document()->blockCount(), c.expectedLines) << c.what;
        EXPECT_EQ(window.Line(0), c.expectedFirst) << c.what;
        if (c.last) {
            EXPECT_EQ(window.Line(c.expectedLines - 1), "e") << c.what;
        }
    }
}

// A line end at the end of a message leaves an empty line after it: "tail\r\n" gives two lines, so
// the four messages make six.
TEST_F(LogWindowTest, EveryPartIsALineEvenAnEmptyOne) {
    logger_->Log("");
    logger_->Log("first\r\nsecond");
    logger_->Log("");
    logger_->Log("tail\r\n");
    ASSERT_EQ(logger_->LineCount(), 6);
    const char* expected[] = {"", "first", "second", "", "tail", ""};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(logger_->Line(i), expected[i]) << i;
}

TEST_F(LogWindowTest, ReceivesLogLinesWhileHidden) {
    tally::LogMessage("Running from here");
    tally::LogMessage("STATS GPS A\r\ncount 5");
    EXPECT_TRUE(logger_->isHidden());
    logger_->show();
    ASSERT_EQ(logger_->LineCount(), 3);
    EXPECT_EQ(logger_->mLog->toPlainText().toStdString(), "Running from here\nSTATS GPS A\ncount 5");

    // Once the window is gone, lines are dropped rather than sent to it.
    logger_.reset();
    // The call itself is the check: it has to return without touching the destroyed window.
    tally::LogMessage("after");
}

TEST_F(LogWindowTest, FirstRunShowsOnScreenAndSavesThePlaceAtTheEnd) {
    logger_->show();
    const QRect frame = logger_->frameGeometry();
    EXPECT_TRUE(Area().contains(frame));
    // Showing made the folders; the file waits for the end.
    EXPECT_TRUE(fs::is_directory(fs::path(tally::SettingsPath()).parent_path()));
    EXPECT_FALSE(fs::exists(tally::SettingsPath()));

    // Destruction writes the section, with the frame's y as Top and its x as Left.
    logger_.reset();
    std::ostringstream expected;
    expected << "[LOGFORM]\nTop=" << frame.y() << "\nLeft=" << frame.x() << "\nHeight=" << frame.height()
             << "\nWidth=" << frame.width() << "\n";
    EXPECT_EQ(SettingsText(), expected.str());
}

TEST_F(LogWindowTest, EveryShowingRestoresTheStoredPlace) {
    const QRect area = Area();
    const int height = std::min(400, area.height());
    const int width = std::min(500, area.width());
    Store(area.top() + 30, area.left() + 40, height, width);

    logger_->show();
    // The stored size replaces the window's own 925 by 512.
    EXPECT_EQ(logger_->frameGeometry(), QRect(area.left() + 40, area.top() + 30, width, height));

    // Showing again while visible only brings it to the front.
    logger_->move(area.left() + 5, area.top() + 6);
    logger_->show();
    EXPECT_EQ(logger_->frameGeometry().topLeft(), QPoint(area.left() + 5, area.top() + 6));

    // After hiding, the stored place wins again.
    logger_->hide();
    logger_->show();
    EXPECT_EQ(logger_->frameGeometry().topLeft(), QPoint(area.left() + 40, area.top() + 30));
}

// On a free area of 800 by 800 at the origin, Top and Left are 5799 and the height 1100. The
// height is cut to 800, the width of 300 stays, and the frame is moved until it lies inside.
TEST_F(LogWindowTest, AStoredPlaceOffTheScreenIsPulledBack) {
    const QRect area = Area();
    Store(area.bottom() + 5000, area.right() + 5000, area.height() + 300, 300);
    logger_->show();
    const QRect frame = logger_->frameGeometry();
    EXPECT_EQ(frame.height(), area.height());
    EXPECT_EQ(frame.width(), 300);
    EXPECT_TRUE(area.contains(frame)) << frame.x() << "," << frame.y();
}

TEST_F(LogWindowTest, UnreadableValuesKeepTheCurrentPlace) {
    logger_->show();
    const QRect before = logger_->frameGeometry();
    logger_->hide();
    // None of the four values is an integer. The first showing has made the folder, so the stream
    // can create the file.
    std::ofstream(tally::SettingsPath()) << "[logform]\nTop=abc\nLeft=\nHeight=0x\nWidth=yes\n";
    logger_->show();
    EXPECT_EQ(logger_->frameGeometry(), before);
}

}  // namespace

// Saving is tied to having been shown; otherwise the place of a window nobody saw would overwrite
// the stored one.
TEST_F(LogWindowTest, ARunThatNeverShowsItKeepsTheStoredPlace) {
    Store(130, 140, 400, 500);
    const std::string before = SettingsText();
    logger_.reset();
    EXPECT_EQ(SettingsText(), before);
}
