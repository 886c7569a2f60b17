// The window under what real desks give it: stored sizes far beyond the
// screen, file and folder names that are not UTF-8, receiver names and
// descriptions of megabytes.
#include <gtest/gtest.h>

#include <QApplication>
#include <QGuiApplication>
#include <QScreen>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>

#include "common/ini_file.h"
#include "common/known_folders.h"
#include "common/platform/platform.h"
#include "common/text.h"
#include "common/text_elide.h"
#include "results/result_set.h"
#include "tests/support/recording_canvas.h"
#include "tests/support/test_dirs.h"
#include "tests/support/window_loads.h"
#include "viewer/app/image_export.h"
#include "viewer/graph/graph_setups.h"
#include "viewer/window/log_window.h"
#include "viewer/window/main_window.h"

namespace fs = std::filesystem;

namespace tally {
namespace {

// One receiver with three rounds, hence the 3 points that the tests expect after a load.
const char* const kRounds =
    "1,Rover A,1,0,25.0,10.50,20.50,5.25,0.02,0.03,,,,,,14,2.5,0.01,,RTK fixed,1.5,3\r\n"
    "1,Rover A,2,0,25.0,10.52,20.51,5.27,0.02,0.03,,,,,,14,2.6,0.01,,RTK fixed,1.5,3\r\n"
    "1,Rover A,3,0,25.0,10.49,20.49,5.24,0.02,0.03,,,,,,14,2.7,0.01,,RTK fixed,1.5,3\r\n";

using testing::ReadAll;

// Runs the main window and the log window against a private folder. A test stores its settings and
// files first, since Open reads them, and calls Close before it looks at the settings file or
// opens the windows again.
class HostileWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        SetNumberFormat(NumberFormat{".", ","});
        dir_ = tally::testing::FreshTestDir("tally_hostile_window");
        // Must come before StoreSettings and Open, which both depend on where the settings live.
        config_.emplace(tally::testing::kSettingsHomeVar, (dir_ / "config").string());
    }
    void TearDown() override {
        // The windows close while the variable still points into dir_, so what they save on
        // closing lands there and not in the user's own settings.
        Close();
        config_.reset();
        fs::remove_all(dir_);
    }
    // With no start file the window falls back on the name remembered in the settings. The
    // reference is valid until Close.
    TfTallyscan& Open(const std::string& startFile = {}) {
        window_ = std::make_unique<TfTallyscan>();
        // Stopped so that no timed reload adds to the load count the tests compare.
        window_->Ui().ReloadTImer->stop();
        window_->StartFile = startFile;
        logger_ = std::make_unique<TfLogger>();
        window_->show();
        QApplication::processEvents();
        // Loading may go on after the window is shown; from here on the tests can read the results
        // and the count.
        tally::testing::WaitForLoads(*window_);
        return *window_;
    }
    // Both pointers are checked and reset, so TearDown can call this again after a test has closed
    // the windows itself.
    void Close() {
        if (logger_) logger_->FormDestroy();
        logger_.reset();
        if (window_) window_->FormDestroy();
        window_.reset();
    }
    void StoreSettings(const std::string& text) {
        fs::create_directories(fs::path(SettingsPath()).parent_path());
        // Binary mode writes the line ends as given, which the later comparison byte for byte
        // needs.
        std::ofstream(SettingsPath(), std::ios::binary) << text;
    }
    std::string WriteResults(const std::string& name, const std::string& text) {
        // The name goes through the platform's conversions both ways, so the text returned can be
        // compared with what the window shows.
        const fs::path path = dir_ / platform::PathOf(name);
        fs::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << text;
        return platform::TextOf(path);
    }

    fs::path dir_;
    // Optional, because the variable can be set only once dir_ is known and must be restored
    // before the folder goes.
    std::optional<tally::testing::ScopedEnv> config_;
    std::unique_ptr<TfTallyscan> window_;
    std::unique_ptr<TfLogger> logger_;
};

