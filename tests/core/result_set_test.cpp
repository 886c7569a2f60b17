/*
 * Checks that a new result set has no points, count or title for any receiver, no rounds and
 * FirstTime zero.
 */
#include <gtest/gtest.h>

#include "results/result_set.h"

namespace tally {
namespace {

TEST(ResultSet, StartsEmpty) {
    tResultSet rs;
    for (int r = 0; r < kReceivers; ++r) {
        EXPECT_TRUE(rs.StatX[r].Pnt.empty());
        EXPECT_EQ(rs.StatX[r].N, 0);
        EXPECT_TRUE(rs.StatX[r].Title.empty());
    }
    EXPECT_EQ(RoundCount(rs), 0u);
    EXPECT_EQ(rs.FirstTime, 0.0);
}

}  // namespace
}  // namespace tally
