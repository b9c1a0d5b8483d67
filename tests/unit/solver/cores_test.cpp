// Fresh variables between searches and searches bounded by conflicts.
#include <gtest/gtest.h>

#include "engine_helpers.h"

namespace parvel::solver {
namespace {

using namespace enginetest;

TEST(NewVar, TakesPartInLaterConstraintsAssumptionsAndModels) {
    auto s = solverOf(2, {{1, 2}});
    ASSERT_EQ(s->Solve(), Sat);
    const Var v = s->NewVar();
    EXPECT_EQ(v.index(), 2);
    EXPECT_EQ(s->nbVars(), 3);
    const Lit x = v.SignedLit(false);
    // x -> ~1 and x -> ~2: x false in every model under (1 | 2).
    s->AppendClause(Clause::NewClause({~x, IntToLit(-1)}));
    s->AppendClause(Clause::NewClause({~x, IntToLit(-2)}));
    ASSERT_EQ(s->Solve(), Sat);
    EXPECT_EQ(s->Model().size(), 3u);
    EXPECT_FALSE(s->Model()[2]);
    s->Assume({x});  // refuted by propagation already
    EXPECT_EQ(s->Solve(), Unsat);
    EXPECT_EQ(ints(s->FailedAssumptions()), Ints{3});
    // Many at once: the per-variable tables all grow together.
    for (int i = 0; i < 100; ++i) s->NewVar();
    ASSERT_EQ(s->Assume(lits({-3, 103})), Indet);
    ASSERT_EQ(s->Solve(), Sat);
    EXPECT_TRUE(s->Model()[102]);
}

TEST(SolveLimited, GivesUpWithinItsBudgetAndLeavesTheSolverUsable) {
    auto s = solverOf(56, pigeonHole(8, 7));
    EXPECT_EQ(s->SolveLimited(10), Indet);
    // Checked where the search would decide next: a run of conflicts may
    // overshoot the budget a little, never by much.
    EXPECT_LT(s->stats().NbConflicts.load(), 100);
    EXPECT_EQ(s->SolveLimited(0), Indet);
    EXPECT_EQ(s->Solve(), Unsat);

    auto easy = solverOf(3, {{1, 2}, {-1, 3}});
    EXPECT_EQ(easy->SolveLimited(1), Sat);  // no conflict needed
    ASSERT_EQ(easy->Assume(lits({1, -3})), Unsat);
    EXPECT_EQ(easy->SolveLimited(100), Unsat);
}

}  // namespace
}  // namespace parvel::solver
