#include "viewer/app/html_report.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QImage>
#include <QProcess>
#include <QStringList>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <system_error>

#include "common/text.h"
#include "results/load.h"
#include "tests/support/test_dirs.h"
#include "viewer/graph/graph_drawing.h"
#include "viewer/graph/graph_table.h"

namespace tally {
namespace {

namespace fs = std::filesystem;

using testing::ReadAll;

int Count(const std::string& text, const std::string& what) {
    int n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

class HtmlReportTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = tally::testing::FreshTestDir("tally_html");
        SetNumberFormat({".", ","});
    }
    void TearDown() override { fs::remove_all(dir_); }
    fs::path dir_;
};

TEST_F(HtmlReportTest, SelfContainedWithEscapedTextsAndEmbeddedImages) {
    const fs::path csv = dir_ / "run.csv";
    std::ofstream(csv, std::ios::binary)
        << ReadAll(TALLY_TEST_DATA "/report_two_receivers.csv")
        << ";Test Description: <script>alert(1)</script> & more\n"
        << "3,<b>Gamma&,1,0,10,1,2,3,0.02,0.03\n3,<b>Gamma&,2,0,11,1.01,2,3,0.02,0.03\n";
    const fs::path out = dir_ / "report.html";
    std::ostringstream err;
    ASSERT_EQ(RunHtmlReport(out.string(), csv.string(), err), 0) << err.str();
    EXPECT_FALSE(fs::exists(out.string() + ".part"));
    const std::string html = ReadAll(out);

    // Nothing from outside the file: no scripts, no links, only data URIs.
    EXPECT_EQ(html.find("<script"), std::string::npos);
    EXPECT_EQ(html.find("http"), std::string::npos);
    EXPECT_EQ(html.find("<link"), std::string::npos);
    EXPECT_EQ(Count(html, "src=\""), Count(html, "src=\"data:image/png;base64,"));
    // Every graph, the map and the error distribution.
    EXPECT_EQ(Count(html, "src=\"data:image/png;base64,"), static_cast<int>(kGraphCount) + 2);
    EXPECT_NE(html.find("&lt;script&gt;alert(1)&lt;/script&gt; &amp; more"), std::string::npos);
    EXPECT_NE(html.find("&lt;b&gt;Gamma&amp; X"), std::string::npos);

    // The grid with its accuracy rows and the receivers' colours, the log,
    // the version.
    EXPECT_NE(html.find("<td>CEP95</td>"), std::string::npos);
    EXPECT_NE(html.find("<td>TTF95</td>"), std::string::npos);
    EXPECT_NE(html.find("background:#0000ff"), std::string::npos);  // receiver 0, blue
    EXPECT_NE(html.find("STATS GPSA"), std::string::npos);
    EXPECT_NE(html.find("Ver: "), std::string::npos);

    // The map decodes back to a 600 x 600 image.
    const std::string marker = "alt=\"Deviation map\"";
    const std::size_t mapAt = html.find(marker);
    ASSERT_NE(mapAt, std::string::npos);
    const std::size_t start = html.rfind("base64,", mapAt) + 7;
    const std::size_t end = html.find('"', start);
    const QImage map =
        QImage::fromData(QByteArray::fromBase64(QByteArray::fromStdString(html.substr(start, end - start))), "PNG");
    EXPECT_EQ(map.size(), QSize(600, 600));
}

TEST_F(HtmlReportTest, FailuresAreSaidAndLeaveNoFile) {
    std::ostringstream err;
    const fs::path out = dir_ / "r.html";
    EXPECT_EQ(RunHtmlReport(out.string(), (dir_ / "none.csv").string(), err), 1);
    EXPECT_EQ(err.str(), "Data file " + (dir_ / "none.csv").string() + " does not exist!\n");
    EXPECT_FALSE(fs::exists(out));

    err.str("");
    const fs::path unwritable = dir_ / "no_such_folder" / "r.html";
    EXPECT_EQ(RunHtmlReport(unwritable.string(), TALLY_TEST_DATA "/report_two_receivers.csv", err), 1);
#ifdef _WIN32
    // The system's own words for a missing folder (ERROR_PATH_NOT_FOUND).
    const std::string why = std::system_category().message(3);
#else
    const std::string why = "No such file or directory";
#endif
    EXPECT_EQ(err.str(), "tallyscope: Cannot write " + unwritable.string() + ": " + why + "\n");
}

bool HaveChromium() {
    const std::string chromium = TALLY_CHROMIUM;
    return !chromium.empty() && fs::exists(chromium);
}

// Debian's chromium, headless, no display, on `page` in a window of the
// given size; `what` is the output asked for (--screenshot=..., --dump-dom).
// False with its words in `output` when it fails.
bool RunChromium(const fs::path& profile, int width, int height, const QString& what, const fs::path& page,
                 std::string& output) {
    QProcess browser;
    browser.setProcessChannelMode(QProcess::SeparateChannels);
    browser.start(QString::fromStdString(TALLY_CHROMIUM),
                  {"--headless", "--no-sandbox", "--disable-gpu", "--disable-background-networking",
                   "--disable-component-update", "--disable-sync", "--no-first-run", "--hide-scrollbars",
                   "--force-device-scale-factor=1", QString::fromStdString("--user-data-dir=" + profile.string()),
                   QString("--window-size=%1,%2").arg(width).arg(height), what,
                   QString::fromStdString("file://" + page.string())});
    if (!browser.waitForStarted(30000)) return false;
    const bool finished = browser.waitForFinished(180000);
    if (!finished) browser.kill();
    output = browser.readAllStandardOutput().toStdString();
    const std::string said = browser.readAllStandardError().toStdString();
    if (!finished || browser.exitCode() != 0) {
        output += said;
        return false;
    }
    return true;
}

// The report as a real browser shows it: drawn to a PNG, the page must show
// the embedded images and the coloured grid.
TEST_F(HtmlReportTest, ChromiumRendersTheReport) {
    if (!HaveChromium()) GTEST_SKIP() << "chromium is not installed";

    const fs::path out = dir_ / "report.html";
    std::ostringstream err;
    ASSERT_EQ(RunHtmlReport(out.string(), TALLY_TEST_DATA "/report_two_receivers.csv", err), 0) << err.str();
    const fs::path shot = dir_ / "report.png";
    constexpr int kWidth = 1600, kHeight = 2000;
    std::string output;
    ASSERT_TRUE(RunChromium(dir_ / "profile", kWidth, kHeight, QString::fromStdString("--screenshot=" + shot.string()),
                            out, output))
        << output;

    const QImage image(QString::fromStdString(shot.string()));
    ASSERT_FALSE(image.isNull()) << output;
    EXPECT_EQ(image.size(), QSize(kWidth, kHeight));
    // A blank or broken page has hardly any colour; the graphs, map and grid
    // header put thousands of pixels in the receivers' colours on it.
    long long blue = 0, magenta = 0, ink = 0;
    const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
    for (int y = 0; y < rgb.height(); ++y) {
        const QRgb* line = reinterpret_cast<const QRgb*>(rgb.constScanLine(y));
        for (int x = 0; x < rgb.width(); ++x) {
            const QRgb p = line[x];
            blue += p == qRgb(0, 0, 255) ? 1 : 0;
            magenta += p == qRgb(255, 0, 255) ? 1 : 0;
            ink += qGray(p) < 128 ? 1 : 0;
        }
    }
    EXPECT_GT(blue, 2000);
    EXPECT_GT(ink, 20000);
    // The fixture's second receiver is colour 1, so magenta (receiver 2)
    // must be absent: a sign the colours are the receivers' own.
    EXPECT_EQ(magenta, 0);
    if (const char* keep = std::getenv("TALLY_SHOT_DIR")) {
        std::error_code ec;
        fs::copy_file(shot, fs::path(keep) / "html_report_test.png", fs::copy_options::overwrite_existing, ec);
    }
}

// Four receivers with long names, so the title line and the grid are as
// wide as a real run makes them.
std::string FourReceivers() {
    std::string text = ";Test Description: Roof|Four rovers side by side\n";
    for (int k = 1; k <= 30; ++k)
        for (int r = 1; r <= 4; ++r)
            text += std::to_string(r) + ",Rover with a long name " + std::to_string(r) + "," + std::to_string(k) +
                    ",0,10," + FloatStr(100 + 0.001 * ((k * r) % 13), 3) + "," + FloatStr(200 + 0.001 * (k % 7), 3) +
                    ",50,0.02,0.03\n";
    return text;
}

// Measured by the browser itself: a copy of the report with a script that
// writes the page's widths into the DOM, which --dump-dom prints. At a
// laptop's 1,280 px the graphs come first, the grid goes below them and
// every element lies inside the window; on a wide screen the grid stands
// beside the graphs. Narrower than the grid, the graphs shrink and the grid
// scrolls in its own box, never the page.
TEST_F(HtmlReportTest, FitsTheWindowWithoutScrollingSideways) {
    if (!HaveChromium()) GTEST_SKIP() << "chromium is not installed";
    const fs::path csv = dir_ / "four.csv";
    std::ofstream(csv, std::ios::binary) << FourReceivers();
    const fs::path out = dir_ / "report.html";
    std::ostringstream err;
    ASSERT_EQ(RunHtmlReport(out.string(), csv.string(), err), 0) << err.str();
    std::string html = ReadAll(out);
    const std::size_t end = html.rfind("</body>");
    ASSERT_NE(end, std::string::npos);
    html.insert(end, R"(<script>
const box = s => document.querySelector(s).getBoundingClientRect();
let right = 0;
for (const e of document.body.querySelectorAll('*')) right = Math.max(right, e.getBoundingClientRect().right);
const graph = box('.plots img');
document.body.setAttribute('data-measured', [document.documentElement.scrollWidth, innerWidth, Math.ceil(right),
  Math.round(graph.width), Math.round(box('.plots').bottom), Math.round(box('.side').top)].join(' '));
</script>
)");
    const fs::path measure = dir_ / "measure.html";
    std::ofstream(measure, std::ios::binary) << html;

    const struct {
        int width;
        bool gridBelow;
        bool everythingInside;
    } cases[] = {{800, true, false}, {1280, true, true}, {1920, false, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.width);
        std::string dom;
        ASSERT_TRUE(RunChromium(dir_ / "profile", c.width, 900, "--dump-dom", measure, dom)) << dom;
        std::smatch m;
        ASSERT_TRUE(
            std::regex_search(dom, m, std::regex(R"re(data-measured="(\d+) (\d+) (\d+) (\d+) (-?\d+) (-?\d+)")re")))
            << dom.substr(0, 2000);
        const int scrollWidth = std::stoi(m[1]), innerWidth = std::stoi(m[2]), rightmost = std::stoi(m[3]);
        const int graphWidth = std::stoi(m[4]), plotsBottom = std::stoi(m[5]), gridTop = std::stoi(m[6]);
        EXPECT_EQ(innerWidth, c.width);
        EXPECT_LE(scrollWidth, innerWidth);
        if (c.everythingInside) {
            EXPECT_LE(rightmost, innerWidth);
        }
        EXPECT_LE(graphWidth, innerWidth - 24) << "within the page's margins";
        EXPECT_EQ(gridTop >= plotsBottom, c.gridBelow) << gridTop << " vs " << plotsBottom;
        if (c.width >= 1280) {
            EXPECT_EQ(graphWidth, 1000) << "drawn at full size where it fits";
        }
    }
}

}  // namespace
}  // namespace tally
