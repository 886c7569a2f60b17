/*
 * Exercises `tally::IniFile` on real files and `SettingsPath` on changed environment variables.
 * The file tests share one fixture, which gives each test a fresh folder and a settings path in
 * it. A test either seeds that file with raw bytes or lets the first write create it, then checks
 * the values read back and the exact text on disk. Reads fall back to the caller's default when
 * the file or value is unusable, while writes that cannot be done throw `SettingsWriteError`.
 */
#include "common/ini_file.h"
#include "common/known_folders.h"
#include "tests/support/test_dirs.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

#include <unistd.h>

namespace fs = std::filesystem;

namespace {

class IniFileTest : public ::testing::Test {
protected:
    // Only names the settings file without creating it, so a test that skips `WriteFile` starts
    // with no file at all.
    void SetUp() override {
        dir_ = tally::testing::FreshTestDir("tally_ini");
        path_ = (dir_ / "Tallyscan.ini").string();
    }
    void TearDown() override { fs::remove_all(dir_); }

    // Replaces the whole file. Binary mode keeps "\r\n" and "\n" exactly as given, and the
    // temporary stream closes at the end of the statement, so the text is on disk before the next
    // read.
    void WriteFile(const std::string& text) { std::ofstream(path_, std::ios::binary) << text; }
    // Returns the raw bytes, line breaks untranslated, so that comparisons cover the exact layout
    // and not just the values.
    std::string FileText() const {
        std::ifstream in(path_, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }

    fs::path dir_;
    std::string path_;
};

TEST_F(IniFileTest, ReadsFollowTheValueRules) {
    // Mixes CR LF and bare LF in one file, so both line endings have to be recognised and no "\r"
    // may stay attached to a value.
    WriteFile(
        "[form]\r\n"
        "HEIGHT=0x200\r\n"
        "Width=abc\r\n"
        "Left=$1F\r\n"
        "Top=-12\r\n"
        "GB=\r\n"
        "Big=2147483648\r\n"
        "Hex=0XFFFFFFFF\r\n"
        "[OPTIONS]\n"
        "AutoLoad=2\n"
        "FixedRange=yes\n"
        "Off=0\n"
        "FN=\n"
        "Spaced =  /data/run 1.csv  \n");
    tally::IniFile ini(path_);
    struct IntCase {
        const char* section;
        const char* key;
        int def;
        int expected;
    } ints[] = {
        {"FORM", "Height", 628, 512},                             // names without case, "0x" hexadecimal
        {"FORM", "Width", 1076, 1076},                            // not a number: the default
        {"FORM", "Left", 0, 31},                                  // "$" hexadecimal
        {"FORM", "Top", 0, -12},       {"FORM", "GB", 491, 491},  // empty: the default
        {"FORM", "Big", 7, 7},                                    // beyond 32 bits: the default
        {"FORM", "Hex", 7, -1},                                   // hexadecimal is a 32-bit pattern
        {"FORM", "Missing", 5, 5},     {"NOSECTION", "Height", 9, 9},
    };
    for (const auto& c : ints)
        EXPECT_EQ(ini.ReadInteger(c.section, c.key, c.def), c.expected) << c.section << "/" << c.key;

    EXPECT_TRUE(ini.ReadBool("OPTIONS", "AutoLoad", false));     // 2 is true
    // "yes" is asked for with both defaults, because a single check could not tell a returned
    // default from a fixed answer.
    EXPECT_FALSE(ini.ReadBool("OPTIONS", "FixedRange", false));  // "yes": the default
    EXPECT_TRUE(ini.ReadBool("OPTIONS", "FixedRange", true));
    EXPECT_FALSE(ini.ReadBool("OPTIONS", "Off", true));
    EXPECT_TRUE(ini.ReadBool("OPTIONS", "Missing", true));

    // Strings differ from integers here: "GB=" above gives the integer default, but an empty
    // string is a value in its own right.
    EXPECT_EQ(ini.ReadString("OPTIONS", "FN", "default"), "");  // empty, not the default
    EXPECT_EQ(ini.ReadString("OPTIONS", "fn2", "default"), "default");
    // Blanks around the key and at both ends of the value are dropped, while the one inside "run
    // 1.csv" stays.
    EXPECT_EQ(ini.ReadString("options", "SPACED", ""), "/data/run 1.csv");

    tally::IniFile missing((dir_ / "none.ini").string());
    EXPECT_EQ(missing.ReadInteger("FORM", "Height", 628), 628);
    EXPECT_EQ(missing.ReadString("OPTIONS", "FN", ""), "");
    // A folder given as the path reads like a missing file: the default comes back and nothing is
    // thrown.
    tally::IniFile folder(dir_.string());
    EXPECT_EQ(folder.ReadInteger("FORM", "Height", 628), 628);
}

TEST_F(IniFileTest, TextsAreCutTo2047Characters) {
    // Two-byte characters, so that a cut by bytes would show.
    std::string longText;
    // Makes 2100 characters in 4200 bytes. The cut must leave 2047 characters, which is 4094
    // bytes; a cut at 2047 bytes would end in half a character.
    for (int i = 0; i < 2100; ++i) longText += "\xC3\xA9";  // é
    tally::IniFile ini(path_);
    ini.WriteString("OPTIONS", "FN", longText);
    std::string read = ini.ReadString("OPTIONS", "FN", "");
    EXPECT_EQ(read.size(), 2047u * 2);
    EXPECT_EQ(read, longText.substr(0, 2047 * 2));
}

TEST_F(IniFileTest, WritesKeepOrderAndAppendNewKeysToTheirSection) {
    WriteFile("; kept comment\n[LOGFORM]\nTop=1\nLeft=2\n\n[FORM]\nHeight=3\n");
    tally::IniFile ini(path_);
    ini.WriteInteger("logform", "LEFT", 20);  // replaced in place, original name kept
    // A new key goes after the last key of its section and before the blank line that separates it
    // from the next one, as the expected text shows.
    ini.WriteInteger("LOGFORM", "Width", 925);
    ini.WriteBool("OPTIONS", "AutoLoad", true);
    ini.WriteBool("OPTIONS", "FixedRange", false);
    ini.WriteString("OPTIONS", "FN", "");
    ini.WriteInteger("FORM", "GB", -491);
    // [OPTIONS] did not exist, so it is added at the end of the file; GB, though written later,
    // still lands above it in [FORM].
    EXPECT_EQ(FileText(),
              "; kept comment\n[LOGFORM]\nTop=1\nLeft=20\nWidth=925\n\n"
              "[FORM]\nHeight=3\nGB=-491\n"
              "[OPTIONS]\nAutoLoad=1\nFixedRange=0\nFN=\n");
    EXPECT_EQ(ini.ReadInteger("LOGFORM", "Left", 0), 20);
    EXPECT_EQ(ini.ReadInteger("FORM", "GB", 0), -491);
}

TEST_F(IniFileTest, ValuesThatWouldBreakTheLinesRoundTripWithoutInjecting) {
    tally::IniFile ini(path_);
    // Each value holds something the line format could misread: line breaks, a NUL, outer blanks,
    // quotes or backslashes. The NUL text needs its length of 10, since a plain literal would stop
    // after "nul".
    const std::string hostile[] = {
        "/data/a\n[FORM]\nHeight=1",
        "a\r\nAutoLoad=1",
        "lone\rCR",
        std::string("nul\0inside", 10),
        "  padded  ",
        "\"quoted\"",
        "\"open",
        "back\\slash\\n",
        "C:\\data\\run.csv",
    };
    for (const auto& value : hostile) {
        ini.WriteString("OPTIONS", "FN", value);
        EXPECT_EQ(ini.ReadString("OPTIONS", "FN", "default"), value);
        // Nothing ever writes Height or AutoLoad, so any result but the default would mean that
        // part of a value was parsed as a line of its own.
        EXPECT_EQ(ini.ReadInteger("FORM", "Height", 628), 628);
        EXPECT_EQ(ini.ReadInteger("OPTIONS", "AutoLoad", 0), 0);
        // Still one section line and one key line.
        const std::string text = FileText();
        EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 2) << text;
        // Searching backwards from position 0 can only match at the very start, which makes this a
        // "starts with" check.
        EXPECT_EQ(text.rfind("[OPTIONS]\nFN=", 0), 0u) << text;
    }

