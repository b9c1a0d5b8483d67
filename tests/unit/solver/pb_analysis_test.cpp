// Cutting-planes analysis: every learned PB constraint holds in every model
// of the input (checked by brute force), answers and optima agree with
// learning on and off, coefficients near 2^31 and 2^62 take the fallback
// instead of wrapping, pigeon-hole with one cardinality per hole is refuted
// by learned PB constraints, and under a proof observer only clauses are
// learned.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <random>

#include "engine_helpers.h"

namespace parvel::solver {
namespace {

using namespace enginetest;

// The learned constraint over the brute-force variable numbering.
Row rowOf(const Clause& c) {
    Row r;
    for (int i = 0; i < c.Len(); ++i) {
        r.lits.push_back(c.Get(i).Int());
        r.weights.push_back(c.Weight(i));
    }
    r.degree = c.Cardinality();
    return r;
}

struct Gen {
    std::mt19937_64 rng;
    explicit Gen(uint64_t seed) : rng(seed) {}
    int64_t in(int64_t lo, int64_t hi) { return std::uniform_int_distribution<int64_t>(lo, hi)(rng); }
    int lit(int n) { return static_cast<int>(in(1, n)) * (in(0, 1) ? 1 : -1); }

    // Mostly PB and cardinality constraints with a degree around half
    // their weight, so that conflicts need counting; weights from `scale`
    // (a weight near it, or a small one).
    // Rows of eight literals or more are propagated by counting.
    Row row(int n, int64_t scale, int maxLen) {
        Row r;
        r.pb = true;
        const int len = static_cast<int>(in(2, std::min(n, maxLen)));
        int64_t sum = 0;
        const bool card = in(0, 3) == 0;
        for (int i = 0; i < len; ++i) {
            int64_t w = 1;
            if (!card) w = scale > 16 && in(0, 1) ? scale - in(0, 1000) : in(1, 9);
            r.lits.push_back(lit(n));
            r.weights.push_back(w);
            sum += w;
        }
        // Some nearly tight: those force their light literals too.
        r.degree = in(0, 3) == 0 ? std::max<int64_t>(1, sum - in(1, 12))
                                 : std::max<int64_t>(1, sum / 3 + in(-sum / 6, sum / 6));
        return r;
    }
};

Problem readLike(int n, const std::vector<Row>& rows) {
    Problem pb;
    pb.NbVars = n;
    pb.model = Model(static_cast<size_t>(n), 0);
    for (const Row& r : rows) pb.Clauses.push_back(makeConstraint(r));
    pb.simplifyPB();
    return pb;
}

struct Totals {
    PBLearnStats st;
    void add(const PBLearnStats& s) {
        st.analyses += s.analyses;
        st.learnedPB += s.learnedPB;
        st.overflow += s.overflow;
        st.clausal += s.clausal;
    }
};

// Random problems of up to 14 variables at one weight scale, each solved
// (or optimised) with PB learning on and off: the answers agree with brute
// force, and every learned PB constraint still in the store holds in every
// model of the input.
Totals randomRounds(uint64_t seed, int64_t scale, int maxLen, int rounds) {
    Gen g(seed);
    Totals t;
    for (int round = 0; round < rounds; ++round) {
        const int n = static_cast<int>(g.in(8, 16));
        std::vector<Row> rows;
        const int m = static_cast<int>(g.in(n / 2, 2 * n));
        for (int i = 0; i < m; ++i) rows.push_back(g.row(n, scale, maxLen));
        std::vector<int> costLits;
        std::vector<int64_t> costWeights;
        const bool withCost = round % 2 == 0;
        if (withCost) {
            for (int i = 0; i < n; ++i) {
                costLits.push_back(g.lit(n));
                costWeights.push_back(g.in(0, scale > 16 ? int64_t{1} << 30 : 9));
            }
        }
        bool sat = false;
        int64_t best = INT64_MAX;
        std::vector<uint64_t> models;
        for (uint64_t bits = 0; bits < (uint64_t{1} << n); ++bits) {
            if (!allHold(rows, bits)) continue;
            sat = true;
            models.push_back(bits);
            int64_t cost = 0;
            for (size_t i = 0; i < costLits.size(); ++i) {
                if (litTrue(costLits[i], bits)) cost += costWeights[i];
            }
            best = std::min(best, cost);
        }
        for (const bool on : {true, false}) {
            Problem pb = readLike(n, rows);
            if (withCost) {
                pb.minLits = lits(costLits);
                pb.minWeights = costWeights;
            }
            auto s = Solver::New(pb);
            s->setPBLearning(on);
            const std::string what = "seed " + std::to_string(seed) + " round " + std::to_string(round) +
                                     (on ? " learning on" : " learning off");
            const Result r = s->Optimal(nullptr, nullptr);
            EXPECT_EQ(r.status, sat ? Sat : Unsat) << what;
            if (sat && r.status == Sat) {
                EXPECT_TRUE(allHold(rows, bitsOf(r.Model))) << what;
                if (withCost) {
                    EXPECT_EQ(r.Weight, best) << what;
                }
            }
            if (!on) {
                EXPECT_EQ(s->pbLearnStats().analyses, 0) << what;
                continue;
            }
            t.add(s->pbLearnStats());
            // Under an objective the last search runs under a bound no
            // model meets, so what it learns may cut off every model; the
            // optimum found above is the check there.
            if (withCost) continue;
            for (const Clause* c : Inspect::learnedPB(*s)) {
                const Row learned = rowOf(*c);
                for (const uint64_t bits : models) {
                    if (!rowHolds(learned, bits)) {
                        ADD_FAILURE() << what << ": a learned constraint cuts off a model";
                        break;
                    }
                }
            }
        }
    }
    return t;
}

TEST(PBAnalysis, LearnedConstraintsHoldInEveryModel) {
    struct Case {
        const char* name;
        int64_t scale;
        int maxLen;
        int rounds;
    };
    const Case cases[] = {
        {"small weights", 9, 7, 300},
        {"weights near 2^31", int64_t{1} << 31, 7, 300},
        {"weights near 2^60", int64_t{1} << 60, 7, 300},
        {"wide rows", 9, 16, 100},
        {"wide rows, weights near 2^31", int64_t{1} << 31, 16, 100},
    };
    uint64_t seed = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Totals t = randomRounds(seed++, c.scale, c.maxLen, c.rounds);
        EXPECT_GT(t.st.learnedPB, 0);  // not vacuous
    }
}

// One resolution step whose exact result has degree A^2: the reason
// A*a + A*b + l >= A + 1 forces b and l once a is false, and the conflict
// A*~l + A*~b >= A takes it with multiplier A (A + A(A + 1), less A for l
// and A for b cancelling). Beyond the bound of 2^62 the analysis falls
// back to the clause learner (whose answer is the unit a); up to it the
// cut is learned or is a clause, and holds in every model.
TEST(PBAnalysis, CoefficientBoundTakesTheFallback) {
    struct Case {
        int64_t A;
        bool overflows;
    };
    const Case cases[] = {
        {(int64_t{1} << 31) - 1, false}, {int64_t{1} << 31, false},  // exactly the bound
        {(int64_t{1} << 31) + 1, true},  {int64_t{1} << 61, true},  {(int64_t{1} << 62) - 1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.A);
        const std::vector<Row> rows = {
            {{1, 2, 3}, {c.A, c.A, 1}, c.A + 1, true},  // a = x1, b = x2, l = x3
            {{-3, -2}, {c.A, c.A}, c.A, true},
        };
        Problem pb = rawProblem(3, rows);
        auto s = Solver::New(pb);
        s->setPBLearning(true);
        Clause* confl = Inspect::decide(*s, IntToLit(-1), 2);
        ASSERT_NE(confl, nullptr);
        const LearnResult r = Inspect::learnPB(*s, confl, 2);
        EXPECT_EQ(s->pbLearnStats().overflow, c.overflows ? 1 : 0);
        if (c.overflows) {
            EXPECT_EQ(r.learned, nullptr);
            EXPECT_EQ(r.unit, IntToLit(1));
            continue;
        }
        if (r.learned != nullptr) {
            const Row learned = rowOf(*r.learned);
            for (uint64_t bits = 0; bits < 8; ++bits) {
                if (allHold(rows, bits)) {
                    EXPECT_TRUE(rowHolds(learned, bits)) << bits;
                }
            }
            delete r.learned;
        } else {
            EXPECT_EQ(r.unit, IntToLit(1));
        }
    }
}

// n + 1 pigeons, n holes: each pigeon somewhere (a clause), each hole's
// "at most one" a single cardinality constraint sum(~x) >= pigeons - 1.
std::vector<Row> pigeonCard(int holes) {
    const int pigeons = holes + 1;
    auto var = [&](int p, int h) { return p * holes + h + 1; };
    std::vector<Row> rows;
    for (int p = 0; p < pigeons; ++p) {
        Row r;
        for (int h = 0; h < holes; ++h) r.lits.push_back(var(p, h));
        rows.push_back(r);
    }
    for (int h = 0; h < holes; ++h) {
        Row r;
        r.pb = true;
        for (int p = 0; p < pigeons; ++p) {
            r.lits.push_back(-var(p, h));
            r.weights.push_back(1);
        }
        r.degree = pigeons - 1;
        rows.push_back(r);
    }
    return rows;
}

// Resolution needs exponentially many conflicts here; the cuts need about
// one per hole.
TEST(PBAnalysis, PigeonHoleWithCardinalitiesIsRefutedByCuts) {
    for (const int holes : {8, 20}) {
        SCOPED_TRACE(holes);
        Problem pb = readLike(holes * (holes + 1), pigeonCard(holes));
        auto s = Solver::New(pb);
        s->setPBLearning(true);
        EXPECT_EQ(s->Solve(), Unsat);
        EXPECT_GT(s->pbLearnStats().learnedPB, 0);
        EXPECT_LE(s->stats().NbConflicts, 4 * holes);
    }
}

bool holdsIn(const std::vector<Row>& rows, const std::vector<bool>& model) {
    for (const Row& r : rows) {
        int64_t sum = 0;
        for (size_t i = 0; i < r.lits.size(); ++i) {
            const int l = r.lits[i];
            if (model[static_cast<size_t>(std::abs(l) - 1)] == (l > 0)) sum += r.weights.empty() ? 1 : r.weights[i];
        }
        if (sum < r.degree) return false;
    }
    return true;
}

// Weights and values from 10 to 100, room for half the weight, a value
// target near the greedy packing's.
std::vector<Row> knapsackDecision(Gen& g, int n) {
    Row weight{{}, {}, 0, true}, value{{}, {}, 0, true};
    std::vector<int64_t> w, v;
    for (int i = 0; i < n; ++i) {
        w.push_back(g.in(10, 100));
        v.push_back(g.in(10, 100));
    }
    int64_t total = 0;
    for (int i = 0; i < n; ++i) total += w[static_cast<size_t>(i)];
    const int64_t room = total / 2;
    std::vector<int> order(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) order[static_cast<size_t>(i)] = i;
    std::sort(order.begin(), order.end(), [&](int a, int b) {
        return v[static_cast<size_t>(a)] * w[static_cast<size_t>(b)] >
               v[static_cast<size_t>(b)] * w[static_cast<size_t>(a)];
    });
    int64_t left = room, greedy = 0;
    for (const int i : order) {
        if (w[static_cast<size_t>(i)] <= left) {
            left -= w[static_cast<size_t>(i)];
            greedy += v[static_cast<size_t>(i)];
        }
    }
    for (int i = 0; i < n; ++i) {
        weight.lits.push_back(-(i + 1));  // sum w*x <= room as sum w*~x >= total - room
        weight.weights.push_back(w[static_cast<size_t>(i)]);
        value.lits.push_back(i + 1);
        value.weights.push_back(v[static_cast<size_t>(i)]);
    }
    weight.degree = total - room;
    value.degree = greedy + g.in(-5, 8);
    return {weight, value};
}

// Each edge covered, at most 60 % of the touched vertices in the cover.
std::vector<Row> vertexCoverDecision(Gen& g, int n, int percent) {
    std::vector<Row> rows;
    std::vector<bool> touched(static_cast<size_t>(n));
    for (int u = 0; u < n; ++u) {
        for (int v = u + 1; v < n; ++v) {
            if (g.in(0, 99) >= percent) continue;
            rows.push_back({{u + 1, v + 1}});
            touched[static_cast<size_t>(u)] = touched[static_cast<size_t>(v)] = true;
        }
    }
    Row bound{{}, {}, 0, true};
    for (int u = 0; u < n; ++u) {
        if (!touched[static_cast<size_t>(u)]) continue;
        bound.lits.push_back(-(u + 1));
        bound.weights.push_back(1);
    }
    bound.degree = static_cast<int64_t>(bound.lits.size()) - static_cast<int64_t>(bound.lits.size()) * 6 / 10;
    rows.push_back(bound);
    return rows;
}

// Knapsack rows combine into cuts that almost never propagate, and visits
// to them cost many times what the clauses do: cuts are suspended there
// once the store is full, and the answer is the clause learner's alone.
// Vertex-cover cuts propagate and stay. Every model is checked.
TEST(PBAnalysis, CutsAreSuspendedWhereTheyRarelyPropagate) {
    struct Case {
        const char* name;
        int n;
        uint64_t seed;
        bool knapsack;
    };
    const Case cases[] = {
        {"knapsack of 30", 30, 3, true},
        {"knapsack of 35", 35, 4, true},
        {"vertex cover of 70", 70, 7, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Gen g(c.seed);
        const std::vector<Row> rows = c.knapsack ? knapsackDecision(g, c.n) : vertexCoverDecision(g, c.n, 8);
        // Clause learning alone needs minutes on the cover; the knapsacks
        // take it a fraction of a second.
        Status answer[2] = {Indet, Indet};
        for (const bool on : {true, false}) {
            if (!on && !c.knapsack) continue;
            Problem pb = readLike(c.n, rows);
            auto s = Solver::New(pb);
            s->setPBLearning(on);
            answer[on] = s->Solve();
            if (answer[on] == Sat) {
                EXPECT_TRUE(holdsIn(rows, s->Model()));
            }
            if (!on) continue;
            const PBLearnStats& st = s->pbLearnStats();
            if (c.knapsack) {
                EXPECT_GT(st.suspended, 0);
                EXPECT_GT(st.skipped, 0);
            } else {
                EXPECT_EQ(st.suspended, 0);
                EXPECT_GT(st.learnedPB, 0);
            }
        }
        if (c.knapsack) {
            EXPECT_EQ(answer[true], answer[false]);
        }
    }
}

class Lemmas final : public ProofObserver {
public:
    bool lemma(std::span<const Lit>) override {
        ++count;
        return true;
    }
    int count = 0;
};

TEST(PBAnalysis, UnderAProofOnlyClausesAreLearned) {
    Problem pb = readLike(5 * 6, pigeonCard(5));
    auto s = Solver::New(pb);
    s->setPBLearning(true);
    Lemmas proof;
    s->setProofObserver(&proof);
    EXPECT_EQ(s->Solve(), Unsat);
    EXPECT_EQ(s->pbLearnStats().analyses, 0);
    EXPECT_TRUE(Inspect::learnedPB(*s).empty());
    EXPECT_GT(proof.count, 0);
}

}  // namespace
}  // namespace parvel::solver
