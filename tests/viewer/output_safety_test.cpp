// The program's outputs as typing slips and shared folders meet them, each
// case in a child process of the real program: no output mode may change a
// file other than the one it was asked to make, and every failed write ends
// with exit 1 and its reason.
#include <gtest/gtest.h>

#ifndef _WIN32

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/test_dirs.h"
#include "viewer/app/image_export.h"

namespace fs = std::filesystem;

namespace tally {
namespace {

using testing::ReadAll;

// The temporary stream is destroyed at the end of the statement, which flushes and closes the
// file, so a child started afterwards sees the whole text. An existing file is truncated and
// rewritten in place, not replaced by a new one.
void WriteAll(const fs::path& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

// What every entry under `dir` is, links not followed: the bytes of a file,
// the target of a link, the mode bits of each.
std::map<std::string, std::string> Snapshot(const fs::path& dir) {
    std::map<std::string, std::string> seen;
    for (const auto& e : fs::recursive_directory_iterator(dir)) {
        const std::string name = fs::relative(e.path(), dir).string();
        // lstat describes a link itself rather than what it points to. The whole st_mode goes into
        // the value, type bits included, so a changed permission or a file turned into another
        // kind shows up even when the bytes are the same. A regular file of mode 0644 starts with
        // "33188:", which is octal 0100644.
        struct stat st {};
        ::lstat(e.path().c_str(), &st);
        std::string what = std::to_string(st.st_mode) + ":";
        // Just links and regular files have their content recorded. A folder, FIFO or device is
        // described by its mode alone, since reading a FIFO or a device could block or never end.
        if (S_ISLNK(st.st_mode))
            what += "link " + fs::read_symlink(e.path()).string();
        else if (S_ISREG(st.st_mode))
            what += ReadAll(e.path());
        seen[name] = what;
    }
    return seen;
}

// The entries that differ between two snapshots.
std::vector<std::string> Changed(const std::map<std::string, std::string>& before,
                                 const std::map<std::string, std::string>& after) {
    std::vector<std::string> changed;
    // This pass finds entries that are gone or have a different value; the next adds names that
    // are new. A name is reported at most once, because the second pass takes only names missing
    // from `before`. A leftover temporary file would therefore appear here as an extra name.
    for (const auto& [name, what] : before) {
        const auto it = after.find(name);
        if (it == after.end() || it->second != what) changed.push_back(name);
    }
    for (const auto& [name, what] : after) {
        if (!before.count(name)) changed.push_back(name);
    }
    return changed;
}

// Where the child's descriptor 1 points. File captures the output. The other three make a write
// fail, each with its own errno: ENOSPC for /dev/full, EBADF for a closed descriptor and EPIPE for
// a pipe without a reader.
enum class Stdout { File, DevFull, Closed, BrokenPipe };

// What a finished child left behind. `out` is meaningful just for Stdout::File, as the other
// destinations never open the capture file.
struct ChildRun {
    int code = -1;
    std::string out, err;
};

// The defaults give an ordinary run with captured output. The limit is in bytes and applies to
// each file the child writes, not to their sum; RLIM_INFINITY means that no limit is set at all.
struct ChildSetup {
    Stdout stdoutTo = Stdout::File;
    rlim_t fileSizeLimit = RLIM_INFINITY;
};

// Runs the program in `dir` with stdout where `setup` says, SIGPIPE
// ignored (as a shell script with `trap '' PIPE` or a service has it).
ChildRun RunProgram(const fs::path& dir, const std::vector<std::string>& args, const ChildSetup& setup = {}) {
    // The capture files sit beside `dir`, not in it: for root/work they are root/work.out and
    // root/work.err. Inside `dir` they would be picked up by a Snapshot taken while they exist and
    // could collide with names the program handles.
    const fs::path outFile = dir.parent_path() / (dir.filename().string() + ".out");
    const fs::path errFile = dir.parent_path() / (dir.filename().string() + ".err");
    int pipeEnds[2] = {-1, -1};
    if (setup.stdoutTo == Stdout::BrokenPipe) {
        // The read end is closed before the fork, so neither process holds a reader and the
        // child's first write to the pipe fails with EPIPE.
        EXPECT_EQ(::pipe(pipeEnds), 0);
        ::close(pipeEnds[0]);  // nobody will ever read
    }
    const pid_t pid = ::fork();
    if (pid == 0) {
        // The change of folder happens in the child alone, so relative arguments such as "run.csv"
        // resolve in `dir` while the test's own paths are unaffected. An ignored SIGPIPE stays
        // ignored across execv, which lets the program see EPIPE instead of being killed. Codes
        // 120 and 127 mark a failed chdir and a failed execv, and differ from the 0 and 1 the
        // tests expect of the program.
        if (::chdir(dir.c_str()) != 0) ::_exit(120);
        ::signal(SIGPIPE, SIG_IGN);
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
        ::setenv("XDG_CONFIG_HOME", (dir.parent_path() / "config").c_str(), 1);
        // Qt can warn on stderr when the runtime folder is unset or has the wrong permissions, and
        // several tests compare stderr exactly. A private folder of mode 0700 avoids that noise.
        // On later runs in the same root mkdir fails because the folder exists, which does no
        // harm.
        const fs::path runtime = dir.parent_path() / "runtime";
        ::mkdir(runtime.c_str(), 0700);
        ::setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
        // Stderr has to be redirected before stdout is dealt with. Once descriptor 1 is closed,
        // the next open could be given number 1, and standard output would no longer be closed.
        const int err = ::open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ::dup2(err, 2);
        switch (setup.stdoutTo) {
            case Stdout::File:
                ::dup2(::open(outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644), 1);
                break;
            case Stdout::DevFull:
                ::dup2(::open("/dev/full", O_WRONLY), 1);
                break;
            case Stdout::Closed:
                ::close(1);
                break;
            case Stdout::BrokenPipe:
                ::dup2(pipeEnds[1], 1);
                break;
        }
        if (setup.fileSizeLimit != RLIM_INFINITY) {
            // Soft and hard limit are both set, and execv keeps them. They are applied last, just
            // before the program starts.
            const rlimit limit{setup.fileSizeLimit, setup.fileSizeLimit};
            ::setrlimit(RLIMIT_FSIZE, &limit);
        }
        // execv takes pointers to non-const char but does not modify the strings, hence the casts.
        // The list starts with the program's own path as argv[0] and must end with a null pointer.
        std::vector<char*> argv{const_cast<char*>(TALLY_PROGRAM)};
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        ::execv(TALLY_PROGRAM, argv.data());
        ::_exit(127);
    }
    // The parent's copy of the write end is closed after the fork, so repeated runs do not use up
    // descriptors.
    if (pipeEnds[1] >= 0) ::close(pipeEnds[1]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    ChildRun run;
    // A child killed by a signal gets 128 plus the signal number, as in a shell: signal 11 gives
    // 139. A crash can therefore never pass for the exit code 0 or 1 that a test expects.
    run.code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    run.out = ReadAll(outFile);
    run.err = ReadAll(errFile);
    // The capture files are removed so that one run's output cannot be read as the next one's. For
    // a destination other than File there is no .out file, and fs::remove then just returns false.
    fs::remove(outFile);
    fs::remove(errFile);
    return run;
}

// A small input that the printing and exporting modes accept with exit code 0: two rows for each
// of two names.
const char* const kRounds =
    "1,Rover A,1,0,25.0,10.50,20.50,5.25,0.02,0.03,,,,,,14,45000.5,0.01,,RTK fixed,1.5,3\n"
    "1,Rover A,2,0,25.0,10.52,20.51,5.27,0.02,0.03,,,,,,14,45000.6,0.01,,RTK fixed,1.5,3\n"
    "2,Rover B,1,0,25.0,10.51,20.52,5.26,0.02,0.03,,,,,,14,45000.5,0.01,,RTK fixed,1.5,3\n"
    "2,Rover B,2,0,25.0,10.53,20.50,5.24,0.02,0.03,,,,,,14,45000.6,0.01,,RTK fixed,1.5,3\n";

// It begins with the same doctype that a new report must begin with, so the program takes it for a
// report and replaces it without --force. Its body is what lets a snapshot tell it from a fresh
// report.
const char* const kOldReport = "<!DOCTYPE html>\n<html><body>an earlier report</body></html>\n";

// `root_` holds everything a test makes, including the capture files and the config and runtime
// folders. `dir_` below it is the child's working folder and the part that snapshots cover, so the
// support files never count as changes.
class OutputSafety : public ::testing::Test {
protected:
    void SetUp() override {
        root_ = testing::FreshTestDir("tally_outputs");
        dir_ = root_ / "work";
        fs::create_directories(dir_);
        WriteAll(dir_ / "run.csv", kRounds);
    }
    // Deleting entries needs write and search permission on their folder, so the mode of `dir_` is
    // restored before the tree is removed.
    void TearDown() override {
        ::chmod(dir_.c_str(), 0755);
        fs::remove_all(root_);
    }
    fs::path root_, dir_;
};

// An empty `part` is found in any text, so a check for "no message" has to compare with "" instead
// of calling this.
bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// Every --html case: the exit code, a part of the one-line message, and
// the only entry that may change.
TEST_F(OutputSafety, HtmlWritesOnlyItsOutputAndSaysWhyItRefuses) {
    // `prepare` receives the fresh work folder and sets up what the child will meet. It runs
    // before the first snapshot, so its own files are not taken for the program's changes.
    struct Case {
        const char* name;
        std::function<void(const fs::path&)> prepare;
        std::vector<std::string> args;
        int code;
        const char* message;  // part of stderr; "" for none at all
        const char* changes;  // the one entry allowed to change, or nullptr
    };
    const Case cases[] = {
        {"a new report", [](const fs::path&) {}, {"--html", "rep.html", "run.csv"}, 0, "", "rep.html"},
        {"an earlier report is replaced",
         [](const fs::path& d) { WriteAll(d / "rep.html", kOldReport); },
         {"--html", "rep.html", "run.csv"},
         0,
         "",
         "rep.html"},
        {"OUT is the input",
         [](const fs::path&) {},
         {"--html", "run.csv", "run.csv"},
         1,
         "result file being read",
         nullptr},
        {"OUT is the input under --force",
         [](const fs::path&) {},
         {"--html", "run.csv", "run.csv", "--force"},
         1,
         "result file being read",
         nullptr},
        {"OUT is a hard link to the input",
         [](const fs::path& d) { fs::create_hard_link(d / "run.csv", d / "same.html"); },
         {"--html", "same.html", "run.csv", "--force"},
         1,
         "result file being read",
         nullptr},
        {"arguments swapped onto a result file",
         [](const fs::path& d) { WriteAll(d / "rep.html", kOldReport); },
         {"--html", "run.csv", "rep.html"},
         1,
         "run.csv: it is not an HTML report (--force replaces it)",
         nullptr},
        {"an existing file of another kind",
         [](const fs::path& d) { WriteAll(d / "notes.txt", "keep me\n"); },
         {"--html", "notes.txt", "run.csv"},
         1,
         "notes.txt: it is not an HTML report",
         nullptr},
        {"another kind under --force",
         [](const fs::path& d) { WriteAll(d / "notes.txt", "keep me\n"); },
         {"--html", "notes.txt", "run.csv", "--force"},
         0,
         "",
         "notes.txt"},
        {"an empty file holds nothing to lose",
         [](const fs::path& d) { WriteAll(d / "empty.html", ""); },
         {"--html", "empty.html", "run.csv"},
         0,
         "",
         "empty.html"},
        {"a link planted at the old temporary name",
         [](const fs::path& d) {
             // Opening rep.html.part for writing would follow the link and overwrite victim.csv.
             // The case allows no change but the one to rep.html.
             WriteAll(d / "victim.csv", "victim\n");
             fs::create_symlink("victim.csv", d / "rep.html.part");
         },
         {"--html", "rep.html", "run.csv"},
         0,
         "",
         "rep.html"},
        {"a link as OUT: its target is replaced, the link stays",
         [](const fs::path& d) {
             fs::create_directory(d / "reports");
             WriteAll(d / "reports" / "real.html", kOldReport);
             fs::create_symlink("reports/real.html", d / "link.html");
         },
         {"--html", "link.html", "run.csv"},
         0,
         "",
         "reports/real.html"},
        {"a link as OUT to the input",
         [](const fs::path& d) { fs::create_symlink("run.csv", d / "link.html"); },
         {"--html", "link.html", "run.csv", "--force"},
         1,
         "result file being read",
         nullptr},
        {"a read-only report",
         [](const fs::path& d) {
             // The mode is 0440. --force lifts the check on the kind of file but not this refusal.
             // The file can still be cleaned up, because deleting it depends on the folder's
             // permissions and not on its own.
             WriteAll(d / "ro.html", kOldReport);
             fs::permissions(d / "ro.html", fs::perms::owner_read | fs::perms::group_read);
         },
         {"--html", "ro.html", "run.csv", "--force"},
         1,
         "ro.html: it is read-only",
         nullptr},
        {"a folder",
         [](const fs::path& d) { fs::create_directory(d / "sub"); },
         {"--html", "sub", "run.csv"},
         1,
         "Cannot write sub: Is a directory",
         nullptr},
        {"a folder with a slash",
         [](const fs::path& d) { fs::create_directory(d / "sub"); },
         {"--html", "sub/", "run.csv"},
         1,
         "Cannot write sub/: Is a directory",
         nullptr},
        {"an empty name", [](const fs::path&) {}, {"--html", "", "run.csv"}, 1, "No such file or directory", nullptr},
        {"a missing folder",
         [](const fs::path&) {},
         {"--html", "nowhere/rep.html", "run.csv"},
         1,
         "Cannot write nowhere/rep.html: No such file or directory",
         nullptr},
        {"a character device is written in place",
         [](const fs::path&) {},
         {"--html", "/dev/null", "run.csv"},
         0,
         "",
         nullptr},
        {"a full device",
         [](const fs::path&) {},
         {"--html", "/dev/full", "run.csv"},
         1,
         "Cannot write /dev/full: No space left on device",
         nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from an empty folder with just run.csv in it, so no case depends on
        // what an earlier one left.
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        WriteAll(dir_ / "run.csv", kRounds);
        c.prepare(dir_);
        const auto before = Snapshot(dir_);
        const ChildRun run = RunProgram(dir_, c.args);
        EXPECT_EQ(run.code, c.code) << run.err;
        if (*c.message == '\0') {
            EXPECT_EQ(run.err, "");
        } else {
            EXPECT_TRUE(Has(run.err, c.message)) << run.err;
            // Exactly one newline means a one-line message, without a second diagnostic after it.
            EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
            // "Success" is the C library's text for errno 0. Finding it in a message would mean
            // that the real reason was lost before the message was built.
            EXPECT_FALSE(Has(run.err, "Success")) << run.err;
        }
        const std::vector<std::string> changed = Changed(before, Snapshot(dir_));
        if (c.changes == nullptr) {
            // The streamed part is evaluated only when the expectation fails, so front() is not
            // called on an empty vector.
            EXPECT_TRUE(changed.empty()) << changed.front();
        } else {
            // The comparison is with the whole list, so a second changed entry fails the case as
            // much as a missing change does. The doctype check then shows that the entry now holds
            // a report; for notes.txt and empty.html it did not before.
            EXPECT_EQ(changed, std::vector<std::string>{c.changes});
            EXPECT_TRUE(ReadAll(dir_ / c.changes).starts_with("<!DOCTYPE html>"));
        }
    }
}

// A character device of our own, where the system lets us make one: it is
// written in place, never replaced by a regular file.
TEST_F(OutputSafety, HtmlOntoADeviceNodeWritesThroughItAndLeavesItADevice) {
    // The new node gets the device number of /dev/full, so writes to it reach the same driver and
    // fail with ENOSPC. Creating a device node normally needs privileges, hence the skip when
    // mknod fails.
    struct stat full {};
    ASSERT_EQ(::stat("/dev/full", &full), 0);
    if (::mknod((dir_ / "full").c_str(), S_IFCHR | 0666, full.st_rdev) != 0)
        GTEST_SKIP() << "mknod is not permitted here";
    const ChildRun run = RunProgram(dir_, {"--html", "full", "run.csv"});
    EXPECT_EQ(run.code, 1);
    EXPECT_TRUE(Has(run.err, "Cannot write full: No space left on device")) << run.err;
    struct stat after {};
    // lstat is used so that a link put in the node's place would not pass as a device.
    ASSERT_EQ(::lstat((dir_ / "full").c_str(), &after), 0);
    EXPECT_TRUE(S_ISCHR(after.st_mode));
}

// A disk that fills midway: the earlier output stays whole, no temporary
// file is left, and the reason is said.
TEST_F(OutputSafety, AFullDiskLeavesTheEarlierOutputWhole) {
    WriteAll(dir_ / "rep.html", kOldReport);
    // This first run, without a limit, fills the png folder, so the limited export below has
    // earlier images to keep.
    ASSERT_EQ(RunProgram(dir_, {"--export", "png", "run.csv"}).code, 0);
    const auto before = Snapshot(dir_);
    ChildSetup limited;
    // The test relies on each mode having to write a file of more than 2000 bytes. Passing the
    // limit raises SIGXFSZ, whose default action ends the process; the expected exit code is 1 and
    // not 128 plus that signal, so the program has to outlive the signal and report EFBIG, "File
    // too large".
    limited.fileSizeLimit = 2000;
    for (const std::vector<std::string>& args : {std::vector<std::string>{"--html", "rep.html", "run.csv"},
                                                 std::vector<std::string>{"--export", "png", "run.csv"}}) {
        SCOPED_TRACE(args[0]);
        const ChildRun run = RunProgram(dir_, args, limited);
        EXPECT_EQ(run.code, 1);
        EXPECT_TRUE(Has(run.err, "File too large")) << run.err;
        // Both modes are compared with the same earlier snapshot, so the failed --html run must
        // leave nothing behind for the --export run to pass.
        EXPECT_EQ(Changed(before, Snapshot(dir_)), std::vector<std::string>{});
    }
}

TEST_F(OutputSafety, ExportReplacesOnlyImagesAndNeverTheInput) {
    struct Case {
        const char* name;
        std::function<void(const fs::path&)> prepare;
        std::vector<std::string> args;
        int code;
        const char* message;
    };
    const Case cases[] = {
        {"the input named like an output",
         [](const fs::path& d) { fs::copy_file(d / "run.csv", d / "X.png"); },
         {"--export", ".", "X.png", "--force"},
         1,
         "X.png: it is the result file being read"},
        {"a link in the folder to another file",
         [](const fs::path& d) {
             // The link's target is relative to the folder that holds the link, so from png/ it
             // leads to victim.csv in the work folder. The refusal speaks of the kind of file
             // because victim.csv, reached through the link, is not a PNG.
             WriteAll(d / "victim.csv", "victim\n");
             fs::create_directory(d / "png");
             fs::create_symlink("../victim.csv", d / "png" / "Map.png");
         },
         {"--export", "png", "run.csv"},
         1,
         "png/Map.png: it is not a PNG image (--force replaces it)"},
        {"a file of another kind among the images",
         [](const fs::path& d) {
             fs::create_directory(d / "png");
             WriteAll(d / "png" / "TTF.png", "notes\n");
         },
         {"--export", "png", "run.csv"},
         1,
         "png/TTF.png: it is not a PNG image"},
        {"the folder is a file", [](const fs::path&) {}, {"--export", "run.csv", "run.csv"}, 1, "Not a directory"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        WriteAll(dir_ / "run.csv", kRounds);
        c.prepare(dir_);
        const auto before = Snapshot(dir_);
        const ChildRun run = RunProgram(dir_, c.args);
        EXPECT_EQ(run.code, c.code);
        EXPECT_TRUE(Has(run.err, c.message)) << run.err;
        // One file in the way must stop the whole export: the comparison also fails if other
        // images were written before the conflict was noticed.
        EXPECT_EQ(Changed(before, Snapshot(dir_)), std::vector<std::string>{}) << "all or none";
    }
    // Earlier images are replaced, and --force replaces another kind.
    fs::create_directory(dir_ / "png");
    // The last case left a work folder with just run.csv, so png starts out empty but for this
    // text file. The first run needs --force to replace it; the second has none and succeeds
    // because it now meets real PNG files.
    WriteAll(dir_ / "png" / "TTF.png", "notes\n");
    EXPECT_EQ(RunProgram(dir_, {"--export", "png", "run.csv", "--force"}).code, 0);
    const ChildRun again = RunProgram(dir_, {"--export", "png", "run.csv"});
    EXPECT_EQ(again.code, 0) << again.err;
    // A PNG file begins with the byte 0x89 and the letters PNG. The hex escape ends by itself
    // after 89, since P is not a hex digit.
    for (const char* name : {"X.png", "Y.png", "dXY.png", "H.png", "TTF.png", "Map.png", "CDF.png"})
        EXPECT_TRUE(ReadAll(dir_ / "png" / name).starts_with("\x89PNG")) << name;
    // The folder must hold as many entries as the program has export names, so a stray temporary
    // file would make the count too high.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir_ / "png"), {}),
              static_cast<std::ptrdiff_t>(ExportFileNames().size()))
        << "no temporary file left";
}

// Output that could not be written whole is a failure with its reason, in
// every mode that prints.
TEST_F(OutputSafety, EveryPrintingModeFailsWhenStandardOutputDoes) {
    const std::vector<std::vector<std::string>> modes = {
        {"--report", "run.csv"}, {"--json", "run.csv"}, {"--help"}, {"--follow", "run.csv", "--for", "0"}};
    struct Where {
        Stdout to;
        const char* reason;
    };
    const Where places[] = {{Stdout::DevFull, "No space left on device"},
                            {Stdout::Closed, "Bad file descriptor"},
                            {Stdout::BrokenPipe, "Broken pipe"}};
    for (const auto& args : modes) {
        SCOPED_TRACE(args[0]);
        // A run with working output comes first: it shows that the mode succeeds and really prints
        // something. Without that, a failure in the runs below could have another cause.
        const ChildRun good = RunProgram(dir_, args);
        EXPECT_EQ(good.code, 0) << good.err;
        EXPECT_FALSE(good.out.empty());
        for (const Where& where : places) {
            SCOPED_TRACE(where.reason);
            ChildSetup setup;
            setup.stdoutTo = where.to;
            const ChildRun run = RunProgram(dir_, args, setup);
            EXPECT_EQ(run.code, 1);
            // The whole of stderr is compared, so a second line or a different reason fails too.
            // The "Broken pipe" case depends on RunProgram ignoring SIGPIPE; otherwise the child
            // would be killed with signal 13 and give code 141.
            EXPECT_EQ(run.err, std::string("tallyscope: cannot write to standard output: ") + where.reason + "\n");
        }
    }
}

// --follow ends with what --report says of the file as it stands, however
// it changed before the end.
TEST_F(OutputSafety, FollowEndsWithTheReportOfTheFileAsItStands) {
    // These are the two Rover A rows of kRounds with the 17th field left empty, where kRounds has
    // 45000.5 and 45000.6.
    const std::string stampless =
        "1,Rover A,1,0,25.0,10.50,20.50,5.25,0.02,0.03,,,,,,14,,0.01,,RTK fixed,1.5,3\n"
        "1,Rover A,2,0,25.0,10.52,20.51,5.27,0.02,0.03,,,,,,14,,0.01,,RTK fixed,1.5,3\n";
    struct Case {
        const char* name;
        std::function<void(const fs::path&)> change;
    };
    const Case cases[] = {
        {"deleted", [](const fs::path& f) { fs::remove(f); }},
        {"a folder",
         [](const fs::path& f) {
             fs::remove(f);
             fs::create_directory(f);
         }},
        {"a FIFO",
         [](const fs::path& f) {
             // Opening a FIFO for reading normally blocks until a writer appears, and none ever
             // does here. RunProgram waits without a timeout, so a program that blocked on it
             // would hang the test.
             fs::remove(f);
             ::mkfifo(f.c_str(), 0644);
         }},
        {"unreadable",
         [](const fs::path& f) {
             // The file can be opened, but reading from its start fails because nothing is mapped
             // at address 0. Unlike a file without read permission, this also works when the tests
             // run as root.
             fs::remove(f);
             fs::create_symlink("/proc/self/mem", f);
         }},
        {"stamps removed", [&stampless](const fs::path& f) { WriteAll(f, stampless); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The previous case may have left a folder, a FIFO, a link or nothing under this name, and
        // remove_all copes with all of these. For a link it removes the link and not its target.
        fs::remove_all(dir_ / "f.csv");
        WriteAll(dir_ / "f.csv", kRounds);
        // The change comes 1.5 seconds in, about midway through the 3 seconds of --follow, which
        // leaves time for the child to start before it and to notice it afterwards.
        std::thread changer([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(1500));
            c.change(dir_ / "f.csv");
        });
        const ChildRun follow = RunProgram(dir_, {"--follow", "f.csv", "--for", "3"});
        // Joining first makes sure the change is complete before --report reads the file, so both
        // runs are judged on the same final state.
        changer.join();
        const ChildRun report = RunProgram(dir_, {"--report", "f.csv"});
        EXPECT_EQ(follow.code, report.code) << follow.err;
        // Output printed while following may come first; just the end has to match. If --report
        // prints nothing to stdout this holds trivially, and the exit code and stderr comparisons
        // decide the case.
        EXPECT_TRUE(follow.out.ends_with(report.out)) << follow.out << "\n---\n" << report.out;
        EXPECT_EQ(follow.err, report.err);
    }
}

}  // namespace
}  // namespace tally

#else

// A visible skip with its reason, so that the suite does not silently vanish from the results on
// Windows.
TEST(OutputSafety, NeedsPosix) {
    GTEST_SKIP() << "POSIX only: each case runs the program in a forked child with POSIX file modes, links, /dev/full "
                    "and size limits; the core tests cover the output rules on Windows";
}

#endif
