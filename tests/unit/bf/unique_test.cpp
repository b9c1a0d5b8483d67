// The exactly-one encodings: their printed form for small sets, the grid
// shapes, the auxiliary names, and the size estimate of those names.
#include <gtest/gtest.h>

#include <set>

#include "bf/unique.h"

namespace parvel::bf {
namespace {

std::vector<std::string> names(size_t n) {
    std::vector<std::string> out;
    for (size_t i = 0; i < n; ++i) out.push_back("v" + std::to_string(i));
    return out;
}

TEST(Unique, PairwiseEncodings) {
    EXPECT_EQ(Unique({}).String(), "and(or())");
    EXPECT_EQ(Unique({}).nnf().String(), "\u22a5");
    EXPECT_EQ(Unique({"a"}).String(), "and(or(a))");
    EXPECT_EQ(Unique({"a"}).nnf().String(), "a");
    EXPECT_EQ(Unique({"a", "b"}).String(), "and(or(a, b), or(not(a), not(b)))");
    EXPECT_EQ(Unique({"a", "b", "c", "d"}).String(),
              "and(or(a, b, c, d), or(not(a), not(b)), or(not(a), not(c)), or(not(a), not(d)), "
              "or(not(b), not(c)), or(not(b), not(d)), or(not(c), not(d)))");
}

TEST(Unique, GridOfFive) {
    const std::string l0 = "line-0-a-b-c-d-e", l1 = "line-1-a-b-c-d-e";
    const std::string c0 = "col-0-a-b-c-d-e", c1 = "col-1-a-b-c-d-e", c2 = "col-2-a-b-c-d-e";
    auto eq = [](const std::string& x, const std::string& y) {
        return "and(or(not(" + x + "), " + y + "), or(" + x + ", not(" + y + ")))";
    };
    const std::string expected = "and(" + eq(l0, "or(a, b, c)") + ", " + eq(l1, "or(d, e)") + ", " +
                                 eq(c0, "or(a, d)") + ", " + eq(c1, "or(b, e)") + ", " + eq(c2, "or(c)") +
                                 ", and(or(" + l0 + ", " + l1 + "), or(not(" + l0 + "), not(" + l1 + "))), " +
                                 "and(or(" + c0 + ", " + c1 + ", " + c2 + "), or(not(" + c0 + "), not(" + c1 +
                                 ")), or(not(" + c0 + "), not(" + c2 + ")), or(not(" + c1 + "), not(" + c2 + "))))";
    const Formula f = Unique({"a", "b", "c", "d", "e"});
    EXPECT_EQ(f.String(), expected);
    // The auxiliaries are flagged, the user's variables are not.
    const Formula line0 = f.operands()[0].operands()[0].operands()[0].operands()[0];
    ASSERT_EQ(line0.kind(), Kind::Variable);
    EXPECT_EQ(line0.name(), l0);
    EXPECT_TRUE(line0.dummy());
    const Formula va = f.operands()[0].operands()[0].operands()[1].operands()[0];
    EXPECT_EQ(va.name(), "a");
    EXPECT_FALSE(va.dummy());
}

TEST(Unique, GridShapes) {
    struct Case {
        size_t n;
        std::vector<size_t> lineSizes;
        size_t nbCols;
    };
    const Case cases[] = {
        {5, {3, 2}, 3},          {7, {3, 3, 1}, 3},      {10, {4, 4, 2}, 4},
        {13, {4, 4, 4, 1}, 4},   {17, {5, 5, 5, 2}, 5},  {25, {5, 5, 5, 5, 5}, 5},
        {30, {6, 6, 6, 6, 6}, 6}, {100, std::vector<size_t>(10, 10), 10},
    };
    for (const Case& c : cases) {
        const Formula f = Unique(names(c.n));
        const size_t nbLines = c.lineSizes.size();
        // lines, then columns, then the two nested constraints
        ASSERT_EQ(f.operands().size(), nbLines + c.nbCols + 2) << c.n;
        for (size_t r = 0; r < nbLines; ++r) {
            const Formula line = f.operands()[r].operands()[0].operands()[1];  // or(members)
            ASSERT_EQ(line.kind(), Kind::Or);
            EXPECT_EQ(line.operands().size(), c.lineSizes[r]) << "n=" << c.n << " line " << r;
        }
        size_t members = 0;
        for (size_t k = 0; k < c.nbCols; ++k) {
            const Formula col = f.operands()[nbLines + k].operands()[0].operands()[1];
            EXPECT_GE(col.operands().size(), 1u);
            members += col.operands().size();
            // the first member of column k is the variable at place k
            EXPECT_EQ(col.operands()[0].name(), "v" + std::to_string(k));
        }
        EXPECT_EQ(members, c.n);
    }
}

// Collects the distinct names of auxiliary variables in a formula.
void auxNames(const Formula& f, std::set<std::string>& out) {
    if (f.kind() == Kind::Variable) {
        if (f.dummy()) out.insert(std::string(f.name()));
        return;
    }
    for (const Formula& op : f.operands()) auxNames(op, out);
}

TEST(Unique, NameBytesMatchTheNamesBuilt) {
    for (size_t n : {0, 4, 5, 17, 30, 100, 257, 1000}) {
        const std::vector<std::string> ns = names(n);
        uint64_t joined = 0;
        for (size_t i = 0; i < n; ++i) joined += ns[i].size() + (i ? 1 : 0);
        std::set<std::string> aux;
        auxNames(Unique(ns), aux);
        uint64_t bytes = 0;
        for (const std::string& s : aux) bytes += s.size();
        EXPECT_EQ(uniqueNameBytes(n, joined), bytes) << n;
    }
    // Grows much faster than the set, and saturates instead of wrapping.
    EXPECT_GT(uniqueNameBytes(100000, 700000), uint64_t{10} << 30);
    EXPECT_EQ(uniqueNameBytes(uint64_t{1} << 40, uint64_t{1} << 62), UINT64_MAX);
}

}  // namespace
}  // namespace parvel::bf
