// Normalisation of PB constraints and objectives, and their conversion into
// problem content.
#include "solver/pb.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

namespace parvel::solver {
namespace {

using V = std::vector<int64_t>;
// kMin is -kMax - 1, so its negation does not fit in 64 bits; several refusal rows rest on that.
constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
constexpr int64_t kMin = std::numeric_limits<int64_t>::min();

// Vectors are compared element by element, so the order of the terms is pinned as well as their
// content.
void expectConstr(const PBConstr& c, const V& lits, const V& weights, int64_t atLeast) {
    EXPECT_EQ(c.Lits, lits);
    EXPECT_EQ(c.Weights, weights);
    EXPECT_EQ(c.AtLeast, atLeast);
}

TEST(GtEq, NormalisesSignsAndDropsZeroTerms) {
    struct Row {
        const char* name;
        V lits, weights;
        int64_t n;
        V wantLits, wantWeights;
        int64_t want;
    };
    // A negative term is flipped with w*x = w + |w|*~x, which raises the bound by |w|. In the
    // first row -3*x2 becomes 3*~x2 - 3, so the bound goes from 1 to 4; in the fourth, two flips
    // take -3 to -3 + 1 + 2 = 0.
    const Row rows[] = {
        {"negative term moves to the bound", {1, 2}, {2, -3}, 1, {1, -2}, {2, 3}, 4},
        {"zero term goes, order kept", {1, 2, 3}, {1, 0, 2}, 2, {1, 3}, {1, 2}, 2},
        {"no weights: unchanged", {1, 2}, {}, 1, {1, 2}, {}, 1},
        {"negated literal with negative weight", {-1, 2, -3}, {-1, 0, -2}, -3, {1, 3}, {1, 2}, 0},
        {"all zero", {1, 2}, {0, 0}, 5, {}, {}, 5},
        {"degree above 2^30 is exact",
         {1, 2},
         {1LL << 40, 3},
         (1LL << 40) + 1,
         {1, 2},
         {1LL << 40, 3},
         (1LL << 40) + 1},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        auto c = GtEq(r.lits, r.weights, r.n);
        // Fatal, because the next line dereferences the result.
        ASSERT_TRUE(c.ok()) << c.error().message;
        expectConstr(*c, r.wantLits, r.wantWeights, r.want);
    }
    // Without weights each literal counts 1; below, the sum is taken after normalisation, 5 + 7
    // rather than 5 - 7.
    EXPECT_EQ(GtEq({1, 2}, {}, 1)->WeightSum(), 2);
    EXPECT_EQ(GtEq({1, 2}, {5, -7}, 0)->WeightSum(), 12);
}

// Unlike an overflow, which comes back as an error result, mismatched lengths end the process, so
// the call runs in a death test's child.
TEST(GtEq, LengthMismatchAborts) { EXPECT_DEATH(GtEq({1, 2}, {1, 1, 1}, 1), "not as many lits as weights"); }

TEST(GtEq, RefusesWhatLeavesTheRange) {
    struct Row {
        const char* name;
        V weights;
        int64_t n;
        const char* want;
    };
    // The limit applies to absolute weights: kMax and -1 add up to kMax - 1 as written but to kMax
    // + 1 once flipped. In the last row the weights are tiny, and flipping -1 pushes the bound
    // itself past kMax.
    const Row rows[] = {
        {"sum of weights", {kMax, 1}, 1, "the weights add up beyond the 64-bit range"},
        {"sum of absolute weights", {kMax, -1}, 1, "the weights add up beyond the 64-bit range"},
        {"weight that cannot be negated", {kMin, 1}, 1, "the weights add up beyond the 64-bit range"},
        {"bound", {-1, 1}, kMax, "the bound leaves the 64-bit range once normalised"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        auto c = GtEq({1, 2}, r.weights, r.n);
        ASSERT_FALSE(c.ok());
        EXPECT_EQ(c.error().message, r.want);
    }
    // The largest exact values still pass.
    auto c = GtEq({1, 2}, {kMax - 1, 1}, kMax);
    ASSERT_TRUE(c.ok());
    EXPECT_EQ(c->WeightSum(), kMax);
    // Flipping adds kMax - 5 to the bound of 5 and lands exactly on kMax. The constraint can't be
    // met, yet it is accepted: only the range matters here.
    auto d = GtEq({1}, {-(kMax - 5)}, 5);
    ASSERT_TRUE(d.ok());
    expectConstr(*d, {-1}, {kMax - 5}, kMax);
}

TEST(LtEqAndEq, RewriteAsAtLeast) {
    auto le = LtEq({1, 2}, {1, 1}, 1);
    ASSERT_TRUE(le.ok());
    expectConstr(*le, {-1, -2}, {1, 1}, 1);
    // 3*x1 - 2*x2 <= 0  <=>  3*~x1 - 2*~x2 >= 1  <=>  3*~x1 + 2*x2 >= 3.
    auto mixed = LtEq({1, 2}, {3, -2}, 0);
    ASSERT_TRUE(mixed.ok());
    expectConstr(*mixed, {-1, 2}, {3, 2}, 3);

    struct Row {
        int64_t n;
        std::vector<std::pair<V, int64_t>> want;  // literals and bound of each half (weights 1, 1)
    };
    // The ">=" half comes first, and a half that always holds is left out. For n = 0, x1 + x2 >= 0
    // is dropped and ~x1 + ~x2 >= 2 remains; for n = 1 both halves are needed.
    const Row rows[] = {
        {1, {{{1, 2}, 1}, {{-1, -2}, 1}}},
        {0, {{{-1, -2}, 2}}},
        {2, {{{1, 2}, 2}}},
        {3, {{{1, 2}, 3}}},  // the "<=" half always holds; the ">=" half is impossible
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.n);
        auto eq = Eq({1, 2}, {1, 1}, r.n);
        ASSERT_TRUE(eq.ok());
        ASSERT_EQ(eq->size(), r.want.size());
        for (size_t i = 0; i < r.want.size(); ++i) expectConstr((*eq)[i], r.want[i].first, {1, 1}, r.want[i].second);
    }
}

TEST(LtEqAndEq, RefuseWhatLeavesTheRange) {
    EXPECT_FALSE(LtEq({1, 2}, {kMax, kMax}, 0).ok());
    EXPECT_FALSE(LtEq({1}, {1}, kMin).ok());   // 1 - kMin
    EXPECT_FALSE(LtEq({1}, {-1}, kMin).ok());  // -1 - kMin fits, the flip of -1 does not
    // One above the refused bound: -1 - (kMin + 1) is kMax - 1, and the flip of -1 brings it to
    // exactly kMax.
    EXPECT_TRUE(LtEq({1}, {-1}, kMin + 1).ok());
    EXPECT_FALSE(Eq({1, 2}, {kMax, 1}, 3).ok());
}

TEST(AddToProblem, ConvertsByHowTightTheBoundIs) {
    {
        Problem pb;
        // The bound equals the weight sum, so every literal is forced and the constraint turns
        // into units.
        EXPECT_TRUE(addToProblem(pb, *GtEq({1, 2}, {1, 1}, 2)));
        EXPECT_TRUE(pb.Clauses.empty());
        ASSERT_EQ(pb.Units.size(), 2u);
        EXPECT_EQ(pb.Units[0], IntToLit(1));
        EXPECT_EQ(pb.Units[1], IntToLit(2));
    }
    {
        Problem pb;
        EXPECT_FALSE(addToProblem(pb, *GtEq({1, 2}, {1, 1}, 3)));
        EXPECT_EQ(pb.status, Unsat);
    }
    {
        Problem pb;
        // Terms are stored by descending weight, so x2 moves to the front and its weight moves
        // with it.
        EXPECT_TRUE(addToProblem(pb, *GtEq({1, 2}, {1, 2}, 2)));
        ASSERT_EQ(pb.Clauses.size(), 1u);
        const Clause& c = *pb.Clauses[0];
        ASSERT_TRUE(c.PseudoBoolean());
        ASSERT_EQ(c.Len(), 2);
        EXPECT_EQ(c.Get(0), IntToLit(2));
        EXPECT_EQ(c.Get(1), IntToLit(1));
        EXPECT_EQ(c.Weight(0), 2);
        EXPECT_EQ(c.Weight(1), 1);
        EXPECT_EQ(c.Cardinality(), 2);
    }
    {
        Problem pb;  // x1 - x2 >= -1 always holds
        // Flipping -x2 brings the bound to -1 + 1 = 0, so nothing is recorded and the status stays
        // open.
        EXPECT_TRUE(addToProblem(pb, *GtEq({1, 2}, {1, -1}, -1)));
        EXPECT_TRUE(pb.Clauses.empty());
        EXPECT_TRUE(pb.Units.empty());
        EXPECT_EQ(pb.status, Indet);
    }
    {
        Problem pb;  // a degree beyond 30 bits survives into the clause
        EXPECT_TRUE(addToProblem(pb, *GtEq({1, 2, 3}, {1LL << 50, 1LL << 50, 1}, (1LL << 50) + 1)));
        ASSERT_EQ(pb.Clauses.size(), 1u);
        EXPECT_EQ(pb.Clauses[0]->Cardinality(), (1LL << 50) + 1);
    }
}

TEST(NormaliseObjective, NegativeTermsBecomeOffset) {
    // -3*x1 is 3*~x1 - 3 and -2*~x2 is 2*x2 - 2, which gives the offset -5; the zero term on x3
    // disappears.
    auto obj = normaliseObjective({1, -2, 3, 4}, {-3, -2, 0, 5});
    ASSERT_TRUE(obj.ok());
    EXPECT_EQ(obj->lits, (V{-1, 2, 4}));
    EXPECT_EQ(obj->weights, (V{3, 2, 5}));
    EXPECT_EQ(obj->offset, -5);

    // Exhaustively: the normalised cost plus the offset is the written cost.
    const V lits = {1, -2, 3, -1};
    // x1 occurs in both polarities, so the check compares costs and not the form of the terms.
    const V weights = {-4, 7, -1, 2};
    auto n = normaliseObjective(lits, weights);
    ASSERT_TRUE(n.ok());
    auto value = [](const V& ls, const V& ws, unsigned bits) {
        int64_t s = 0;
        for (size_t i = 0; i < ls.size(); ++i) {
            const int64_t v = ls[i] > 0 ? ls[i] : -ls[i];
            // Bit v - 1 holds the value of variable v, so the eight values of bits below cover all
            // assignments of three variables.
            const bool isTrue = ((bits >> (v - 1)) & 1) != 0;
            if (isTrue == (ls[i] > 0)) s += ws[i];
        }
        return s;
    };
    for (unsigned bits = 0; bits < 8; ++bits) {
        EXPECT_EQ(value(n->lits, n->weights, bits) + n->offset, value(lits, weights, bits)) << bits;
    }

    // Absolute weights must fit here too: kMax + 1 does not, nor does the negation of kMin, while
    // kMin + 1 negates to kMax.
    EXPECT_FALSE(normaliseObjective({1, 2}, {kMax, -1}).ok());
    EXPECT_FALSE(normaliseObjective({1}, {kMin}).ok());
    auto big = normaliseObjective({1}, {kMin + 1});
    ASSERT_TRUE(big.ok());
    EXPECT_EQ(big->offset, kMin + 1);
}

}  // namespace
}  // namespace parvel::solver
