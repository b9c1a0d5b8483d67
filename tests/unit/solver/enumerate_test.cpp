// Model enumeration and counting (enumerate.cpp). Enumeration: every model
// handed over exactly once and really a model, counts equal to brute force
// with and without the queue, exact counts beyond 64 bits, and the order of
// a partial model's completions. Exact counting without handing models
// over: the counter's own search (flipped decisions, back-jumps that stop at
// the floor, learned units that wait for the root) against brute force and
// against enumeration.
#include <gtest/gtest.h>

#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "brute_force_cnf.h"
#include "formats/dimacs.h"
#include "formats/opb.h"
#include "platform/input.h"
#include "solver/solver.h"

namespace parvel::solver {
namespace {

struct Term {
    int64_t w;
    int lit;  // DIMACS
};
struct Constr {
    std::vector<Term> terms;
    bool eq;
    int64_t bound;
};

bool holds(const Constr& c, const std::vector<bool>& m) {
    int64_t s = 0;
    for (const Term& t : c.terms) {
        const bool v = m[static_cast<size_t>(std::abs(t.lit) - 1)];
        if (v == (t.lit > 0)) s += t.w;
    }
    return c.eq ? s == c.bound : s >= c.bound;
}

std::string text(int nbVars, const std::vector<Constr>& cs, bool objective) {
    std::string out;
    if (objective) out += "min: +3 x1 -2 ~x" + std::to_string(nbVars) + " ;\n";
    for (const Constr& c : cs) {
        for (const Term& t : c.terms) {
            out += std::to_string(t.w) + (t.lit < 0 ? " ~x" : " x") + std::to_string(std::abs(t.lit)) + " ";
        }
        out += (c.eq ? "= " : ">= ") + std::to_string(c.bound) + " ;\n";
    }
    // Names the last variable so that NbVars is nbVars.
    out += "+1 x" + std::to_string(nbVars) + " -1 x" + std::to_string(nbVars) + " >= -1 ;\n";
    return out;
}

Problem parse(const std::string& t) {
    Input in(t);
    auto pb = ParseOPB(in);
    EXPECT_TRUE(pb.ok()) << (pb.ok() ? "" : pb.error().message);
    return pb.ok() ? std::move(*pb) : Problem{};
}

// All models sent on the queue, in order.
std::vector<std::vector<bool>> enumerateAll(const std::string& t, int64_t* returned = nullptr) {
    Problem pb = parse(t);
    auto s = Solver::New(pb);
    Chan<std::vector<bool>> ch;
    int64_t n = 0;
    std::thread worker([&] { n = s->Enumerate(&ch, nullptr); });
    std::vector<std::vector<bool>> got;
    while (auto m = ch.receive()) got.push_back(std::move(*m));
    worker.join();
    if (returned) *returned = n;
    return got;
}

std::string countExact(const std::string& t) {
    Problem pb = parse(t);
    auto s = Solver::New(pb);
    return s->CountModels().String();
}

TEST(Enumerate, RandomInstancesAgainstBruteForce) {
    std::mt19937 rng(12345);
    auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    for (int round = 0; round < 300; ++round) {
        SCOPED_TRACE(round);
        const int nbVars = pick(1, 11);
        std::vector<Constr> cs(static_cast<size_t>(pick(0, nbVars + 3)));
        for (Constr& c : cs) {
            const int size = pick(1, std::min(nbVars, 5));
            std::vector<int> vars(static_cast<size_t>(nbVars));
            for (int i = 0; i < nbVars; ++i) vars[static_cast<size_t>(i)] = i + 1;
            std::shuffle(vars.begin(), vars.end(), rng);
            int64_t lo = 0, hi = 0;
            for (int i = 0; i < size; ++i) {
                const int64_t w = pick(-4, 6);
                c.terms.push_back({w, pick(0, 3) == 0 ? -vars[static_cast<size_t>(i)] : vars[static_cast<size_t>(i)]});
                (w < 0 ? lo : hi) += w;
            }
            c.eq = pick(0, 4) == 0;
            c.bound = pick(static_cast<int>(lo), static_cast<int>(hi));
        }
        const std::string t = text(nbVars, cs, round % 2 == 0);

        int64_t want = 0;
        for (uint32_t bits = 0; bits < (1u << nbVars); ++bits) {
            std::vector<bool> m(static_cast<size_t>(nbVars));
            for (int i = 0; i < nbVars; ++i) m[static_cast<size_t>(i)] = ((bits >> i) & 1) != 0;
            bool ok = true;
            for (const Constr& c : cs) ok = ok && holds(c, m);
            want += ok ? 1 : 0;
        }

        int64_t returned = -1;
        const auto got = enumerateAll(t, &returned);
        EXPECT_EQ(static_cast<int64_t>(got.size()), want) << t;
        EXPECT_EQ(returned, want);
        std::set<std::vector<bool>> distinct(got.begin(), got.end());
        EXPECT_EQ(distinct.size(), got.size()) << "a model was handed over twice\n" << t;
        for (const auto& m : got) {
            ASSERT_EQ(m.size(), static_cast<size_t>(nbVars));
            for (const Constr& c : cs) EXPECT_TRUE(holds(c, m)) << t;
        }
        EXPECT_EQ(countExact(t), std::to_string(want)) << t;
    }
}

TEST(Enumerate, EdgeCases) {
    // Unsatisfiable: nothing sent, the queue closed, 0.
    EXPECT_TRUE(enumerateAll("+1 x1 >= 1 ;\n+1 ~x1 >= 1 ;\n").empty());
    EXPECT_TRUE(enumerateAll("+1 x1 +1 x2 = 1 ;\n+1 x2 +1 x3 = 1 ;\n+1 x1 +1 x3 = 1 ;\n").empty());
    EXPECT_EQ(countExact("+1 x1 +1 x2 = 1 ;\n+1 x2 +1 x3 = 1 ;\n+1 x1 +1 x3 = 1 ;\n"), "0");
    // No variable at all: one (empty) model.
    auto none = enumerateAll("");
    ASSERT_EQ(none.size(), 1u);
    EXPECT_TRUE(none[0].empty());
    EXPECT_EQ(countExact(""), "1");
    // A second call on the same solver finds nothing more.
    Problem pb = parse("+1 x1 +1 x2 >= 1 ;\n");
    auto s = Solver::New(pb);
    EXPECT_EQ(s->Enumerate(nullptr, nullptr), 3);
    EXPECT_EQ(s->Enumerate(nullptr, nullptr), 0);
}

TEST(Enumerate, CompletionsOfAPartialModelInBinaryOrder) {
    // x2 fixed true by a unit, nothing else constrained: the completions of
    // x1 and x3 come in the order 00, 10, 01, 11 (x1 the low bit).
    const auto got = enumerateAll("+1 x2 >= 1 ;\n+1 x3 -1 x3 >= -1 ;\n");
    const std::vector<std::vector<bool>> want = {
        {false, true, false}, {true, true, false}, {false, true, true}, {true, true, true}};
    EXPECT_EQ(got, want);
}

TEST(Enumerate, CountsBeyond64Bits) {
    auto free = [](int n) { return "+1 x" + std::to_string(n) + " -1 x" + std::to_string(n) + " >= -1 ;\n"; };
    EXPECT_EQ(countExact(free(63)), "9223372036854775808");
    EXPECT_EQ(countExact(free(64)), "18446744073709551616");
    EXPECT_EQ(countExact(free(200)), "1606938044258990275541962092341162602522202993782792835301376");
    // Unconstrained variables next to constrained ones: 3 * 2^98.
    EXPECT_EQ(countExact("+1 x1 +1 x2 >= 1 ;\n" + free(100)), "950737950171172051122527404032");
    // The signed count of the interface saturates instead of wrapping.
    Problem pb = parse(free(70));
    auto s = Solver::New(pb);
    EXPECT_EQ(s->Enumerate(nullptr, nullptr), std::numeric_limits<int64_t>::max());
}

// Counting (CountModels): CNF instances, counted against brute force and
// against Enumerate.

using Clauses = std::vector<std::vector<int>>;

std::string dimacs(int nbVars, const Clauses& cs) {
    std::string out = "p cnf " + std::to_string(nbVars) + " " + std::to_string(cs.size()) + "\n";
    for (const auto& c : cs) {
        for (int l : c) out += std::to_string(l) + " ";
        out += "0\n";
    }
    return out;
}

std::unique_ptr<Solver> solverFor(const std::string& text) {
    Input in(text);
    auto pb = ParseCNF(in);
    EXPECT_TRUE(pb.ok()) << (pb.ok() ? "" : pb.error().message);
    Problem p = pb.ok() ? std::move(*pb) : Problem{};
    p.declareAll();  // declared variables no clause names count as free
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
        // These drove the counter, as its heuristics stood when they were
        // found, through the ways of its search named here; the counts hold
        // whatever the path. A learned unit found above a raised floor
        // waits for the root, where it may be true by then...
        {"learned unit above the floor", 17,
         "p cnf 17 25\n-5 -11 0\n10 12 0\n5 -10 0\n16 9 -3 0\n-9 -1 -2 0\n17 -5 -13 0\n11 -5 0\n11 -15 10 0\n"
         "-10 3 16 0\n-6 2 7 0\n-15 17 13 0\n14 5 11 0\n4 6 -5 0\n3 -2 0\n1 17 4 0\n5 -7 -1 0\n-8 -10 2 0\n"
         "2 -17 0\n6 -13 -15 0\n-9 13 -10 0\n5 -6 0\n8 17 -16 0\n-6 -2 10 0\n-2 -11 17 0\n-17 -3 0\n"},
        // ... or still open, and is asserted there.
        {"learned unit asserted at the root later", 17,
         "p cnf 17 42\n-4 -7 15 0\n8 2 0\n6 4 8 0\n-14 -13 0\n-3 1 8 0\n7 -1 15 0\n-8 2 0\n16 8 -17 0\n"
         "10 11 0\n-11 -13 0\n-14 -11 -8 0\n15 -5 0\n-10 7 0\n-8 -3 0\n11 -4 16 0\n-12 -8 -10 0\n-3 -9 0\n"
         "-9 -13 4 0\n12 9 13 0\n2 -9 12 0\n-15 6 0\n16 6 0\n16 -17 -14 0\n-10 -7 0\n-10 -1 0\n-5 1 4 0\n"
         "-12 -8 0\n-9 -11 -14 0\n13 -9 0\n-12 -8 0\n7 4 -16 0\n-12 -8 15 0\n6 16 -13 0\n-15 14 16 0\n"
         "-11 -14 -3 0\n-14 -9 0\n11 -4 -16 0\n2 -1 -14 0\n15 5 17 0\n6 -15 -16 0\n16 4 2 0\n5 -17 -1 0\n"},
        // A learned clause whose own level lies below the floor: asserted at
        // the floor instead.
        {"back-jump stopped at the floor", 18,
         "p cnf 18 27\n-8 2 9 0\n7 -9 -2 0\n11 17 7 0\n9 -4 -12 0\n-6 -2 -4 0\n9 11 1 0\n16 13 5 0\n"
         "-12 -5 7 0\n17 16 -1 0\n15 5 -13 0\n-17 -11 18 0\n-15 -9 -5 0\n-3 -18 4 0\n6 -12 14 0\n"
         "-17 -9 -7 0\n14 -1 11 0\n1 5 2 0\n-15 3 -11 0\n17 -7 9 0\n-1 -8 -9 0\n-7 15 17 0\n15 -1 7 0\n"
         "6 -3 5 0\n-14 -9 -6 0\n6 -3 -4 0\n9 10 12 0\n10 17 16 0\n"},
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
        EXPECT_EQ(countBothWays(c.text), std::to_string(bruteforce::countModels(c.nbVars, parseClauses(c.text))));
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
            for (int i = 0; i < k; ++i)
                c.push_back(pick(0, 1) ? vars[static_cast<size_t>(i)] : -vars[static_cast<size_t>(i)]);
        }
        const std::string t = dimacs(nbVars, cs);
        SCOPED_TRACE(t);
        EXPECT_EQ(countBothWays(t), std::to_string(bruteforce::countModels(nbVars, cs)));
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
    const int64_t all = bruteforce::countModels(4, parseClauses(t));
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
    EXPECT_EQ(a->CountModels().String(), std::to_string(bruteforce::countModels(4, Clauses{{-1}, {1, 2}, {-2, 3}, {3, 4}})));
}

}  // namespace
}  // namespace parvel::solver
