// Exact counting without handing models over: the counter's own search
// (flipped decisions, back-jumps that stop at the floor, learned units that
// wait for the root) against brute force and against enumeration.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "platform/input.h"
#include "solver/parser.h"
#include "solver/parser_pb.h"
#include "solver/solver.h"

namespace parvel::solver {
namespace {

using Clauses = std::vector<std::vector<int>>;

std::string dimacs(int nbVars, const Clauses& cs) {
    std::string out = "p cnf " + std::to_string(nbVars) + " " + std::to_string(cs.size()) + "\n";
    for (const auto& c : cs) {
        for (int l : c) out += std::to_string(l) + " ";
        out += "0\n";
    }
    return out;
}

int64_t bruteForce(int nbVars, const Clauses& cs) {
    int64_t n = 0;
    for (uint32_t bits = 0; bits < (1u << nbVars); ++bits) {
        bool ok = true;
        for (const auto& c : cs) {
            bool sat = false;
            for (int l : c) sat = sat || (((bits >> (std::abs(l) - 1)) & 1) != 0) == (l > 0);
            if (!sat) {
                ok = false;
                break;
            }
        }
        n += ok ? 1 : 0;
    }
    return n;
}

std::unique_ptr<Solver> solverFor(const std::string& text) {
    Input in(text);
    auto pb = ParseCNF(in);
    EXPECT_TRUE(pb.ok()) << (pb.ok() ? "" : pb.error().message);
    Problem p = pb.ok() ? std::move(*pb) : Problem{};
    return Solver::New(p);
}

// The count of CountModels, checked against Enumerate on a second solver.
std::string countBothWays(const std::string& text) {
    const std::string counted = solverFor(text)->CountModels().String();
    EXPECT_EQ(std::to_string(solverFor(text)->Enumerate(nullptr, nullptr)), counted) << text;
    return counted;
}

Clauses parseClauses(const std::string& text) {
    Clauses out(1);
    size_t i = text.find('\n') + 1;
    while (i < text.size()) {
        size_t j = i;
        while (j < text.size() && text[j] != ' ' && text[j] != '\n') ++j;
        if (j > i) {
            const int l = std::stoi(text.substr(i, j - i));
            if (l == 0) {
                out.emplace_back();
            } else {
                out.back().push_back(l);
            }
        }
        i = j + 1;
    }
    out.pop_back();
    return out;
}

TEST(CountModels, InstancesThatReachEachWayOfTheSearch) {
    struct Case {
        const char* what;
        int nbVars;
        const char* text;
    };
    const Case cases[] = {
        // These drove the counter, as its heuristics stand, through the
        // ways of its search named here; the counts hold whatever the path.
        // A learned unit found above a raised floor waits for the root...
        {"learned unit above the floor", 6,
         "p cnf 6 19\n2 1 4 0\n-1 -3 0\n-6 -5 -3 2 0\n-2 -3 0\n-2 -3 0\n5 4 1 6 0\n-3 -1 -5 0\n1 -4 -2 0\n"
         "-3 -2 -6 -5 0\n-4 6 0\n-5 -1 0\n1 -3 2 0\n-4 -6 0\n-5 6 0\n1 -5 0\n-3 4 -6 0\n-2 -3 0\n"
         "-1 -4 5 3 0\n-3 5 0\n"},
        // ... and is asserted there once the floor comes down to it.
        {"learned unit asserted at the root later", 18,
         "p cnf 18 27\n-16 6 -12 0\n-16 10 2 -7 0\n10 -2 0\n-7 13 -15 0\n-12 -16 -7 2 0\n17 -18 -15 0\n"
         "6 -1 -13 -17 0\n-8 16 -1 -6 0\n-7 16 -5 6 0\n-14 5 1 0\n-15 6 -17 0\n4 -5 -7 0\n11 -18 16 6 0\n"
         "10 -17 0\n11 -5 13 0\n17 -12 5 0\n6 -4 15 0\n15 7 8 4 0\n-15 13 -4 0\n18 -11 -2 0\n-18 -16 9 0\n"
         "12 -16 15 0\n9 -2 -13 -10 0\n-2 -3 7 0\n8 -10 -2 14 0\n1 18 6 0\n-17 -10 0\n"},
        // A learned clause whose own level lies below the floor: asserted at
        // the floor instead.
        {"back-jump stopped at the floor", 11,
         "p cnf 11 20\n-9 5 -8 0\n8 -9 11 0\n3 8 -6 9 0\n1 5 9 0\n2 7 -5 0\n-7 4 -8 0\n4 1 -5 -3 0\n"
         "2 -6 8 0\n1 -7 5 0\n2 4 9 0\n2 5 0\n10 -6 9 0\n7 3 -6 0\n-7 -8 -4 0\n-11 3 0\n-5 8 6 0\n6 -1 0\n"
         "-6 10 0\n9 6 3 0\n1 8 0\n"},
        {"conflict at the floor", 5, "p cnf 5 5\n1 -4 -2 -3 0\n-3 -1 0\n-2 5 3 0\n-2 3 -5 0\n-5 1 0\n"},
        {"unsatisfiable", 2, "p cnf 2 4\n1 2 0\n-1 2 0\n1 -2 0\n-1 -2 0\n"},
        {"only units", 3, "p cnf 3 2\n1 0\n-3 0\n"},
        {"a unit given twice", 3, "p cnf 3 3\n1 0\n1 0\n2 3 0\n"},
        {"a tautology", 3, "p cnf 3 2\n1 -1 0\n2 3 0\n"},
        {"no clause", 4, "p cnf 4 0\n"},
        {"no variable", 0, "p cnf 0 0\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(countBothWays(c.text), std::to_string(bruteForce(c.nbVars, parseClauses(c.text))));
    }
}

// Random CNF, alternately with many short clauses and dense with longer
// ones: conflicts everywhere, learning, and back-jumps that stop at the
// floor happen many times over.
TEST(CountModels, RandomConflictHeavyCnfAgainstBruteForce) {
    std::mt19937 rng(2024);
    auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    for (int round = 0; round < 400; ++round) {
        const int nbVars = pick(4, 15);
        const bool dense = round % 2 == 1;
        Clauses cs(static_cast<size_t>(dense ? pick(3 * nbVars, 6 * nbVars) : pick(nbVars, 5 * nbVars)));
        for (auto& c : cs) {
            const int k = std::min(nbVars, dense ? pick(3, 5) : pick(2, 4));
            std::vector<int> vars(static_cast<size_t>(nbVars));
            for (int i = 0; i < nbVars; ++i) vars[static_cast<size_t>(i)] = i + 1;
            std::shuffle(vars.begin(), vars.end(), rng);
            for (int i = 0; i < k; ++i) c.push_back(pick(0, 1) ? vars[static_cast<size_t>(i)] : -vars[static_cast<size_t>(i)]);
        }
        const std::string t = dimacs(nbVars, cs);
        SCOPED_TRACE(t);
        EXPECT_EQ(countBothWays(t), std::to_string(bruteForce(nbVars, cs)));
    }
}

// Too large for brute force, and hard enough for the counter to learn
// enough clauses to restart (back to the floor): against enumeration, which
// finds its models by another search altogether. A generator of its own
// keeps the instances the same on every standard library.
TEST(CountModels, LargerDenseCnfAgainstEnumeration) {
    uint64_t state = 88172645463325252ull;
    auto next = [&](int lo, int hi) {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        return lo + static_cast<int>(state % static_cast<uint64_t>(hi - lo + 1));
    };
    for (int round = 0; round < 30; ++round) {
        const int nbVars = next(45, 65);
        Clauses cs(static_cast<size_t>(nbVars * 8));
        for (auto& c : cs) {
            const int k = next(3, 5);
            while (static_cast<int>(c.size()) < k) {
                const int v = next(1, nbVars);
                bool fresh = true;
                for (int l : c) fresh = fresh && std::abs(l) != v;
                if (fresh) c.push_back(next(0, 1) ? v : -v);
            }
        }
        const std::string t = dimacs(nbVars, cs);
        SCOPED_TRACE(t);
        countBothWays(t);
    }
}

TEST(CountModels, CountsTheRootWhateverTheSolverHolds) {
    const std::string t = "p cnf 4 3\n1 2 0\n-2 3 0\n3 4 0\n";
    const int64_t all = bruteForce(4, parseClauses(t));
    // After a search the full model is still assigned: every model counts,
    // not only those below it.
    auto s = solverFor(t);
    ASSERT_EQ(s->Solve(), Sat);
    EXPECT_EQ(s->CountModels().String(), std::to_string(all));
    EXPECT_EQ(s->status(), Unsat);
    // A unit the problem states twice stands twice on the root trail; it
    // fixes one variable all the same.
    Input in("+1 x1 >= 1 ;\n+1 x1 >= 1 ;\n+1 x2 +1 x3 >= 1 ;\n");
    auto pb = ParseOPB(in);
    ASSERT_TRUE(pb.ok());
    EXPECT_EQ(Solver::New(*pb)->CountModels().String(), "3");
    // Under an assumption, the models that agree with it.
    auto a = solverFor(t);
    a->Assume({Var(0).SignedLit(true)});  // x1 false
    EXPECT_EQ(a->CountModels().String(), std::to_string(bruteForce(4, {{-1}, {1, 2}, {-2, 3}, {3, 4}})));
}

}  // namespace
}  // namespace parvel::solver
