// The MaxSAT solver end to end through the engine: what is forwarded on the
// results queue, and that models list exactly the file's variables.
#include "maxsat/solver.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "maxsat/relaxation.h"

namespace parvel::maxsat {
namespace {

std::unique_ptr<Solver> parse(const Options& options, const std::string& text) {
    Input in(text);
    auto s = ParseWCNF(in, options);
    if (!s.ok()) ADD_FAILURE() << s.error().message;
    return s.ok() ? std::move(*s) : nullptr;
}

// Every case runs with both searches: core-guided and improving from above,
// and core-guided with turns of a conflict or two, so that its two searches
// alternate all the time.
class MaxSATSolver : public testing::TestWithParam<int> {
protected:
    Options options() const {
        Options o;
        if (GetParam() == 1) o.strategy = Strategy::improving;
        if (GetParam() == 2) o.phaseConflicts = o.linearShare = 1;
        return o;
    }
};

// Runs Optimal with a results queue on a worker, as the front end does.
std::vector<solver::Result> optimise(Solver& s, solver::Result* returned = nullptr) {
    Chan<solver::Result> results;
    solver::Result ret;
    std::thread worker([&] { ret = s.Optimal(&results, nullptr); });
    std::vector<solver::Result> got;
    while (auto r = results.receive()) got.push_back(std::move(*r));
    worker.join();
    if (returned) *returned = ret;
    return got;
}

TEST_P(MaxSATSolver, WorkedExampleImprovesDownToTheOptimum) {
    auto s = parse(options(), "p wcnf 2 3 10\n10 1 2 0\n3 -1 0\n4 -2 0\n");
    ASSERT_TRUE(s);
    EXPECT_EQ(s->FirstRelax(), 2);
    solver::Result ret;
    const auto got = optimise(*s, &ret);
    ASSERT_FALSE(got.empty());
    for (size_t i = 0; i < got.size(); ++i) {
        EXPECT_EQ(got[i].status, solver::Sat);
        EXPECT_EQ(got[i].Model.size(), 2u);
        if (i > 0) {
            EXPECT_LT(got[i].Weight, got[i - 1].Weight);
        }
    }
    EXPECT_EQ(got.back().Weight, 3);
    EXPECT_EQ(got.back().Model, (std::vector<bool>{true, false}));
    EXPECT_EQ(ret.Weight, 3);
    EXPECT_EQ(ret.Model, got.back().Model);
}

TEST_P(MaxSATSolver, UnsatisfiableHardClausesGiveOneUnsatResult) {
    auto s = parse(options(), "h 1 0\nh -1 0\n5 1 0\n");
    ASSERT_TRUE(s);
    const auto got = optimise(*s);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].status, solver::Unsat);
    EXPECT_TRUE(got[0].Model.empty());
}

TEST_P(MaxSATSolver, NoSoftClauseGivesOneResultOfWeightZero) {
    auto s = parse(options(), "p wcnf 2 1 5\n5 1 2 0\n");
    ASSERT_TRUE(s);
    const auto got = optimise(*s);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].status, solver::Sat);
    EXPECT_EQ(got[0].Weight, 0);
    EXPECT_EQ(got[0].Model.size(), 2u);
}

TEST_P(MaxSATSolver, ModelsListTheDeclaredVariablesAndNoRelaxation) {
    // Variables 3..5 are declared but unused; relaxation variables take
    // numbers 3 and 4 inside the engine and must not show through.
    auto s = parse(options(), "p wcnf 5 2\n2 1 0\n1 -1 2 0\n");
    ASSERT_TRUE(s);
    const auto got = optimise(*s);
    ASSERT_FALSE(got.empty());
    for (const auto& r : got) EXPECT_EQ(r.Model.size(), 5u);
    EXPECT_EQ(got.back().Weight, 0);
    EXPECT_EQ(got.back().Model, (std::vector<bool>{true, true, false, false, false}));
}

TEST_P(MaxSATSolver, LiteralsAboveTheHeaderCountAreNotRelaxationVariables) {
    // With relaxation numbered from the header's count, variable 3 would
    // also be the first soft clause's relaxation variable.
    auto s = parse(options(), "p wcnf 2 4 100\n100 3 0\n100 1 0\n5 -3 -1 0\n1 2 -3 0\n");
    ASSERT_TRUE(s);
    const auto got = optimise(*s);
    ASSERT_FALSE(got.empty());
    EXPECT_EQ(got.back().Weight, 5);
    EXPECT_EQ(got.back().Model, (std::vector<bool>{true, true, true}));
}

TEST_P(MaxSATSolver, WithoutQueueReturnsTheOptimumInFileVariables) {
    auto s = parse(options(), "p wcnf 2 3 10\n10 1 2 0\n3 -1 0\n4 -2 0\n");
    ASSERT_TRUE(s);
    const auto r = s->Optimal(nullptr, nullptr);
    EXPECT_EQ(r.status, solver::Sat);
    EXPECT_EQ(r.Weight, 3);
    EXPECT_EQ(r.Model, (std::vector<bool>{true, false}));
}

TEST_P(MaxSATSolver, WeightsNearTheTopOfTheRangeAreExact) {
    // Two softs whose weights add up to 2^63 - 1 and a hard clause that
    // lets only one hold: the optimum pays the lighter one, exactly.
    const std::string heavy = "4611686018427387904", light = "4611686018427387903";
    auto s = parse(options(), "h -1 -2 0\n" + heavy + " 1 0\n" + light + " 2 0\n");
    ASSERT_TRUE(s);
    const auto got = optimise(*s);
    ASSERT_FALSE(got.empty());
    EXPECT_EQ(got.back().Weight, 4611686018427387903);
    EXPECT_EQ(got.back().Model, (std::vector<bool>{true, false}));
}

TEST_P(MaxSATSolver, ImprovementsComeInOrderDownToTheOptimum) {
    // A chain of exclusions (-i | -(i+1)) with weights that make the greedy
    // first model poor: the optimum keeps the odd positions, cost 2+2+2.
    auto s = parse(options(),
                   "h -1 -2 0\nh -2 -3 0\nh -3 -4 0\nh -4 -5 0\nh -5 -6 0\nh -6 -7 0\n"
                   "3 1 0\n2 2 0\n3 3 0\n2 4 0\n3 5 0\n2 6 0\n3 7 0\n");
    ASSERT_TRUE(s);
    solver::Result ret;
    const auto got = optimise(*s, &ret);
    ASSERT_FALSE(got.empty());
    for (size_t i = 1; i < got.size(); ++i) EXPECT_LT(got[i].Weight, got[i - 1].Weight);
    EXPECT_EQ(got.back().Weight, 6);
    EXPECT_EQ(got.back().Model, (std::vector<bool>{true, false, true, false, true, false, true}));
    EXPECT_EQ(ret.Weight, 6);
}

INSTANTIATE_TEST_SUITE_P(
    Strategies, MaxSATSolver, testing::Values(0, 1, 2), [](const testing::TestParamInfo<int>& info) {
        return std::string(info.param == 0 ? "cores" : info.param == 1 ? "improving" : "shortTurns");
    });

}  // namespace
}  // namespace parvel::maxsat
