// The restart policy: the moving averages, the Luby sequence, and when each
// mode restarts.
#include "solver/restart.h"

#include <gtest/gtest.h>

namespace parvel::solver {
namespace {

TEST(Restart, MovingAverageStartsAtTheFirstValueAndFollowsTheRecentOnes) {
    ema e(0.5);
    e.add(8);
    EXPECT_DOUBLE_EQ(e.value(), 8);  // no pull towards the initial zero
    e.add(8);
    EXPECT_DOUBLE_EQ(e.value(), 8);
    ema slow(1.0 / 1024);
    for (int i = 0; i < 100; ++i) slow.add(i < 50 ? 2 : 4);
    EXPECT_GT(slow.value(), 2.9);  // close to the plain mean while young
    EXPECT_LT(slow.value(), 3.1);
}

TEST(Restart, LubySequence) {
    const int64_t want[] = {1, 1, 2, 1, 1, 2, 4, 1, 1, 2, 1, 1, 2, 4, 8, 1};
    for (int64_t i = 0; i < 16; ++i) EXPECT_EQ(luby(i), want[i]) << i;
}

TEST(Restart, FocusedModeRestartsWhenRecentClausesGetWorse) {
    restartPolicy p;
    for (int i = 0; i < 5000; ++i) {
        p.conflict();
        p.addLbd(5);
    }
    EXPECT_FALSE(p.due(false));  // steady LBD: the averages agree
    for (int i = 0; i < 30; ++i) {
        p.conflict();
        p.addLbd(12);
    }
    EXPECT_TRUE(p.due(false));
    p.restarted(false);
    EXPECT_FALSE(p.due(false));  // a descent gets a few conflicts at least
    p.conflict();
    p.conflict();
    p.addLbd(12);
    EXPECT_TRUE(p.due(false));
}

TEST(Restart, StableModeRestartsOnTheLubySchedule) {
    restartPolicy p;
    auto conflictsToRestart = [&] {
        int64_t n = 0;
        do {
            p.conflict();
            p.addLbd(n % 2 ? 30 : 2);  // the LBD plays no part here
            ++n;
        } while (!p.due(true));
        p.restarted(true);
        return n;
    };
    EXPECT_EQ(conflictsToRestart(), lubyBase);
    EXPECT_EQ(conflictsToRestart(), lubyBase);
    EXPECT_EQ(conflictsToRestart(), 2 * lubyBase);
    EXPECT_EQ(conflictsToRestart(), lubyBase);
}

}  // namespace
}  // namespace parvel::solver
