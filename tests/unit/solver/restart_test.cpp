// Restart statistics: the windows, the restart test and blocking.
#include <gtest/gtest.h>

#include "solver/restart.h"

namespace parvel::solver {
namespace {

TEST(RestartStats, NoRestartBeforeFiftyValues) {
    lbdStats s;
    for (int i = 0; i < 100; ++i) s.addLbd(i < 50 ? 1 : 100);  // would trigger once full
    s.clear();
    for (int i = 0; i < 49; ++i) s.addLbd(1000);
    EXPECT_FALSE(s.mustRestart());
    s.addLbd(1000);
    EXPECT_TRUE(s.mustRestart());
}

TEST(RestartStats, RecentAverageAgainstGlobalAverage) {
    lbdStats s;
    for (int i = 0; i < 950; ++i) s.addLbd(6);
    for (int i = 0; i < 50; ++i) s.addLbd(10);
    EXPECT_DOUBLE_EQ(s.lbdData.recentAvg, 10.0);
    EXPECT_TRUE(s.mustRestart());  // 0.8 * 10 = 8 > 6.2

    lbdStats same;
    for (int i = 0; i < 1000; ++i) same.addLbd(10);
    EXPECT_FALSE(same.mustRestart());  // 8 < 10
}

TEST(RestartStats, FullWindowOverwritesOldestSlotFirst) {
    lbdStats s;
    for (int i = 0; i < 50; ++i) s.addLbd(i);
    s.addLbd(100);
    EXPECT_EQ(s.recentVals[0], 100);
    EXPECT_EQ(s.lbdData.ptr, 1);
    s.addLbd(200);
    EXPECT_EQ(s.recentVals[1], 200);
    EXPECT_EQ(s.lbdData.totalNb, 52);
}

TEST(RestartStats, ClearKeepsTheTotals) {
    lbdStats s;
    for (int i = 0; i < 60; ++i) s.addLbd(3);
    s.clear();
    EXPECT_EQ(s.lbdData.nbRecent, 0);
    EXPECT_EQ(s.lbdData.ptr, 0);
    EXPECT_EQ(s.lbdData.recentAvg, 0);
    EXPECT_EQ(s.lbdData.totalNb, 60);
    EXPECT_EQ(s.lbdData.totalSum, 180);
}

TEST(RestartStats, BlockingNeedsFullWindowsAndALongTrail) {
    lbdStats s;
    for (int i = 0; i < 50; ++i) s.addLbd(5);
    for (int i = 0; i < 4999; ++i) s.addConflict(i == 4998 ? 1000000 : 100);
    EXPECT_EQ(s.lbdData.nbRecent, 50);  // trail window not full yet: no blocking
    s.addConflict(100);                  // the 5000th value fills it
    ASSERT_EQ(s.trailData.nbRecent, 5000);
    lbdStats t = s;
    t.addConflict(100);
    EXPECT_EQ(t.lbdData.nbRecent, 50);  // an ordinary trail length does not block
    t.addConflict(100000000);
    EXPECT_EQ(t.lbdData.nbRecent, 0);  // a much longer one empties the LBD window
    EXPECT_EQ(t.lbdData.totalNb, 50);
}

TEST(RestartStats, BlockingThresholdIsTruncatedAndStrict) {
    // A trail window of 5000 values of 10: the average after adding x is
    // 10 - 10/5000 + x/5000; the rule compares x with trunc(1.4 * that).
    auto run = [](int64_t x) {
        lbdStats s;
        for (int i = 0; i < 50; ++i) s.addLbd(5);
        for (int i = 0; i < 5000; ++i) s.addConflict(10);
        s.addConflict(x);
        return s.lbdData.nbRecent == 0;
    };
    // x = 14: average 10.0008, 1.4 * that = 14.0011, truncated 14: not blocked.
    EXPECT_FALSE(run(14));
    EXPECT_TRUE(run(15));
}

}  // namespace
}  // namespace parvel::solver
