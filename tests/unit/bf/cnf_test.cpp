// The clause translation (numbering of variables and auxiliaries, clause
// order, the limits) and solving formulas end to end through the engine.
#include "bf/cnf.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "bf/parser.h"
#include "bf/unique.h"

namespace parvel::bf {
namespace {

Formula parsed(std::string_view text) {
    Input in(text);
    auto f = Parse(in);
    EXPECT_TRUE(f.ok()) << text;
    return f.ok() ? f.value() : Formula();
}

// The reported variables as "name=number" in number order.
std::vector<std::string> reported(const Vars& vars) {
    std::vector<std::string> out;
    for (const auto& e : vars.reported()) out.push_back(std::string(e.name.view()) + "=" + std::to_string(e.number));
    return out;
}

TEST(Cnf, NumbersVariablesInTheOrderOfTheTraversal) {
    struct Case {
        std::string formula;
        Clauses clauses;
        std::vector<std::string> vars;
    };
    const Case cases[] = {
        {"(a & b) | c", {{2, -1}, {3, -1}, {1, 4}}, {"a=2", "b=3", "c=4"}},
        {"(a & b) | (c & d)", {{2, -1}, {3, -1}, {5, -4}, {6, -4}, {1, 4}}, {"a=2", "b=3", "c=5", "d=6"}},
        {"a & ^b", {{1}, {-2}}, {"a=1", "b=2"}},
        {"a & ^a", {{1}, {-1}}, {"a=1"}},
        // The literal list of a disjunction is numbered as it is read,
        // interleaved with the auxiliaries, and its clause comes last.
        {"a | (b & c) | d", {{3, -2}, {4, -2}, {1, 2, 5}}, {"a=1", "b=3", "c=4", "d=5"}},
        // Every clause of the inner disjunction, its own included, is
        // weakened by the outer auxiliary, innermost auxiliary first.
        {"(x & (y | (z & w))) | v; ^y; ^w",
         {{2, -1}, {5, -4, -1}, {6, -4, -1}, {3, 4, -1}, {1, 7}, {-3}, {-6}},
         {"x=2", "y=3", "z=5", "w=6", "v=7"}},
        {"a | ^a", {{1, -1}}, {"a=1"}},
    };
    for (const Case& c : cases) {
        auto cnf = asCnf(parsed(c.formula));
        ASSERT_TRUE(cnf.ok()) << c.formula;
        EXPECT_EQ(cnf.value().clauses, c.clauses) << c.formula;
        EXPECT_EQ(reported(cnf.value().vars), c.vars) << c.formula;
    }
}

TEST(Cnf, ConstantsAndDirectCalls) {
    auto t = asCnf(Or({Var("a"), True}));
    ASSERT_TRUE(t.ok());
    EXPECT_TRUE(t.value().clauses.empty());
    auto f = asCnf(And({Var("a"), False}));
    ASSERT_TRUE(f.ok());
    EXPECT_EQ(f.value().clauses, (Clauses{{}}));
    EXPECT_EQ(f.value().vars.nbVars(), 0);

    // cnfRec translates what it is given: a constant under a conjunction
    // in a disjunction is kept as the rules say, not normalised away.
    Vars vars;
    auto clauses = cnfRec(Or({Literal(Name("a"), false, false), And({False, Literal(Name("b"), false, true)})}), vars);
    ASSERT_TRUE(clauses.ok());
    EXPECT_EQ(clauses.value(), (Clauses{{-2}, {-3, -2}, {1, 2}}));
}

TEST(Cnf, DummyFlagSeparatesVariablesOfTheSameName) {
    const Formula f = Or({Variable(Name("x"), true), Var("x")});
    auto cnf = asCnf(f);
    ASSERT_TRUE(cnf.ok());
    EXPECT_EQ(cnf.value().clauses, (Clauses{{1, 2}}));
    ASSERT_EQ(cnf.value().vars.reported().size(), 2u);
    EXPECT_TRUE(cnf.value().vars.reported()[0].dummy);
    EXPECT_FALSE(cnf.value().vars.reported()[1].dummy);
    // Distinct storage with equal text is one variable.
    auto same = asCnf(Or({Var("y"), Not(Var("y"))}));
    ASSERT_TRUE(same.ok());
    EXPECT_EQ(same.value().clauses, (Clauses{{1, -1}}));
}

TEST(Cnf, Limits) {
    CnfLimits limits;
    limits.maxVars = 3;
    EXPECT_TRUE(asCnf(parsed("a | b | c"), limits).ok());
    auto vars = asCnf(parsed("a | (b & c) | d"), limits);
    ASSERT_FALSE(vars.ok());
    EXPECT_EQ(vars.error().message, "formula needs more than 3 variables");

    limits = CnfLimits{};
    limits.maxLiterals = 6;  // two clauses of two literals: 2 + 1 each
    EXPECT_TRUE(asCnf(parsed("(a | b) & (c | d)"), limits).ok());
    auto lits = asCnf(parsed("(a | b) & (c | d) & e"), limits);
    ASSERT_FALSE(lits.ok());
    EXPECT_EQ(lits.error().message, "formula too large: its clauses need more than 6 literals");

    limits = CnfLimits{};
    limits.maxNormalFormSize = 4;
    auto nf = asCnf(parsed("(a | b) & (c | d)"), limits);
    ASSERT_FALSE(nf.ok());
    EXPECT_EQ(nf.error().message, "normal form too large: more than 4 nodes and operands");
}

// Equivalence chains grow about 2^k-fold; the limit stops them early.
TEST(Cnf, EquivalenceChainHitsTheLiteralLimit) {
    std::string text = "x0";
    for (int i = 1; i <= 30; ++i) text += " = x" + std::to_string(i);
    CnfLimits limits;
    limits.maxLiterals = 1 << 16;
    limits.maxNormalFormSize = 1 << 16;
    auto cnf = asCnf(parsed(text), limits);
    ASSERT_FALSE(cnf.ok());
}

std::optional<Assignment> solved(std::string_view text) {
    auto r = Solve(parsed(text));
    EXPECT_TRUE(r.ok());
    return r.ok() ? r.value() : std::nullopt;
}

TEST(Solve, SmallFormulas) {
    auto m = solved("a & ^b");
    ASSERT_TRUE(m);
    EXPECT_EQ(*m, (Assignment{{"a", true}, {"b", false}}));
    EXPECT_FALSE(solved("a & ^a"));
    EXPECT_FALSE(solved("{a, a}"));
    EXPECT_FALSE(solved("a & (a -> b) & ^b"));

    m = solved("(x & (y | (z & w))) | v; ^y; ^w");
    ASSERT_TRUE(m);
    EXPECT_TRUE(m->at("v"));
    EXPECT_FALSE(m->at("y"));
    EXPECT_FALSE(m->at("w"));
    EXPECT_EQ(m->size(), 5u);

    m = solved("(a & b) | (c & d)");
    ASSERT_TRUE(m);
    EXPECT_EQ(m->size(), 4u);
    EXPECT_TRUE(parsed("(a & b) | (c & d)").Eval(*m));

    m = solved("a | ^a");
    ASSERT_TRUE(m);
    EXPECT_EQ(m->size(), 1u);
}

TEST(Solve, ConstantNormalForms) {
    auto t = Solve(Or({Var("a"), True}));
    ASSERT_TRUE(t.ok());
    ASSERT_TRUE(t.value());
    EXPECT_TRUE(t.value()->empty());  // no literal, nothing to report
    auto f = Solve(And({Var("a"), False}));
    ASSERT_TRUE(f.ok());
    EXPECT_FALSE(f.value());
}

TEST(Solve, ExactlyOneSetsOfEverySize) {
    for (size_t n = 1; n <= 30; ++n) {
        std::vector<std::string> names;
        for (size_t i = 0; i < n; ++i) names.push_back("v" + std::to_string(i));
        const Formula f = Unique(names);
        auto r = Solve(f);
        ASSERT_TRUE(r.ok());
        ASSERT_TRUE(r.value()) << n;
        const Assignment& m = *r.value();
        EXPECT_TRUE(f.Eval(m)) << n;
        size_t nbTrue = 0, lines = 0, cols = 0, nbLines = 0, nbCols = 0;
        for (const auto& [name, value] : m) {
            if (name.starts_with("line-")) {
                ++nbLines;
                lines += value;
            } else if (name.starts_with("col-")) {
                ++nbCols;
                cols += value;
            } else {
                nbTrue += value;
            }
        }
        EXPECT_EQ(nbTrue, 1u) << n;
        if (n >= 5) {
            EXPECT_GE(nbLines, 2u) << n;
            // one line and one column of the top-level grid are true; nested
            // grids add their own, one true per set as well
            EXPECT_GE(lines, 1u) << n;
            EXPECT_GE(cols, 1u) << n;
        } else {
            EXPECT_EQ(nbLines + nbCols, 0u) << n;
        }
    }
    // A fixed member: forcing one excludes all the others.
    auto m = solved("{a, b, c, d, e, f, g}; e");
    ASSERT_TRUE(m);
    for (const char* v : {"a", "b", "c", "d", "f", "g"}) EXPECT_FALSE(m->at(v)) << v;
    EXPECT_FALSE(solved("{a, b, c, d, e, f, g}; e; g"));
    // A set keeps its meaning under a negation and in an equivalence: with
    // exactly one member true, "not exactly one" is false.
    EXPECT_FALSE(solved("^{a, b, c, d, e}; a; ^b; ^c; ^d; ^e"));
    EXPECT_FALSE(solved("({a, b, c, d, e} = x); ^x; a; ^b; ^c; ^d; ^e"));
    m = solved("^{a, b, c, d, e}; a; ^c; ^d; ^e");
    ASSERT_TRUE(m);
    EXPECT_TRUE(m->at("b"));
    EXPECT_FALSE(solved("{a, b, c, d, e, f, g}; ^a; ^b; ^c; ^d; ^e; ^f; ^g"));
}

}  // namespace
}  // namespace parvel::bf
