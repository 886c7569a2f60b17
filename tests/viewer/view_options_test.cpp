/*
 * Runs argument lists through ParseViewOptions and compares the outcome with a table. An accepted
 * list must leave the error empty and give the expected value in each compared field; a refused
 * one must return false with a message containing the expected text. Options and error are new for
 * each list, so nothing carries over from one to the next. The receiver mask and the map axes are
 * checked separately at the end.
 */
#include "viewer/app/view_arguments.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tally {
namespace {

// --export and --html read their view from this one parser.
TEST(ViewOptions, SizeZoomRobustAndReceiversOrARefusalNamingTheOption) {
    struct Case {
        std::vector<std::string> args;
        const char* refusal;  // part of the message; nullptr when accepted
        // These initialisers are the values expected when an option is absent, so a case spells
        // out fields only up to the last one it changes.
        int width = 1000, height = 240;
        ZoomState zoom{};
        bool robust = false;
        // Becomes false as soon as the arguments choose the receivers themselves, by --hide or
        // --all-receivers.
        bool storedHidden = true;
        bool force = false;
    };
    // Limits are tried from both sides: zoom -1 and 32 pass while -2 and 33 are refused, and a
    // width of 10000 passes while 10001 and 0 are refused. "fit" is expected as level 1 with the
    // fit flag set.
    const Case cases[] = {
        {{}, nullptr},
        {{"--zoom", "fit", "--robust"}, nullptr, 1000, 240, {1, true}, true},
        {{"--robust", "--size", "800x200", "--zoom", "3", "--force"}, nullptr, 800, 200, {3, false}, true, true, true},
        {{"--size", "10000X1", "--all-receivers"}, nullptr, 10000, 1, {}, false, false},
        {{"--zoom", "32"}, nullptr, 1000, 240, {32, false}},
        {{"--zoom", "0"}, nullptr, 1000, 240, {0, false}},
        {{"--zoom", "-1"}, nullptr, 1000, 240, {-1, false}},
        {{"--zoom", "-2"}, "--zoom takes a level from -1 to 32 or fit (got '-2')"},
        {{"--hide", "0101"}, nullptr, 1000, 240, {}, false, false},
        {{"--hide", "01"}, "--hide takes one 0 or 1 per receiver"},
        {{"--hide", "01x1"}, "(got '01x1')"},
        {{"--hide"}, "--hide takes"},
        {{"--map-axes", "east"}, "--map-axes takes xnorth (X up, the default) or xeast (got 'east')"},
        {{"--zoom", "33"}, "(got '33')"},
        {{"--zoom", "2.5"}, "(got '2.5')"},
        {{"--zoom"}, "--zoom takes"},
        {{"--size", "800"}, "--size takes WIDTHxHEIGHT, each from 1 to 10000"},
        {{"--size", "10001x240"}, "(got '10001x240')"},
        {{"--size", "0x240"}, "--size takes"},
        {{"--size", "800x-2"}, "--size takes"},
        {{"--size"}, "--size takes"},
        {{"--fast"}, "unexpected argument '--fast'"},
        {{"--robust", "extra.csv"}, "unexpected argument 'extra.csv'"},
    };
    for (const Case& c : cases) {
        std::string line;
        for (const std::string& a : c.args) line += a + " ";
        SCOPED_TRACE(line);
        ViewOptions options;
        std::string error;
        const bool ok = ParseViewOptions(c.args, options, error);
        if (c.refusal != nullptr) {
            EXPECT_FALSE(ok);
            EXPECT_NE(error.find(c.refusal), std::string::npos) << error;
            // After a refusal the options are not compared, so their content is left open here.
            continue;
        }
        ASSERT_TRUE(ok) << error;
        EXPECT_EQ(error, "");
        EXPECT_EQ(options.width, c.width);
        EXPECT_EQ(options.height, c.height);
        EXPECT_EQ(options.zoom, c.zoom);
        EXPECT_EQ(options.robust, c.robust);
        EXPECT_EQ(options.storedHidden, c.storedHidden);
        EXPECT_EQ(options.force, c.force);
    }
    ViewOptions hidden;
    std::string error;
    ASSERT_TRUE(ParseViewOptions({"--hide", "0101"}, hidden, error));
    // One digit per receiver in order, 1 meaning hidden: "0101" hides the receivers at index 1 and
    // 3.
    EXPECT_EQ(hidden.hidden, (ReceiverMask{false, true, false, true}));
    ViewOptions axes;
    // Without --map-axes the field stays empty, which keeps "not given" apart from an explicit
    // choice.
    EXPECT_FALSE(axes.axes.has_value()) << "the map window's stored choice by default";
    ASSERT_TRUE(ParseViewOptions({"--map-axes", "xeast"}, axes, error));
    EXPECT_EQ(axes.axes, MapAxes::XEast);
}

}  // namespace
}  // namespace tally
