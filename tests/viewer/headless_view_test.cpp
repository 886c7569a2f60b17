// --export and --html as scripts run them: one set of view options for
// both, the map framed as --robust says, and the receivers hidden in the
// viewer left out of every image unless --all-receivers.
#include <gtest/gtest.h>

#ifndef _WIN32

#include <sys/wait.h>

#include <QByteArray>
#include <QImage>
#include <QString>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "common/known_folders.h"
#include "common/text.h"
#include "tests/support/test_dirs.h"
#include "viewer/graph/colours.h"
#include "viewer/graph/qt_canvas.h"

namespace fs = std::filesystem;

namespace tally {
namespace {

using testing::ReadAll;

struct ChildRun {
    // Keeps -1 until RunProgram fills it in: the exit status of a normal end, or 128 plus the
    // signal number.
    int code = -1;
    std::string err;
};

// The program in `dir`, with its settings in dir/config.
ChildRun RunProgram(const fs::path& dir, const std::vector<std::string>& args) {
    // Single quotes keep the shell from expanding anything inside. A quote in the text closes the
    // string, adds an escaped quote and opens the string again, so it's becomes 'it'\''s'.
    auto quoted = [](const std::string& s) {
        std::string out = "'";
        for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
        return out + "'";
    };
    // Starting in `dir` lets the tests pass bare names such as run.csv and r.html. The two display
    // variables are taken away so that a desktop session cannot help the program along, and a run
    // that hangs ends after 60 seconds with a failing status instead of blocking the suite.
    std::string command = "cd " + quoted(dir.string()) +
                          " && env -u DISPLAY -u WAYLAND_DISPLAY XDG_CONFIG_HOME=" + quoted((dir / "config").string()) +
                          " timeout 60 " + quoted(TALLY_PROGRAM);
    for (const std::string& a : args) command += " " + quoted(a);
    // Each run truncates err.txt, so the text returned belongs to this run alone.
    command += " >/dev/null 2>" + quoted((dir / "err.txt").string());
    const int status = std::system(command.c_str());
    // std::system gives a wait status, not an exit code. An exit with 2 is returned as 2, and a
    // death by signal 9 as 137, so neither can be mistaken for success.
    return ChildRun{WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status), ReadAll(dir / "err.txt")};
}

// Three receivers, 40 rounds each, scattered by a few centimetres; the
// first has one fix 5 m off, far beyond every CEP95 circle.
std::string ThreeReceivers() {
    // The coordinates go into a comma-separated line, where a decimal comma would split one value
    // into two fields.
    SetNumberFormat({".", ","});
    std::string text;
    for (int k = 1; k <= 40; ++k) {
        for (int r = 0; r < 3; ++r) {
            // The angle differs by round and receiver, and the distance from (100, 200) runs from
            // 0.010 to 0.016: round 20 has 20 % 7 = 6, which gives 0.016.
            const double a = k * 0.9 + r, d = 0.01 + 0.001 * (k % 7);
            // Only x of the first receiver in round 20 jumps, to 105; its y stays near 200 like
            // the others.
            const double x = r == 0 && k == 20 ? 105 : 100 + d * std::cos(a);
            text += std::to_string(r + 1) + ",Rx" + std::to_string(r + 1) + "," + std::to_string(k) + ",0,10," +
                    FloatStr(x, 6) + "," + FloatStr(200 + d * std::sin(a), 6) + ",50,0.02,0.03\n";
        }
    }
    return text;
}

// The image an HTML report embeds with this alt text.
QImage EmbeddedImage(const std::string& html, const std::string& alt) {
    // The image data stands before the alt text in the tag, so the search goes back from the alt
    // text to the nearest "base64," and skips its 7 characters. Without such an alt text the
    // result is a null image, with size 0 x 0.
    const std::size_t at = html.find("alt=\"" + alt + "\"");
    if (at == std::string::npos) return {};
    const std::size_t start = html.rfind("base64,", at) + 7;
    const std::size_t end = html.find('"', start);
    return QImage::fromData(QByteArray::fromBase64(QByteArray::fromStdString(html.substr(start, end - start))), "PNG");
}

QImage Png(const fs::path& path) { return QImage(QString::fromStdString(path.string())); }

// Counts exact matches only, so pixels blended with a neighbouring colour do not count. A null
// image has no rows and gives 0.
int PixelsOf(const QImage& image, TColor colour) {
    const QRgb rgb = ToQColor(colour).rgb();
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) n += image.pixel(x, y) == rgb;
    return n;
}

class HeadlessView : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = testing::FreshTestDir("tally_headless_view");
        // The temporary stream is closed at the end of this statement, so the whole file is on
        // disk before a child process reads it.
        std::ofstream(dir_ / "run.csv", std::ios::binary) << ThreeReceivers();
    }
    void TearDown() override { fs::remove_all(dir_); }
    fs::path dir_;
};

