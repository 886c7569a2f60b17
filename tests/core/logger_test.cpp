/*
 * Checks the two handler slots behind LogMessage and ShowStatus. A registered handler gets each
 * text until another takes its place, and an empty slot drops the text. The slots outlive a single
 * test, so the fixture empties both before and after each one.
 */
#include "common/logger.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace tally;

namespace {

class LoggerTest : public ::testing::Test {
protected:
    void SetUp() override { Clear(); }
    void TearDown() override { Clear(); }
    // The handlers capture locals of the test body by reference; one left registered would write
    // to dead vectors on a later message.
    static void Clear() {
        RegisterLogHandler(nullptr);
        RegisterStatusHandler(nullptr);
    }
};

}  // namespace

TEST_F(LoggerTest, EmptySlotsDropLines) {
    EXPECT_NO_THROW(LogMessage("lost"));
    EXPECT_NO_THROW(ShowStatus("lost"));
}

TEST_F(LoggerTest, SlotsAreSeparateAndReplaced) {
    std::vector<std::string> first, second, status;
    RegisterLogHandler([&](const std::string& s) { first.push_back(s); });
    RegisterStatusHandler([&](const std::string& s) { status.push_back(s); });
    LogMessage("one");
    ShowStatus("busy");
    RegisterLogHandler([&](const std::string& s) { second.push_back(s); });
    LogMessage("two");

    EXPECT_EQ(first, std::vector<std::string>{"one"});
    EXPECT_EQ(second, std::vector<std::string>{"two"});
    EXPECT_EQ(status, std::vector<std::string>{"busy"});
}

TEST_F(LoggerTest, MultiLineTextArrivesWholeInOneCall) {
    std::vector<std::string> got;
    RegisterLogHandler([&](const std::string& s) { got.push_back(s); });
    const std::string text = "STATS GPS A\r\nX: 1\r\n\r\nY: 2\r\n";
    LogMessage(text);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0], text);
}

TEST_F(LoggerTest, HandlerMayReplaceItselfWhileRunning) {
    // The running handler's captures must stay alive until it returns.
    std::vector<std::string> got;
    std::string tag = "first:";
    RegisterLogHandler([&got, tag](const std::string& s) {
        RegisterLogHandler([&got](const std::string& t) { got.push_back("second:" + t); });
        // Reads tag, which this closure owns, after the slot already holds the new handler;
        // freeing the old closure during registration would break this line.
        got.push_back(tag + s);
    });
    LogMessage("a");
    LogMessage("b");
    EXPECT_EQ(got, (std::vector<std::string>{"first:a", "second:b"}));
}
