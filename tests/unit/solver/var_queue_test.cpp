// The variable-order heap: order, ties, membership bookkeeping.
#include "solver/var_queue.h"

#include <gtest/gtest.h>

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

}  // namespace
}  // namespace parvel::solver
