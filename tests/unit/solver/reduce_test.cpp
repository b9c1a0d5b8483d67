// Reduction of the learned store: which clauses go, the schedule counters.
#include <gtest/gtest.h>

#include "engine_helpers.h"
#include "solver/clause_alloc.h"

namespace parvel::solver {
namespace {

using namespace enginetest;

// A learned clause of three literals over fresh variables, stored and
// watched as learning would.
Clause* learned(Solver& s, uint32_t lbd, float activity, int base) {
    Clause* c = alloc.newRecord(3);
    c->litData()[0] = IntToLit(base);
    c->litData()[1] = IntToLit(base + 1);
    c->litData()[2] = IntToLit(base + 2);
    c->lbdValue = learnedMask | lbd;
    c->activity = activity;
    Inspect::learned(s).push_back(c);
    Inspect::watch(s, c);
    return c;
}

size_t watchersOf(const Solver& s, const Clause* c) {
    size_t n = 0;
    for (const auto& ws : Inspect::allWatchers(s)) {
        for (const auto& w : ws) n += w.clause == c;
    }
    return n;
}

std::vector<uint32_t> lbds(const Solver& s) {
    std::vector<uint32_t> out;
    for (const Clause* c : Inspect::learned(const_cast<Solver&>(s))) out.push_back(c->lbd());
    return out;
}

TEST(Reduce, WorseHalfGoesAndIsReplacedFromTheEnd) {
    auto s = solverOf(20, {{1, 2, 3}});
    Clause* c9 = learned(*s, 9, 1, 1);
    learned(*s, 3, 1, 4);
    learned(*s, 7, 1, 7);
    learned(*s, 2, 1, 10);
    learned(*s, 4, 1, 13);
    Inspect::reduce(*s);
    EXPECT_EQ(lbds(*s), (std::vector<uint32_t>{2, 3, 4}));
    EXPECT_EQ(s->stats().NbDeleted.load(), 2);
    EXPECT_EQ(Inspect::nbMax(*s), initNbMaxClauses);  // median LBD 4: no postponement
    for (const Clause* c : Inspect::learned(*s)) EXPECT_EQ(watchersOf(*s, c), 2u);
    (void)c9;  // deleted: only its watchers' absence can be checked
    size_t total = 0;
    for (const auto& ws : Inspect::allWatchers(*s)) total += ws.size();
    EXPECT_EQ(total, 2u * 3 + 2u * 1);  // the three survivors and the problem clause
}

TEST(Reduce, LockedAndGlueClausesSurviveInTheWorseHalf) {
    auto s = solverOf(20, {{1, 2, 3}});
    Clause* locked = learned(*s, 9, 1, 1);
    learned(*s, 2, 1, 4);
    learned(*s, 8, 1, 7);
    learned(*s, 7, 1, 10);
    learned(*s, 6, 1, 13);
    learned(*s, 5, 1, 16);
    // locked: the reason of its first literal
    Inspect::assign(*s, IntToLit(1), 2, locked);
    Inspect::reduce(*s);
    // Sorted: 9 8 7 | 6 5 2; the worse half is 9 (locked), 8, 7.
    auto got = lbds(*s);
    EXPECT_EQ(got.size(), 4u);
    EXPECT_NE(std::find(Inspect::learned(*s).begin(), Inspect::learned(*s).end(), locked), Inspect::learned(*s).end());
    EXPECT_EQ(s->stats().NbDeleted.load(), 2);
    Inspect::backtrack(*s, 1);

    auto t = solverOf(20, {{1, 2, 3}});
    for (int i = 0; i < 4; ++i) learned(*t, 2, static_cast<float>(i), 3 * i + 1);
    Inspect::reduce(*t);
    EXPECT_EQ(Inspect::learned(*t).size(), 4u);  // glue clauses are never deleted
}

TEST(Reduce, GoodMedianPostponesTheNextReduction) {
    auto s = solverOf(20, {{1, 2, 3}});
    learned(*s, 9, 1, 1);
    learned(*s, 3, 1, 4);
    learned(*s, 3, 1, 7);
    Inspect::reduce(*s);
    EXPECT_EQ(Inspect::nbMax(*s), initNbMaxClauses + incrPostponeNbMax);
}

TEST(Reduce, EqualLbdLessActiveGoesFirst) {
    auto s = solverOf(20, {{1, 2, 3}});
    Clause* active = learned(*s, 5, 10, 1);
    learned(*s, 5, 1, 4);
    learned(*s, 5, 20, 7);
    learned(*s, 5, 30, 10);
    Inspect::reduce(*s);
    // Sorted by activity: 1, 10 | 20, 30. Both of the worse half go.
    EXPECT_EQ(Inspect::learned(*s).size(), 2u);
    EXPECT_EQ(std::find(Inspect::learned(*s).begin(), Inspect::learned(*s).end(), active), Inspect::learned(*s).end());
    for (const Clause* c : Inspect::learned(*s)) EXPECT_GE(c->activity, 20);
}

TEST(Reduce, EmptyStoreIsANoOp) {
    auto s = solverOf(3, {{1, 2, 3}});
    Inspect::reduce(*s);
    EXPECT_EQ(s->stats().NbDeleted.load(), 0);
    EXPECT_EQ(Inspect::nbMax(*s), initNbMaxClauses);
}

TEST(Reduce, LongSearchesKeepAnswersAcrossCompaction) {
    // Enough conflicts for several reductions and slab moves: the answer
    // and the statistics stay consistent.
    const int p = 9, h = 8;
    const auto cs = pigeonHole(p, h);
    auto s = solverOf(p * h, cs);
    EXPECT_EQ(s->Solve(), Unsat);
    EXPECT_GT(s->stats().NbDeleted.load(), 0);
    EXPECT_GE(Inspect::idxReduce(*s), 2);
    EXPECT_EQ(s->stats().NbLearned.load() - s->stats().NbDeleted.load(),
              static_cast<int64_t>(Inspect::learned(*s).size()));
}

TEST(Reduce, SolversGiveTheirSlabsBack) {
    {
        auto warm = solverOf(42, pigeonHole(7, 6));
        warm->Solve();
    }
    const size_t before = allocator::nbLiveSlabs();
    for (int i = 0; i < 5; ++i) {
        auto s = solverOf(42, pigeonHole(7, 6));
        EXPECT_EQ(s->Solve(), Unsat);
        EXPECT_GE(allocator::nbLiveSlabs(), before + 1);  // its learned clauses
    }
    EXPECT_EQ(allocator::nbLiveSlabs(), before);
}

}  // namespace
}  // namespace parvel::solver
