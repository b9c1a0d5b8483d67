// Watch lists and propagation: visiting order, watch moves, conflicts in
// the middle of a list, and the PB mechanism's edge cases: PB constraints
// are watched on literals covering the degree plus the largest weight.
#include <gtest/gtest.h>

#include "engine_helpers.h"

namespace parvel::solver {
namespace {

using namespace enginetest;

Lit L(int x) { return IntToLit(x); }

const std::vector<watcher>& wlistOf(Solver& s, int x) { return Inspect::watchers(s, L(x)); }
const std::vector<pbWatcher>& pbListOf(Solver& s, int x) { return Inspect::pbWatchers(s, L(x)); }

TEST(Propagate, BinaryConflictComesBeforeLongerClauses) {
    // With 3 and 4 false at the root, the long clause would be violated
    // too; the two-literal one is met first.
    auto s = solverOf(4, {{-1, 3, 4}, {-1, 2}}, {-2, -3, -4});
    Clause* confl = Inspect::decide(*s, L(1), 2);
    ASSERT_NE(confl, nullptr);
    EXPECT_EQ(confl->Len(), 2);
    // The long clause was not visited: its watcher is untouched.
    ASSERT_EQ(wlistOf(*s, 1).size(), 1u);
    EXPECT_EQ(wlistOf(*s, 1)[0].other, L(3));
}

TEST(Propagate, BinaryWithTrueOtherLiteralDoesNothing) {
    auto s = solverOf(2, {{-1, 2}}, {2});
    EXPECT_EQ(Inspect::decide(*s, L(1), 2), nullptr);
    EXPECT_EQ(Inspect::trail(*s).size(), 2u);
}

TEST(Propagate, ClauseForcesItsLastLiteralWithItselfAsReason) {
    auto s = solverOf(3, {{-1, 2, 3}}, {-3});
    EXPECT_EQ(Inspect::decide(*s, L(1), 2), nullptr);
    EXPECT_EQ(Inspect::level(*s, 1), 2);  // x2 true at level 2
    Clause* r = Inspect::reason(*s, 1);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->First(), L(2));
    EXPECT_EQ(r, Inspect::constraints(*s)[0].get());
}

TEST(Propagate, ConflictInTheMiddleOfAListKeepsEveryWatcher) {
    // The three clauses watch -1. The first moves its watch to 3, the second
    // is violated, the third is never looked at but must stay in the list.
    auto s = solverOf(7, {{-1, 2, 3}, {-1, 4, 5}, {-1, 6, 7}}, {-4, -5});
    Clause* c1 = Inspect::constraints(*s)[0].get();
    Clause* c2 = Inspect::constraints(*s)[1].get();
    Clause* c3 = Inspect::constraints(*s)[2].get();
    Clause* confl = Inspect::decide(*s, L(1), 2);
    EXPECT_EQ(confl, c2);
    const auto& ws = wlistOf(*s, 1);
    ASSERT_EQ(ws.size(), 2u);
    EXPECT_TRUE(ws[0].clause() == c2);
    EXPECT_EQ(ws[0].other, L(4));     // its first literal after the swap
    EXPECT_TRUE(ws[1].clause() == c3);
    EXPECT_EQ(ws[1].other, L(6));
    // The moved watch: positions 1 and 2 swapped, watcher filed under -3
    // with the clause's first literal as blocker.
    EXPECT_EQ(ints(c1->lits()), (Ints{2, 3, -1}));
    const auto& moved = wlistOf(*s, -3);
    ASSERT_EQ(moved.size(), 1u);
    EXPECT_TRUE(moved[0].clause() == c1);
    EXPECT_EQ(moved[0].other, L(2));
    // Literals after the conflict were assigned but not propagated.
    EXPECT_EQ(Inspect::level(*s, 0), 2);
}

TEST(Propagate, TwoLearnedLiteralsGoToTheBinaryLists) {
    auto s = solverOf(3, {{1, 2, 3}});
    auto learned = Clause::NewLearnedClause(lits({-1, 3}));
    Inspect::watch(*s, learned.get());
    EXPECT_EQ(Inspect::binaryWatchers(*s, L(1)).size(), 1u);
    EXPECT_EQ(Inspect::binaryWatchers(*s, L(-3)).size(), 1u);
    EXPECT_TRUE(wlistOf(*s, 1).empty());
    Inspect::clearBinaryWatchers(*s);  // `learned` dies first
}

TEST(Propagate, RootPropagationAssignsAtLevelOne) {
    auto s = solverOf(3, {{-1, 2}, {-2, -1, 3}});
    Inspect::assign(*s, L(1), 1);
    EXPECT_EQ(Inspect::propagate(*s, 0, 1), nullptr);
    EXPECT_EQ(Inspect::level(*s, 1), 1);
    EXPECT_EQ(Inspect::level(*s, 2), 1);
}

// ---- cardinality and PB constraints ----

std::unique_ptr<Solver> pbSolver(int n, const Row& r, const Ints& units = {}) {
    Row pr = r;
    pr.pb = true;
    Problem pb = rawProblem(n, {pr}, units);
    return Solver::New(pb);
}

std::vector<int> watchedPositions(const Clause& c) {
    std::vector<int> out;
    for (size_t i = 0; i < c.pbData()->watched.size(); ++i) {
        if (c.pbData()->watched[i]) out.push_back(static_cast<int>(i));
    }
    return out;
}

TEST(PropagatePB, AtLeastTwoOfThreeWatchesAllAndPropagatesWhenTight) {
    // a + b + c >= 2 needs 2 + 1 watched: all three.
    auto s = pbSolver(3, {{1, 2, 3}, {}, 2});
    Clause* c = Inspect::constraints(*s)[0].get();
    EXPECT_EQ(watchedPositions(*c), (std::vector<int>{0, 1, 2}));
    for (int x : {1, 2, 3}) EXPECT_EQ(pbListOf(*s, -x).size(), 1u);
    EXPECT_EQ(Inspect::decide(*s, L(-1), 2), nullptr);
    EXPECT_EQ(Inspect::level(*s, 1), 2);
    EXPECT_EQ(Inspect::level(*s, 2), 2);
    EXPECT_EQ(Inspect::reason(*s, 1), c);
    EXPECT_EQ(Inspect::reason(*s, 2), c);
    // The false literal stays watched; after backtracking the constraint
    // propagates again when a is false once more.
    Inspect::backtrack(*s, 1);
    EXPECT_EQ(watchedPositions(*c), (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(Inspect::decide(*s, L(-2), 2), nullptr);
    EXPECT_EQ(Inspect::level(*s, 0), 2);
    EXPECT_EQ(Inspect::level(*s, 2), 2);

    auto t = pbSolver(3, {{1, 2, 3}, {}, 2}, {-2});
    EXPECT_EQ(Inspect::decide(*t, L(-1), 2), Inspect::constraints(*t)[0].get());
}

TEST(PropagatePB, SlackLeftMovesTheWatchOnly) {
    auto s = pbSolver(4, {{1, 2, 3, 4}, {}, 2});
    Clause* c = Inspect::constraints(*s)[0].get();
    EXPECT_EQ(watchedPositions(*c), (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(Inspect::decide(*s, L(-1), 2), nullptr);
    EXPECT_EQ(Inspect::trail(*s).size(), 1u);  // nothing forced
    EXPECT_EQ(watchedPositions(*c), (std::vector<int>{1, 2, 3}));
    EXPECT_TRUE(pbListOf(*s, -1).empty());
    EXPECT_EQ(pbListOf(*s, -4).size(), 1u);
}

TEST(PropagatePB, WeightedForcingAndTheNewWatches) {
    // 3a + 2b + c + d >= 3 watches a, b, c (6 = 3 + 3). a false leaves 4:
    // b is forced (4 - 2 < 3), c and d are not (4 - 1 = 3); every non-false
    // literal is then watched, and a stays watched while false.
    auto s = pbSolver(4, {{1, 2, 3, 4}, {3, 2, 1, 1}, 3});
    Clause* c = Inspect::constraints(*s)[0].get();
    EXPECT_EQ(watchedPositions(*c), (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(Inspect::decide(*s, L(-1), 2), nullptr);
    EXPECT_EQ(Inspect::level(*s, 1), 2);
    EXPECT_EQ(Inspect::level(*s, 2), 0);
    EXPECT_EQ(Inspect::level(*s, 3), 0);
    EXPECT_EQ(watchedPositions(*c), (std::vector<int>{0, 1, 2, 3}));
    // c false too: 3 left, exactly the degree: d forced.
    EXPECT_EQ(Inspect::decide(*s, L(-3), 3), nullptr);
    EXPECT_EQ(Inspect::level(*s, 3), 3);
    // Back at level 2 the watched weight is 1 + 2 + 1 again without a: a
    // later d false leaves 3, and c is forced.
    Inspect::backtrack(*s, 2);
    EXPECT_EQ(Inspect::decide(*s, L(-4), 3), nullptr);
    EXPECT_EQ(Inspect::level(*s, 2), 3);
}

TEST(PropagatePB, TrueLiteralsCountAsWatchedWeight) {
    // c and d true at the root: a false moves its watch to d, nothing is
    // forced.
    auto s = pbSolver(4, {{1, 2, 3, 4}, {}, 2}, {3, 4});
    Clause* c = Inspect::constraints(*s)[0].get();
    EXPECT_EQ(Inspect::decide(*s, L(-1), 2), nullptr);
    EXPECT_EQ(Inspect::trail(*s).size(), 3u);
    EXPECT_EQ(watchedPositions(*c), (std::vector<int>{1, 2, 3}));
    EXPECT_TRUE(pbListOf(*s, -1).empty());
}

TEST(PropagatePB, WideTightConstraintCountsOnEveryLiteral) {
    // 5a + b + ... + i >= 6 over nine literals, i false at the root: the
    // target 11 is most of the total 13, so every literal stays watched and
    // a visit only counts. a false leaves 7: slack 1, nothing forced; b
    // false too leaves 6: the other seven are forced. Backtracking gives
    // the weights back: c false alone then forces nothing.
    auto s = pbSolver(9, {{1, 2, 3, 4, 5, 6, 7, 8, 9}, {5, 1, 1, 1, 1, 1, 1, 1, 1}, 6}, {-9});
    Clause* c = Inspect::constraints(*s)[0].get();
    EXPECT_TRUE(c->pbData()->counting);
    const std::vector<int> allButI{0, 1, 2, 3, 4, 5, 6, 7};
    EXPECT_EQ(watchedPositions(*c), allButI);
    EXPECT_EQ(Inspect::decide(*s, L(-1), 2), nullptr);
    EXPECT_EQ(Inspect::trail(*s).size(), 2u);
    EXPECT_EQ(watchedPositions(*c), allButI);
    EXPECT_EQ(Inspect::decide(*s, L(-2), 3), nullptr);
    for (int v = 2; v < 8; ++v) EXPECT_EQ(Inspect::level(*s, v), 3);
    EXPECT_EQ(watchedPositions(*c), allButI);
    Inspect::backtrack(*s, 1);
    EXPECT_EQ(c->pbData()->watchSum, 12);
    EXPECT_EQ(Inspect::decide(*s, L(-3), 2), nullptr);
    EXPECT_EQ(Inspect::trail(*s).size(), 2u);
    EXPECT_EQ(c->pbData()->watchSum, 11);
}

TEST(PropagatePB, HugeWeightsAndDegreesAreExact) {
    // 2^32 a + 2^32 b + c >= 2^32 + 1: any two of the big ones, or one big
    // one and c. With a false, b and c are both forced.
    const int64_t big = int64_t{1} << 32;
    auto s = pbSolver(3, {{1, 2, 3}, {big, big, 1}, big + 1});
    EXPECT_EQ(Inspect::decide(*s, L(-1), 2), nullptr);
    EXPECT_EQ(Inspect::level(*s, 1), 2);
    EXPECT_EQ(Inspect::level(*s, 2), 2);
}

TEST(PropagatePB, TwoLiteralConstraintNeedingOneLiteralIsNotAClause) {
    // 5a + b >= 2 needs a; as the clause (a | b) it would accept b alone.
    auto s = pbSolver(2, {{1, 2}, {5, 1}, 2});
    EXPECT_TRUE(Inspect::binaryWatchers(*s, L(-1)).empty());
    EXPECT_EQ(Inspect::decide(*s, L(-1), 2), Inspect::constraints(*s)[0].get());
    auto both = pbSolver(2, {{1, 2}, {5, 5}, 2});
    EXPECT_EQ(Inspect::binaryWatchers(*both, L(-1)).size(), 1u);
}

}  // namespace
}  // namespace parvel::solver
