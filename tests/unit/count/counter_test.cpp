// The component counter against truth tables, with every technique on and
// each one off, with a cache and a key store too small to hold anything;
// exact counts far past 64 bits; problems as the readers hand them over.
#include "count/counter.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "count/formula.h"
#include "count_helpers.h"
#include "formats/dimacs.h"
#include "formats/opb.h"
#include "platform/input.h"

namespace parvel::count {
namespace {

using testing::bruteForce;
using testing::build;
using testing::clause;
using testing::Row;

struct Variant {
    const char* name;
    Options options;
};

// The defaults with one change.
template <typename Change>
Options with(Change change) {
    Options o;
    change(o);
    return o;
}

std::vector<Variant> variants() {
    return {
        {"default", Options{}},
        {"no cache", with([](Options& o) { o.cache = false; })},
        {"no learning", with([](Options& o) { o.learning = false; })},
        {"no preprocessing", with([](Options& o) { o.preprocess = false; })},
        {"no decomposition", with([](Options& o) { o.decomposition = false; })},
        {"no truth tables", with([](Options& o) { o.tables = false; })},
        {"no refutation by the engine", with([](Options& o) { o.refute = false; })},
        {"tiny cache and key store", with([](Options& o) {
             o.cacheBytes = 600;    // a few entries at most: eviction all the time
             o.keyBudgetWords = 8;  // keys rebuilt on demand
         })},
    };
}

// The count with x1 true plus the count with x1 false: what any count of
// `rows` must equal.
BigCount countOnBothSidesOfX1(int nbVars, const std::vector<Row>& rows) {
    std::vector<Row> pos = rows;
    std::vector<Row> neg = rows;
    pos.push_back(clause({1}));
    neg.push_back(clause({-1}));
    BigCount sum = Count(build(nbVars, pos));
    sum.add(Count(build(nbVars, neg)));
    return sum;
}

std::string countOf(int nbVars, const std::vector<Row>& rows, const Options& o = {}) {
    return Count(build(nbVars, rows), o).String();
}

TEST(Counter, RandomFormulasAgainstTruthTables) {
    std::mt19937 rng(20261222);
    const std::vector<Variant> vs = variants();
    for (int round = 0; round < 400; ++round) {
        const bool pb = round % 3 == 2;
        const int n = 1 + static_cast<int>(rng() % 14);
        const int m = static_cast<int>(rng() % static_cast<unsigned>(3 * n + 2));
        const std::vector<Row> rows = testing::randomRows(rng, n, m, pb);
        const std::string want = std::to_string(bruteForce(n, rows));
        for (const Variant& v : vs) {
            ASSERT_EQ(countOf(n, rows, v.options), want) << "round " << round << ", " << v.name;
        }
    }
}

// Formulas where the search meets many conflicts and learns: dense random
// 3-clauses around the threshold, pigeons in holes with a spare hole, and
// exactly-one rows with forbidden cells; 16 to 20 variables.
TEST(Counter, ConflictHeavyFormulasAgainstTruthTables) {
    std::mt19937 rng(77);
    const std::vector<Variant> vs = variants();
    for (int round = 0; round < 40; ++round) {
        std::vector<Row> rows;
        int n = 0;
        if (round % 3 == 0) {
            n = 16 + static_cast<int>(rng() % 5);
            for (int i = 0; i < 4 * n; ++i) {
                rows.push_back(
                    clause({testing::randomLit(rng, n), testing::randomLit(rng, n), testing::randomLit(rng, n)}));
            }
        } else if (round % 3 == 1) {
            const int holes = 4;
            const int pigeons = 4;
            n = holes * pigeons;
            auto x = [&](int p, int h) { return p * holes + h + 1; };
            for (int p = 0; p < pigeons; ++p) {
                std::vector<int> any;
                for (int h = 0; h < holes; ++h) any.push_back(x(p, h));
                rows.push_back(clause(any));
            }
            for (int h = 0; h < holes; ++h) {
                for (int p = 0; p < pigeons; ++p) {
                    for (int q = p + 1; q < pigeons; ++q) rows.push_back(clause({-x(p, h), -x(q, h)}));
                }
            }
            for (int k = 0; k < static_cast<int>(rng() % 4); ++k)
                rows.push_back(clause({-(1 + static_cast<int>(rng() % 16))}));
        } else {
            const int r = 4 + static_cast<int>(rng() % 2);
            const int c = 4;
            n = r * c;
            for (int i = 0; i < r; ++i) {
                Row eq;
                for (int j = 0; j < c; ++j) {
                    eq.lits.push_back(i * c + j + 1);
                    eq.weights.push_back(1);
                }
                eq.degree = 1;
                rows.push_back(eq);
                Row atMost = eq;  // at most one: the negations, at least c - 1
                for (int& l : atMost.lits) l = -l;
                atMost.degree = c - 1;
                atMost.weights.assign(atMost.lits.size(), 1);
                rows.push_back(atMost);
            }
            for (int k = 0; k < 2 * n; ++k)
                rows.push_back(clause({testing::randomLit(rng, n), testing::randomLit(rng, n)}));
        }
        const std::string want = std::to_string(bruteForce(n, rows));
        for (const Variant& v : vs) {
            ASSERT_EQ(countOf(n, rows, v.options), want) << "round " << round << ", " << v.name;
        }
    }
}

// Choices among alternatives: n queens (known counts) and rows of at least
// four cells with at most one per row and column and random exclusions
// (truth tables). The decisions follow the tightest row and the learned
// clauses shrink back to the decisions that caused them: both must keep
// the count.
TEST(Counter, RowsOfAlternativesAgainstKnownCounts) {
    auto queens = [](int n) {
        std::vector<Row> rows;
        auto v = [n](int r, int c) { return r * n + c + 1; };
        for (int r = 0; r < n; ++r) {
            std::vector<int> any;
            for (int c = 0; c < n; ++c) any.push_back(v(r, c));
            rows.push_back(clause(any));
        }
        for (int a = 0; a < n * n; ++a) {
            for (int b = a + 1; b < n * n; ++b) {
                const int r1 = a / n, c1 = a % n, r2 = b / n, c2 = b % n;
                if (r1 == r2 || c1 == c2 || std::abs(r1 - r2) == std::abs(c1 - c2))
                    rows.push_back(clause({-(a + 1), -(b + 1)}));
            }
        }
        return rows;
    };
    const std::vector<Variant> vs = variants();
    const uint64_t known[] = {1, 0, 0, 2, 10, 4, 40, 92, 352};
    for (int n = 4; n <= 9; ++n) {
        Stats st;
        EXPECT_EQ(Count(build(n * n, queens(n)), Options{}, &st).String(), std::to_string(known[n - 1])) << n;
        if (n >= 6) {
            EXPECT_GT(st.conflicts, 0u) << n;
        }
        for (const Variant& v : vs) {
            EXPECT_EQ(countOf(n * n, queens(n), v.options), std::to_string(known[n - 1])) << n << ", " << v.name;
        }
    }
    std::mt19937 rng(4242);
    for (int round = 0; round < 60; ++round) {
        const int r = 3 + static_cast<int>(rng() % 2);
        const int c = 4 + static_cast<int>(rng() % 2);
        const int n = r * c;
        auto x = [c](int i, int j) { return i * c + j + 1; };
        std::vector<Row> rows;
        for (int i = 0; i < r; ++i) {
            std::vector<int> any;
            for (int j = 0; j < c; ++j) any.push_back(x(i, j));
            rows.push_back(clause(any));
            for (int j = 0; j < c; ++j) {
                for (int k = j + 1; k < c; ++k) rows.push_back(clause({-x(i, j), -x(i, k)}));
            }
        }
        for (int j = 0; j < c; ++j) {
            for (int i = 0; i < r; ++i) {
                for (int k = i + 1; k < r; ++k) {
                    if (rng() % 2 == 0) rows.push_back(clause({-x(i, j), -x(k, j)}));
                }
            }
        }
        for (int k = 0; k < n; ++k) {
            const int a = 1 + static_cast<int>(rng() % static_cast<unsigned>(n));
            const int b = 1 + static_cast<int>(rng() % static_cast<unsigned>(n));
            if (a != b) rows.push_back(clause({-a, -b}));
        }
        const std::string want = std::to_string(bruteForce(n, rows));
        for (const Variant& v : vs) ASSERT_EQ(countOf(n, rows, v.options), want) << "round " << round << ", " << v.name;
    }
}

// Chains and cycles, whose decompositions are cut in the middle rather
// than swept from one end: independent sets of a path (Fibonacci numbers)
// and of a cycle (Lucas numbers), an implication chain (n + 1 models), and
// a path of implications with a branch hanging off every fourth variable.
TEST(Counter, ChainsAndCyclesAgainstClosedForms) {
    auto fib = [](int k) {  // F(0) = 0, F(1) = 1
        BigCount a;
        BigCount b(1);
        for (int i = 0; i < k; ++i) {
            BigCount next = a;
            next.add(b);
            a = std::move(b);
            b = std::move(next);
        }
        return a;
    };
    const std::vector<Variant> vs = variants();
    for (int n : {5, 64, 301}) {
        std::vector<Row> path;
        for (int i = 1; i < n; ++i) path.push_back(clause({-i, -(i + 1)}));
        std::vector<Row> cycle = path;
        cycle.push_back(clause({-1, -n}));
        BigCount lucas = fib(n - 1);
        lucas.add(fib(n + 1));
        std::vector<Row> implies;
        for (int i = 1; i < n; ++i) implies.push_back(clause({-i, i + 1}));
        for (const Variant& v : vs) {
            EXPECT_EQ(countOf(n, path, v.options), fib(n + 2).String()) << n << ", " << v.name;
            EXPECT_EQ(countOf(n, cycle, v.options), lucas.String()) << n << ", " << v.name;
            EXPECT_EQ(countOf(n, implies, v.options), std::to_string(n + 1)) << n << ", " << v.name;
        }
    }
    // x1 -> x2 -> ... -> x40, and each x(4k) -> y_k -> z_k beside: a model
    // is a threshold t on the chain (41 of them) and, per branch whose root
    // is false, one of the 3 models of y -> z (else y and z are true).
    std::vector<Row> tree;
    for (int i = 1; i < 40; ++i) tree.push_back(clause({-i, i + 1}));
    for (int k = 1; k <= 10; ++k) {
        const int y = 40 + 2 * k - 1;
        tree.push_back(clause({-(4 * k), y}));
        tree.push_back(clause({-y, y + 1}));
    }
    BigCount want;
    for (int t = 0; t <= 40; ++t) {  // x(i) is true exactly for i > 40 - t
        BigCount m(1);
        for (int k = 1; k <= 10; ++k) {
            if (4 * k <= 40 - t) m.mul(3);
        }
        want.add(m);
    }
    for (const Variant& v : vs) EXPECT_EQ(countOf(60, tree, v.options), want.String()) << v.name;
}

std::string pow2(unsigned k) {
    BigCount c;
    c.addPow2(k);
    return c.String();
}

// Parity constraints over the edges of a circular ladder (each vertex: the
// parity of its three edges), an odd total charge making them contradict:
// the counter alone splits them into parts with models again and again
// and meets no conflict; the CDCL engine refutes them at once. With an even
// charge there are 2^(edges - vertices + 1) models.
TEST(Counter, ParityContradictionsAreRefuted) {
    const int k = 16;
    auto ladder = [&](bool odd) {
        std::vector<std::vector<int>> at(2 * k);  // the edge variables at each vertex
        int edges = 0;
        auto edge = [&](int a, int b) {
            ++edges;
            at[static_cast<size_t>(a)].push_back(edges);
            at[static_cast<size_t>(b)].push_back(edges);
        };
        for (int i = 0; i < k; ++i) {
            edge(2 * i, 2 * i + 1);
            edge(2 * i, 2 * ((i + 1) % k));
            edge(2 * i + 1, 2 * ((i + 1) % k) + 1);
        }
        std::vector<Row> rows;
        for (int v = 0; v < 2 * k; ++v) {
            const std::vector<int>& xs = at[static_cast<size_t>(v)];
            const int charge = odd && v == 0 ? 1 : 0;
            for (int bits = 0; bits < 8; ++bits) {
                if (__builtin_popcount(static_cast<unsigned>(bits)) % 2 == charge) continue;
                // Excludes the assignment bits of the three edges.
                rows.push_back(
                    clause({(bits & 1) ? -xs[0] : xs[0], (bits & 2) ? -xs[1] : xs[1], (bits & 4) ? -xs[2] : xs[2]}));
            }
        }
        return rows;
    };
    Stats on;
    EXPECT_EQ(Count(build(3 * k, ladder(true)), Options{}, &on).String(), "0");
    Options counterAlone;
    counterAlone.refute = false;
    Stats off;
    EXPECT_EQ(Count(build(3 * k, ladder(true)), counterAlone, &off).String(), "0");
    EXPECT_LT(on.decisions * 4, off.decisions);
    for (const Variant& v : variants()) {
        EXPECT_EQ(countOf(3 * k, ladder(false), v.options), pow2(3 * k - 2 * k + 1)) << v.name;
    }
}

TEST(Counter, EdgeCasesAndCountsPast64Bits) {
    // No variable: one model, the empty one. Free variables double.
    EXPECT_EQ(countOf(0, {}), "1");
    for (unsigned k : {1u, 63u, 64u, 65u, 300u}) EXPECT_EQ(countOf(static_cast<int>(k), {}), pow2(k)) << k;
    // Contradictions: an empty clause, x and ~x, an unreachable degree.
    EXPECT_EQ(countOf(3, {clause({})}), "0");
    EXPECT_EQ(countOf(3, {clause({2}), clause({-2})}), "0");
    Row over;
    over.lits = {1, 2};
    over.weights = {2, 3};
    over.degree = 6;
    EXPECT_EQ(countOf(2, {over}), "0");
    // 100 independent copies of (a | b) & (~a | ~b | c): 5^100 models.
    std::vector<Row> rows;
    for (int i = 0; i < 100; ++i) {
        rows.push_back(clause({3 * i + 1, 3 * i + 2}));
        rows.push_back(clause({-(3 * i + 1), -(3 * i + 2), 3 * i + 3}));
    }
    BigCount want(1);
    for (int i = 0; i < 100; ++i) want.mul(5);
    for (const Variant& v : variants()) EXPECT_EQ(countOf(300, rows, v.options), want.String()) << v.name;
    // Exactly one of 3 in each of 50 rows (PB equality as two rows): 3^50,
    // with 10 free variables besides: 3^50 * 2^10.
    rows.clear();
    for (int i = 0; i < 50; ++i) {
        Row atLeast;
        Row atMost;
        for (int j = 1; j <= 3; ++j) {
            atLeast.lits.push_back(3 * i + j);
            atMost.lits.push_back(-(3 * i + j));
        }
        atLeast.weights.assign(3, 1);
        atMost.weights.assign(3, 1);
        atMost.degree = 2;
        rows.push_back(atLeast);
        rows.push_back(atMost);
    }
    want = BigCount(1);
    for (int i = 0; i < 50; ++i) want.mul(3);
    want.mulPow2(10);
    EXPECT_EQ(countOf(160, rows), want.String());
}

// A cache bound far below what the search would store: entries are evicted,
// the bound holds, and the count stays exact.
TEST(Counter, CacheMemoryIsBoundedByEviction) {
    std::mt19937 rng(5);
    const int n = 40;
    std::vector<Row> rows;
    for (int i = 0; i < 70; ++i) {
        rows.push_back(clause({testing::randomLit(rng, n), testing::randomLit(rng, n), testing::randomLit(rng, n)}));
    }
    const Formula f = build(n, rows);
    Stats big;
    const BigCount want = Count(f, Options{}, &big);
    ASSERT_GT(big.cacheInserts, 100u);
    Options small;
    small.cacheBytes = 16 << 10;
    Stats st;
    EXPECT_EQ(Count(f, small, &st), want);
    EXPECT_GT(st.cacheEvicted, 0u);
    EXPECT_LE(st.cachePeakBytes, small.cacheBytes);
    // The two agree with enumeration-free counting without any cache.
    Options none;
    none.cache = false;
    EXPECT_EQ(Count(f, none), want);
}

// Dense formulas near the threshold, large enough for splits to be
// skipped: the count is the same with and without skipping, caching and
// learning, and it splits over a variable.
TEST(Counter, SkippedSplitsKeepTheCount) {
    std::mt19937 rng(4242);
    for (int round = 0; round < 6; ++round) {
        const int n = 70;
        std::vector<Row> rows;
        for (int i = 0; i < 4 * n + round * 5; ++i) {
            rows.push_back(
                clause({testing::randomLit(rng, n), testing::randomLit(rng, n), testing::randomLit(rng, n)}));
        }
        Stats st;
        const BigCount got = Count(build(n, rows), Options{}, &st);
        Options plain;
        plain.lazySplits = false;
        plain.cache = false;
        plain.learning = false;
        EXPECT_EQ(Count(build(n, rows), plain), got) << round;
        EXPECT_EQ(countOnBothSidesOfX1(n, rows), got) << round;
        if (round == 0) {
            EXPECT_GT(st.skippedSplits, 0u);
        }
    }
}

TEST(Counter, LongRunsOfSkippedSplitsKeepTheCount) {
    // Near the threshold, where neither splits nor the cache pay at all,
    // splits are skipped many times in a row. The count must be that of
    // the counter without skips, and the sum of the counts with x1 true
    // and false.
    for (const uint32_t seed : {2u, 4u, 10u}) {
        std::mt19937 rng(seed);
        const int n = 150;
        std::vector<Row> rows;
        for (int i = 0; i < 630; ++i) {
            rows.push_back(
                clause({testing::randomLit(rng, n), testing::randomLit(rng, n), testing::randomLit(rng, n)}));
        }
        Stats st;
        const BigCount got = Count(build(n, rows), Options{}, &st);
        EXPECT_GT(st.longestSkipRun, 3u) << seed;
        EXPECT_FALSE(got.isZero()) << seed;
        Options eager;
        eager.lazySplits = false;
        EXPECT_EQ(Count(build(n, rows), eager), got) << seed;
        EXPECT_EQ(countOnBothSidesOfX1(n, rows), got) << seed;
    }
}

TEST(Counter, ProgressEndsAtTheCount) {
    std::mt19937 rng(9);
    const std::vector<Row> rows = testing::randomRows(rng, 30, 50, false);
    Progress p;
    const BigCount n = Count(build(30, rows), Options{}, nullptr, &p);
    std::lock_guard lock(p.mu);
    EXPECT_EQ(p.proved, n);
}

solver::Problem parseCNF(const std::string& text) {
    Input in(text);
    auto pb = solver::ParseCNF(in);
    EXPECT_TRUE(pb.ok());
    return pb.ok() ? std::move(*pb) : solver::Problem{};
}

solver::Problem parseOPB(const std::string& text) {
    Input in(text);
    auto pb = solver::ParseOPB(in);
    EXPECT_TRUE(pb.ok());
    return pb.ok() ? std::move(*pb) : solver::Problem{};
}

// Problems as the readers return them: units already applied, variables
// that no clause names, a problem found unsatisfiable while reading, and
// OPB equalities with an objective (which counting ignores).
TEST(Counter, ProblemsFromTheReaders) {
    struct Case {
        const char* text;
        bool opb;
        const char* want;
    };
    const Case cases[] = {
        {"p cnf 3 3\n1 2 0\n-1 0\n-2 3 0\n", false, "1"},
        {"p cnf 5 1\n1 2 0\n", false, "24"},
        {"p cnf 2 2\n1 0\n-1 0\n", false, "0"},
        {"p cnf 3 2\n1 -1 0\n2 3 -2 0\n", false, "8"},
        {"p cnf 0 0\n", false, "1"},
        {"min: +1 x1 ;\n+1 x1 +1 x2 +1 x3 = 1 ;\n", true, "3"},
        {"+2 x1 -3 x2 >= 1 ;\n+1 x3 +1 x4 >= 1 ;\n", true, "3"},
        {"+1 x1 +1 x2 >= 3 ;\n", true, "0"},
    };
    for (const Case& c : cases) {
        solver::Problem p = c.opb ? parseOPB(c.text) : parseCNF(c.text);
        p.declareAll();  // declared variables that no clause names count too
        EXPECT_EQ(Count(p).String(), c.want) << c.text;
    }
}

}  // namespace
}  // namespace parvel::count
