// Assumptions, constraints added between searches, and optimisation.
#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

#include "engine_helpers.h"

namespace parvel::solver {
namespace {

using namespace enginetest;

TEST(Assume, ConflictAtTheTopLevelNeedsNoSearch) {
    auto s = solverOf(3, {{-1, -2}, {1, 2, 3}});
    EXPECT_EQ(s->Assume(lits({1, 2})), Unsat);
    EXPECT_EQ(s->Solve(), Unsat);
    EXPECT_EQ(s->stats().NbDecisions.load(), 0);
    // Lifting the assumptions makes it satisfiable again.
    EXPECT_EQ(s->Assume({}), Indet);
    EXPECT_EQ(s->Solve(), Sat);
}

TEST(Assume, AssumptionsHoldInTheModelAndAreReplacedWhole) {
    auto s = solverOf(3, {{1, 2, 3}, {-1, -2}});
    ASSERT_EQ(s->Assume(lits({-1, -2})), Indet);
    ASSERT_EQ(s->Solve(), Sat);
    EXPECT_EQ(s->Model(), (std::vector<bool>{false, false, true}));
    ASSERT_EQ(s->Assume(lits({1})), Indet);
    ASSERT_EQ(s->Solve(), Sat);
    EXPECT_TRUE(s->Model()[0]);
    EXPECT_FALSE(s->Model()[1]);
}

TEST(Assume, ContradictoryAssumptionsAreUnsat) {
    auto s = solverOf(2, {{1, 2}});
    EXPECT_EQ(s->Assume(lits({1, -1})), Unsat);
    EXPECT_EQ(s->Assume(lits({1, 1})), Indet);  // a repeated one is harmless
}

TEST(Assume, TheProblemsOwnUnitsStayInForce) {
    // x3 is a unit of the problem; the clause (-3 | -1) was kept. Assuming
    // x1 must still be refuted.
    auto s = solverOf(3, {{-3, -1}, {1, 2}}, {3});
    EXPECT_EQ(s->Assume(lits({1})), Unsat);
    EXPECT_EQ(s->Assume(lits({-3})), Unsat);
    ASSERT_EQ(s->Assume(lits({2})), Indet);
    ASSERT_EQ(s->Solve(), Sat);
    EXPECT_TRUE(s->Model()[2]);
}

TEST(Assume, ConflictReachingAnAssumptionDuringSearchIsUnsat) {
    // Under x1, the clauses need x2 and not x2 after some search.
    auto s = solverOf(4, {{-1, 3, 4}, {-1, -3, 2}, {-1, -4, 2}, {-1, -2, 3}, {-1, -2, -3}});
    ASSERT_EQ(s->Assume(lits({1})), Indet);
    EXPECT_EQ(s->Solve(), Unsat);
    ASSERT_EQ(s->Assume(lits({-1})), Indet);
    EXPECT_EQ(s->Solve(), Sat);
}

TEST(FailedAssumptions, WhatTheFinalConflictDependsOn) {
    auto asSet = [](const std::vector<Lit>& ls) {
        std::vector<int> out;
        for (const Lit l : ls) out.push_back(l.Int());
        std::sort(out.begin(), out.end());
        return out;
    };
    // x1 and x2 exclude each other; x3 and x4 play no part.
    auto s = solverOf(4, {{-1, -2}, {1, 2, 3}, {3, 4}});
    ASSERT_EQ(s->Assume(lits({3, 1, 4, 2})), Unsat);  // at the top level
    EXPECT_EQ(asSet(s->FailedAssumptions()), (std::vector<int>{1, 2}));
    EXPECT_EQ(s->Solve(), Unsat);
    EXPECT_EQ(asSet(s->FailedAssumptions()), (std::vector<int>{1, 2}));
    ASSERT_EQ(s->Assume(lits({4, -3, 1})), Indet);
    EXPECT_EQ(s->Solve(), Sat);
    EXPECT_TRUE(s->FailedAssumptions().empty());
    ASSERT_EQ(s->Assume(lits({2, -2})), Unsat);  // contradictory
    EXPECT_EQ(asSet(s->FailedAssumptions()), (std::vector<int>{-2, 2}));

    // Found by search: under x1 the clauses force x2 and its negation.
    auto t = solverOf(5, {{-1, 3, 4}, {-1, -3, 2}, {-1, -4, 2}, {-1, -2, 3}, {-1, -2, -3}});
    ASSERT_EQ(t->Assume(lits({5, 1})), Indet);
    EXPECT_EQ(t->Solve(), Unsat);
    EXPECT_EQ(asSet(t->FailedAssumptions()), (std::vector<int>{1}));

    // Known unsatisfiable without assumptions: nothing to blame them for.
    auto u = solverOf(2, {{1, 2}, {-1, 2}, {1, -2}, {-1, -2}});
    ASSERT_EQ(u->Solve(), Unsat);
    ASSERT_EQ(u->Assume(lits({1})), Unsat);
    EXPECT_TRUE(u->FailedAssumptions().empty());
}

struct AppendCase {
    const char* name;
    Row added;
    Status want;              // status after AppendClause (Indet: left alone)
    std::vector<int> forced;  // literals true at level 1 afterwards
    size_t registered;        // constraints the solver holds afterwards
};

TEST(AppendClause, SimplifiesAgainstTheTopLevel) {
    // The solver: x1 true and x2 false at the top level, x3..x6 free.
    const AppendCase cases[] = {
        {"true literal: dropped", Row{{1, 3}}, Indet, {}, 1},
        {"all false: unsat", Row{{-1, 2}}, Unsat, {}, 1},
        {"one left: asserted", Row{{-1, 2, 3}}, Indet, {3}, 1},
        {"two left: watched", Row{{2, 3, 4}}, Indet, {}, 2},
        {"PB exact bound: all asserted", Row{{3, 4, 2}, {2, 3, 9}, 5, true}, Indet, {3, 4}, 1},
        {"PB short: unsat", Row{{3, 4, 2}, {2, 3, 9}, 6, true}, Unsat, {}, 1},
        {"PB true literal lowers the bound", Row{{1, 3, 4, 5}, {4, 2, 2, 2}, 7, true}, Indet, {}, 2},
        {"PB reduced to two needing both", Row{{1, 3, 4}, {1, 3, 2}, 5, true}, Indet, {3, 4}, 1},
        {"PB reduced to two needing one", Row{{2, 3, 4}, {9, 5, 1}, 2, true}, Indet, {3}, 1},
        {"PB left with one heavy literal", Row{{2, 5}, {9, 5}, 3, true}, Indet, {5}, 1},
    };
    for (const auto& k : cases) {
        auto s = solverOf(6, {{3, 4, 5, 6}}, {1, -2});
        s->AppendClause(makeConstraint(k.added));
        EXPECT_EQ(s->status(), k.want) << k.name;
        for (int x : k.forced) EXPECT_EQ(Inspect::level(*s, std::abs(x) - 1), x > 0 ? 1 : -1) << k.name;
        EXPECT_EQ(Inspect::constraints(*s).size(), k.registered) << k.name;
        if (k.want == Indet) {
            ASSERT_EQ(s->Solve(), Sat) << k.name;
            const uint64_t bits = bitsOf(s->Model());
            EXPECT_TRUE(rowHolds(k.added, bits)) << k.name;
        }
    }
}

TEST(AppendClause, TrueLiteralsLowerThePBBound) {
    auto s = solverOf(6, {{3, 4, 5, 6}}, {1, -2});
    s->AppendClause(makeConstraint(Row{{1, 3, 4, 5}, {4, 2, 2, 2}, 7, true}));
    ASSERT_EQ(Inspect::constraints(*s).size(), 2u);
    const Clause& c = *Inspect::constraints(*s)[1];
    EXPECT_EQ(c.Len(), 3);
    EXPECT_EQ(c.Cardinality(), 3);
}

// Runs Optimal with a queue and collects what it sends.
std::vector<Result> optimise(Solver& s, Result* last = nullptr) {
    Chan<Result> ch;
    std::vector<Result> got;
    std::thread reader([&] {
        while (auto r = ch.receive()) got.push_back(*r);
    });
    Result r = s.Optimal(&ch, nullptr);
    reader.join();
    if (last) *last = r;
    return got;
}

TEST(Optimal, UnsatProblemSendsOneUnsatResult) {
    auto s = solverOf(1, {{1, 1}, {-1, -1}});
    auto got = optimise(*s);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].status, Unsat);
    EXPECT_TRUE(got[0].Model.empty());
    EXPECT_EQ(got[0].Weight, 0);
}