    // Plain values are stored as they are.
    ini.WriteString("OPTIONS", "FN", "/data/run 1.csv");
    EXPECT_EQ(FileText(), "[OPTIONS]\nFN=/data/run 1.csv\n");
}

TEST_F(IniFileTest, NamesThatWouldBreakTheFileAreRefused) {
    tally::IniFile ini(path_);
    const std::pair<std::string, std::string> bad[] = {
        {"FORM]\n[X", "Top"}, {"FORM", "Top=1\nLeft"}, {"FORM", "a=b"}, {"", "Top"}, {"FORM", ""},
    };
    for (const auto& [section, key] : bad)
        EXPECT_THROW(ini.WriteInteger(section, key, 1), tally::SettingsWriteError) << section << "/" << key;
    // The file did not exist before, so its absence shows that each refusal came before anything
    // was created.
    EXPECT_FALSE(fs::exists(path_));
}

TEST_F(IniFileTest, AFailedWriteThrowsNamingTheFile) {
    std::string blocker = (dir_ / "blocker").string();
    std::ofstream(blocker) << "x";
    const std::string paths[] = {
        (dir_ / "no" / "such" / "folder.ini").string(),  // folder missing
        blocker + "/Tallyscan.ini",                      // folder is a file
        dir_.string(),                                   // the path is a folder
    };
    for (const auto& path : paths) {
        // Constructed outside the `try`: an unusable path must not throw until something is
        // written.
        tally::IniFile ini(path);
        try {
            ini.WriteInteger("FORM", "Top", 1);
            // Does not end the test, so the remaining paths are still tried.
            ADD_FAILURE() << "no error for " << path;
        } catch (const tally::SettingsWriteError& e) {
            EXPECT_NE(std::string(e.what()).find(path), std::string::npos) << e.what();
        }
    }
}

TEST_F(IniFileTest, AFailedWriteLeavesTheFileAsItWas) {
    WriteFile("[FORM]\nTop=1\n");
    tally::IniFile ini(path_);
    EXPECT_THROW(ini.WriteInteger("FORM", "Bad\nKey", 2), tally::SettingsWriteError);
    EXPECT_EQ(FileText(), "[FORM]\nTop=1\n");
    // No temporary files are left behind after good writes either.
    ini.WriteInteger("FORM", "Top", 2);
    int entries = 0;
    // The one entry allowed is the settings file itself.
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(dir_)) ++entries;
    EXPECT_EQ(entries, 1);
}

