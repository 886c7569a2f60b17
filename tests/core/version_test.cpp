/*
 * Pins the version texts to TALLY_VERSION, and VersionText to one string object shared by its
 * calls.
 */
#include "common/version.h"

#include <gtest/gtest.h>

TEST(Version, TextIsBuiltOnceFromTheBuildVersion) {
    const std::string& first = tally::VersionText();
    const std::string& second = tally::VersionText();
    EXPECT_EQ(first, std::string("Ver: ") + TALLY_VERSION);
    EXPECT_EQ(&first, &second);
    EXPECT_EQ(tally::FileVersionText(), TALLY_VERSION);
}
