// Normalisation of clauses and PB constraints: each row of the table is a
// constraint as written and the shape it must take (clause, PB constraint,
// units, nothing, or a contradiction). The model sets are checked
// separately against truth tables.
#include "count/formula.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "count_helpers.h"

namespace parvel::count {
namespace {

using testing::lit;

// Writes a formula as one string in a fixed order: the contradiction flag, units, clauses, then PB
// constraints. Literals and constraints appear in stored order, so comparing strings also checks
// the order that normalisation leaves.
std::string text(const Formula& f) {
    std::string out;
    if (f.unsat) out += "unsat;";
    for (Lit u : f.units) out += "u" + std::to_string(u.Int()) + ";";
    for (const auto& c : f.clauses) {
        out += "c";
        for (Lit l : c) out += " " + std::to_string(l.Int());
        out += ";";
    }
    for (const auto& pb : f.pbs) {
        out += "pb";
        // `weights` and `lits` are parallel: weight i belongs to literal i.
        for (size_t i = 0; i < pb.lits.size(); ++i)
            out += " " + std::to_string(pb.weights[i]) + "*" + std::to_string(pb.lits[i].Int());
        out += " >= " + std::to_string(pb.degree) + ";";
    }
    return out;
}

TEST(Formula, ClausesAndPBConstraintsTakeTheirNormalShape) {
    // An empty `weights` selects `addClause`, and `degree` is then not used.
    struct Case {
        const char* name;
        std::vector<int> lits;
        std::vector<int64_t> weights;  // empty: a clause
        int64_t degree;
        const char* want;
    };
    // For example, 2*x1 - 3*x2 >= 1 becomes 2*x1 + 3*~x2 >= 4, since -3*x2 equals -3 + 3*~x2. The
    // weights sum to 5, so only 1 can be lost; each weight is larger than that, so both literals
    // are forced. In the cancelling row, 3*x1 + 2*~x1 is 2 + x1, which leaves x1 + x2 >= 1.
    const Case cases[] = {
        {"repeats merge, order by code", {3, 1, 3}, {}, 1, "c 1 3;"},
        {"tautology vanishes", {1, -2, 2}, {}, 1, ""},
        {"empty clause", {}, {}, 1, "unsat;"},
        {"one literal is a unit", {-4, -4}, {}, 1, "u-4;"},
        {"weights clamped to the degree make a clause", {1, 2}, {5, 7}, 3, "c 1 2;"},
        {"negative weight moves to the bound", {1, 2}, {2, -3}, 1, "u1;u-2;"},
        {"x and ~x cancel to a constant", {1, -1, 2}, {3, 2, 1}, 3, "c 1 2;"},
        {"repeated literal adds up", {1, 1, 2, 3}, {1, 1, 1, 1}, 2, "pb 2*1 1*2 1*3 >= 2;"},
        {"literal needed for the degree is forced", {1, 1, 2}, {1, 1, 1}, 2, "u1;"},
        {"common factor divided out", {1, 2, 3}, {2, 4, 4}, 6, "pb 2*2 2*3 1*1 >= 3;"},
        {"cardinality kept with unit weights", {1, 2, 3}, {1, 1, 1}, 2, "pb 1*1 1*2 1*3 >= 2;"},
        {"degree out of reach", {1, 2}, {1, 1}, 3, "unsat;"},
        {"degree reached only by all", {1, 2}, {1, 1}, 2, "u1;u2;"},
        {"always true", {1, 2}, {1, -1}, -1, ""},
        {"heavy literal forced, the rest a clause", {1, 2, 3}, {4, 1, 1}, 5, "u1;c 2 3;"},
    };
    for (const Case& c : cases) {
        // A fresh formula for each row, so the text shows what that one constraint became.
        Formula f(4);
        std::vector<Lit> ls;
        for (int d : c.lits) ls.push_back(lit(d));
        if (c.weights.empty()) {
            f.addClause(ls);
        } else {
            f.addPB(ls, c.weights, c.degree);
        }
        EXPECT_EQ(text(f), c.want) << c.name;
    }
}

// Normalisation and reduction under a partial assignment keep the models:
// random rows against truth tables, with the fixed literals added back.
TEST(Formula, NormalisationAndReductionKeepTheModels) {
    // The fixed seed makes a reported round reproducible.
    std::mt19937 rng(11);
    for (int round = 0; round < 300; ++round) {
        // At most 8 variables, so trying every assignment costs at most 256 steps a round.
        const int n = 1 + static_cast<int>(rng() % 8);
        const auto rows = testing::randomRows(rng, n, 1 + static_cast<int>(rng() % 4), true);
        const Formula f = testing::build(n, rows);
        // Indexed by literal code, two entries per variable: 1 for a true literal, -1 for a false
        // one, 0 for open. Both entries of the chosen variable must be set, with opposite signs.
        std::vector<int8_t> fixed(2 * static_cast<size_t>(n), 0);
        const int v = static_cast<int>(rng() % static_cast<unsigned>(n));
        const bool neg = rng() % 2 != 0;
        fixed[static_cast<size_t>(Var(v).SignedLit(neg).code())] = 1;
        fixed[static_cast<size_t>(Var(v).SignedLit(!neg).code())] = -1;
        const Formula g = reduce(f, fixed);
        for (uint64_t bits = 0; bits < (uint64_t{1} << n); ++bits) {
            // Bit i of `bits` is the value of the variable with index i; a negative literal holds
            // when its bit is 0.
            auto val = [&](Lit l) { return (((bits >> l.Var().index()) & 1) != 0) == l.IsPositive(); };
            auto sat = [&](const Formula& h) {
                if (h.unsat) return false;
                for (Lit u : h.units) {
                    if (!val(u)) return false;
                }
                for (const auto& c : h.clauses) {
                    bool any = false;
                    for (Lit l : c) any = any || val(l);
                    if (!any) return false;
                }
                for (const auto& pb : h.pbs) {
                    // An empty sum is 0, so a constraint without literals holds only for a degree
                    // of 0 or less.
                    int64_t s = 0;
                    for (size_t i = 0; i < pb.lits.size(); ++i) s += val(pb.lits[i]) ? pb.weights[i] : 0;
                    if (s < pb.degree) return false;
                }
                return true;
            };
            bool want = true;
            // The rows as drawn are the reference, evaluated without going through `Formula`.
            for (const auto& r : rows) want = want && testing::holds(r, bits);
            ASSERT_EQ(sat(f), want) << "round " << round;
            // The reduced formula must still reject assignments that break the fixed literal, so
            // `reduce` has to keep that literal as a constraint and not just drop it.
            const bool fixedHolds = val(Var(v).SignedLit(neg));
            ASSERT_EQ(sat(g), want && fixedHolds) << "round " << round;
        }
    }
}

}  // namespace
}  // namespace parvel::count

