// Formula construction, printing, normal form and evaluation, including
// trees far deeper than any call stack could walk.
#include "bf/formula.h"

#include <gtest/gtest.h>

namespace parvel::bf {
namespace {

const Formula a = Var("a"), b = Var("b"), c = Var("c"), d = Var("d");

TEST(Formula, PrintsEveryKind) {
    struct Case {
        Formula f;
        const char* text;
    };
    const Case cases[] = {
        {a, "a"},
        {Literal(Name("a"), false, true), "not(a)"},
        {Literal(Name("a"), false, false), "a"},
        {Not(a), "not(a)"},
        {And({}), "and()"},
        {Or({}), "or()"},
        {And({a, Or({b, Not(c)})}), "and(a, or(b, not(c)))"},
        {True, "\u22a4"},
        {False, "\u22a5"},
        {Implies(a, b), "or(not(a), b)"},
        {Eq(a, b), "and(or(not(a), b), or(a, not(b)))"},
        {Var("x y\"z"), "x y\"z"},  // names are printed unchanged
    };
    for (const Case& c : cases) EXPECT_EQ(c.f.String(), c.text);
}

TEST(Formula, NormalForm) {
    struct Case {
        Formula f;
        const char* nnf;
    };
    const Case cases[] = {
        {Not(Not(a)), "a"},
        {Not(Not(Not(a))), "not(a)"},
        {Not(And({a, Or({b, c})})), "or(not(a), and(not(b), not(c)))"},
        {Not(And({a, And({b, c})})), "or(not(a), not(b), not(c))"},
        {And({a, Or({b, Or({c, d})})}), "and(a, or(b, c, d))"},
        {And({a, True}), "a"},
        {And({a, False}), "\u22a5"},
        {Or({a, True}), "\u22a4"},
        {Or({False, a}), "a"},
        {And({}), "\u22a4"},
        {And({True, True}), "\u22a4"},
        {Or({}), "\u22a5"},
        {Or({False, Not(True)}), "\u22a5"},
        {Not(True), "\u22a5"},
        {Not(False), "\u22a4"},
        {And({a, a}), "and(a, a)"},
        {Or({a, Not(a)}), "or(a, not(a))"},
        {Not(Literal(Name("a"), false, true)), "a"},
        {Not(Or({a, Not(b)})), "and(not(a), b)"},
        // An `or` left with one conjunction is that conjunction, and it
        // flattens into the `and` above it.
        {And({a, Or({And({b, c}), False})}), "and(a, b, c)"},
        // A constant absorbs a whole flattened list, from inside a nested chain.
        {And({a, And({b, And({c, False})}), d}), "\u22a5"},
        {Or({a, And({b, Or({c, True})})}), "or(a, b)"},
        {Not(Eq(a, b)), "or(and(a, not(b)), and(not(a), b))"},
        {Implies(Not(a), Or({b, And({c, d})})), "or(a, b, and(c, d))"},
    };
    for (const Case& c : cases) EXPECT_EQ(c.f.nnf().String(), c.nnf) << c.f.String();
}

TEST(Formula, NormalFormOfALiteralIsAnEqualLiteral) {
    const Formula lit = Literal(Name("x"), true, true);
    const Formula nf = lit.nnf();
    ASSERT_EQ(nf.kind(), Kind::Lit);
    EXPECT_EQ(nf.name(), "x");
    EXPECT_TRUE(nf.dummy());
    EXPECT_TRUE(nf.isSigned());
    const Formula neg = Not(lit).nnf();
    EXPECT_TRUE(neg.dummy());
    EXPECT_FALSE(neg.isSigned());
}

TEST(Formula, NormalFormSizeLimit) {
    // and(or(a, b), or(c, d)): 4 literals, two ors of 2, one and of 2 = 13.
    const Formula f = And({Or({a, b}), Or({c, d})});
    EXPECT_TRUE(normalForm(f, 13).ok());
    auto tooBig = normalForm(f, 12);
    ASSERT_FALSE(tooBig.ok());
    EXPECT_EQ(tooBig.error().message, "normal form too large: more than 12 nodes and operands");
}

TEST(Formula, Eval) {
    const Assignment m = {{"a", true}, {"b", false}};
    struct Case {
        Formula f;
        bool value;
    };
    const Case cases[] = {
        {a, true},
        {b, false},
        {c, false},  // absent names are false
        {Not(b), true},
        {Literal(Name("a"), false, true), false},
        {Literal(Name("a"), true, false), true},  // looked up by name alone
        {And({}), true},
        {Or({}), false},
        {And({a, Not(b)}), true},
        {And({a, b}), false},
        {Or({b, c, a}), true},
        {Eq(a, b), false},
        {Eq(b, c), true},
        {Implies(a, b), false},
        {Implies(b, a), true},
        {True, true},
        {False, false},
    };
    for (const Case& c : cases) EXPECT_EQ(c.f.Eval(m), c.value) << c.f.String();
}

TEST(Formula, SharedNodesOutliveTheirParents) {
    Formula shared = And({a, b});
    Formula eq = Eq(shared, c);
    shared = Formula();
    EXPECT_EQ(eq.String(), "and(or(not(and(a, b)), c), or(and(a, b), not(c)))");
    const Formula left = eq.operands()[0];
    eq = Formula();
    EXPECT_EQ(left.String(), "or(not(and(a, b)), c)");
}

// Right-nested chains as the parser builds them: n levels deep.
Formula chain(size_t n, bool conj) {
    Formula f = Var("x" + std::to_string(n));
    for (size_t i = n; i-- > 0;) {
        Formula x = Var("x" + std::to_string(i));
        f = conj ? And({x, f}) : Or({Not(x), f});
    }
    return f;
}

TEST(Formula, DeepChains) {
    // Far deeper than a recursive walk survives on an 8 MiB stack; the
    // end-to-end test goes to a million through the binary.
    const size_t n = 300000;
    {
        Formula f = chain(n, true);
        const Formula nf = f.nnf();
        ASSERT_EQ(nf.kind(), Kind::And);
        EXPECT_EQ(nf.operands().size(), n + 1);
        EXPECT_EQ(nf.operands()[n].name(), "x" + std::to_string(n));
        Assignment all;
        for (size_t i = 0; i <= n; ++i) all["x" + std::to_string(i)] = true;
        EXPECT_TRUE(f.Eval(all));
        all["x" + std::to_string(n - 1)] = false;
        EXPECT_FALSE(f.Eval(all));
        const std::string text = f.String();
        EXPECT_EQ(text.substr(0, 16), "and(x0, and(x1, ");
        EXPECT_EQ(text.substr(text.size() - 3), ")))");
    }
    {
        // Negations pushed through a million levels: not of a chain of ors.
        Formula f = Not(chain(n, false));
        const Formula nf = f.nnf();
        ASSERT_EQ(nf.kind(), Kind::And);
        EXPECT_EQ(nf.operands().size(), n + 1);
        EXPECT_EQ(nf.operands()[0].String(), "x0");
        EXPECT_EQ(nf.operands()[n].String(), "not(x" + std::to_string(n) + ")");
    }
    {
        Formula f = a;
        for (size_t i = 0; i < n; ++i) f = Not(f);
        EXPECT_EQ(f.nnf().String(), "a");
        EXPECT_TRUE(f.Eval({{"a", true}}));
    }
    // Leaving the scopes released every tree without recursion.
}

}  // namespace
}  // namespace parvel::bf
