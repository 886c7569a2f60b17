// The viewer asked to end from outside (SIGTERM at logout, Ctrl+C in its
// terminal) ends as a closed window does: its settings are saved.
#include <gtest/gtest.h>

#ifndef _WIN32

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "tests/support/rover_rounds.h"
#include "tests/support/test_dirs.h"

namespace fs = std::filesystem;

namespace tally {
namespace {

using testing::ReadAll;

// Waits up to `seconds` for the child to end; -1 when it is still running.
int WaitFor(pid_t child, int seconds, int& status) {
    for (int waited = 0; waited < seconds * 20; ++waited) {
        if (const pid_t done = waitpid(child, &status, WNOHANG); done == child) return 0;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return -1;
}

TEST(Termination, AViewerAskedToEndSavesItsSettings) {
    for (const int signal : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(signal == SIGTERM ? "SIGTERM" : "SIGINT");
        const fs::path dir = testing::FreshTestDir("tally_termination");
        const fs::path file = dir / "results.csv";
        std::ofstream(file, std::ios::binary) << testing::kRound1 << testing::kRound2;
        const fs::path config = dir / "config";
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            setenv("XDG_CONFIG_HOME", config.c_str(), 1);
            setenv("QT_QPA_PLATFORM", "offscreen", 1);
            if (std::freopen("/dev/null", "w", stdout) == nullptr) _exit(126);
            execl(TALLY_PROGRAM, TALLY_PROGRAM, file.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        // Long enough for the window to be up; a request before the loop
        // runs is kept for it all the same.
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));
        kill(child, signal);
        int status = 0;
        if (WaitFor(child, 60, status) != 0) {
            kill(child, SIGKILL);
            waitpid(child, &status, 0);
            FAIL() << "the viewer did not end";
        }
        EXPECT_TRUE(WIFEXITED(status)) << "ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
        EXPECT_EQ(WIFEXITED(status) ? WEXITSTATUS(status) : -1, 0);
        const std::string settings = ReadAll(config / "Veyrus" / "Tallyscope" / "Tallyscan.ini");
        EXPECT_NE(settings.find("FN=" + file.string()), std::string::npos) << settings;
        fs::remove_all(dir);
    }
}

}  // namespace
}  // namespace tally

#else

TEST(Termination, NeedsPosix) { GTEST_SKIP() << "POSIX signals"; }

#endif