namespace parvel::count {
namespace {

// Compaction keeps the variables that constraints, units or `determined`
// name, in their order and with their signs; the others are counted out.
TEST(Formula, CompactionRenumbersOntoTheNamedVariables) {
    Formula f(12);
    f.addClause({lit(-3), lit(9)});
    f.addPB({lit(2), lit(-9), lit(12)}, {2, 1, 1}, 2);
    f.units.push_back(lit(-7));
    // `determined` is indexed from 0. No constraint names variable 5, so this mark alone keeps it.
    f.determined[4] = 1;  // variable 5
    uint64_t freeVars = 0;
    compact(f, freeVars);
    // Kept: 2, 3, 5, 7, 9, 12 become 1 .. 6; free: 1, 4, 6, 8, 10, 11.
    EXPECT_EQ(freeVars, 6u);
    EXPECT_EQ(f.nbVars, 6);
    // Signs survive the renumbering: -7 becomes -4, -3 becomes -2 and -9 becomes -5.
    EXPECT_EQ(text(f), "u-4;c -2 5;pb 2*1 1*-5 1*6 >= 2;");
    // The marks shrink along with the variables: old variable 5 is now 3, at index 2.
    EXPECT_EQ(f.determined, (std::vector<uint8_t>{0, 0, 1, 0, 0, 0}));
    // Nothing free: unchanged.
    Formula g(2);
    g.addClause({lit(1), lit(2)});
    // `freeVars` still holds 6 from the first call, so the 0 below shows that it is overwritten,
    // not added to.
    compact(g, freeVars);
    EXPECT_EQ(freeVars, 0u);
    EXPECT_EQ(text(g), "c 1 2;");
}

}  // namespace
}  // namespace parvel::count
