// Construction, backtracking, decisions and the Solve driver.
#include <gtest/gtest.h>

#include "engine_helpers.h"

namespace parvel::solver {
namespace {

using namespace enginetest;

// Drives small solvers through whole Solve calls and, by way of Inspect, through single steps: a
// decision at a given level, a backtrack, a pick from the heap, a restart level. Level 1 is the
// root, where units stand, so a test's own decisions begin at level 2. Tests that step by hand
// look at the trail, the levels, the saved phases and the heap afterwards; the others judge by
// status, model, statistics and recorded events.
Lit L(int x) { return IntToLit(x); }

TEST(SolverNew, UnsatProblemAnswersAtOnceWithoutCertificate) {
    // The clause itself is satisfiable; the status set by hand is what makes the answer Unsat.
    Problem pb = rawProblem(3, clauses({{1, 2}}));
    pb.status = Unsat;
    auto s = Solver::New(pb);
    Recorder rec;
    s->setProofObserver(&rec);
    s->setProgressObserver(&rec);
    EXPECT_EQ(s->Solve(), Unsat);
    EXPECT_EQ(s->Assume(lits({1})), Unsat);  // stays unsatisfiable whatever is assumed
    EXPECT_EQ(s->Solve(), Unsat);
    EXPECT_TRUE(rec.events.empty());
    EXPECT_EQ(s->stats().NbDecisions.load(), 0);
}

TEST(SolverNew, NoVariablesIsSatWithAnEmptyModel) {
    Problem pb = rawProblem(0, {});
    auto s = Solver::New(pb);
    EXPECT_EQ(s->Solve(), Sat);
    EXPECT_TRUE(s->Model().empty());
}

TEST(SolverNew, UnitsAloneAnswerWithoutDecisions) {
    auto s = solverOf(3, {}, {1, -2, 3, 1});  // a unit listed twice stands twice
    EXPECT_EQ(Inspect::trail(*s).size(), 4u);
    EXPECT_EQ(s->Solve(), Sat);
    EXPECT_EQ(s->stats().NbDecisions.load(), 0);
    EXPECT_EQ(s->Model(), (std::vector<bool>{true, false, true}));
    EXPECT_EQ(*Inspect::lastModel(*s), Inspect::model(*s));
    // Units sit at level 1, so going back to level 0 undoes even them. Variable 0 is on the trail
    // twice here, yet may enter the heap only once.
    Inspect::backtrack(*s, 0);
    EXPECT_TRUE(Inspect::trail(*s).empty());
    EXPECT_EQ(Inspect::heapSize(*s), 3);  // each back in the heap once
}

TEST(SolverNew, ObjectiveSetsActivitiesAndPhases) {
    Problem pb = rawProblem(4, clauses({{1, 2, 3, 4}}));
    pb.minLits = lits({1, -2, 1});
    pb.minWeights = std::vector<int64_t>{3, 5, 4};
    auto s = Solver::New(pb);
    // x1 appears twice in the objective and its weights add up: 3 + 4 = 7. x3 has no cost and
    // stays at 0.
    EXPECT_EQ(Inspect::activity(*s, 0), 7);
    EXPECT_EQ(Inspect::activity(*s, 1), 5);
    EXPECT_EQ(Inspect::activity(*s, 2), 0);
    EXPECT_EQ(Inspect::polarity(*s, 0), 0);    // decided false: its cost literal x1 false
    EXPECT_EQ(Inspect::polarity(*s, 1), 1);    // decided true: -x2 false
    EXPECT_EQ(Inspect::chooseLit(*s), L(-1));  // the heaviest first, its cost literal false
    EXPECT_EQ(Inspect::chooseLit(*s), L(2));
}

TEST(SolverNew, ObjectiveWithoutWeightsCountsOnePerLiteral) {
    Problem pb = rawProblem(3, clauses({{1, 2, 3}}));
    pb.minLits = lits({2, 3});
    auto s = Solver::New(pb);
    EXPECT_EQ(Inspect::activity(*s, 1), 1);
    EXPECT_EQ(Inspect::activity(*s, 2), 1);
}

// With every activity at zero, the heap yields variable 0, then moves its last element to the
// root, where ties leave it: variable 3, hence literal -4. Neither pick is put on the trail, but
// both count as decisions.
TEST(Decisions, FreshSolverDecidesVariableZeroFalseThenFromTheTop) {
    auto s = solverOf(4, {{1, 2, 3, 4}});
    EXPECT_EQ(Inspect::chooseLit(*s), L(-1));
    EXPECT_EQ(Inspect::chooseLit(*s), L(-4));
    EXPECT_EQ(s->stats().NbDecisions.load(), 2);
}

TEST(Decisions, HeapOfAssignedVariablesEmptiesWithoutCountingADecision) {
    auto s = solverOf(2, {}, {1, 2});
    // Assigned variables may still be in the heap. chooseLit pops and skips them, and returns
    // noLit once the heap runs out.
    EXPECT_EQ(Inspect::chooseLit(*s), noLit);
    EXPECT_EQ(s->stats().NbDecisions.load(), 0);
    EXPECT_TRUE(Inspect::heapSize(*s) == 0);
    // The rebuild takes in unassigned variables only, so with both units standing the heap stays
    // empty.
    Inspect::rebuildOrderHeap(*s);
    EXPECT_EQ(Inspect::heapSize(*s), 0);
}

TEST(Backtrack, CleanupRestoresEverythingAboveTheLevel) {
    auto s = solverOf(5, {{-1, 2}, {-3, 4, 5}}, {5});
    // The opposite of the value x2 is about to be forced to, so the 1 expected below can only come
    // from the phase saved on backtracking.
    Inspect::polarity(*s, 1) = 0;
    ASSERT_EQ(Inspect::decide(*s, L(1), 2), nullptr);  // x2 forced
    ASSERT_EQ(Inspect::decide(*s, L(-3), 3), nullptr);
    const size_t full = Inspect::trail(*s).size();
    Inspect::backtrack(*s, 3);  // at or above the current level: nothing
    EXPECT_EQ(Inspect::trail(*s).size(), full);
    Inspect::backtrack(*s, 1);
    EXPECT_EQ(Inspect::trail(*s).size(), 1u);
    // Variable 4 is left out: x5 is a root unit, the one literal still on the trail. Variable 3
    // was never assigned, since x5 already satisfies the second clause.
    for (int v = 0; v < 4; ++v) {
        EXPECT_EQ(Inspect::level(*s, v), 0) << v;
        EXPECT_EQ(Inspect::reason(*s, v), nullptr) << v;
        EXPECT_TRUE(Inspect::inHeap(*s, v)) << v;
    }
    EXPECT_EQ(Inspect::polarity(*s, 0), 1);  // saved phases: x1 true, x2 true, x3 false
    EXPECT_EQ(Inspect::polarity(*s, 1), 1);
    EXPECT_EQ(Inspect::polarity(*s, 2), 0);
    EXPECT_EQ(Inspect::level(*s, 4), 1);
}

TEST(Backtrack, CostVariablesKeepTheirCostFalsePhase) {
    Problem pb = rawProblem(3, clauses({{1, 2, 3}}));
    pb.minLits = lits({-2});
    auto s = Solver::New(pb);
    ASSERT_EQ(Inspect::decide(*s, L(-2), 2), nullptr);  // pays for -x2
    Inspect::backtrack(*s, 1);
    // A variable without cost would now hold 0, the value it was just decided to, as x3 does in
    // the previous test. The objective pins this one to the phase that makes -x2 false.
    EXPECT_EQ(Inspect::polarity(*s, 1), 1);
}

TEST(Solve, ModelAbortsBeforeAnySatSearch) {
    // Each clause rules out one of the four assignments of x1 and x2, so none is left.
    auto s = solverOf(2, {{1, 2}, {-1, 2}, {1, -2}, {-1, -2}});
    EXPECT_DEATH(s->Model(), "cannot call Model\\(\\) from a non-Sat solver");
    EXPECT_EQ(s->Solve(), Unsat);
    EXPECT_DEATH(s->Model(), "cannot call Model\\(\\) from a non-Sat solver");
}

TEST(Solve, EachSatSearchReplacesTheModel) {
    auto s = solverOf(3, {{1, 2, 3}});
    ASSERT_EQ(s->Solve(), Sat);
    const auto first = s->Model();
    EXPECT_TRUE(first[0] || first[1] || first[2]);
    // Forbids exactly the model just found: false, false, true would give {1, 2, -3}. Six of the
    // seven models remain, so the next search must answer Sat with a different one.
    s->AppendClause(Clause::NewClause(lits({first[0] ? -1 : 1, first[1] ? -2 : 2, first[2] ? -3 : 3})));
    ASSERT_EQ(s->Solve(), Sat);
    EXPECT_NE(s->Model(), first);
}

TEST(Solve, LongSearchesAlternateModesUnlessStableIsOff) {
    const int p = 9, h = 8;
    const auto cs = pigeonHole(p, h);
    for (const bool stable : {true, false}) {
        Problem pb = rawProblem(p * h, clauses(cs));
        Options o;
        o.stable = stable;
        auto s = Solver::New(pb, o);
        EXPECT_EQ(s->Solve(), Unsat);
        // The search has to last past the first mode switch; on a shorter run no mode might be
        // entered even with stable on, and the next check would fail for the wrong reason.
        ASSERT_GE(s->stats().NbConflicts.load(), 2 * modeInitConflicts);
        EXPECT_EQ(Inspect::modesEntered(*s) > 0, stable);
        EXPECT_GT(s->stats().NbRestarts.load(), 0);
        EXPECT_GE(s->stats().NbLearned.load(), s->stats().NbBinaryLearned.load());
    }
}

TEST(Solve, RestartKeepsTheDecisionsMoreActiveThanTheNextOne) {
    // Decisions x1 (level 2), x2 (3), x4 (4); x3 is the next decision's
    // variable. Activities: bumps per variable x1..x5.
    struct Case {
        const char* what;
        std::vector<int> bumps;
        bool reuse;
        decLevel want;
    };
    // In the first case x3 comes next with activity 1: x4 at 0 is below it and goes, x2 at 2
    // stays, so the restart returns to level 3. A decision is dropped only when strictly less
    // active, and those above it go too.
    const Case cases[] = {
        {"the least active decision and above go", {3, 2, 1, 0, 0}, true, 3},
        {"every decision less active than the next", {1, 1, 5, 0, 0}, true, 1},
        {"every decision more active: nothing undone", {3, 3, 1, 2, 0}, true, 4},
        {"equal to the next one: kept", {1, 1, 1, 1, 0}, true, 4},
        {"without reuse, the root", {3, 2, 1, 0, 0}, false, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Problem pb = rawProblem(5, clauses({{1, 2, 3, 4, 5}}));
        Options o;
        o.reuseTrail = c.reuse;
        auto s = Solver::New(pb, o);
        for (int v = 0; v < 5; ++v) {
            for (int k = 0; k < c.bumps[static_cast<size_t>(v)]; ++k) Inspect::bump(*s, v);
        }
        // Pre-increment gives the decisions levels 2, 3 and 4. The clause still has x3 and x5
        // open, so nothing is propagated and activity alone settles the next variable.
        decLevel lvl = 1;
        for (const int x : {-1, -2, -4}) ASSERT_EQ(Inspect::decide(*s, lits({x})[0], ++lvl), nullptr);
        EXPECT_EQ(Inspect::restartLevel(*s, lvl), c.want);
    }
}

TEST(Walk, LeavesAModelOfASatisfiableProblemInTheSavedPhases) {
    // A planted random 3-SAT problem: every clause holds under `plant`.
    std::vector<Ints> cs;
    const int n = 60;
    uint64_t r = 12345;
    auto next = [&] {
        r = r * 6364136223846793005ull + 1442695040888963407ull;
        // Keeps the top 31 bits, so the int is never negative and next() % n is a valid index.
        return static_cast<int>(r >> 33);
    };
    std::vector<bool> plant(n);
    for (int v = 0; v < n; ++v) plant[static_cast<size_t>(v)] = next() % 2;
    while (cs.size() < 240) {
        Ints c;
        for (int k = 0; k < 3; ++k) c.push_back((next() % n + 1) * (next() % 2 ? 1 : -1));
        bool holds = false;
        for (int x : c) holds |= plant[static_cast<size_t>(std::abs(x) - 1)] == (x > 0);
        // Clauses false under the plant are thrown away, which guarantees that the 240 kept have a
        // model.
        if (holds) cs.push_back(c);
    }
    auto s = solverOf(n, cs);
    ASSERT_TRUE(Inspect::walk(*s));
    // The walk may end in a model other than the plant, so the clauses are checked against the
    // saved phases, not the phases against the plant.
    for (const Ints& c : cs) {
        bool holds = false;
        for (int x : c) holds |= Inspect::polarity(*s, std::abs(x) - 1) == (x > 0 ? 1 : 0);
        EXPECT_TRUE(holds);
    }
}

TEST(Solve, ShortSearchReportsItsStartAndEndOnly) {
    auto s = solverOf(3, {{1, 2, 3}});
    Recorder rec;
    s->setProgressObserver(&rec);
    EXPECT_EQ(s->Solve(), Sat);
    EXPECT_EQ(rec.events, (std::vector<std::string>{"start", "end"}));
    // Detaches the recorder: the second search must leave the two events as they are.
    s->setProgressObserver(nullptr);
    s->AppendClause(Clause::NewClause(lits({-1})));
    EXPECT_EQ(s->Solve(), Sat);
    EXPECT_EQ(rec.events.size(), 2u);
}

}  // namespace
}  // namespace parvel::solver
