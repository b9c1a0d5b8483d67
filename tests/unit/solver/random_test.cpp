// Randomised differential tests through the API: random clause, cardinality
// and PB problems (weights and degrees beyond 32 bits included) solved,
// optimised and searched incrementally, every answer checked against brute
// force and every model against the constraints. Fixed seeds, bounded
// counts.
#include <gtest/gtest.h>

#include <random>

#include "engine_helpers.h"
#include "solver/slice.h"

namespace parvel::solver {
namespace {

using namespace enginetest;

struct Gen {
    std::mt19937_64 rng;
    explicit Gen(uint64_t seed) : rng(seed) {}
    int64_t in(int64_t lo, int64_t hi) { return std::uniform_int_distribution<int64_t>(lo, hi)(rng); }

    int lit(int n) { return static_cast<int>(in(1, n)) * (in(0, 1) ? 1 : -1); }

    // A clause, a cardinality constraint or a PB constraint over n variables.
    Row row(int n, bool hugeWeights) {
        Row r;
        const int len = static_cast<int>(in(1, std::min(n, 6)));
        for (int i = 0; i < len; ++i) r.lits.push_back(lit(n));
        const int64_t kind = in(0, 2);
        if (kind == 0) return r;  // clause
        r.pb = true;
        int64_t sum = len;
        if (kind == 2) {
            sum = 0;
            for (int i = 0; i < len; ++i) {
                const int64_t w = hugeWeights && in(0, 1) ? in(int64_t{1} << 31, int64_t{1} << 40) : in(1, 9);
                r.weights.push_back(w);
                sum += w;
            }
        }
        r.degree = in(1, std::max<int64_t>(1, sum - in(0, sum / 2)));
        return r;
    }
};

// Builds the problem the way a reader does: constraints then the root
// simplification of PB constraints (plain clauses are PB constraints of
// weight 1 for it).
Problem readLike(int n, const std::vector<Row>& rows) {
    Problem pb;
    pb.NbVars = n;
    pb.model = Model(static_cast<size_t>(n), 0);
    for (const Row& r : rows) {
        Row pr = r;
        pr.pb = true;
        pb.Clauses.push_back(makeConstraint(pr));
    }
    pb.simplifyPB();
    return pb;
}

std::string describe(const std::vector<Row>& rows) {
    std::string out;
    for (const Row& r : rows) {
        out += r.pb ? "pb " : "cl ";
        for (size_t i = 0; i < r.lits.size(); ++i) {
            if (!r.weights.empty()) out += std::to_string(r.weights[i]) + "*";
            out += std::to_string(r.lits[i]) + " ";
        }
        out += ">= " + std::to_string(r.degree) + "\n";
    }
    return out;
}

struct Oracle {
    bool sat = false;
    int64_t best = INT64_MAX;
};

Oracle bruteForce(int n, const std::vector<Row>& rows, const std::vector<int>& costLits,
                  const std::vector<int64_t>& costWeights) {
    Oracle o;
    for (uint64_t bits = 0; bits < (uint64_t{1} << n); ++bits) {
        if (!allHold(rows, bits)) continue;
        o.sat = true;
        int64_t cost = 0;
        for (size_t i = 0; i < costLits.size(); ++i) {
            if (litTrue(costLits[i], bits)) cost += costWeights[i];
        }
        o.best = std::min(o.best, cost);
    }
    return o;
}

TEST(RandomAPI, SolveAndOptimiseAgainstBruteForce) {
    Gen g(12345);
    int sats = 0, unsats = 0;
    for (int round = 0; round < 2000; ++round) {
        const int n = static_cast<int>(g.in(1, 12));
        const bool huge = round % 3 == 0;
        std::vector<Row> rows;
        const int m = static_cast<int>(g.in(0, 3 * n));
        for (int i = 0; i < m; ++i) rows.push_back(g.row(n, huge));
        std::vector<int> costLits;
        std::vector<int64_t> costWeights;
        const int nc = static_cast<int>(g.in(0, n));
        for (int i = 0; i < nc; ++i) {
            costLits.push_back(g.lit(n));
            costWeights.push_back(huge ? g.in(0, int64_t{1} << 34) : g.in(-4, 9));
        }
        const Oracle o = bruteForce(n, rows, costLits, costWeights);

        Problem pb = readLike(n, rows);
        const bool withCost = round % 2 == 0;
        if (withCost) {
            pb.minLits = lits(costLits);
            pb.minWeights = costWeights;
        }
        auto s = Solver::New(pb);
        std::string what = "round " + std::to_string(round) + "\n" + describe(rows) + "cost";
        for (size_t i = 0; i < costLits.size(); ++i)
            what += " " + std::to_string(costWeights[i]) + "*" + std::to_string(costLits[i]);
        Chan<Result> ch;
        std::vector<Result> got;
        std::thread reader([&] {
            while (auto r = ch.receive()) got.push_back(*r);
        });
        const Result last = s->Optimal(&ch, nullptr);
        reader.join();
        ASSERT_FALSE(got.empty()) << what;
        if (!o.sat) {
            ++unsats;
            ASSERT_EQ(got.size(), 1u) << what;
            EXPECT_EQ(got[0].status, Unsat) << what;
            continue;
        }
        ++sats;
        for (size_t i = 0; i < got.size(); ++i) {
            ASSERT_EQ(got[i].status, Sat) << what;
            const uint64_t bits = bitsOf(got[i].Model);
            ASSERT_TRUE(allHold(rows, bits)) << what << " result " << i;
            if (!withCost) continue;
            int64_t cost = 0;
            for (size_t k = 0; k < costLits.size(); ++k) {
                if (litTrue(costLits[k], bits)) cost += costWeights[k];
            }
            EXPECT_EQ(got[i].Weight, cost) << what;
            if (i > 0) {
                EXPECT_LT(got[i].Weight, got[i - 1].Weight) << what;
            }
        }
        if (withCost) {
            EXPECT_EQ(last.Weight, o.best) << what;
        }
        EXPECT_EQ(last.Weight, got.back().Weight) << what;
    }
    EXPECT_GT(sats, 100);
    EXPECT_GT(unsats, 50);
}

// Long cardinality and PB constraints (at-most-k and at-least-k over most
// of the variables, some naming a variable twice or with both signs) force
// many literals at once, and conflict analysis explains each of them from
// the constraint's false literals: optima, answers under assumptions and
// failed assumptions against brute force.
//
// Every clause such a search learns must hold in every model: on
// satisfiable problems its lemmas are checked against each model.
struct LemmaRecorder : ProofObserver {
    std::vector<Ints> lemmas;
    bool lemma(std::span<const Lit> ls) override {
        if (!ls.empty()) lemmas.push_back(ints(ls));
        return true;
    }
};

std::vector<Row> longRows(Gen& g, int n) {
    std::vector<Row> rows;
    const int m = static_cast<int>(g.in(1, n));
    for (int i = 0; i < m; ++i) {
        Row r;
        r.pb = true;
        const int len = static_cast<int>(g.in(3, n + 2));
        const bool atMost = g.in(0, 1) == 1;
        const bool weighted = g.in(0, 3) == 0;
        int64_t sum = 0;
        for (int k = 0; k < len; ++k) {
            r.lits.push_back(atMost ? -static_cast<int>(g.in(1, n)) : g.lit(n));
            if (weighted) r.weights.push_back(g.in(1, 4));
            sum += weighted ? r.weights.back() : 1;
        }
        // At most a few true among many: all but a few of the negations.
        r.degree = atMost ? std::max<int64_t>(1, sum - g.in(1, 3)) : g.in(1, std::max<int64_t>(1, sum / 2));
        rows.push_back(r);
    }
    for (int i = 0; i < static_cast<int>(g.in(0, n)); ++i) rows.push_back(g.row(n, false));
    return rows;
}

TEST(RandomAPI, LongConstraintsLearnOnlyWhatEveryModelSatisfies) {
    // Constraints that a few hidden assignments all satisfy, on problems
    // too large for brute force but hard enough for thousands of
    // conflicts: no lemma may exclude a hidden assignment.
    Gen g(4711);
    int64_t checked = 0;
    for (int round = 0; round < 40; ++round) {
        const int n = static_cast<int>(g.in(30, 50));
        std::vector<uint64_t> hidden(4);
        for (uint64_t& h : hidden) {
            for (int v = 0; v < n; ++v) h |= uint64_t(g.in(0, 1)) << v;
        }
        std::vector<Row> rows;
        while (static_cast<int>(rows.size()) < 6 * n) {
            for (Row r : longRows(g, n)) {
                int64_t least = INT64_MAX;
                for (const uint64_t h : hidden) {
                    int64_t have = 0;
                    for (size_t i = 0; i < r.lits.size(); ++i) {
                        if (litTrue(r.lits[i], h)) have += r.weights.empty() ? 1 : r.weights[i];
                    }
                    least = std::min(least, have);
                }
                if (least == 0 || (!r.pb && least < r.degree)) continue;
                r.degree = least;
                rows.push_back(r);
            }
        }
        Problem pb = readLike(n, rows);
        auto s = Solver::New(pb);
        LemmaRecorder rec;
        s->setProofObserver(&rec);
        ASSERT_EQ(s->Solve(), Sat) << round;
        ASSERT_TRUE(allHold(rows, bitsOf(s->Model()))) << round;
        for (const Ints& c : rec.lemmas) {
            for (const uint64_t h : hidden) {
                ASSERT_TRUE(std::any_of(c.begin(), c.end(), [&](int x) { return litTrue(x, h); }))
                    << "round " << round << "\n" << describe(rows);
            }
            ++checked;
        }
    }
    EXPECT_GT(checked, 1000);
}

TEST(RandomAPI, LongConstraintsForcingManyLiteralsAgainstBruteForce) {
    Gen g(31337);
    int unsats = 0;
    for (int round = 0; round < 600; ++round) {
        const int n = static_cast<int>(g.in(4, 13));
        const std::vector<Row> rows = longRows(g, n);
        std::vector<int> costLits;
        std::vector<int64_t> costWeights;
        for (int v = 1; v <= n; ++v) {
            costLits.push_back(g.in(0, 1) ? v : -v);
            costWeights.push_back(g.in(1, 6));
        }
        const std::string what = "round " + std::to_string(round) + "\n" + describe(rows);
        const Oracle o = bruteForce(n, rows, costLits, costWeights);
        Problem pb = readLike(n, rows);
        pb.minLits = lits(costLits);
        pb.minWeights = costWeights;
        auto s = Solver::New(pb);
        const Result best = s->Optimal(nullptr, nullptr);
        ASSERT_EQ(best.status, o.sat ? Sat : Unsat) << what;
        if (!o.sat) continue;
        EXPECT_EQ(best.Weight, o.best) << what;
        EXPECT_TRUE(allHold(rows, bitsOf(best.Model))) << what;

        Problem again = readLike(n, rows);
        auto t = Solver::New(again);
        for (int step = 0; step < 6; ++step) {
            std::vector<int> assumed;
            for (int i = 0; i < static_cast<int>(g.in(1, 4)); ++i) assumed.push_back(g.lit(n));
            t->Assume(lits(assumed));
            std::vector<Row> with = rows;
            for (const int a : assumed) with.push_back(Row{{a}});
            const Status st = t->Solve();
            ASSERT_EQ(st, bruteForce(n, with, {}, {}).sat ? Sat : Unsat) << what << "step " << step;
            if (st == Sat) {
                EXPECT_TRUE(allHold(with, bitsOf(t->Model()))) << what;
                continue;
            }
            ++unsats;
            std::vector<Row> withFailed = rows;
            for (const Lit f : t->FailedAssumptions()) withFailed.push_back(Row{{f.Int()}});
            EXPECT_FALSE(bruteForce(n, withFailed, {}, {}).sat) << what << "step " << step;
        }
    }
    EXPECT_GT(unsats, 200);
}

// Plain clauses through the reader's simplification, solved with variable
// elimination: the answer agrees with brute force and the model, extended
// over the eliminated variables, satisfies every clause as written.
TEST(RandomAPI, EliminationKeepsAnswersAndModels) {
    Gen g(777);
    int eliminatedRounds = 0;
    for (int round = 0; round < 3000; ++round) {
        const int n = static_cast<int>(g.in(2, 14));
        const int m = static_cast<int>(g.in(1, 5 * n));
        std::vector<std::vector<int64_t>> cnf;
        std::vector<Row> rows;
        for (int i = 0; i < m; ++i) {
            Row r;
            const int len = static_cast<int>(g.in(1, std::min(n, 4)));
            std::vector<int64_t> c;
            for (int k = 0; k < len; ++k) {
                r.lits.push_back(g.lit(n));
                c.push_back(r.lits.back());
            }
            cnf.push_back(c);
            rows.push_back(r);
        }
        bool sat = false;
        for (uint64_t bits = 0; bits < (uint64_t{1} << n) && !sat; ++bits) sat = allHold(rows, bits);
        Problem pb = ParseSlice(cnf);
        pb.NbVars = std::max<int64_t>(pb.NbVars, n);
        pb.model.resize(static_cast<size_t>(pb.NbVars), 0);
        Options opts;
        opts.elim = true;
        auto s = Solver::New(pb, opts);
        const Status st = s->Solve();
        const std::string what = "round " + std::to_string(round) + "\n" + describe(rows);
        ASSERT_EQ(st, sat ? Sat : Unsat) << what;
        if (s->stats().NbEliminated.load() > 0) ++eliminatedRounds;
        if (sat) {
            ASSERT_TRUE(allHold(rows, bitsOf(s->Model()))) << what;
        }
    }
    EXPECT_GT(eliminatedRounds, 1000);  // the test is about elimination
}

// An elimination step whose resolvents hold a unit and, after it, a
// clause the unit's propagation makes false: the clause must be watched
// before the unit is propagated, or its conflict goes unseen and the
// problem is taken for satisfiable. Unsatisfiable with every combination
// of the other root techniques.
TEST(Elimination, UnitResolventBeforeAClauseItFalsifies) {
    const std::vector<std::vector<int64_t>> cnf = {{1, -7}, {6, 7, 4}, {-4, -2}, {-8, 6},  {-6, 2}, {8, -4},
                                                   {4, -1}, {-2, -3},  {3, 1},   {-1, -3}, {3, 2}};
    for (const bool subsume : {false, true}) {
        for (const bool probe : {false, true}) {
            Problem pb = ParseSlice(cnf);
            Options opts;
            opts.elim = true;
            opts.subsume = subsume;
            opts.probe = probe;
            auto s = Solver::New(pb, opts);
            EXPECT_EQ(s->Solve(), Unsat) << "subsume " << subsume << " probe " << probe;
        }
    }
}

TEST(RandomAPI, AssumeAndAppendSequencesAgainstBruteForce) {
    Gen g(777);
    int unsats = 0, failedSmaller = 0;
    for (int round = 0; round < 1500; ++round) {
        const int n = static_cast<int>(g.in(2, 12));
        std::vector<Row> rows;
        for (int i = 0; i < static_cast<int>(g.in(0, 2 * n)); ++i) rows.push_back(g.row(n, round % 4 == 0));
        Problem pb = readLike(n, rows);
        auto s = Solver::New(pb);
        std::vector<int> assumed;
        for (int step = 0; step < 8; ++step) {
            const std::string what = "round " + std::to_string(round) + " step " + std::to_string(step) + "\n";
            if (g.in(0, 2) == 0) {
                // Added under the assumptions in force, which stay.
                const Row r = g.row(n, round % 4 == 0);
                rows.push_back(r);
                s->AppendClause(makeConstraint(r));
            } else {
                assumed.clear();
                for (int i = 0; i < static_cast<int>(g.in(0, 3)); ++i) assumed.push_back(g.lit(n));
                s->Assume(lits(assumed));
            }
            std::string aw = what + describe(rows) + "assumed";
            for (int a : assumed) aw += " " + std::to_string(a);
            std::vector<Row> withAssumptions = rows;
            for (int a : assumed) withAssumptions.push_back(Row{{a}});
            const bool sat = bruteForce(n, withAssumptions, {}, {}).sat;
            const Status st = s->Solve();
            ASSERT_EQ(st, sat ? Sat : Unsat) << aw;
            if (st == Sat) {
                ASSERT_TRUE(allHold(withAssumptions, bitsOf(s->Model()))) << aw;
                EXPECT_TRUE(s->FailedAssumptions().empty()) << aw;
            } else {
                // The failed assumptions are assumptions, and the
                // constraints with them alone are unsatisfiable.
                std::vector<Row> withFailed = rows;
                for (const Lit f : s->FailedAssumptions()) {
                    EXPECT_NE(std::find(assumed.begin(), assumed.end(), f.Int()), assumed.end()) << aw;
                    withFailed.push_back(Row{{f.Int()}});
                }
                EXPECT_FALSE(bruteForce(n, withFailed, {}, {}).sat)
                    << aw << "\nfailed " << s->FailedAssumptions().size();
                ++unsats;
                failedSmaller += s->FailedAssumptions().size() < assumed.size();
            }
        }
    }
    EXPECT_GT(unsats, 1000);
    EXPECT_GT(failedSmaller, 100);  // the failed set is often a proper subset
}

// Under assumptions the root holds what the constraints imply and what the
// assumptions imply; learned clauses may leave out the first only, or they
// refute later searches that assume something else. Random 3-SAT near the
// threshold with units and implication chains (a root rich in both kinds),
// searched again and again under changing assumptions, bounded or not: every
// answer agrees with a fresh solver given the assumptions as units, and a
// fresh solver refutes every failed set.
TEST(RandomAPI, WhatIsLearnedUnderAssumptionsHoldsUnderTheNext) {
    Gen g(2718);
    constexpr int n = 150;
    auto read = [](std::vector<std::vector<int64_t>> cnf, const std::vector<int>& units) {
        for (const int u : units) cnf.push_back({u});
        Problem pb = ParseSlice(cnf);
        pb.NbVars = std::max<int64_t>(pb.NbVars, n);
        pb.model.resize(static_cast<size_t>(pb.NbVars), 0);
        return pb;
    };
    auto holds = [](const std::vector<std::vector<int64_t>>& cnf, const std::vector<bool>& m) {
        return std::all_of(cnf.begin(), cnf.end(), [&](const std::vector<int64_t>& c) {
            return std::any_of(c.begin(), c.end(), [&](int64_t x) { return m[static_cast<size_t>(std::abs(x) - 1)] == (x > 0); });
        });
    };
    int64_t conflicts = 0;
    int sats = 0, unsats = 0;
    for (int round = 0; round < 12; ++round) {
        std::vector<std::vector<int64_t>> cnf;
        for (int i = 0; i < 570; ++i) cnf.push_back({g.lit(n), g.lit(n), g.lit(n)});
        for (int i = 0; i < 20; ++i) cnf.push_back({g.lit(n), g.lit(n)});
        cnf.push_back({g.lit(n)});
        Problem pb = read(cnf, {});
        auto s = Solver::New(pb);
        for (int step = 0; step < 30; ++step) {
            std::vector<int> assumed;
            for (int i = 0; i < static_cast<int>(g.in(1, 8)); ++i) assumed.push_back(g.lit(n));
            const std::string what = "round " + std::to_string(round) + " step " + std::to_string(step);
            const int64_t before = s->stats().NbConflicts.load();
            s->Assume(lits(assumed));
            const Status st = step % 3 == 0 ? s->SolveLimited(3000) : s->Solve();
            conflicts += s->stats().NbConflicts.load() - before;
            if (st == Indet) continue;
            Problem fresh = read(cnf, assumed);
            ASSERT_EQ(st, Solver::New(fresh)->Solve()) << what;
            if (st == Sat) {
                ++sats;
                std::vector<std::vector<int64_t>> with = cnf;
                for (const int a : assumed) with.push_back({a});
                EXPECT_TRUE(holds(with, s->Model())) << what;
                continue;
            }
            ++unsats;
            std::vector<int> failed;
            for (const Lit f : s->FailedAssumptions()) failed.push_back(f.Int());
            Problem refuted = read(cnf, failed);
            EXPECT_EQ(Solver::New(refuted)->Solve(), Unsat) << what;
        }
    }
    // Both answers, after real searches under assumptions.
    EXPECT_GT(sats, 50);
    EXPECT_GT(unsats, 50);
    EXPECT_GT(conflicts, 20000);
}

TEST(RandomAPI, EveryTechniqueOffKeepsTheAnswers) {
    // Random 3-SAT of 64 variables at the threshold (hundreds of conflicts,
    // many restarts) and a pigeon-hole problem (thousands: reductions,
    // rephasing, walks, vivification): each technique off in turn, and
    // elimination on, answers the same, with a model that holds.
    Gen g(1313);
    std::vector<std::vector<Row>> problems;
    for (int i = 0; i < 12; ++i) {
        std::vector<Row> rows(275);
        for (Row& r : rows) {
            for (int k = 0; k < 3; ++k) r.lits.push_back(g.lit(64));
        }
        problems.push_back(rows);
    }
    problems.push_back(clauses(pigeonHole(8, 7)));
    std::vector<std::pair<std::string, Options>> configs;
    for (const auto& t : Options::techniques()) {
        Options o;
        o.set(t.name, !(o.*t.flag));
        configs.emplace_back(std::string(t.name) + (o.*t.flag ? " on" : " off"), o);
    }
    auto read = [](const std::vector<Row>& rows) {
        std::vector<std::vector<int64_t>> cnf;
        for (const Row& r : rows) cnf.emplace_back(r.lits.begin(), r.lits.end());
        Problem pb = ParseSlice(cnf);
        pb.NbVars = std::max<int64_t>(pb.NbVars, 64);
        pb.model.resize(static_cast<size_t>(pb.NbVars), 0);
        return pb;
    };
    int sat = 0;
    for (size_t i = 0; i < problems.size(); ++i) {
        const std::vector<Row>& rows = problems[i];
        Problem pb = read(rows);
        const Status want = Solver::New(pb)->Solve();
        sat += want == Sat;
        for (const auto& [name, o] : configs) {
            Problem copy = read(rows);
            auto s = Solver::New(copy, o);
            ASSERT_EQ(s->Solve(), want) << "problem " << i << ", " << name;
            if (want == Sat) {
                EXPECT_TRUE(allHold(rows, bitsOf(s->Model()))) << "problem " << i << ", " << name;
            }
        }
    }
    EXPECT_GT(sat, 0);
    EXPECT_LT(sat, static_cast<int>(problems.size()) - 1);
}

TEST(RandomAPI, PlantedPBProblemsOfSixtyVariables) {
    // Constraints that a hidden assignment satisfies: the answer must be
    // Sat and the model must satisfy every constraint.
    Gen g(4242);
    for (int round = 0; round < 150; ++round) {
        const int n = static_cast<int>(g.in(30, 60));
        uint64_t hidden = 0;
        for (int v = 0; v < n; ++v) hidden |= uint64_t(g.in(0, 1)) << v;
        std::vector<Row> rows;
        while (static_cast<int>(rows.size()) < 4 * n) {
            Row r = g.row(n, round % 2 == 0);
            // Lower the degree until the hidden assignment meets it.
            int64_t have = 0;
            for (size_t i = 0; i < r.lits.size(); ++i) {
                if (litTrue(r.lits[i], hidden)) have += r.weights.empty() ? 1 : r.weights[i];
            }
            if (have == 0) continue;
            r.degree = std::min(r.degree, have);
            if (!r.pb && r.degree != 1) continue;
            rows.push_back(r);
        }
        Problem pb = readLike(n, rows);
        auto s = Solver::New(pb);
        ASSERT_EQ(s->Solve(), Sat) << round;
        EXPECT_TRUE(allHold(rows, bitsOf(s->Model()))) << round;
    }
}

}  // namespace
}  // namespace parvel::solver
