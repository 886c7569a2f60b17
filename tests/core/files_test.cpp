#include "common/files.h"
#include "tests/support/portable.h"
#include "tests/support/test_dirs.h"

#include <gtest/gtest.h>

#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>

namespace fs = std::filesystem;

namespace {

class FilesTest : public ::testing::Test {
protected:
    void SetUp() override { dir_ = tally::testing::FreshTestDir("tally_files"); }
    void TearDown() override { fs::remove_all(dir_); }

    std::string Write(const std::string& name, const std::string& text) {
        std::string path = (dir_ / name).string();
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }

    fs::path dir_;
};

TEST_F(FilesTest, FileThereTellsFilesFromFoldersAndMissingPaths) {
    std::string file = Write("a.txt", "x");
    EXPECT_TRUE(tally::FileThere(file));
    EXPECT_FALSE(tally::FileThere(dir_.string()));  // a directory is no file
    EXPECT_FALSE(tally::FileThere((dir_ / "missing.txt").string()));
    EXPECT_FALSE(tally::FileThere(""));

    EXPECT_TRUE(tally::FolderExists(dir_.string()));
    EXPECT_FALSE(tally::FolderExists(file));
    EXPECT_FALSE(tally::FolderExists((dir_ / "missing").string()));
}

TEST_F(FilesTest, RelativePathsResolveAgainstTheCurrentDirectory) {
    Write("rel.txt", "x");
    fs::path old = fs::current_path();
    fs::current_path(dir_);
    bool there = tally::FileThere("rel.txt");
    bool folder = tally::FolderExists(".");
    fs::current_path(old);
    EXPECT_TRUE(there);
    EXPECT_TRUE(folder);
}

TEST_F(FilesTest, UnavailablePathsReadAsAbsentWithoutError) {
    std::string file = Write("plain.txt", "x");
    // A name too long for any file system cannot be examined at all.
    std::string tooLong = (dir_ / std::string(300, 'n') / "f.txt").string();
#ifndef _WIN32
    // Windows asks the drive the path is on, which answers whatever the name.
    EXPECT_FALSE(tally::DriveReady(tooLong));
#endif
    EXPECT_FALSE(tally::FileThere(tooLong));
    EXPECT_FALSE(tally::FolderExists(tooLong));
    EXPECT_EQ(tally::FileStamp(tooLong), -1);
    EXPECT_FALSE(tally::FileVersionOf(tooLong).present);

    // A path through a file: the medium answers, but nothing is there.
    EXPECT_TRUE(tally::DriveReady(file + "/below.txt"));
    EXPECT_FALSE(tally::FileThere(file + "/below.txt"));
    // A missing path on a present file system: the drive is ready.
    EXPECT_TRUE(tally::DriveReady((dir_ / "x" / "y" / "z.txt").string()));
}

TEST_F(FilesTest, EnsureFolderOfCreatesEveryMissingFolder) {
    std::string path = (dir_ / "Veyrus" / "Tallyscope" / "Tallyscan.ini").string();
    EXPECT_TRUE(tally::EnsureFolderOf(path));
    EXPECT_TRUE(fs::is_directory(dir_ / "Veyrus" / "Tallyscope"));
    EXPECT_FALSE(fs::exists(path));            // the file itself is not made
    EXPECT_TRUE(tally::EnsureFolderOf(path));  // and again when present

    // A folder that cannot be made: its parent is a file.
    std::string file = Write("blocker", "x");
    EXPECT_FALSE(tally::EnsureFolderOf(file + "/sub/x.ini"));
    EXPECT_FALSE(tally::MakeFolders(file + "/sub"));
}

TEST_F(FilesTest, FileStampPacksTheLocalWriteTime) {
    EXPECT_EQ(tally::FileStamp((dir_ / "missing").string()), -1);
    EXPECT_EQ(tally::FileStamp(dir_.string()), -1);

    std::string file = Write("s.txt", "x");
    std::tm when{};
    when.tm_year = 2023 - 1900;
    when.tm_mon = 5 - 1;
    when.tm_mday = 17;
    when.tm_hour = 13;
    when.tm_min = 45;
    when.tm_sec = 30;
    when.tm_isdst = -1;
    std::time_t t = std::mktime(&when);
    ASSERT_TRUE(tally::testing::SetWriteTime(file, t));
    const std::int32_t expected = (43 << 25) | (5 << 21) | (17 << 16) | (13 << 11) | (45 << 5) | 15;
    EXPECT_EQ(tally::FileStamp(file), expected);

    // A write two seconds later gives a larger stamp; one within the same
    // two-second step gives the same stamp.
    ASSERT_TRUE(tally::testing::SetWriteTime(file, t + 1));
    EXPECT_EQ(tally::FileStamp(file), expected);
    ASSERT_TRUE(tally::testing::SetWriteTime(file, t + 2));
    EXPECT_GT(tally::FileStamp(file), expected);
}

TEST_F(FilesTest, FileVersionChangesWithSizeWithinTheSameSecond) {
    std::string file = Write("v.txt", "one");
    ASSERT_TRUE(tally::testing::SetWriteTime(file, 1700000000));
    tally::FileVersion before = tally::FileVersionOf(file);
    EXPECT_TRUE(before.present);
    EXPECT_EQ(before.size, 3);

    std::ofstream(file, std::ios::app) << "two";
    ASSERT_TRUE(tally::testing::SetWriteTime(file, 1700000000));
    tally::FileVersion after = tally::FileVersionOf(file);
    EXPECT_EQ(after.mtimeNs, before.mtimeNs);
    EXPECT_EQ(after.size, 6);

    ASSERT_TRUE(tally::testing::SetWriteTime(file, 1700000000, 500));
    EXPECT_EQ(tally::FileVersionOf(file).mtimeNs, before.mtimeNs + 500);

    EXPECT_FALSE(tally::FileVersionOf((dir_ / "missing").string()).present);
}

TEST(WithTrailingSlash, OnlyTheSeparatorCounts) {
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {
        {"", ""},        {"/data", "/data/"},       {"/data/", "/data/"},
        {"/", "/"},      {"C:\\data", "C:\\data/"},  // a backslash is an ordinary character here
        {"rel", "rel/"},
    };
    for (const auto& c : cases) EXPECT_EQ(tally::WithTrailingSlash(c.in), c.out) << "input: " << c.in;
}

}  // namespace
