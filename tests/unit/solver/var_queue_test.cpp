// The variable-order heap: order, ties, membership bookkeeping; the
// move-to-front queue: its order and its cached search position.
#include "solver/var_queue.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace parvel::solver {
namespace {

std::vector<int32_t> drain(queue& q) {
    std::vector<int32_t> out;
    while (!q.empty()) out.push_back(q.removeMin());
    return out;
}

TEST(VarQueue, EqualActivitiesTakeVariableZeroThenFromTheTop) {
    // Ties never move, so the heap built in index order gives 0 first, then
    // the last element moved to the root each time: n-1, n-2, ...
    std::vector<double> act(6, 0.0);
    queue q = queue::newQueue(&act);
    EXPECT_EQ(drain(q), (std::vector<int32_t>{0, 5, 4, 3, 2, 1}));
}

TEST(VarQueue, MostActiveFirstAndStrictComparisons) {
    std::vector<double> act = {1, 5, 3, 5, 0, 2};
    queue q = queue::newQueue(&act);
    const auto order = drain(q);
    ASSERT_EQ(order.size(), 6u);
    for (size_t i = 1; i < order.size(); ++i) EXPECT_GE(act[order[i - 1]], act[order[i]]) << i;
    // Variable 1 reached the top first and 3 never moved past its equal.
    EXPECT_EQ(order[0], 1);
    EXPECT_EQ(order[1], 3);
}

TEST(VarQueue, DecreaseMovesAGrownVariableUp) {
    std::vector<double> act(5, 0.0);
    queue q = queue::newQueue(&act);
    act[3] = 10;
    q.decrease(3);
    EXPECT_EQ(q.removeMin(), 3);
    EXPECT_FALSE(q.contains(3));
    EXPECT_TRUE(q.contains(2));
}

TEST(VarQueue, RemovingTheOnlyElementMarksItAbsent) {
    std::vector<double> act(1, 0.0);
    queue q = queue::newQueue(&act);
    EXPECT_EQ(q.removeMin(), 0);
    EXPECT_TRUE(q.empty());
    EXPECT_FALSE(q.contains(0));
}

TEST(VarQueue, InsertBeyondTheIndexTableExtendsIt) {
    std::vector<double> act(10, 0.0);
    queue q(&act);
    EXPECT_FALSE(q.contains(7));
    q.insert(7);
    EXPECT_TRUE(q.contains(7));
    EXPECT_FALSE(q.contains(3));  // a slot made by the extension is absent
    EXPECT_FALSE(q.contains(9));
    EXPECT_EQ(q.len(), 1);
}

TEST(VarQueue, BuildReplacesTheContent) {
    std::vector<double> act = {4, 1, 3, 2};
    queue q = queue::newQueue(&act);
    q.build({1, 3});
    EXPECT_EQ(q.len(), 2);
    EXPECT_FALSE(q.contains(0));
    EXPECT_FALSE(q.contains(2));
    EXPECT_EQ(drain(q), (std::vector<int32_t>{3, 1}));
}

TEST(VarQueueDeath, RemoveMinOnEmptyHeapAborts) {
    std::vector<double> act;
    queue q(&act);
    EXPECT_DEATH(q.removeMin(), "empty variable heap");
}

TEST(MoveQueue, FreshQueueDecidesInIndexOrderAndMovedVariablesFirst) {
    moveQueue q;
    q.grow(5);
    std::vector<bool> assigned(5, false);
    auto pick = [&] { return q.next([&](int32_t v) { return static_cast<bool>(assigned[static_cast<size_t>(v)]); }); };
    EXPECT_EQ(pick(), 0);
    assigned[0] = true;
    EXPECT_EQ(pick(), 1);
    // Moved while assigned: not picked until it is unassigned, then first.
    assigned[1] = true;
    q.moveToFront(3);
    assigned[3] = true;
    EXPECT_EQ(pick(), 2);
    assigned[3] = false;
    q.unassigned(3);
    EXPECT_EQ(pick(), 3);
    // Unassigning one behind the position leaves the position alone.
    assigned[3] = true;
    assigned[1] = false;
    q.unassigned(1);
    EXPECT_EQ(pick(), 1);
    assigned[1] = true;
    EXPECT_EQ(pick(), 2);
    // Growing adds the new variables; every one assigned: none left.
    q.grow(7);
    EXPECT_EQ(pick(), 5);
    for (size_t v = 0; v < 5; ++v) assigned[v] = true;
    assigned.resize(7, true);
    EXPECT_EQ(pick(), -1);
}

TEST(MoveQueue, PicksTheMostRecentlyMovedUnassignedVariable) {
    // Random decisions, back-jumps and moves to the front (of assigned and
    // unassigned variables, the search position's own included) against
    // the definition: the pick is the unassigned variable of the highest
    // stamp, and a moved variable has the highest stamp of all.
    std::mt19937_64 rng(5);
    const int n = 40;
    moveQueue q;
    q.grow(n);
    std::vector<bool> assigned(n, false);
    std::vector<int32_t> trail;
    auto skip = [&](int32_t v) { return static_cast<bool>(assigned[static_cast<size_t>(v)]); };
    for (int step = 0; step < 20000; ++step) {
        const auto op = rng() % 4;
        if (op == 0 && !trail.empty()) {
            const size_t keep = rng() % trail.size();
            while (trail.size() > keep) {
                assigned[static_cast<size_t>(trail.back())] = false;
                q.unassigned(trail.back());
                trail.pop_back();
            }
        } else if (op == 1) {
            const auto v = static_cast<int32_t>(rng() % n);
            q.moveToFront(v);
            for (int32_t u = 0; u < n; ++u) {
                if (u != v) {
                    ASSERT_LT(q.stamp(u), q.stamp(v)) << step;
                }
            }
            if (!assigned[static_cast<size_t>(v)]) q.unassigned(v);
        } else {
            int32_t want = -1;
            for (int32_t u = 0; u < n; ++u) {
                if (!assigned[static_cast<size_t>(u)] && (want < 0 || q.stamp(u) > q.stamp(want))) want = u;
            }
            const int32_t got = q.next(skip);
            ASSERT_EQ(got, want) << step;
            if (got >= 0) {
                assigned[static_cast<size_t>(got)] = true;
                trail.push_back(got);
            }
        }
    }
}

}  // namespace
}  // namespace parvel::solver
