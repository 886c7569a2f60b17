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

namespace tally {
namespace {

namespace fs = std::filesystem;

std::string ReadAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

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
    void TearDown() override {
        Results() = tResultSet{};
        fs::remove_all(dir_);
    }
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
    EXPECT_EQ(Count(html, "src=\"data:image/png;base64,"), 7);  // five graphs, the map and the error distribution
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

// The report as a real browser shows it: Debian's chromium, headless, no
// display, draws the page to a PNG, and the page must show the embedded
// images and the coloured grid.
TEST_F(HtmlReportTest, ChromiumRendersTheReport) {
    const std::string chromium = TALLY_CHROMIUM;
    if (chromium.empty() || !fs::exists(chromium)) GTEST_SKIP() << "chromium is not installed";

    const fs::path out = dir_ / "report.html";
    std::ostringstream err;
    ASSERT_EQ(RunHtmlReport(out.string(), TALLY_TEST_DATA "/report_two_receivers.csv", err), 0) << err.str();
    const fs::path shot = dir_ / "report.png";
    constexpr int kWidth = 1600, kHeight = 2000;
    QProcess browser;
    browser.setProcessChannelMode(QProcess::MergedChannels);
    browser.start(
        QString::fromStdString(chromium),
        {"--headless", "--no-sandbox", "--disable-gpu", "--disable-background-networking", "--disable-component-update",
         "--disable-sync", "--no-first-run", "--hide-scrollbars", "--force-device-scale-factor=1",
         QString::fromStdString("--user-data-dir=" + (dir_ / "profile").string()),
         QString("--window-size=%1,%2").arg(kWidth).arg(kHeight),
         QString::fromStdString("--screenshot=" + shot.string()), QString::fromStdString("file://" + out.string())});
    ASSERT_TRUE(browser.waitForStarted(30000));
    const bool finished = browser.waitForFinished(180000);
    const std::string output = browser.readAll().toStdString();
    if (!finished) browser.kill();
    ASSERT_TRUE(finished) << output;
    ASSERT_EQ(browser.exitCode(), 0) << output;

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

}  // namespace
}  // namespace tally
