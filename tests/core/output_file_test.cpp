/*
 * Checks that writing an output file replaces only what its rules allow, and that a refusal or
 * failure leaves the old contents in place with a reason given. WriteOutputFile is tested as one
 * call, and OutputFile through its steps Open, Write and Commit, with the target changed in
 * between. The last test covers CheckedOutput, which passes text to a sink and remembers the first
 * error. The file tests work in a fresh directory that holds one protected input.
 */
#include "common/output_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>

#include "common/checked_output.h"
#include "tests/support/test_dirs.h"

namespace fs = std::filesystem;

namespace tally {
namespace {

using testing::ReadAll;

// The temporary stream closes at the end of the statement, so the text is on file before the next
// read. Binary mode keeps line ends unchanged.
void WriteAll(const fs::path& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// A default-made iterator marks the end, so the distance is the number of entries; a leftover
// temporary file would raise it.
long Entries(const fs::path& dir) { return static_cast<long>(std::distance(fs::directory_iterator(dir), {})); }

class OutputFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = testing::FreshTestDir("tally_output_file");
        WriteAll(dir_ / "input.csv", "1,A,1,0\n");
        rules_.Protect((dir_ / "input.csv").string());
        rules_.isOwnKind = [](std::string_view head) { return head.starts_with("OWN"); };
        rules_.ownKind = "an own file";
    }
    void TearDown() override {
        std::error_code ec;
        // Write permission comes back first because some platforms refuse to delete a read-only
        // file. The error code absorbs the failure in tests that made no such file.
        fs::permissions(dir_ / "ro.txt", fs::perms::owner_all, ec);
        fs::remove_all(dir_);
    }
    std::string Path(const char* name) const { return (dir_ / name).string(); }

    fs::path dir_;
    OutputRules rules_;
};

// Which existing files an output replaces, and with what message it refuses.
TEST_F(OutputFileTest, ReplacesOnlyWhatItsRulesAllow) {
    struct Case {
        const char* name;
        const char* existing;  // contents before, or nullptr for none
        bool force;
        const char* refusal;  // part of the message, or nullptr when written
    };
    // An empty file is replaced without force although isOwnKind would reject it, while the
    // protected input is refused even with force.
    const Case cases[] = {
        {"new.txt", nullptr, false, nullptr},
        {"own.txt", "OWN old", false, nullptr},
        {"empty.txt", "", false, nullptr},
        {"other.txt", "someone's notes", false, "other.txt: it is not an own file (--force replaces it)"},
        {"forced.txt", "someone's notes", true, nullptr},
        {"input.csv", nullptr, true, "input.csv: it is the result file being read"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.existing) WriteAll(dir_ / c.name, c.existing);
        const std::string before = ReadAll(dir_ / c.name);
        // Each case changes its own copy, so force does not carry over to the next one; the
        // protected path and the kind check come along.
        OutputRules rules = rules_;
        rules.force = c.force;
        const long entries = Entries(dir_);
        const std::string error = WriteOutputFile(Path(c.name), "OWN new", rules);
        if (c.refusal == nullptr) {
            EXPECT_EQ(error, "");
            EXPECT_EQ(ReadAll(dir_ / c.name), "OWN new");
        } else {
            EXPECT_TRUE(Has(error, c.refusal)) << error;
            EXPECT_EQ(ReadAll(dir_ / c.name), before);
        }
        // Only new.txt adds an entry. The input also has no contents listed, but SetUp already
        // made it and its write is refused.
        EXPECT_EQ(Entries(dir_), entries + (c.existing == nullptr && c.refusal == nullptr ? 1 : 0))
            << "no temporary file is left";
    }
}

TEST_F(OutputFileTest, ARefusedOrFailedTargetKeepsItsContentsAndTheReasonIsSaid) {
    WriteAll(dir_ / "ro.txt", "OWN kept");
    fs::permissions(dir_ / "ro.txt", fs::perms::owner_read);
    OutputRules forced = rules_;
    forced.force = true;
    // Force overrides the check on the kind of file, not the read-only state.
    EXPECT_TRUE(Has(WriteOutputFile(Path("ro.txt"), "OWN new", forced), "ro.txt: it is read-only"));
    EXPECT_EQ(ReadAll(dir_ / "ro.txt"), "OWN kept");

    fs::create_directory(dir_ / "sub");
    // A directory, a path whose parent does not exist, and an empty path.
    for (const std::string& path : {Path("sub"), Path("missing") + "/x.txt", std::string()}) {
        const std::string error = WriteOutputFile(path, "OWN", rules_);
        EXPECT_TRUE(error.starts_with("Cannot write " + path + ": ")) << error;
        EXPECT_GT(error.size(), ("Cannot write " + path + ": ").size()) << "a reason is given";
        // This is the usual system text for error code 0, which would show up if the code were
        // read after being reset.
        EXPECT_FALSE(Has(error, "Success")) << error;
    }
}

// The target is looked at again before the new contents take its place: a
// file of another kind put there meanwhile stays.
TEST_F(OutputFileTest, ATargetThatChangedKindMeanwhileIsLeftAlone) {
    WriteAll(dir_ / "out.txt", "OWN old");
    OutputFile file;
    ASSERT_EQ(file.Open(Path("out.txt"), rules_), "");
    EXPECT_TRUE(file.Write("OWN new"));
    // The swap happens after Open accepted the old file, so only a second check in Commit can
    // catch it.
    fs::remove(dir_ / "out.txt");
    WriteAll(dir_ / "out.txt", "a week of results");
    EXPECT_TRUE(Has(file.Commit(), "it is not an own file"));
    EXPECT_EQ(ReadAll(dir_ / "out.txt"), "a week of results");
    EXPECT_EQ(Entries(dir_), 2) << "no temporary file is left";
}

TEST(CheckedOutput, KeepsTheFirstFailureAndStopsWriting) {
    std::string taken;
    int calls = 0;
    // The sink reports success with an empty string and failure with its message. It tests the
    // size before appending, so a refused block leaves nothing behind in taken.
    CheckedOutput out([&](const char* data, std::size_t size) -> std::string {
        ++calls;
        if (taken.size() + size > 100) return "No space left on device";
        taken.append(data, size);
        return {};
    });
    out << "short";
    EXPECT_EQ(out.Finish(), "");
    EXPECT_EQ(taken, "short");
    out << std::string(1 << 20, 'x');  // a long text goes to the sink at once
    EXPECT_FALSE(out);
    out << "more";
    // Counted after the write that follows the failure; Finish must then return the stored message
    // without calling the sink again.
    const int callsAfterFailure = calls;
    EXPECT_EQ(out.Finish(), "No space left on device");
    EXPECT_EQ(calls, callsAfterFailure);
    EXPECT_EQ(taken, "short");
}

}  // namespace
}  // namespace tally
