// Fresh variables between searches, searches bounded by conflicts, and the
// objective's shape that chooses how core-guided optimisation takes turns.
#include <gtest/gtest.h>

#include "engine_helpers.h"
#include "formats/opb.h"
#include "platform/input.h"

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

// A bounded search runs no inprocessing between its searches, so a round
// that falls due (probing after 2000 conflicts) must not make it restart:
// it restarted at every decision from then on.
TEST(SolveLimited, RestartsOnItsOwnScheduleWhenInprocessingIsDue) {
    auto s = solverOf(90, pigeonHole(10, 9));
    ASSERT_EQ(s->SolveLimited(4000), Indet);
    const int64_t conflicts = s->stats().NbConflicts.load();
    ASSERT_GE(conflicts, 4000);
    EXPECT_LT(s->stats().NbRestarts.load(), conflicts / 8);
}

// The fewest cost literals whose falsity breaks one constraint alone, on
// OPB texts: the objective's literals are the cost literals once negative
// terms are rewritten (-5 x1 costs 5 when x1 is false).
TEST(FewestHoldingToBreak, ObjectiveShapes) {
    struct Case {
        const char* name;
        const char* opb;
        int64_t fewest;
    };
    const std::vector<Case> cases = {
        {"a capacity: the three heaviest items exceed it",
         "min: -5 x1 -4 x2 -3 x3 -2 x4 ;\n-5 x1 -4 x2 -3 x3 -2 x4 >= -11 ;\n", 3},
        {"covering edges: two endpoints", "min: +1 x1 +1 x2 +1 x3 ;\n+1 x1 +1 x2 >= 1 ;\n+1 x2 +1 x3 >= 1 ;\n", 2},
        {"the least over the constraints", "min: +1 x1 +1 x2 +1 x3 ;\n+1 x1 +1 x2 +1 x3 >= 1 ;\n+1 x1 +1 x2 >= 1 ;\n",
         2},
        {"a constraint on other literals breaks by none", "min: +1 x1 ;\n+1 x2 +1 x3 >= 1 ;\n+1 x1 +1 ~x2 >= 1 ;\n", 0},
        {"cost literals that cannot break it alone", "min: -1 x1 ;\n-1 x1 -1 x2 >= -1 ;\n", 0},
    };
    for (const auto& c : cases) {
        Input in(c.opb);
        auto pb = ParseOPB(in);
        ASSERT_TRUE(pb.ok()) << c.name << ": " << pb.error().message;
        auto s = Solver::New(*pb);
        std::vector<Lit> costLits;
        const auto terms = s->CostTerms();
        ASSERT_TRUE(terms.has_value()) << c.name;
        for (const auto& [l, w] : *terms) costLits.push_back(l);
        EXPECT_EQ(s->FewestHoldingToBreak(costLits), c.fewest) << c.name;
    }
}

}  // namespace
}  // namespace parvel::solver
