// Model enumeration: every model handed over exactly once and really a
// model, counts equal to brute force with and without the queue, exact
// counts beyond 64 bits, and the order of a partial model's completions.
#include <gtest/gtest.h>

#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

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

}  // namespace
}  // namespace parvel::solver
