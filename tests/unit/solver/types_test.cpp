// Literal coding, statuses and models as text.
#include "solver/types.h"

#include <gtest/gtest.h>

namespace parvel::solver {
namespace {

// Checks the conversions at the edges of the solver: signed DIMACS integers to literal codes and
// back, up to the largest variable, and the text forms of statuses and models.
TEST(LitCoding, Coding) {
    struct Row {
        int dimacs;
        int32_t code;
    } rows[] = {
        {1, 0}, {-1, 1}, {3, 4}, {-3, 5}, {static_cast<int>(maxNbVars), static_cast<int32_t>((int64_t{1} << 31) - 4)}};
    for (const auto& r : rows) {
        const Lit l = IntToLit(r.dimacs);
        // The code is 2 * (|x| - 1), plus 1 for a negative literal: -3 gives 2 * 2 + 1 = 5.
        EXPECT_EQ(l.code(), r.code) << r.dimacs;
        EXPECT_EQ(l.Int(), r.dimacs) << r.dimacs;
        EXPECT_EQ(l.IsPositive(), r.dimacs > 0) << r.dimacs;
        EXPECT_EQ(l.Var().index(), std::abs(r.dimacs) - 1) << r.dimacs;
        EXPECT_EQ(l.Negation().Int(), -r.dimacs) << r.dimacs;
    }
    // The largest variable's negative literal is the largest code and
    // still fits a 32-bit Lit.
    EXPECT_EQ(IntToLit(-static_cast<int>(maxNbVars)).code(), INT32_MAX - 2);
    // True asks for the negative literal: variable 2 is x3, so code 5 is -3.
    EXPECT_EQ(Var(2).SignedLit(true).code(), 5);
    EXPECT_EQ(Var(2).SignedLit(false).code(), 4);
    EXPECT_EQ(Lit(4).Negation().code(), 5);
}

TEST(StatusText, String) {
    EXPECT_EQ(String(Indet), "INDETERMINATE");
    EXPECT_EQ(String(Sat), "SAT");
    EXPECT_EQ(String(Unsat), "UNSAT");
    EXPECT_EQ(String(Status::Unit), "UNIT");
    EXPECT_EQ(String(Status::Many), "MANY");
    EXPECT_DEATH(String(static_cast<Status>(7)), "invalid status");
}

TEST(ModelText, String) {
    Model m(4, 0);
    m[0] = 1;
    m[2] = -2;
    // Keys are index + 1, and zero entries are left out: m[2] = -2 prints as 3:-2.
    EXPECT_EQ(m.String(), "map[1:1 3:-2]");
    EXPECT_EQ(Model(2, 0).String(), "map[]");
}

}  // namespace
}  // namespace parvel::solver
