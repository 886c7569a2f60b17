// The main window's settings: what a run leaves in the file, and what the
// next run takes back from it.
#include <gtest/gtest.h>

#include <QApplication>
#include <QGuiApplication>
#include <QScreen>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "common/ini_file.h"
#include "common/known_folders.h"
#include "common/text.h"
#include "tests/support/test_dirs.h"
#include "tests/support/window_loads.h"
#include "viewer/window/log_window.h"
#include "viewer/window/main_window.h"
#include "viewer/window/screen_placement.h"
#include "viewer/window/settings_file.h"

namespace fs = std::filesystem;

namespace tally {
namespace {

const char* const kRounds =
    ";Test Description: Roof|Two rovers\r\n"
    "1,Rover A,1,0,25.0,10.50,20.50,5.25,0.02,0.03,,,,,,14,2.5,0.01,,RTK fixed,1.5,3\r\n"
    "2,Rover B,1,0,30.0,11.00,21.00,6.00,0.02,0.03,,,,,,12,2.5,,,RTK fixed,1.0,4\r\n";

// Each test gets its own settings folder, so the user's are never touched.
class SettingsTest : public ::testing::Test {
protected:
    void SetUp() override {
        SetNumberFormat(NumberFormat{".", ","});
        dir_ = tally::testing::FreshTestDir("tally_settings");
        config_.emplace(tally::testing::kSettingsHomeVar, dir_.string());
    }
    void TearDown() override {
        Close();
        config_.reset();
        fs::remove_all(dir_);
    }

    // Program start: main window, then the hidden log window, then showing.
    TfTallyscan& Open() {
        window_ = std::make_unique<TfTallyscan>();
        window_->Ui().ReloadTImer->stop();
        logger_ = std::make_unique<TfLogger>();
        window_->show();
        QApplication::processEvents();
        tally::testing::WaitForLoads(*window_);
        return *window_;
    }
    // Program end: the log window goes first.
    void Close() {
        logger_.reset();
        window_.reset();
    }

    void StoreText(const std::string& text) {
        fs::create_directories(fs::path(SettingsPath()).parent_path());
        std::ofstream(SettingsPath(), std::ios::binary) << text;
    }
    // The file's lines without their line ends.
    std::vector<std::string> StoredLines() const {
        std::ifstream in(SettingsPath(), std::ios::binary);
        std::vector<std::string> lines;
        for (std::string line; std::getline(in, line);) {
            if (!line.empty() && line.back() == '\r') line.pop_back();
            lines.push_back(line);
        }
        return lines;
    }

