// Settings files as real desks have them: written by other editors, in other
// encodings, in folders that take no new files, or grown far too large.
#include <gtest/gtest.h>
#ifndef _WIN32
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "common/ini_file.h"
#include "common/text.h"
#include "tests/support/test_dirs.h"

namespace tally {
namespace {

namespace fs = std::filesystem;

using testing::ReadAll;

// Streaming a std::string writes its full length, NUL bytes included, which the UTF-16 cases need.
// An existing file is truncated first.
void WriteAll(const std::string& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

// Takes ASCII alone, where the high byte of each unit is 0: "[" becomes 5B 00 in little-endian
// order and 00 5B in big-endian, after the matching byte order mark.
std::string Utf16(const std::string& ascii, bool bigEndian) {
    std::string out = bigEndian ? "\xFE\xFF" : "\xFF\xFE";
    for (char c : ascii) {
        if (bigEndian) out += '\0';
        out += c;
        if (!bigEndian) out += '\0';
    }
    return out;
}

int Count(const std::string& text, const std::string& part) {
    int n = 0;
    // The search resumes one character after each hit, so overlapping hits would count as well;
    // the section headers looked for here cannot overlap.
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

// Lines end in CR LF here, while the tests look for a bare LF after a save: rewriting changes the
// line ends.
const std::string kSettings = "[OPTIONS]\r\nFN=/data/run.csv\r\nAutoLoad=1\r\n[FORM]\r\nHeight=512\r\n";

// What the two windows write at the end of a run, in part.
void SaveLikeAWindow(IniFile& ini) {
    // The four writes cover different cases: a section the file lacks, a new key in an existing
    // section, a value that is already there and a value that changes. Height is left alone so
    // that the tests can see it survive.
    ini.WriteInteger("LOGFORM", "Top", 3);
    ini.WriteInteger("FORM", "Width", 700);
    ini.WriteBool("OPTIONS", "AutoLoad", true);
    ini.WriteString("OPTIONS", "FN", "/data/next.csv");
}

TEST(HostileSettings, EncodingsAreReadAndRewrittenWithoutLosingOrDoublingSections) {
    struct Case {
        const char* name;
        std::string bytes;
        std::string startsWith;  // of the rewritten file
    };
    // A UTF-8 byte order mark is kept on rewriting, whereas both UTF-16 files become UTF-8 without
    // a mark.
    const Case cases[] = {
        {"UTF-8", kSettings, "[OPTIONS]"},
        {"UTF-8 with BOM", "\xEF\xBB\xBF" + kSettings, "\xEF\xBB\xBF[OPTIONS]"},
        {"UTF-16 LE", Utf16(kSettings, false), "[OPTIONS]"},
        {"UTF-16 BE", Utf16(kSettings, true), "[OPTIONS]"},
    };
    const fs::path dir = testing::FreshTestDir("tally_settings");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = (dir / "Tallyscan.ini").string();
        WriteAll(path, c.bytes);
        IniFile ini(path);
        EXPECT_EQ(ini.ReadString("OPTIONS", "FN", "?"), "/data/run.csv");
        EXPECT_TRUE(ini.ReadBool("OPTIONS", "AutoLoad", false));
        EXPECT_EQ(ini.ReadInteger("FORM", "Height", 0), 512);
        // The second round finds all sections and keys already present. A header that was not
        // recognised, for instance because of the mark before it, would be added again and show up
        // in the counts below.
        for (int run = 0; run < 2; ++run) SaveLikeAWindow(ini);

        const std::string text = ReadAll(path);
        // rfind with position 0 can match at the very start alone, so this is a test for a prefix.
        EXPECT_EQ(text.rfind(c.startsWith, 0), 0u) << text;
        EXPECT_TRUE(IsValidUtf8(text));
        EXPECT_EQ(Count(text, "[OPTIONS]"), 1) << text;
        EXPECT_EQ(Count(text, "[FORM]"), 1) << text;
        EXPECT_EQ(Count(text, "[LOGFORM]"), 1) << text;
        EXPECT_EQ(ini.ReadInteger("FORM", "Height", 0), 512);
        EXPECT_EQ(ini.ReadInteger("FORM", "Width", 0), 700);
        EXPECT_EQ(ini.ReadString("OPTIONS", "FN", "?"), "/data/next.csv");
    }
    fs::remove_all(dir);
}

#ifndef _WIN32
// Runs `body` as a user without root's right to write anywhere; its result
// is the child's exit code (0 for success).
int AsUnprivilegedUser(const std::function<int()>& body) {
    // The child works on a copy of this process's memory, so body can change files but no
    // variables of the test. Its result must fit an exit code, 0 to 255.
    const pid_t child = ::fork();
    if (child == 0) {
        if (::geteuid() == 0) {
            const gid_t nobody = 65534;
            // The order matters: once setuid has given up root, the process may no longer change
            // its groups. 90 tells a failed switch from the codes body returns.
            if (::setgroups(0, nullptr) != 0 || ::setgid(nobody) != 0 || ::setuid(nobody) != 0) ::_exit(90);
        }
        ::_exit(body());
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    // A child killed by a signal has no exit code and is reported as 99.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 99;
}
#endif

TEST(HostileSettings, AWritableFileInAReadOnlyFolderIsRewrittenInPlace) {
#ifdef _WIN32
    GTEST_SKIP() << "needs POSIX folder permissions and a child process without root's rights";
#else
    const fs::path dir = testing::FreshTestDir("tally_settings_ro");
    const std::string path = (dir / "Tallyscan.ini").string();
    // Longer than what replaces it, so a rewrite must also cut the file.
    WriteAll(path, kSettings + "[SG]\r\n0=70\r\n1=70\r\n2=70\r\n3=70\r\n4=70\r\n; a long trailing comment\r\n");
    // 65534 is the user the child turns into. It may write the file, but the 0555 folder set below
    // refuses new entries, so writing a temporary file there and renaming it cannot work.
    ASSERT_EQ(::chown(path.c_str(), 65534, 65534), 0);
    ::chmod(path.c_str(), 0666);
    ASSERT_EQ(::chmod(dir.c_str(), 0555), 0);

    // The write error is caught inside the child and turned into a code: 2 for a refused write, 1
    // for values that read back wrong, 0 for success.
    const int code = AsUnprivilegedUser([&path] {
        try {
            IniFile ini(path);
            ini.WriteString("OPTIONS", "FN", "/x");
            ini.WriteInteger("SG", "0", 71);
            return ini.ReadString("OPTIONS", "FN", "?") == "/x" && ini.ReadInteger("SG", "0", 0) == 71 ? 0 : 1;
        } catch (const SettingsWriteError&) {
            return 2;
        }
    });
    EXPECT_EQ(code, 0);
    // The parent reads the file itself, so the check covers what reached the disk and not just
    // what the child's object returned.
    const std::string text = ReadAll(path);
    EXPECT_NE(text.find("FN=/x\n"), std::string::npos) << text;
    EXPECT_NE(text.find("; a long trailing comment\n"), std::string::npos) << text;
    EXPECT_NE(text.find("Height=512"), std::string::npos);
    // Nothing was left beside it.
    int files = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(dir)) ++files;
    EXPECT_EQ(files, 1);
    ::chmod(dir.c_str(), 0755);
    // Write permission on the folder had to come back first, since an ordinary user cannot delete
    // entries from a 0555 folder.
    fs::remove_all(dir);
#endif
}

TEST(HostileSettings, AFileOverOneMegabyteIsNeitherParsedNorOverwritten) {
    const fs::path dir = testing::FreshTestDir("tally_settings_big");
    const std::string path = (dir / "Tallyscan.ini").string();
    // The loop ends on the first size above the limit. Using the current size as key number makes
    // every key different, because the size grows with each line.
    std::string big = kSettings + "[JUNK]\r\n";
    while (big.size() <= kIniMaxFileBytes) big += "key" + std::to_string(big.size()) + "=some value\r\n";
    WriteAll(path, big);

    IniFile ini(path);
    EXPECT_TRUE(ini.TooLarge());
    // The file does hold Height=512, so getting 7 back shows that nothing was parsed.
    EXPECT_EQ(ini.ReadInteger("FORM", "Height", 7), 7);
    EXPECT_EQ(ini.ReadString("OPTIONS", "FN", "default"), "default");
    // Had the write gone ahead with nothing parsed, it would have replaced the user's file with a
    // single key. It throws, and the bytes stay as they were.
    EXPECT_THROW(ini.WriteInteger("FORM", "Height", 600), SettingsWriteError);
    EXPECT_EQ(ReadAll(path), big);

    // Just at the limit it is an ordinary file.
    big.resize(kIniMaxFileBytes);
    WriteAll(path, big);
    // The same object now accepts the file, so the size is looked at again on use and not
    // remembered from construction.
    EXPECT_FALSE(ini.TooLarge());
    EXPECT_EQ(ini.ReadInteger("FORM", "Height", 7), 512);
    fs::remove_all(dir);
}

TEST(HostileSettings, FileNamesInAnyEncodingComeBackExactly) {
    const fs::path dir = testing::FreshTestDir("tally_settings_names");
    const std::string path = (dir / "Tallyscan.ini").string();
    struct Case {
        std::string name;
        const char* stored;  // the line in the file
    };
    // A name that is valid UTF-8 is stored bare. Otherwise it is put in quotes, and the bytes that
    // do not form valid characters are written as \xHH while valid ones stay. The quotes mark the
    // escapes, so the last name, with a real backslash and no quotes, is read back literally.
    const Case cases[] = {
        {"/data/r\xC3\xA9sultat.csv", "FN=/data/r\xC3\xA9sultat.csv"},  // UTF-8: stored as it is
        {"/data/r\xE9sultat.csv", "FN=\"/data/r\\xE9sultat.csv\""},     // Latin-1
        {"/d/\xFF\xFE\x80.csv", "FN=\"/d/\\xFF\\xFE\\x80.csv\""},
        {"/d/\xC3\xA9\xC3.csv", "FN=\"/d/\xC3\xA9\\xC3.csv\""},    // a cut-off character
        {"/d/\xED\xA0\x80.csv", "FN=\"/d/\\xED\\xA0\\x80.csv\""},  // an encoded surrogate
        {"/d/\\x41.csv", "FN=/d/\\x41.csv"},                       // looks like an escape
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        // Removing a file that is not there is no error, so the first pass works too. Each case
        // starts without a settings file, and the write has to create it.
        fs::remove(path);
        IniFile ini(path);
        ini.WriteString("OPTIONS", "FN", c.name);
        const std::string text = ReadAll(path);
        // The line end is part of the search, so a stored value with anything after it does not
        // match.
        EXPECT_NE(text.find(std::string(c.stored) + "\n"), std::string::npos) << text;
        EXPECT_TRUE(IsValidUtf8(text));
        EXPECT_EQ(ini.ReadString("OPTIONS", "FN", "?"), c.name);
    }
    fs::remove_all(dir);
}

}  // namespace
}  // namespace tally

namespace tally {
namespace {

// A settings file kept elsewhere through a link: the link stays, and the file
// it names keeps its owner and mode.
TEST(HostileSettings, ALinkedFileKeepsTheLinkItsOwnerAndItsMode) {
#ifdef _WIN32
    GTEST_SKIP() << "links and owners are POSIX things here";
#else
    const fs::path dir = testing::FreshTestDir("tally_settings_link");
    fs::create_directory(dir / "shared");
    const std::string real = (dir / "shared" / "team.ini").string();
    const std::string link = (dir / "Tallyscan.ini").string();
    WriteAll(real, kSettings);
    ::chmod(real.c_str(), 0640);
    // Giving a file to another user takes root, so the owner is set and checked in that case
    // alone; link and mode are checked for everyone.
    const bool root = ::geteuid() == 0;
    if (root) {
        ASSERT_EQ(::chown(real.c_str(), 65534, 65534), 0);
    }
    // A relative target counts from the folder of the link, not from the working directory, so
    // code that follows the link must resolve it from there.
    fs::create_symlink("shared/team.ini", link);

    IniFile ini(link);
    SaveLikeAWindow(ini);
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(ini.ReadString("OPTIONS", "FN", ""), "/data/next.csv");
    struct stat st {};
    ASSERT_EQ(::stat(real.c_str(), &st), 0);
    // The mask drops the file type and keeps the permission and special bits, which must still be
    // exactly 0640 after four saves.
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    if (root) {
        EXPECT_EQ(st.st_uid, 65534u);
        EXPECT_EQ(st.st_gid, 65534u);
    }
    // Counts the folder of the real file, where a temporary file used for replacing it could have
    // been left.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir / "shared"), {}), 1) << "nothing left beside it";
    fs::remove_all(dir);
#endif
}

// Two windows closing at once: every key each of them saves is there.
TEST(HostileSettings, TwoProcessesSavingAtOnceLoseNoKey) {
#ifdef _WIN32
    GTEST_SKIP() << "needs fork";
#else
    const fs::path dir = testing::FreshTestDir("tally_settings_race");
    const std::string path = (dir / "Tallyscan.ini").string();
    // Both processes start from the same file. If one wrote back a copy read before the other's
    // save, that save would vanish; 150 keys from each side give this many chances to happen.
    WriteAll(path, kSettings);
    constexpr int kKeys = 150;
    std::vector<pid_t> children;
    for (const char* who : {"A", "B"}) {
        // The fork comes before any IniFile exists, so each child opens its own and they share
        // nothing but the file.
        const pid_t pid = ::fork();
        if (pid == 0) {
            int code = 0;
            try {
                IniFile ini(path);
                for (int k = 0; k < kKeys; ++k)
                    ini.WriteInteger(std::string("WINDOW") + who, "Key" + std::to_string(k), k);
            } catch (const SettingsWriteError&) {
                code = 1;
            }
            ::_exit(code);
        }
        // Just the parent gets here, as each child leaves through _exit and neither forks again
        // nor runs the checks below.
        children.push_back(pid);
    }
    // Both children must have finished before the file is read, or keys still to be written would
    // count as missing.
    for (const pid_t pid : children) {
        int status = 0;
        ::waitpid(pid, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    IniFile ini(path);
    int missing = 0;
    for (const char* who : {"A", "B"}) {
        // Saved values run from 0 to 149, so the default of -1 cannot be mistaken for one and an
        // absent key is counted.
        for (int k = 0; k < kKeys; ++k)
            missing += ini.ReadInteger(std::string("WINDOW") + who, "Key" + std::to_string(k), -1) == k ? 0 : 1;
    }
    EXPECT_EQ(missing, 0);
    // Neither child touches this key, so it shows that the rewrites also kept what was there
    // before.
    EXPECT_EQ(ini.ReadString("OPTIONS", "FN", ""), "/data/run.csv");
    fs::remove_all(dir);
#endif
}

}  // namespace
}  // namespace tally
