// Root simplification: the behaviours worth pinning down by hand, and the
// selective passes of Problem checked against plain passes on random
// problems built to cascade over many passes.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "model_helpers.h"

namespace parvel::solver {
namespace {

using testing::IntClause;
using testing::PBRow;

TEST(Simplify2, Cases) {
    struct Row {
        const char* name;
        int nbVars;
        IntClause preUnits;
        std::vector<IntClause> clauses;
        Status status;
        IntClause units;
        std::vector<IntClause> left;
    } rows[] = {
        {"units cascade within a pass", 3, {}, {{1, 2}, {-1}, {-2, 3}}, Sat, {-1, 2, 3}, {}},
        {"contradicting units", 1, {}, {{1}, {-1}}, Unsat, {1}, {}},
        {"empty clause among others", 3, {}, {{1, 2}, {}, {3}}, Unsat, {}, {}},
        {"nothing at all", 0, {}, {}, Sat, {}, {}},
        {"false literal replaced by the last one", 3, {-1}, {{1, 2, 3}}, Indet, {-1}, {{3, 2}}},
        {"true literal drops the clause", 3, {2}, {{1, 2, 3}, {1, 3}}, Indet, {2}, {{1, 3}}},
        {"repeated literals are kept", 2, {}, {{1, 1, 2}}, Indet, {}, {{1, 1, 2}}},
        // Removal moves the last clause into the gap, and that clause is
        // the next one looked at in the same pass.
        {"moved clause is walked next", 4, {}, {{1}, {2, 3}, {-1, 4}}, Indet, {1, 4}, {{2, 3}}},
        // Written against the walk: one unit per pass.
        {"reverse chain", 5, {}, {{-4, 5}, {-3, 4}, {-2, 3}, {-1, 2}, {1}}, Sat, {1, 2, 3, 4, 5}, {}},
        {"pre-recorded unit falsifies a unit clause", 2, {1}, {{1, 2}, {-1}}, Unsat, {1}, {}},
    };
    for (const auto& r : rows) {
        Problem pb = testing::plainProblem(r.nbVars, r.clauses, r.preUnits);
        pb.simplify2();
        EXPECT_EQ(pb.status, r.status) << r.name;
        EXPECT_EQ(testing::toInts(pb.Units), r.units) << r.name;
        if (r.status == Unsat) {
            // The clause list keeps its length: the verbose header counts it.
            EXPECT_EQ(pb.Clauses.size(), r.clauses.size()) << r.name;
            continue;
        }
        std::vector<IntClause> left;
        for (const auto& c : pb.Clauses) left.push_back(testing::toInts(*c));
        EXPECT_EQ(left, r.left) << r.name;
    }
}

// A long chain written against the walk needs one pass per unit; the
// selective passes must still produce every unit, in order.
TEST(Simplify2, LongReverseChain) {
    const int n = 20000;
    std::vector<IntClause> clauses;
    for (int v = n - 1; v >= 1; --v) clauses.push_back({-v, v + 1});
    clauses.push_back({1});
    Problem pb = testing::plainProblem(n, clauses);
    pb.simplify2();
    ASSERT_EQ(pb.status, Sat);
    ASSERT_EQ(pb.Units.size(), static_cast<size_t>(n));
    for (int v = 1; v <= n; ++v) ASSERT_EQ(pb.Units[v - 1].Int(), v);
}

// Random problems mixing chains written in both directions, so that units
// cascade across many passes, plus pre-recorded units and empty clauses.
std::vector<IntClause> randomClauses(std::mt19937& rng, int nbVars) {
    auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    auto lit = [&] { return pick(1, nbVars) * (pick(0, 1) ? 1 : -1); };
    std::vector<IntClause> cs;
    const int n = pick(0, 3 * nbVars);
    for (int i = 0; i < n; ++i) {
        const int r = pick(0, 99);
        const int len = r < 1 ? 0 : r < 15 ? 1 : r < 60 ? 2 : r < 85 ? 3 : 5;
        IntClause c;
        for (int k = 0; k < len; ++k) c.push_back(lit());
        cs.push_back(c);
    }
    if (pick(0, 1)) {  // an implication chain written backwards
        std::vector<int> chain;
        for (int k = pick(1, nbVars); k > 0; --k) chain.push_back(lit());
        for (size_t k = chain.size() - 1; k > 0; --k)
            cs.insert(cs.begin() + pick(0, static_cast<int>(cs.size())), {-chain[k - 1], chain[k]});
        cs.push_back({chain[0]});
    }
    return cs;
}

// Runs the body with long-clause handling starting at `len` literals.
struct LongClauseFrom {
    explicit LongClauseFrom(size_t len) : saved(simplifyLongClause) { simplifyLongClause = len; }
    ~LongClauseFrom() { simplifyLongClause = saved; }
    size_t saved;
};

TEST(Simplify2, MatchesPassByPass) {
    // 2: every clause goes through the positions of its assigned literals;
    // 4: a mix; the default: none of these short clauses does.
    for (const size_t longFrom : {size_t{2}, size_t{4}, simplifyLongClause}) {
        LongClauseFrom knob(longFrom);
        std::mt19937 rng(20240611);
        for (int round = 0; round < 4000; ++round) {
            const int nbVars = std::uniform_int_distribution<int>(1, 14)(rng);
            const auto clauses = randomClauses(rng, nbVars);
            IntClause pre;
            if (round % 3 == 0) pre.push_back(std::uniform_int_distribution<int>(1, nbVars)(rng));
            Problem fast = testing::plainProblem(nbVars, clauses, pre);
            Problem slow = testing::plainProblem(nbVars, clauses, pre);
            fast.simplify2();
            slow.simplify2Passes();
            ASSERT_EQ(testing::describe(fast), testing::describe(slow))
                << "round " << round << " long from " << longFrom;
        }
    }
}

// A long clause whose literals a backwards chain falsifies one pass at a
// time: revisits must leave it exactly as the walk does.
TEST(Simplify2, LongClauseUnderCascade) {
    std::mt19937 rng(7);
    for (int round = 0; round < 200; ++round) {
        const int m = std::uniform_int_distribution<int>(40, 120)(rng);
        std::vector<IntClause> clauses;
        IntClause big;
        for (int v = 1; v <= m; ++v) big.push_back(v);
        std::shuffle(big.begin(), big.end(), rng);
        big.push_back(m + 1);
        big.push_back(m + 2);
        if (round % 3 == 0) big.push_back(-(m + 2));  // a repeated variable
        clauses.push_back(big);
        for (int v = m - 1; v >= 1; --v) clauses.push_back({v, -(v + 1)});
        clauses.push_back({-1});
        if (round % 4 == 1) clauses.push_back({-(m + 1)});  // the big clause turns unit
        if (round % 4 == 2) clauses.push_back({-(m + 1), -(m + 2)});
        std::shuffle(clauses.begin(), clauses.end() - 1, rng);
        Problem fast = testing::plainProblem(m + 2, clauses);
        Problem slow = testing::plainProblem(m + 2, clauses);
        fast.simplify2();
        slow.simplify2Passes();
        ASSERT_EQ(testing::describe(fast), testing::describe(slow)) << "round " << round;
    }
}

TEST(SimplifyPB, Cases) {
    {
        // x1 is needed (the others reach only 3); what is left keeps the
        // order removeLit leaves: the last literal moved into x1's place.
        Problem pb = testing::pbProblem(3, {{{1, 2, 3}, {3, 2, 1}, 4}});
        pb.simplifyPB();
        EXPECT_EQ(testing::toInts(pb.Units), (IntClause{1}));
        ASSERT_EQ(pb.Clauses.size(), 1u);
        const Clause& c = *pb.Clauses[0];
        EXPECT_EQ(testing::toInts(c), (IntClause{3, 2}));
        EXPECT_EQ(c.Weight(0), 1);
        EXPECT_EQ(c.Weight(1), 2);
        EXPECT_EQ(c.Cardinality(), 1);
        EXPECT_EQ(c.lbdValue, 0u);
        EXPECT_EQ(pb.status, Indet);
    }
    {
        // Units forced before the constraint proves impossible stay recorded.
        Problem pb = testing::pbProblem(3, {{{1, 2, 3}, {}, 3}}, {-1});
        pb.simplifyPB();
        EXPECT_EQ(pb.status, Unsat);
        EXPECT_EQ(testing::toInts(pb.Units), (IntClause{-1, 3, 2}));
        EXPECT_TRUE(pb.Clauses.empty());
    }
    {
        // True literals reaching the degree drop the constraint.
        Problem pb = testing::pbProblem(3, {{{1, 2, 3}, {2, 2, 1}, 4}}, {1, 2});
        pb.simplifyPB();
        EXPECT_EQ(pb.status, Sat);
        EXPECT_TRUE(pb.Clauses.empty());
    }
    {
        // A degree beyond the sum of the weights.
        Problem pb = testing::pbProblem(2, {{{1, 2}, {1, 1}, 3}});
        pb.simplifyPB();
        EXPECT_EQ(pb.status, Unsat);
    }
    {
        // Dropping a false literal leaves 2*x1 forced, which only the next
        // visit sees.
        Problem pb = testing::pbProblem(3, {{{1, 2, 3}, {2, 1, 1}, 2}}, {-3});
        pb.simplifyPB();
        EXPECT_EQ(testing::toInts(pb.Units), (IntClause{-3, 1}));
        EXPECT_EQ(pb.status, Sat);
    }
}

TEST(SimplifyPB, MatchesPassByPass) {
    std::mt19937 rng(99);
    auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    for (int round = 0; round < 5000; ++round) {
        const int nbVars = pick(2, 10);
        std::vector<PBRow> rows;
        for (int n = pick(0, 2 * nbVars); n > 0; --n) {
            PBRow r;
            const int len = pick(1, 5);
            int64_t sum = 0;
            for (int k = 0; k < len; ++k) {
                r.lits.push_back(pick(1, nbVars) * (pick(0, 1) ? 1 : -1));
                if (round % 4 != 0) r.weights.push_back(pick(1, 6));
                sum += r.weights.empty() ? 1 : r.weights.back();
            }
            // Degrees near the total force literals often.
            r.card = std::max<int64_t>(1, sum - pick(0, 3));
            if (pick(0, 19) == 0) r.card = sum + 1;
            rows.push_back(r);
        }
        IntClause pre;
        if (round % 2 == 0) pre.push_back(pick(1, nbVars) * (pick(0, 1) ? 1 : -1));
        Problem fast = testing::pbProblem(nbVars, rows, pre);
        Problem slow = testing::pbProblem(nbVars, rows, pre);
        fast.simplifyPB();
        slow.simplifyPBPasses();
        ASSERT_EQ(testing::describe(fast), testing::describe(slow)) << "round " << round;
    }
}

TEST(ProblemObjective, SetCostFunc) {
    Problem pb;
    pb.SetCostFunc(testing::toLits({1, -2, 3}), std::nullopt);
    EXPECT_EQ(pb.minLits->size(), 3u);
    EXPECT_FALSE(pb.minWeights.has_value());
    EXPECT_DEATH(pb.SetCostFunc(testing::toLits({1, -2, 3}), std::vector<int64_t>{1, 2}),
                 "length of lits and of weights don't match");
}

}  // namespace
}  // namespace parvel::solver