TEST(Optimal, WithoutCostFunctionOneResultOfWeightZero) {
    for (bool present : {false, true}) {
        Problem pb = rawProblem(3, clauses({{1, 2, 3}}));
        if (present) pb.minLits = std::vector<Lit>{};
        auto s = Solver::New(pb);
        auto got = optimise(*s);
        ASSERT_EQ(got.size(), 1u) << present;
        EXPECT_EQ(got[0].status, Sat);
        EXPECT_EQ(got[0].Model.size(), 3u);
        EXPECT_EQ(got[0].Weight, 0);
        EXPECT_EQ(Inspect::constraints(*s).size(), 1u);  // no improving constraint
    }
}

TEST(Optimal, ImprovesStrictlyUntilTheOptimum) {
    // Minimise x1 + ... + x6 under "at least 3 of them" and (x1 | x2):
    // the optimum is 3.
    Problem pb = rawProblem(6, {Row{{1, 2, 3, 4, 5, 6}, {}, 3, true}, Row{{1, 2}}});
    pb.minLits = lits({1, 2, 3, 4, 5, 6});
    pb.minWeights = std::vector<int64_t>{5, 4, 3, 3, 2, 1};
    auto s = Solver::New(pb);
    Result last;
    auto got = optimise(*s, &last);
    ASSERT_FALSE(got.empty());
    for (size_t i = 1; i < got.size(); ++i) EXPECT_LT(got[i].Weight, got[i - 1].Weight);
    EXPECT_EQ(got.back().Weight, 1 + 2 + 4);  // x2, x5, x6
    EXPECT_EQ(last.Weight, got.back().Weight);
    EXPECT_EQ(s->status(), Unsat);
    // A second call finds the solver done.
    EXPECT_EQ(s->Optimal(nullptr, nullptr).status, Unsat);
}

