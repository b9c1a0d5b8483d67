// The exactly-one encodings: their printed form for small sets, the grid
// shapes, the auxiliary names (also of different sets that join to the same
// text), and the size estimate of those names.
#include "bf/unique.h"

#include <gtest/gtest.h>

#include <map>
#include <set>

#include "bf/cnf.h"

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
                                 eq(c0, "or(a, d)") + ", " + eq(c1, "or(b, e)") + ", " + eq(c2, "or(c)") + ", and(or(" +
                                 l0 + ", " + l1 + "), or(not(" + l0 + "), not(" + l1 + "))), " + "and(or(" + c0 + ", " +
                                 c1 + ", " + c2 + "), or(not(" + c0 + "), not(" + c1 + ")), or(not(" + c0 + "), not(" +
                                 c2 + ")), or(not(" + c1 + "), not(" + c2 + "))))";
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
        {5, {3, 2}, 3},           {7, {3, 3, 1}, 3},
        {10, {4, 4, 2}, 4},       {13, {4, 4, 4, 1}, 4},
        {17, {5, 5, 5, 2}, 5},    {25, {5, 5, 5, 5, 5}, 5},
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

// Whether f holds with every name of `values` fixed to its value.
bool satisfiableWith(const Formula& f, const std::vector<std::pair<std::string, bool>>& values) {
    std::vector<Formula> all{f};
    for (const auto& [name, value] : values) all.push_back(value ? Var(name) : Not(Var(name)));
    auto r = Solve(And(std::move(all)));
    EXPECT_TRUE(r.ok());
    return r.ok() && r.value().has_value();
}

bool disjoint(const std::set<std::string>& a, const std::set<std::string>& b) {
    for (const std::string& x : a) {
        if (b.contains(x)) return false;
    }
    return true;
}

// Sets whose names join to the same text are different constraints: each
// gets auxiliaries of its own, the first one met keeping the joined names,
// and their conjunction holds exactly when every set has one true member.
TEST(SetNames, SetsThatJoinToTheSameText) {
    const std::vector<std::vector<std::vector<std::string>>> groups = {
        {{"1e-5", "b", "c", "d", "e"}, {"1e", "5", "b", "c", "d", "e"}},
        {{"0x1p-2", "b", "c", "d", "e"}, {"0x1p", "2", "b", "c", "d", "e"}},
        {{"1e", "5", "b", "c", "d", "e"}, {"1e-5", "b", "c", "d", "e"}},
        // a "-" name joins as three "-"
        {{"1e-5", "-", "a", "b", "c"}, {"1e", "5", "-", "a", "b", "c"}},
        {{"a-b", "c", "d", "e", "f"},
         {"a", "b-c", "d", "e", "f"},
         {"a", "b", "c", "d", "e-f"},
         {"a", "b", "c", "d", "e", "f"}},
    };
    for (const auto& group : groups) {
        SetNames setNames;
        std::vector<Formula> sets;
        std::vector<std::set<std::string>> aux;
        for (const auto& names : group) {
            sets.push_back(Unique(names, &setNames));
            auxNames(sets.back(), aux.emplace_back());
        }
        std::set<std::string> joinedAux;
        auxNames(Unique(group[0]), joinedAux);
        EXPECT_EQ(aux[0], joinedAux) << group[0][0];
        for (size_t i = 0; i < group.size(); ++i) {
            if (i > 0) {
                EXPECT_TRUE(aux[i].contains("line-0-#" + std::to_string(i))) << group[i][0];
            }
            for (size_t j = 0; j < i; ++j) EXPECT_TRUE(disjoint(aux[i], aux[j])) << group[i][0] << " " << j;
        }
        // The same set again shares the names it got the first time.
        for (size_t i = 0; i < group.size(); ++i) EXPECT_EQ(Unique(group[i], &setNames).String(), sets[i].String());

        std::set<std::string> distinct;
        for (const auto& names : group) distinct.insert(names.begin(), names.end());
        const std::vector<std::string> users(distinct.begin(), distinct.end());
        const Formula all = And(sets);
        for (uint32_t bits = 0; bits < (1u << users.size()); ++bits) {
            std::vector<std::pair<std::string, bool>> values;
            std::map<std::string, bool> value;
            for (size_t k = 0; k < users.size(); ++k) {
                values.emplace_back(users[k], (bits >> k) & 1);
                value[users[k]] = (bits >> k) & 1;
            }
            bool expected = true;
            for (const auto& names : group) {
                size_t nbTrue = 0;
                for (const std::string& n : names) nbTrue += value[n];
                expected = expected && nbTrue == 1;
            }
            EXPECT_EQ(satisfiableWith(all, values), expected) << group[0][0] << " bits " << bits;
        }
    }
}

// A set of user variables that bear the names of another set's line
// variables joins to the text of that set's nested line set; the flags tell
// the two apart, whichever comes first.
TEST(SetNames, UserSetThatJoinsLikeANestedSet) {
    const std::vector<std::string> big = names(21);  // 5 x 5, so the 5 lines are a grid again
    std::string full;
    for (const std::string& n : big) full += (full.empty() ? "" : "-") + n;
    std::vector<std::string> lineNames;
    for (int r = 0; r < 5; ++r) lineNames.push_back("line-" + std::to_string(r) + "-" + full);
    for (bool bigFirst : {false, true}) {
        SetNames setNames;
        Formula a, b;
        if (bigFirst) a = Unique(big, &setNames);
        b = Unique(lineNames, &setNames);
        if (!bigFirst) a = Unique(big, &setNames);
        std::set<std::string> auxA, auxB;
        auxNames(a, auxA);
        auxNames(b, auxB);
        EXPECT_TRUE(disjoint(auxA, auxB)) << bigFirst;
        const Formula both = And({a, b});
        for (size_t i = 0; i < big.size(); i += 3) {
            for (size_t j = 0; j < lineNames.size(); ++j) {
                std::vector<std::pair<std::string, bool>> values;
                for (size_t k = 0; k < big.size(); ++k) values.emplace_back(big[k], k == i);
                for (size_t k = 0; k < lineNames.size(); ++k) values.emplace_back(lineNames[k], k == j);
                EXPECT_TRUE(satisfiableWith(both, values)) << bigFirst << " " << i << " " << j;
                values[big.size() + (j + 1) % lineNames.size()].second = true;
                EXPECT_FALSE(satisfiableWith(both, values)) << bigFirst << " " << i << " " << j;
            }
        }
    }
}

// Sets that join to different texts keep the joined names, once per set.
TEST(SetNames, DistinctSetsKeepTheirJoinedNames) {
    SetNames setNames;
    for (const auto& ns : {names(5), names(6), names(5), names(30), names(6)}) {
        EXPECT_EQ(Unique(ns, &setNames).String(), Unique(ns).String()) << ns.size();
    }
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
