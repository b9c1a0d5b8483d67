// MUS extraction through the engine: the worked examples, inputs that are
// unsatisfiable before any search, nothing written to standard output, and
// a randomised check of minimality against brute force.
#include <gtest/gtest.h>

#include <random>

#include "brute_force_cnf.h"
#include "explain/check.h"
#include "explain/parser.h"

namespace parvel::explain {
namespace {

using Clauses = std::vector<std::vector<int64_t>>;

Problem read(const std::string& text) {
    Input in(text);
    auto r = ParseCNF(in);
    EXPECT_TRUE(r.ok()) << r.error().message;
    return std::move(*r);
}

struct Case {
    const char* name;
    std::string input;
    std::string mus;  // the CNF text
};

TEST(ExplainMUS, WorkedExamples) {
    const std::vector<Case> cases = {
        {"four clauses over two variables, one unrelated", "p cnf 4 5\n1 2 0\n1 -2 0\n-1 2 0\n-1 -2 0\n3 4 0\n",
         "p cnf 4 4\n1 2 0\n1 -2 0\n-1 2 0\n-1 -2 0"},
        {"a minimal input comes back whole, in order", "p cnf 2 3\n-1 -2 0\n1 0\n2 0\n",
         "p cnf 2 3\n-1 -2 0\n1 0\n2 0"},
        {"the declared variable count stays", "p cnf 9 3\n5 0\n2 3 0\n-5 0\n", "p cnf 9 2\n5 0\n-5 0"},
        {"a lone empty clause", "p cnf 3 3\n1 2 0\n0\n-1 3 0\n", "p cnf 3 1\n0"},
        {"the first of two empty clauses", "p cnf 1 3\n0\n1 0\n0\n", "p cnf 1 1\n0"},
        {"clashing unit clauses among others", "p cnf 3 4\n2 3 0\n1 0\n-2 -3 0\n-1 0\n", "p cnf 3 2\n1 0\n-1 0"},
        {"units propagating to a conflict", "p cnf 4 5\n3 4 0\n1 0\n-1 2 0\n-4 -3 0\n-2 0\n",
         "p cnf 4 3\n1 0\n-1 2 0\n-2 0"},
        {"repeated literals printed as written", "p cnf 2 3\n1 1 2 0\n-2 -2 0\n-1 0\n",
         "p cnf 2 3\n1 1 2 0\n-2 -2 0\n-1 0"},
        {"a tautology is never needed", "p cnf 2 3\n1 -1 0\n2 0\n-2 0\n", "p cnf 2 2\n2 0\n-2 0"},
        {"variables beyond the header widen it", "p cnf 1 3\n1 3 0\n1 -3 0\n-1 0\n", "p cnf 3 3\n1 3 0\n1 -3 0\n-1 0"},
        {"sparse huge variables", "p cnf 1000000000 3\n999999999 7 0\n-999999999 0\n-7 0\n",
         "p cnf 1000000000 3\n999999999 7 0\n-999999999 0\n-7 0"},
    };
    for (const auto& c : cases) {
        Problem pb = read(c.input);
        auto mus = pb.MUS();
        ASSERT_TRUE(mus.ok()) << c.name << ": " << mus.error().message;
        EXPECT_EQ(mus->CNF(), c.mus) << c.name;
    }
}

TEST(ExplainMUS, SatisfiableSetsAreRefused) {
    for (const char* text : {"p cnf 2 2\n1 2 0\n-1 0\n", "", "p cnf 3 0\n", "p cnf 1 2\n1 0\n1 0\n"}) {
        Problem pb = read(text);
        auto mus = pb.MUS();
        ASSERT_FALSE(mus.ok()) << text;
        EXPECT_EQ(mus.error().message, "could not extract MUS: problem is not UNSAT") << text;
    }
    EXPECT_EQ(abandonedWorkers(), 0);
}

TEST(ExplainMUS, FirstStageKeepsEveryUnitClause) {
    Problem pb = read("p cnf 5 6\n4 0\n1 2 0\n1 -2 0\n-1 2 0\n-1 -2 0\n5 0\n");
    auto sub = pb.UnsatSubset();
    ASSERT_TRUE(sub.ok()) << sub.error().message;
    EXPECT_EQ(sub->Clauses.front(), (std::vector<int64_t>{4}));
    EXPECT_EQ(sub->Clauses.back(), (std::vector<int64_t>{5}));
    EXPECT_TRUE(sub->units.empty());
    // The input is left as it was read.
    EXPECT_EQ(pb.Clauses.size(), 6u);
}

// Checked backwards, the proof needs neither unit clause, and the input
// clauses it keeps come in input order.
TEST(ExplainMUS, TrimmedFirstStageKeepsWhatTheProofNeeds) {
    Problem pb = read("p cnf 5 7\n4 0\n1 2 0\n1 -2 0\n3 5 0\n-1 2 0\n-1 -2 0\n5 0\n");
    auto sub = pb.CoreSubset();
    ASSERT_TRUE(sub.ok()) << sub.error().message;
    EXPECT_EQ(sub->CNF(), "p cnf 5 4\n1 2 0\n1 -2 0\n-1 2 0\n-1 -2 0");
    EXPECT_EQ(pb.Clauses.size(), 7u);
    EXPECT_EQ(abandonedWorkers(), 0);
}

// The front end prints the subset as DIMACS text on standard output, so
// extraction itself must write nothing there, whatever it removes.
TEST(ExplainMUS, ExtractionWritesNothingToStandardOutput) {
    Problem pb = read("p cnf 3 5\n1 2 0\n1 -2 0\n-1 2 0\n-1 -2 0\n1 3 0\n");
    testing::internal::CaptureStdout();
    auto mus = pb.MUS();
    const std::string out = testing::internal::GetCapturedStdout();
    ASSERT_TRUE(mus.ok()) << mus.error().message;
    EXPECT_EQ(out, "");
    EXPECT_EQ(mus->CNF(), "p cnf 3 4\n1 2 0\n1 -2 0\n-1 2 0\n-1 -2 0");
}

// Random unsatisfiable sets of up to 10 variables: the result is a subset
// in input order, unsatisfiable, and satisfiable without any one clause,
// with and without core refinement, model rotation and the backward check
// of the first stage.
TEST(ExplainMUS, RandomSetsGiveMinimalSubsets) {
    std::mt19937 rng(7);
    int tried = 0;
    while (tried < 150) {
        const int nbVars = 3 + static_cast<int>(rng() % 8);
        const int nbClauses = nbVars * 4 + static_cast<int>(rng() % 20);
        Clauses cs;
        for (int i = 0; i < nbClauses; ++i) {
            std::vector<int64_t> c;
            const int len = 1 + static_cast<int>(rng() % 3);
            for (int k = 0; k < len; ++k) {
                const int64_t v = 1 + static_cast<int64_t>(rng() % static_cast<unsigned>(nbVars));
                c.push_back(rng() % 2 ? v : -v);
            }
            cs.push_back(c);
        }
        if (bruteforce::satisfiable(nbVars, cs)) continue;
        ++tried;
        Problem pb;
        pb.NbVars = nbVars;
        for (const auto& c : cs) {
            pb.Clauses.push_back(c);
            if (c.size() == 1) pb.units[c[0] < 0 ? -c[0] : c[0]] = c[0] > 0 ? 1 : -1;
        }
        pb.nbClauses = static_cast<int64_t>(cs.size());
        for (const int shortcuts : {0, 1, 2, 3, 4, 5, 6, 7}) {
            MUSOptions options;
            options.refine = shortcuts & 1;
            options.rotate = shortcuts & 2;
            options.trim = shortcuts & 4;
            auto mus = pb.MUS(options);
            ASSERT_TRUE(mus.ok()) << mus.error().message;
            const Clauses& got = mus->Clauses;
            EXPECT_EQ(mus->NbVars, nbVars);
            size_t at = 0;
            for (const auto& c : got) {
                while (at < cs.size() && cs[at] != c) ++at;
                ASSERT_LT(at, cs.size()) << "not an ordered subset";
                ++at;
            }
            ASSERT_FALSE(bruteforce::satisfiable(nbVars, got));
            for (size_t drop = 0; drop < got.size(); ++drop) {
                Clauses rest = got;
                rest.erase(rest.begin() + static_cast<long>(drop));
                ASSERT_TRUE(bruteforce::satisfiable(nbVars, rest))
                    << "clause " << drop << " is not needed, shortcuts " << shortcuts;
            }
        }
    }
}

}  // namespace
}  // namespace parvel::explain