    fs::path dir_;
    std::optional<tally::testing::ScopedEnv> config_;
    std::unique_ptr<TfTallyscan> window_;
    std::unique_ptr<TfLogger> logger_;
};

TEST_F(SettingsTest, FirstRunThatChangesNothingWritesTheDesignValues) {
    EXPECT_FALSE(fs::exists(SettingsPath()));
    TfTallyscan& w = Open();
    EXPECT_TRUE(fs::is_directory(fs::path(SettingsPath()).parent_path())) << "showing creates the folders";
    EXPECT_FALSE(fs::exists(SettingsPath())) << "nothing is written before the end";
    const QRect frame = w.frameGeometry();
    const std::string figureColumn = std::to_string(w.Ui().SG->ColWidth(1));
    const std::string labelColumn = std::to_string(w.Ui().SG->ColWidth(0));
    const int gridPane = w.GridPaneHeight();
    const int detailsPane = w.DetailsPaneHeight();
    const int panel = w.GBWidth();
    EXPECT_GE(panel, 491) << "the design width, or what the grid needs beyond it";
    EXPECT_GT(w.Ui().SG->ColWidth(1), 70) << "receiver columns show three decimals whole";
    EXPECT_GT(w.Ui().SG->ColWidth(0), 70) << "the label column shows its longest label whole";
    Close();

    // The log window was never shown: it has no place to remember yet.
    const std::vector<std::string> expected{
        "[FORM]",
        "Top=" + std::to_string(frame.y()),
        "Left=" + std::to_string(frame.x()),
        "Height=" + std::to_string(frame.height()),
        "Width=" + std::to_string(frame.width()),
        "GB=" + std::to_string(panel),
        "GridHeight=" + std::to_string(gridPane),
        "DetailsHeight=" + std::to_string(detailsPane),
        "[SG]",
        "0=" + labelColumn,
        "1=" + figureColumn,
        "2=" + figureColumn,
        "3=" + figureColumn,
        "4=" + figureColumn,
        "[OPTIONS]",
        "FixedRange=0",
        "FN=",
        "AutoLoad=0",
        "Robust=0",
        "HiddenReceivers=0000",
        "ZoomLevel=1",
        "ZoomFit=0",
    };
    EXPECT_EQ(StoredLines(), expected);
}

TEST_F(SettingsTest, SettingsComeBackOnTheNextRun) {
    const std::string file = (dir_ / "run.csv").string();
    std::ofstream(file, std::ios::binary) << kRounds;
    int labelColumn = 0;
    {
        TfTallyscan& w = Open();
        labelColumn = w.Ui().SG->ColWidth(0);
        SetOuterSize(&w, 760, 560);
        QApplication::processEvents();
        w.SetGBWidth(440);
        w.SetRightPaneHeights(200, 150);
        for (int c = 0; c < 5; ++c) w.Ui().SG->SetColWidth(c, 60 + c);
        w.Ui().cbFixRange->SetChecked(true);
        w.Ui().cbAuto->SetChecked(true);
        w.Ui().cbRobust->SetChecked(true);
        w.ToggleReceiver(2);
        w.Ui().eFN->SetText(file);
        QApplication::processEvents();
        ASSERT_EQ(w.GBWidth(), 440);
        Close();
    }
    // The modes without a window leave out the same receiver.
    EXPECT_EQ(StoredHiddenReceivers(), (ReceiverMask{false, false, true, false}));

    TfTallyscan& w = Open();
    EXPECT_EQ(w.frameGeometry().size(), QSize(760, 560));
    EXPECT_EQ(w.GBWidth(), 440);
    EXPECT_EQ(w.GridPaneHeight(), 200);
    EXPECT_EQ(w.DetailsPaneHeight(), 150);
    // The label column never comes back narrower than its labels.
    EXPECT_EQ(w.Ui().SG->ColWidth(0), labelColumn);
    for (int c = 1; c < 5; ++c) EXPECT_EQ(w.Ui().SG->ColWidth(c), 60 + c) << "column " << c;
    EXPECT_TRUE(w.Ui().cbFixRange->Checked());
    EXPECT_TRUE(!w.Setups()[GraphId::X].YautoMax) << "the fixed ranges are in force for the first load";
    EXPECT_TRUE(w.Ui().cbAuto->Checked());
    EXPECT_TRUE(w.Ui().cbRobust->Checked());
    EXPECT_EQ(MaskText(w.View().hidden), "0010");
    EXPECT_EQ(w.Ui().eFN->Text(), file);
    EXPECT_EQ(w.Loads().Count(), 1) << "the stored file is loaded at start";
    EXPECT_EQ(w.Ui().mTestDesc->Line(1), "Two rovers");
}

TEST_F(SettingsTest, ValuesAreReadByTheFileRules) {
    // Hexadecimal integers and any non-zero Boolean are taken; what is no
    // number leaves the window's own value. (0x230: the window cannot be
    // made lower than its controls need, nor larger than the test screen.)
    StoreText("[FORM]\nHeight=0x230\nWidth=abc\n[OPTIONS]\nAutoLoad=2\nFixedRange=yes\n");
    TfTallyscan& w = Open();
    EXPECT_EQ(w.frameGeometry().height(), 560);
    const int screenWidth = QGuiApplication::primaryScreen()->availableGeometry().width();
    EXPECT_EQ(w.frameGeometry().width(), std::min(1076, screenWidth));
    EXPECT_TRUE(w.Ui().cbAuto->Checked());
    EXPECT_FALSE(w.Ui().cbFixRange->Checked());
    EXPECT_EQ(w.Ui().eFN->Text(), "") << "a missing FN reads as no file";
}

TEST_F(SettingsTest, CommandLineFileAndAutoWinOverTheStoredOnes) {
    const std::string stored = (dir_ / "old.csv").string();
    const std::string given = (dir_ / "new.csv").string();
    std::ofstream(given, std::ios::binary) << kRounds;
    StoreText("[OPTIONS]\nFN=" + stored + "\nAutoLoad=0\n");

    window_ = std::make_unique<TfTallyscan>();
    window_->Ui().ReloadTImer->stop();
    window_->StartFile = given;
    window_->StartAuto = true;
    logger_ = std::make_unique<TfLogger>();
    window_->show();
    QApplication::processEvents();
    tally::testing::WaitForLoads(*window_);
    EXPECT_EQ(window_->Ui().eFN->Text(), given);
    EXPECT_TRUE(window_->Ui().cbAuto->Checked());
    EXPECT_EQ(window_->Loads().Count(), 1);
    Close();

    const std::vector<std::string> lines = StoredLines();
    EXPECT_NE(std::find(lines.begin(), lines.end(), "FN=" + given), lines.end()) << "remembered for the next run";
    EXPECT_NE(std::find(lines.begin(), lines.end(), "AutoLoad=1"), lines.end());
}

// The reference position typed into its dialog: the grid gains its rows at
// once, the status line says it is in use, and the settings keep it in the
// file's own number form, so a desk with comma decimals reads it back the
// same. One given on the command line is used for that run only.
TEST_F(SettingsTest, TheReferenceComesBackUnderACommaLocaleAndTheCommandLineOneIsNotKept) {
    SetNumberFormat(NumberFormat{",", "."});
    const std::string file = (dir_ / "run.csv").string();
    std::ofstream(file, std::ios::binary) << kRounds << kRounds;
    StoreText("[OPTIONS]\nFN=" + file + "\n");
    const tReference typed{4123456.125, 512345.5, -0.25};

    TfTallyscan& w = Open();
    EXPECT_EQ(w.Ui().SG->Cell(0, 64), "");
    w.ChooseReference = [&typed](const ReferenceChoice&) { return ReferenceChoice{typed, true}; };
    w.Ui().btReference->click();
    ASSERT_TRUE(w.ReferenceInUse());
    EXPECT_EQ(*w.ReferenceInUse(), typed);
    EXPECT_EQ(w.Ui().SG->Cell(0, 64), "-vs Reference-");
    EXPECT_EQ(w.Ui().SG->Cell(0, 71), "V95 ref");
    EXPECT_NE(w.Ui().SG->Cell(1, 65), "");
    EXPECT_NE(w.Ui().Stats->SimpleText().find("Reference position in use: X 4123456.125, Y 512345.5, H -0.25"),
              std::string::npos)
        << w.Ui().Stats->SimpleText();
    Close();
    const std::vector<std::string> lines = StoredLines();
    for (const char* line : {"[REFERENCE]", "X=4123456.125", "Y=512345.5", "H=-0.25", "Use=1"})
        EXPECT_NE(std::find(lines.begin(), lines.end(), line), lines.end()) << line;

    EXPECT_EQ(*Open().ReferenceInUse(), typed);
    EXPECT_EQ(window_->Ui().SG->Cell(0, 68), "CEP50 ref");
    Close();

    window_ = std::make_unique<TfTallyscan>();
    window_->Ui().ReloadTImer->stop();
    window_->StartReference = tReference{1, 2, 3};
    logger_ = std::make_unique<TfLogger>();
    window_->show();
    QApplication::processEvents();
    tally::testing::WaitForLoads(*window_);
    EXPECT_EQ(*window_->ReferenceInUse(), (tReference{1, 2, 3}));
    Close();
    const std::vector<std::string> after = StoredLines();
    EXPECT_NE(std::find(after.begin(), after.end(), "X=4123456.125"), after.end()) << "the stored one stays";
    SetNumberFormat(NumberFormat{".", ","});
}

TEST_F(SettingsTest, AFailedSaveIsReportedNamingTheFile) {
    TfTallyscan& w = Open();
    // A folder where the file should be: no write can succeed, even as root.
    fs::create_directories(SettingsPath());
    try {
        w.FormDestroy();
        ADD_FAILURE() << "the save should fail";
    } catch (const SettingsWriteError& e) {
        EXPECT_NE(std::string(e.what()).find(SettingsPath()), std::string::npos) << e.what();
    }
    EXPECT_FALSE(w.Ui().ReloadTImer->isActive());
    Close();  // the destructor does not try again, nor throw
}

}  // namespace
}  // namespace tally