TEST_F(HeadlessView, HtmlTakesTheViewOptionsOfTheExportAndRefusesBadOnes) {
    const ChildRun ok =
        RunProgram(dir_, {"--html", "r.html", "run.csv", "--robust", "--zoom", "fit", "--size", "800x200"});
    ASSERT_EQ(ok.code, 0) << ok.err;
    const std::string html = ReadAll(dir_ / "r.html");
    EXPECT_EQ(EmbeddedImage(html, "Graph X").size(), QSize(800, 200));
    EXPECT_NE(html.find("Graphs: the whole run, robust range; map: Robust"), std::string::npos);
    // Removed so that the check after the loop can tell whether a refused command wrote a report.
    fs::remove(dir_ / "r.html");

    const struct {
        std::vector<std::string> args;
        // A part of the expected error output, looked for anywhere in it.
        const char* message;
    } refused[] = {
        {{"--html", "r.html", "run.csv", "--zoom", "-2"},
         "tallyscope: --html: --zoom takes a level from -1 to 32 or fit"},
        {{"--html", "r.html", "run.csv", "--size", "wide"}, "tallyscope: --html: --size takes WIDTHxHEIGHT"},
        {{"--html", "r.html", "run.csv", "--robust", "--colour"}, "unexpected argument '--colour'"},
        {{"--export", "png", "run.csv", "--size", "10001x10"}, "tallyscope: --export: --size takes WIDTHxHEIGHT"},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.args[0] + " " + c.args.back());
        const ChildRun run = RunProgram(dir_, c.args);
        // A command line that is refused ends with 2, so a script can tell it from a finished run.
        EXPECT_EQ(run.code, 2);
        EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
        EXPECT_NE(run.err.find("Try 'tallyscope --help'"), std::string::npos) << run.err;
    }
    // The arguments are refused before any output is made: neither the report nor the folder that
    // --export was to fill may exist.
    EXPECT_FALSE(fs::exists(dir_ / "r.html"));
    EXPECT_FALSE(fs::exists(dir_ / "png"));
}

// Robust frames the CEP95 circles, so the 5 m fix becomes a stroke on the
// frame; without it the frame takes in that fix. The report's map is the
// export's, pixel for pixel, either way.
TEST_F(HeadlessView, RobustFramesTheMapOnTheCirclesInTheExportAndTheReport) {
    // Indexed by the bool of the loop: 0 is the plain fit, 1 is robust.
    QImage maps[2];
    for (const bool robust : {false, true}) {
        SCOPED_TRACE(robust ? "robust" : "fit");
        std::vector<std::string> exportArgs{"--export", robust ? "robust" : "fit", "run.csv"};
        std::vector<std::string> htmlArgs{"--html", robust ? "robust.html" : "fit.html", "run.csv"};
        // Both commands get the option together, since the comparison below holds only for equal
        // view options.
        if (robust) exportArgs.push_back("--robust"), htmlArgs.push_back("--robust");
        ASSERT_EQ(RunProgram(dir_, exportArgs).code, 0);
        ASSERT_EQ(RunProgram(dir_, htmlArgs).code, 0);
        maps[robust] = Png(dir_ / exportArgs[1] / "Map.png");
        ASSERT_FALSE(maps[robust].isNull());
        EXPECT_EQ(EmbeddedImage(ReadAll(dir_ / htmlArgs[1]), "Deviation map"), maps[robust]);
        // The report may not name the framing that was not used, so a robust report is searched
        // for "map: Fit" and a fitted one for "map: Robust".
        EXPECT_EQ(ReadAll(dir_ / htmlArgs[1]).find(robust ? "map: Fit" : "map: Robust"), std::string::npos);
    }
    // The checks in the loop would also pass if --robust changed nothing, so the two maps must
    // differ as well.
    EXPECT_NE(maps[0], maps[1]);
    // --zoom fit is the graphs' zoom: the map stays as --robust left it.
    ASSERT_EQ(RunProgram(dir_, {"--export", "zoomfit", "run.csv", "--robust", "--zoom", "fit"}).code, 0);
    EXPECT_EQ(Png(dir_ / "zoomfit" / "Map.png"), maps[1]);
}

TEST_F(HeadlessView, ReceiversHiddenInTheViewerStayOutUnlessAllAreAskedFor) {
    {
        // SettingsPath() then leads into dir/config, the same place RunProgram gives the child,
        // and the user's own settings stay untouched.
        testing::ScopedEnv config("XDG_CONFIG_HOME", (dir_ / "config").string());
        fs::create_directories(fs::path(SettingsPath()).parent_path());
        // The third digit belongs to the receiver with index 2, whose colour is counted below.
        std::ofstream(SettingsPath(), std::ios::binary) << "[OPTIONS]\r\nHiddenReceivers=0010\r\n";
    }
    const TColor third = ReceiverColour(2);
    for (const bool all : {false, true}) {
        SCOPED_TRACE(all ? "--all-receivers" : "stored mask");
        std::vector<std::string> exportArgs{"--export", all ? "all" : "some", "run.csv"};
        std::vector<std::string> htmlArgs{"--html", all ? "all.html" : "some.html", "run.csv"};
        if (all) exportArgs.push_back("--all-receivers"), htmlArgs.push_back("--all-receivers");
        ASSERT_EQ(RunProgram(dir_, exportArgs).code, 0);
        ASSERT_EQ(RunProgram(dir_, htmlArgs).code, 0);
        const std::string html = ReadAll(dir_ / htmlArgs[1]);
        for (const char* name : {"X.png", "Map.png", "CDF.png"}) {
            const int pixels = PixelsOf(Png(dir_ / exportArgs[1] / name), third);
            // One comparison covers both directions: no pixel of the colour with the stored mask,
            // at least one with --all-receivers.
            EXPECT_EQ(pixels > 0, all) << name << ": " << pixels;
        }
        for (const char* alt : {"Graph X", "Deviation map", "Error distribution"}) {
            const int pixels = PixelsOf(EmbeddedImage(html, alt), third);
            EXPECT_EQ(pixels > 0, all) << alt << ": " << pixels;
        }
        // The report says that a receiver is missing, and says so only when one was left out.
        EXPECT_EQ(html.find("1 receiver hidden in the viewer left out") != std::string::npos, !all);
    }
}

}  // namespace
}  // namespace tally

#else

// Keeps the suite's name in the test list where the tests above are not built, reported as
// skipped.
TEST(HeadlessView, NeedsPosix) {
    GTEST_SKIP() << "POSIX only: it runs the program through a POSIX shell; scripts/compare-windows.sh checks the "
                    "Windows program's exports";
}

#endif