TEST_F(HostileWindowTest, StoredSizesAreCutToTheScreenBeforeAnythingIsDrawn) {
    const QSize screen = QGuiApplication::primaryScreen()->availableGeometry().size();
    struct Case {
        const char* height;
        const char* width;
    };
    // The first two heights and the second width are the largest 32-bit integer written in
    // hexadecimal, decimal and with a dollar sign; adding even one pixel to it would overflow. The
    // third case is large but harmless as a number.
    const Case cases[] = {{"0x7FFFFFFF", "1000000000"}, {"2147483647", "$7FFFFFFF"}, {"100000", "5000"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.height) + " x " + c.width);
        const std::string file = WriteResults("run.csv", kRounds);
        StoreSettings(std::string("[FORM]\nHeight=") + c.height + "\nWidth=" + c.width +
                      "\nGB=2000000000\nGridHeight=2147483647\n[SG]\n0=2147483647\n1=1000000000\n"
                      "[OPTIONS]\nFN=" +
                      file + "\n[LOGFORM]\nHeight=" + c.height + "\nWidth=" + c.width +
                      "\nTop=-2000000000\nLeft=2000000000\n");
        TfTallyscan& w = Open();
        // The odd sizes do not keep the remembered file from being loaded.
        EXPECT_EQ(w.Loads().Count(), 1);
        EXPECT_LE(w.frameGeometry().height(), screen.height());
        // No narrower than its widgets allow, though: with wider fonts (Wine's)
        // that is more than the offscreen platform's 800 pixels.
        const int frame = w.frameGeometry().width() - w.width();
        // The size hint leaves out the window's border, so the frame's width is added before the
        // two are compared.
        EXPECT_LE(w.frameGeometry().width(), std::max(screen.width(), w.minimumSizeHint().width() + frame));
        // The pictures are checked as well as the window, since one made at the stored size would
        // need an enormous amount of memory.
        for (TPaintBox* box : w.Ui().GraphBoxes) {
            EXPECT_LE(box->Picture().width(), screen.width());
            EXPECT_LE(box->Picture().height(), screen.height());
        }
        for (int col = 0; col < w.Ui().SG->ColCount(); ++col) EXPECT_LE(w.Ui().SG->ColWidth(col), screen.width());
        // Open creates the log window without showing it, so its stored size and position are
        // tested from here.
        logger_->show();
        QApplication::processEvents();
        EXPECT_LE(logger_->frameGeometry().height(), screen.height());
        EXPECT_LE(logger_->frameGeometry().width(), screen.width());
        // Each case needs new windows, because the sizes are taken from the settings when they
        // open.
        Close();
    }
}

TEST_F(HostileWindowTest, ASettingsFileOverOneMegabyteIsNotReadAndNotOverwritten) {
    const std::string file = WriteResults("run.csv", kRounds);
    // The useful keys come first and the padding after them, so a reader that merely stopped at
    // the limit would still find the file name and be caught. The growing length makes each
    // padding key different, and the loop ends just above the limit.
    std::string big = "[FORM]\r\nHeight=300\r\n[OPTIONS]\r\nFN=" + file + "\r\n[JUNK]\r\n";
    while (big.size() <= kIniMaxFileBytes) big += "key" + std::to_string(big.size()) + "=value\r\n";
    StoreSettings(big);
    TfTallyscan& w = Open();
    EXPECT_EQ(w.Ui().eFN->Text(), "") << "the file was read";
    EXPECT_EQ(w.Loads().Count(), 0);
    bool said = false;
    // The message may stand on any line of the log.
    for (int i = 0; i < logger_->LineCount(); ++i)
        said = said || logger_->Line(i).find("larger than 1 MB") != std::string::npos;
    EXPECT_TRUE(said);
    logger_->show();
    QApplication::processEvents();
    Close();
    // Closing both windows must leave the user's oversized file exactly as it was.
    EXPECT_EQ(ReadAll(SettingsPath()), big);
}

TEST_F(HostileWindowTest, ANameThatIsNotUtf8OpensIsRememberedAndComesBackExactly) {
#ifdef _WIN32
    GTEST_SKIP() << "Windows names files in UTF-16: no name there is invalid UTF-8";
#endif
    // In UTF-8 the byte E9 opens a sequence of three bytes, but an "s" follows it here, so the
    // name is invalid in both the folder and the file.
    const std::string file = WriteResults("r\xE9sultats/r\xE9sultat.csv", kRounds);
    {
        TfTallyscan& w = Open(file);
        EXPECT_EQ(w.Ui().eFN->Text(), file);
        EXPECT_EQ(w.Loads().Count(), 1);
        EXPECT_EQ(w.Shown().StatX[0].Pnt.size(), 3u);
        // On screen only, the stray byte is a replacement character.
        EXPECT_TRUE(w.Ui().eFN->text().contains(QChar(0xFFFD)));
        Close();
    }
    const std::string stored = ReadAll(SettingsPath());
    EXPECT_TRUE(IsValidUtf8(stored));
    // The settings file stays valid UTF-8 because the byte is written as the four characters \xE9,
    // which are turned back on reading.
    EXPECT_NE(stored.find("r\\xE9sultat.csv"), std::string::npos) << stored;

    // No start file this time: the name can only come from the settings.
    TfTallyscan& again = Open();
    EXPECT_EQ(again.Ui().eFN->Text(), file);
    EXPECT_EQ(again.Loads().Count(), 1);
    EXPECT_EQ(again.Shown().StatX[0].Pnt.size(), 3u);

    // The graphs go into such a folder too.
    const std::string out = (dir_ / "r\xE9sultats" / "graphs \xFF").string();
    std::string error;
    // The test does not create this folder, so the export has to, under a name whose byte FF never
    // occurs in UTF-8.
    ASSERT_TRUE(ExportGraphs(out, 400, 120, again.Shown(), error)) << error;
    ASSERT_TRUE(ExportMap(out, again.Shown(), OutputRules{}, error)) << error;
    for (const char* name : {"X.png", "Y.png", "dXY.png", "H.png", "TTF.png", "Map.png"})
        EXPECT_GT(fs::file_size(fs::path(out) / name), 100u) << name;
}