TEST(SettingsPath, ComesFromTheUsersConfigFolder) {
    // Copies the value, because the pointer from `getenv` may not survive a later change of the
    // environment. An unset variable gives no value, which keeps it distinct from one set to "".
    auto saved = [](const char* name) -> std::optional<std::string> {
        const char* v = std::getenv(name);
        return v ? std::optional<std::string>(v) : std::nullopt;
    };
    auto restore = [](const char* name, const std::optional<std::string>& v) {
        if (v)
            tally::testing::SetEnvVar(name, *v);
        else
            tally::testing::UnsetEnvVar(name);
    };
#ifdef _WIN32
    // %APPDATA% when it names a folder, else the shell's roaming folder.
    const auto oldAppData = saved("APPDATA");
    tally::testing::SetEnvVar("APPDATA", "C:\\cfg");
    EXPECT_EQ(tally::SettingsPath(), "C:\\cfg\\Veyrus\\Tallyscope\\Tallyscan.ini");
    // A relative folder must be passed over. Only the end of the result is compared, as the folder
    // used instead depends on the machine.
    tally::testing::SetEnvVar("APPDATA", "relative");
    const std::string path = tally::SettingsPath();
    EXPECT_TRUE(path.ends_with("\\Veyrus\\Tallyscope\\Tallyscan.ini")) << path;
    EXPECT_TRUE(fs::path(path).is_absolute()) << path;
    restore("APPDATA", oldAppData);
#else
    // XDG_CONFIG_HOME counts only when absolute, and a slash at its end is not doubled. Otherwise
    // the path is built from HOME, and with both empty it stays relative.
    struct Case {
        const char* xdg;  // nullptr: unset
        const char* home;
        const char* path;
    } cases[] = {
        {"/cfg", "/home/u", "/cfg/Veyrus/Tallyscope/Tallyscan.ini"},
        {"/cfg/", "/home/u", "/cfg/Veyrus/Tallyscope/Tallyscan.ini"},
        {nullptr, "/home/u", "/home/u/.config/Veyrus/Tallyscope/Tallyscan.ini"},
        {"relative", "/home/u", "/home/u/.config/Veyrus/Tallyscope/Tallyscan.ini"},
        {"", "", "Veyrus/Tallyscope/Tallyscan.ini"},
    };
    // The environment belongs to the whole process, so both variables are put back after the loop
    // for the tests that follow.
    const auto oldXdg = saved("XDG_CONFIG_HOME"), oldHome = saved("HOME");
    for (const auto& c : cases) {
        restore("XDG_CONFIG_HOME", c.xdg ? std::optional<std::string>(c.xdg) : std::nullopt);
        tally::testing::SetEnvVar("HOME", c.home);
        EXPECT_EQ(tally::SettingsPath(), c.path) << (c.xdg ? c.xdg : "(unset)");
    }
    restore("XDG_CONFIG_HOME", oldXdg);
    restore("HOME", oldHome);
#endif
    EXPECT_EQ(tally::SpecialFolder(28), "");  // only the roaming application data is known
}

}  // namespace