TEST(Optimal, ImprovingConstraintOfTwoLiteralsNeedingBothIsExact) {
    // Cost 5c + 3a + 2b with c fixed true. The heuristic decides a false
    // first, which forces e, then b: cost 7. The improving constraint
    // 5~c + 3~a + 2~b >= 4 loses ~c (false) and needs both ~a and ~b:
    // read as the clause (~a | ~b) it would let a = 1, b = 0 (cost 8) in.
    Problem pb = rawProblem(4, clauses({{1, 4}, {-4, 2}}), {3});
    pb.minLits = lits({3, 1, 2});
    pb.minWeights = std::vector<int64_t>{5, 3, 2};
    auto s = Solver::New(pb);
    auto got = optimise(*s);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].Weight, 7);
}

TEST(Optimal, CostZeroStopsAtOnce) {
    Problem pb = rawProblem(3, clauses({{1, 2, 3}}));
    pb.minLits = lits({-1});
    auto s = Solver::New(pb);
    auto got = optimise(*s);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].Weight, 0);
    EXPECT_EQ(s->status(), Sat);
}

TEST(Optimal, HugeWeightsAndTheObjectiveOffset) {
    // Weights beyond 2^31 with bounds beyond 2^32: (x1 | x2) forces a
    // cost of at least 2^33 + 1, reported with the offset added.
    const int64_t big = int64_t{1} << 33;
    Problem pb = rawProblem(3, clauses({{1, 2}, {2, 3}}));
    pb.minLits = lits({1, 2, 3});
    pb.minWeights = std::vector<int64_t>{big + 1, big + big, 1};
    pb.costOffset = -5;
    auto s = Solver::New(pb);
    Result last;
    auto got = optimise(*s, &last);
    EXPECT_EQ(last.Weight, big + 1 + 1 - 5);  // x1 and x3
    EXPECT_TRUE(last.Model[0]);
    EXPECT_FALSE(last.Model[1]);
    EXPECT_TRUE(last.Model[2]);
}

TEST(Optimal, NegativeWeightsAreCountedAsWritten) {
    // -3 x1 + 2 x2 with (x1 | x2) and (-x1 | -x2): best is x1 = 1, cost -3.
    Problem pb = rawProblem(2, clauses({{1, 2}, {-1, -2}}));
    pb.minLits = lits({1, 2});
    pb.minWeights = std::vector<int64_t>{-3, 2};
    auto s = Solver::New(pb);
    Result last = s->Optimal(nullptr, nullptr);
    EXPECT_EQ(last.status, Sat);
    EXPECT_EQ(last.Weight, -3);
    EXPECT_EQ(last.Model, (std::vector<bool>{true, false}));
}

}  // namespace
}  // namespace parvel::solver