// Characters beyond any code page and beyond 16 bits, in the folder and the
// file: on Windows every step must use the system's wide names.
TEST_F(HostileWindowTest, AnyUnicodeNameOpensIsRememberedAndComesBackExactly) {
    // "résultats ✓/日本 🛰.csv"
    const std::string file =
        WriteResults("r\xC3\xA9sultats \xE2\x9C\x93/\xE6\x97\xA5\xE6\x9C\xAC \xF0\x9F\x9B\xB0.csv", kRounds);
    {
        TfTallyscan& w = Open(file);
        EXPECT_EQ(w.Ui().eFN->Text(), file);
        // For a valid name the text on screen and the name kept behind it are the same, unlike in
        // the test above.
        EXPECT_EQ(w.Ui().eFN->text(), QString::fromStdString(file));
        EXPECT_EQ(w.Loads().Count(), 1);
        EXPECT_EQ(w.Shown().StatX[0].Pnt.size(), 3u);
        Close();
    }
    TfTallyscan& again = Open();
    EXPECT_EQ(again.Ui().eFN->Text(), file);
    EXPECT_EQ(again.Loads().Count(), 1);
    EXPECT_EQ(again.Shown().StatX[0].Pnt.size(), 3u);

    // Built with PathOf, as a path made from a plain string on Windows would be read in the
    // system's code page.
    const fs::path out = platform::PathOf(file).parent_path() / platform::PathOf("graphs \xCE\xB1");
    std::string error;
    ASSERT_TRUE(ExportGraphs(platform::TextOf(out), 400, 120, again.Shown(), error)) << error;
    ASSERT_TRUE(ExportMap(platform::TextOf(out), again.Shown(), OutputRules{}, error)) << error;
    for (const char* name : {"X.png", "Y.png", "dXY.png", "H.png", "TTF.png", "Map.png"})
        EXPECT_GT(fs::file_size(out / name), 100u) << name;
}

TEST_F(HostileWindowTest, LongTextsAreCutWhereTheyAreShownAndKeptWhole) {
    // The name is repeated in all three rounds, so with the 5 MB description the file has about 11
    // MB.
    const std::string name(2 * 1024 * 1024, 'N');
    const std::string description(5 * 1024 * 1024, 'd');
    std::string text = ";Test Description:" + description + "\r\n";
    for (int round = 1; round <= 3; ++round)
        text +=
            "1," + name + "," + std::to_string(round) + ",0,25.0,10.5,20.5,5.25,0.02,0.03,,,,,,14,2.5,,,RTK,1,3\r\n";
    const std::string file = WriteResults("long.csv", text);
    TfTallyscan& w = Open(file);
    ASSERT_EQ(w.Loads().Count(), 1);
    // The result set keeps everything.
    EXPECT_EQ(w.Shown().StatX[0].Title, name + " X");
    EXPECT_EQ(w.Shown().TestDesc, description);
    // Single-line places and panes show a bounded part.
    for (int row = 0; row < 3; ++row) EXPECT_LE(CharCount(w.Ui().SG->Cell(1, row)), kShownLineChars + 1);
    EXPECT_LE(CharCount(w.Ui().mTestDesc->Text()), kShownPaneChars + 8);
    // The extra character leaves room for the ellipsis. Characters are counted, not bytes, since
    // the ellipsis alone takes three bytes in UTF-8.
    for (int i = 0; i < logger_->LineCount(); ++i) EXPECT_LE(CharCount(logger_->Line(i)), kShownPaneLineChars + 1);

    tGraphSetups setups;
    InitGraphSetups(setups, w.Shown());
    RecordingCanvas canvas;
    DrawGraph(canvas, setups[GraphId::X], 1000, 240, 2);
    bool sawName = false;
    for (const std::string& drawn : canvas.Texts()) {
        EXPECT_LE(drawn.size(), 1000u);
        sawName = sawName || drawn.find("NNNN\u2026") != std::string::npos;
    }
    // Shows that the name was drawn in its shortened form and not simply left out.
    EXPECT_TRUE(sawName);
}

}  // namespace
}  // namespace tally
