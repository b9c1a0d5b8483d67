// Literal coding, statuses, models and the Clause accessors the readers and
// the simplifications rely on.
#include "solver/types.h"

#include <gtest/gtest.h>

#include "model_helpers.h"
#include "solver/clause.h"

namespace parvel::solver {
namespace {

TEST(LitCoding, Coding) {
    struct Row {
        int dimacs;
        int32_t code;
    } rows[] = {
        {1, 0}, {-1, 1}, {3, 4}, {-3, 5}, {static_cast<int>(maxNbVars), static_cast<int32_t>((int64_t{1} << 31) - 4)}};
    for (const auto& r : rows) {
        const Lit l = IntToLit(r.dimacs);
        EXPECT_EQ(l.code(), r.code) << r.dimacs;
        EXPECT_EQ(l.Int(), r.dimacs) << r.dimacs;
        EXPECT_EQ(l.IsPositive(), r.dimacs > 0) << r.dimacs;
        EXPECT_EQ(l.Var().index(), std::abs(r.dimacs) - 1) << r.dimacs;
        EXPECT_EQ(l.Negation().Int(), -r.dimacs) << r.dimacs;
    }
    // The largest variable's negative literal is the largest code and
    // still fits a 32-bit Lit.
    EXPECT_EQ(IntToLit(-static_cast<int>(maxNbVars)).code(), INT32_MAX - 2);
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
    EXPECT_EQ(m.String(), "map[1:1 3:-2]");
    EXPECT_EQ(Model(2, 0).String(), "map[]");
}

TEST(ClauseRecord, CardinalityAndFlags) {
    auto plain = Clause::NewClause(testing::toLits({1, -3}));
    EXPECT_EQ(plain->Cardinality(), 1);
    EXPECT_EQ(plain->WeightSum(), 2);
    EXPECT_EQ(plain->Weight(1), 1);
    EXPECT_FALSE(plain->PseudoBoolean());
    EXPECT_EQ(plain->CNF(), "1 -3 0");

    auto learned = Clause::NewLearnedClause(testing::toLits({2, 4}));
    learned->setLbd(7);
    EXPECT_TRUE(learned->Learned());
    EXPECT_EQ(learned->lbd(), 7u);
    EXPECT_EQ(learned->Cardinality(), 1);
    learned->incLbd();
    EXPECT_EQ(learned->lbd(), 8u);

    // Only a learned clause counts as locked.
    plain->lock();
    EXPECT_FALSE(plain->isLocked());
    learned->lock();
    EXPECT_TRUE(learned->isLocked());
    learned->setLbd(3);
    EXPECT_TRUE(learned->isLocked());
    learned->unlock();
    EXPECT_FALSE(learned->isLocked());
    EXPECT_EQ(learned->lbdValue, learnedMask | 3u);

    EXPECT_EQ(Clause::NewClause({})->CNF(), "0");
}

TEST(ClauseRecord, PBConstraint) {
    auto c = Clause::NewPBClause(testing::toLits({1, 2, 3}), {1, 5, 3}, 3);
    EXPECT_EQ(testing::toInts(*c), (testing::IntClause{2, 3, 1}));
    EXPECT_EQ(c->Weight(0), 5);
    EXPECT_EQ(c->Weight(2), 1);
    EXPECT_EQ(c->Cardinality(), 3);
    EXPECT_EQ(c->WeightSum(), 9);

    c->swap(0, 2);
    EXPECT_EQ(testing::toInts(*c), (testing::IntClause{1, 3, 2}));
    EXPECT_EQ(c->Weight(0), 1);
    c->removeLit(0);  // the last literal takes its place, with its weight
    EXPECT_EQ(testing::toInts(*c), (testing::IntClause{2, 3}));
    EXPECT_EQ(c->Weight(0), 5);
    EXPECT_EQ(c->WeightSum(), 8);

    EXPECT_DEATH(Clause::NewPBClause(testing::toLits({1}), {}, 0), "Invalid cardinality value");
    EXPECT_DEATH(Clause::NewPBClause(testing::toLits({1}), {}, -2), "Invalid cardinality value");
}

TEST(ClauseRecord, UpdateCardinality) {
    struct Row {
        int64_t card, add, want;
    } rows[] = {{3, -1, 2}, {3, -5, 1}, {3, -2, 1}, {3, -3, 1}, {1, 2, 3}};
    for (const auto& r : rows) {
        auto pb = Clause::NewPBClause(testing::toLits({1, 2, 3, 4}), {}, r.card);
        pb->updateCardinality(r.add);
        EXPECT_EQ(pb->Cardinality(), r.want) << r.card << " " << r.add;
        EXPECT_EQ(pb->lbdValue, static_cast<uint32_t>(r.want - 1)) << r.card << " " << r.add;
    }
}

}  // namespace
}  // namespace parvel::solver
