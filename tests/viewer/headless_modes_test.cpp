// The program as scripts and desks start it, in a child process each: the
// modes without windows never touch a display whatever the environment says,
// the viewer without a display says so in one line, and "--" ends options.
#include <gtest/gtest.h>

#ifndef _WIN32

#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/test_dirs.h"

namespace fs = std::filesystem;

namespace tally {
namespace {

std::string Quoted(const std::string& s) {
    std::string out = "'";
    for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

using testing::ReadAll;

struct ChildRun {
    int code = -1;
    std::string out, err;
};

// Runs the program with the display variables given (empty: unset).
ChildRun RunProgram(const fs::path& dir, const std::string& env, const std::vector<std::string>& args) {
    std::string command = "cd " + Quoted(dir.string()) +
                          " && env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM XDG_CONFIG_HOME=" +
                          Quoted((dir / "config").string()) + " XDG_RUNTIME_DIR=" + Quoted((dir / "runtime").string()) +
                          " " + env + " timeout 60 " + Quoted(TALLY_PROGRAM);
    for (const std::string& a : args) command += " " + Quoted(a);
    command += " >" + Quoted((dir / "out.txt").string()) + " 2>" + Quoted((dir / "err.txt").string());
    const int status = std::system(command.c_str());
    ChildRun run;
    run.code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    run.out = ReadAll(dir / "out.txt");
    run.err = ReadAll(dir / "err.txt");
    return run;
}

const char* const kRounds =
    "1,Rover A,1,0,25.0,10.50,20.50,5.25,0.02,0.03,,,,,,14,2.5,0.01,,RTK fixed,1.5,3\r\n"
    "1,Rover A,2,0,25.0,10.52,20.51,5.27,0.02,0.03,,,,,,14,2.6,0.01,,RTK fixed,1.5,3\r\n";

TEST(HeadlessModes, NeverTouchADisplayAndTheViewerSaysWhyItCannotStart) {
    const fs::path dir = testing::FreshTestDir("tally_headless");
    std::ofstream(dir / "-x.csv", std::ios::binary) << kRounds;
    std::ofstream(dir / "r\xE9sultat.csv", std::ios::binary) << kRounds;
    fs::create_directory(dir / "runtime");
    fs::permissions(dir / "runtime", fs::perms::owner_all);
    const std::vector<std::string> environments = {
        "",              // no display at all
        "DISPLAY=:987",  // one that is not there
        "WAYLAND_DISPLAY=nowhere-987",
        "DISPLAY=:987 WAYLAND_DISPLAY=nowhere-987 QT_QPA_PLATFORM=xcb",
    };
    struct Mode {
        std::vector<std::string> args;
        const char* makes;  // a file the mode writes, or nothing
    };
    const Mode modes[] = {
        {{"--report", "-x.csv"}, nullptr},
        {{"--report", "--", "-x.csv"}, nullptr},
        {{"--json", "-x.csv"}, nullptr},
        {{"--follow", "r\xE9sultat.csv", "--for", "1"}, nullptr},      // a name that is not UTF-8
        {{"--export", "graphs \xE9", "-x.csv"}, "graphs \xE9/X.png"},  // a folder name that is not UTF-8
        {{"--html", "run.html", "-x.csv"}, "run.html"},
    };
    for (const std::string& env : environments) {
        SCOPED_TRACE("environment: " + env);
        for (const Mode& mode : modes) {
            SCOPED_TRACE(mode.args[0]);
            if (mode.makes) fs::remove_all(dir / fs::path(mode.makes).parent_path() / mode.makes);
            const ChildRun run = RunProgram(dir, env, mode.args);
            EXPECT_EQ(run.code, 0) << run.err;
            EXPECT_EQ(run.err, "");
            if (mode.makes) {
                EXPECT_TRUE(fs::exists(dir / mode.makes));
            } else {
                EXPECT_NE(run.out.find("Rover A"), std::string::npos);
            }
        }
        // The viewer: exit 1 and one line, also for a file named like an
        // option after "--" (which would otherwise be an unknown option).
        for (const std::vector<std::string>& args :
             {std::vector<std::string>{}, std::vector<std::string>{"--", "-x.csv"},
              std::vector<std::string>{"--auto", "--", "-x.csv"}}) {
            const ChildRun run = RunProgram(dir, env, args);
            EXPECT_EQ(run.code, 1) << run.err;
            EXPECT_NE(run.err.find("no usable display"), std::string::npos) << run.err;
            EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
            for (const Mode& mode : modes)  // the line names every way on without a display
                EXPECT_NE(run.err.find(mode.args[0]), std::string::npos) << run.err;
        }
    }
    // Without "--" a name like an option is one.
    const ChildRun unknown = RunProgram(dir, "", {"-x.csv"});
    EXPECT_EQ(unknown.code, 2);
    EXPECT_NE(unknown.err.find("unknown option '-x.csv'"), std::string::npos);
    fs::remove_all(dir);
}

// Scripts read stderr as errors: no toolkit chatter there when the
// environment names no runtime folder.
TEST(HeadlessModes, NoToolkitNoiseWithoutARuntimeFolder) {
    const fs::path dir = testing::FreshTestDir("tally_quiet");
    std::ofstream(dir / "run.csv", std::ios::binary) << kRounds;
    for (const std::vector<std::string>& args : {std::vector<std::string>{"--html", "r.html", "run.csv"},
                                                 std::vector<std::string>{"--export", "png", "run.csv"}}) {
        const ChildRun run = RunProgram(dir, "XDG_RUNTIME_DIR=", args);
        EXPECT_EQ(run.code, 0) << run.err;
        EXPECT_EQ(run.err, "") << args[0];
    }
    fs::remove_all(dir);
}

// --reference is taken by every mode; text that is no X,Y,H is a usage
// error that names the option, before anything is read.
TEST(HeadlessModes, ReferenceOptionForEveryModeAndItsUsageError) {
    const fs::path dir = testing::FreshTestDir("tally_reference_option");
    std::ofstream(dir / "run.csv", std::ios::binary) << kRounds;
    const ChildRun report = RunProgram(dir, "", {"--report", "run.csv", "--reference", "10.5,20.5,5.25"});
    EXPECT_EQ(report.code, 0) << report.err;
    const std::string grid = report.out.substr(0, report.out.find("\n\n"));
    EXPECT_EQ(std::count(grid.begin(), grid.end(), '\n'), 72) << "the title and 72 rows";
    EXPECT_NE(grid.find("\nCEP95 ref\t"), std::string::npos);

    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"--reference=10.5,20.5,5.25", "--json", "run.csv"},
          std::vector<std::string>{"--json", "run.csv", "--reference", "10.5,20.5,5.25"}}) {
        const ChildRun json = RunProgram(dir, "", args);
        EXPECT_EQ(json.code, 0) << json.err;
        EXPECT_NE(json.out.find("\"reference\":{"), std::string::npos) << json.out;
    }

    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"--report", "run.csv", "--reference", "10,5;20,5;5,25"},
          std::vector<std::string>{"--html", "r.html", "run.csv", "--reference", "1,2"},
          std::vector<std::string>{"--export", "png", "run.csv", "--reference"},
          std::vector<std::string>{"--follow", "run.csv", "--reference", "a,b,c", "--for", "0"}}) {
        SCOPED_TRACE(args[0]);
        const ChildRun bad = RunProgram(dir, "", args);
        EXPECT_EQ(bad.code, 2);
        EXPECT_NE(bad.err.find("--reference"), std::string::npos) << bad.err;
        EXPECT_EQ(bad.out, "");
    }
    EXPECT_FALSE(fs::exists(dir / "r.html"));
    EXPECT_FALSE(fs::exists(dir / "png"));
    fs::remove_all(dir);
}

}  // namespace
}  // namespace tally

#else

TEST(HeadlessModes, NeedsPosix) {
    GTEST_SKIP() << "POSIX only: it starts the program through a POSIX shell with X11 and Wayland display variables; "
                    "scripts/compare-windows.sh runs the modes of the Windows program";
}

#endif
