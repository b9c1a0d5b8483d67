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

std::unique_ptr<Solver> parse(const std::string& text) {
    Input in(text);
    auto s = ParseWCNF(in);
    if (!s.ok()) ADD_FAILURE() << s.error().message;
    return s.ok() ? std::move(*s) : nullptr;
}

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

TEST(MaxSATSolver, WorkedExampleImprovesDownToTheOptimum) {
    auto s = parse("p wcnf 2 3 10\n10 1 2 0\n3 -1 0\n4 -2 0\n");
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

TEST(MaxSATSolver, UnsatisfiableHardClausesGiveOneUnsatResult) {
    auto s = parse("h 1 0\nh -1 0\n5 1 0\n");
    ASSERT_TRUE(s);
    const auto got = optimise(*s);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].status, solver::Unsat);
    EXPECT_TRUE(got[0].Model.empty());
}

TEST(MaxSATSolver, NoSoftClauseGivesOneResultOfWeightZero) {
    auto s = parse("p wcnf 2 1 5\n5 1 2 0\n");
    ASSERT_TRUE(s);
    const auto got = optimise(*s);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].status, solver::Sat);
    EXPECT_EQ(got[0].Weight, 0);
    EXPECT_EQ(got[0].Model.size(), 2u);
}

TEST(MaxSATSolver, ModelsListTheDeclaredVariablesAndNoRelaxation) {
    // Variables 3..5 are declared but unused; relaxation variables take
    // numbers 3 and 4 inside the engine and must not show through.
    auto s = parse("p wcnf 5 2\n2 1 0\n1 -1 2 0\n");
    ASSERT_TRUE(s);
    const auto got = optimise(*s);
    ASSERT_FALSE(got.empty());
    for (const auto& r : got) EXPECT_EQ(r.Model.size(), 5u);
    EXPECT_EQ(got.back().Weight, 0);
    EXPECT_EQ(got.back().Model, (std::vector<bool>{true, true, false, false, false}));
}

TEST(MaxSATSolver, LiteralsAboveTheHeaderCountAreNotRelaxationVariables) {
    // With relaxation numbered from the header's count, variable 3 would
    // also be the first soft clause's relaxation variable.
    auto s = parse("p wcnf 2 4 100\n100 3 0\n100 1 0\n5 -3 -1 0\n1 2 -3 0\n");
    ASSERT_TRUE(s);
    const auto got = optimise(*s);
    ASSERT_FALSE(got.empty());
    EXPECT_EQ(got.back().Weight, 5);
    EXPECT_EQ(got.back().Model, (std::vector<bool>{true, true, true}));
}

TEST(MaxSATSolver, WithoutQueueReturnsTheOptimumInFileVariables) {
    auto s = parse("p wcnf 2 3 10\n10 1 2 0\n3 -1 0\n4 -2 0\n");
    ASSERT_TRUE(s);
    const auto r = s->Optimal(nullptr, nullptr);
    EXPECT_EQ(r.status, solver::Sat);
    EXPECT_EQ(r.Weight, 3);
    EXPECT_EQ(r.Model, (std::vector<bool>{true, false}));
}

}  // namespace
}  // namespace parvel::maxsat
