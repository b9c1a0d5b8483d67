// The search's decisions and back-jumps: chronological backtracking (tried
// at every conflict, where the default only tries it for jumps of more
// than a hundred levels) and focused mode's move-to-front decision queue,
// checked through the answers, models, certificates and failed assumptions
// of whole searches.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "engine_helpers.h"

namespace parvel::solver {
namespace {

using namespace enginetest;

Options chronoEverywhere(bool moveToFront) {
    Options o;
    o.chrono = true;
    o.chronoLevels = 0;
    o.moveToFront = moveToFront;
    return o;
}

std::vector<Ints> random3Sat(std::mt19937_64& rng, int n, int m) {
    std::vector<Ints> cs(static_cast<size_t>(m));
    for (Ints& c : cs) {
        for (int k = 0; k < 3; ++k) c.push_back(static_cast<int>(rng() % n + 1) * (rng() % 2 ? 1 : -1));
    }
    return cs;
}

TEST(Chrono, KeepsAnswersModelsAndCertificates) {
    // Random 3-SAT at the threshold (both answers) and pigeon-hole
    // problems, each with the heap and with the move-to-front queue: the
    // answer agrees with the default search, a model satisfies every
    // clause, and every lemma of an unsatisfiable run checks by reverse
    // unit propagation.
    std::mt19937_64 rng(2024);
    std::vector<std::vector<Ints>> problems = {pigeonHole(6, 5), pigeonHole(7, 6)};
    for (int i = 0; i < 10; ++i) problems.push_back(random3Sat(rng, 50, 213));
    int sat = 0, unsat = 0;
    int64_t chrono = 0;
    for (size_t i = 0; i < problems.size(); ++i) {
        Problem ref = rawProblem(50, clauses(problems[i]));
        const Status want = Solver::New(ref)->Solve();
        for (const bool mtf : {false, true}) {
            const std::string what = "problem " + std::to_string(i) + (mtf ? " move-to-front" : " heap");
            Problem pb = rawProblem(50, clauses(problems[i]));
            auto s = Solver::New(pb, chronoEverywhere(mtf));
            Recorder rec;
            s->setProofObserver(&rec);
            ASSERT_EQ(s->Solve(), want) << what;
            chrono += s->stats().NbChrono.load();
            if (want == Sat) {
                ++sat;
                EXPECT_TRUE(allHold(clauses(problems[i]), bitsOf(s->Model()))) << what;
                continue;
            }
            ++unsat;
            ASSERT_FALSE(rec.lemmas.empty()) << what;
            EXPECT_EQ(rec.lemmas.back(), "0") << what;
            EXPECT_EQ(certificateProblem(problems[i], rec.lemmas), "") << what;
        }
    }
    EXPECT_GT(sat, 0);
    EXPECT_GT(unsat, 4);
    EXPECT_GT(chrono, 100);  // the runs did backtrack chronologically
}

TEST(Chrono, AssumptionsAndAddedConstraintsAgainstBruteForce) {
    // Incremental sequences over clauses and PB constraints (clause
    // learning only, where chronological backtracking applies): answers
    // against brute force, models, and failed assumptions that are
    // assumptions and unsatisfiable with the constraints.
    std::mt19937_64 rng(99);
    auto in = [&](int64_t lo, int64_t hi) { return std::uniform_int_distribution<int64_t>(lo, hi)(rng); };
    auto lit = [&](int n) { return static_cast<int>(in(1, n)) * (in(0, 1) ? 1 : -1); };
    auto row = [&](int n) {
        Row r;
        const int len = static_cast<int>(in(1, std::min(n, 4)));
        for (int k = 0; k < len; ++k) r.lits.push_back(lit(n));
        if (in(0, 3) == 0) {
            r.pb = true;
            for (int k = 0; k < len; ++k) r.weights.push_back(in(1, 4));
            r.degree = in(1, 4);
        }
        return r;
    };
    auto sat = [](int n, const std::vector<Row>& rows) {
        for (uint64_t bits = 0; bits < (uint64_t{1} << n); ++bits) {
            if (allHold(rows, bits)) return true;
        }
        return false;
    };
    int unsats = 0;
    int64_t chrono = 0;
    for (int round = 0; round < 400; ++round) {
        const int n = static_cast<int>(in(8, 16));
        std::vector<Row> rows;
        for (int i = 0; i < 3 * n; ++i) {
            Row r;
            for (int k = 0; k < 3; ++k) r.lits.push_back(lit(n));
            rows.push_back(r);
        }
        Problem pb = rawProblem(n, {});
        for (const Row& r : rows) pb.Clauses.push_back(makeConstraint(r));
        auto s = Solver::New(pb, chronoEverywhere(round % 2 == 1));
        s->setPBLearning(false);
        std::vector<int> assumed;
        for (int step = 0; step < 6; ++step) {
            if (in(0, 2) == 0) {
                rows.push_back(row(n));
                s->AppendClause(makeConstraint(rows.back()));
            } else {
                assumed.clear();
                for (int i = 0; i < static_cast<int>(in(0, 3)); ++i) assumed.push_back(lit(n));
                s->Assume(lits(assumed));
            }
            std::vector<Row> withAssumed = rows;
            for (const int a : assumed) withAssumed.push_back(Row{{a}});
            const std::string what = "round " + std::to_string(round) + " step " + std::to_string(step);
            const Status st = s->Solve();
            chrono += s->stats().NbChrono.load();
            ASSERT_EQ(st, sat(n, withAssumed) ? Sat : Unsat) << what;
            if (st == Sat) {
                EXPECT_TRUE(allHold(withAssumed, bitsOf(s->Model()))) << what;
                continue;
            }
            ++unsats;
            std::vector<Row> withFailed = rows;
            for (const Lit f : s->FailedAssumptions()) {
                EXPECT_NE(std::find(assumed.begin(), assumed.end(), f.Int()), assumed.end()) << what;
                withFailed.push_back(Row{{f.Int()}});
            }
            EXPECT_FALSE(sat(n, withFailed)) << what;
        }
    }
    EXPECT_GT(unsats, 200);
    EXPECT_GT(chrono, 0);
}

// The benchmark's per-mode counters: every conflict of Solve lies in one
// mode's span, both modes get some once the schedule has switched, and the
// propagations the spans count are the search's (work at the root between
// searches left out), so they add up to at most the total. Two Solve calls
// on one solver keep adding to the same counters.
TEST(Modes, CountersSplitTheSearchBetweenStableAndFocused) {
    Problem php = rawProblem(72, clauses(pigeonHole(9, 8)));
    auto s = Solver::New(php);
    ASSERT_EQ(s->Solve(), Unsat);
    const Stats& st = s->stats();
    EXPECT_GT(st.NbConflicts.load(), 2 * modeInitConflicts);
    EXPECT_EQ(st.StableConflicts.load() + st.FocusedConflicts.load(), st.NbConflicts.load());
    EXPECT_GT(st.StableConflicts.load(), 0);
    EXPECT_GT(st.FocusedConflicts.load(), 0);
    EXPECT_LE(st.StablePropagations.load() + st.FocusedPropagations.load(), st.NbPropagations.load());
    EXPECT_GT(st.StablePropagations.load(), st.StableConflicts.load());
    EXPECT_GT(st.FocusedWatchVisits.load(), 0);
    EXPECT_GE(st.StableMicros.load() + st.FocusedMicros.load(), 0);

    std::mt19937_64 rng(9);
    Problem random = rawProblem(120, clauses(random3Sat(rng, 120, 540)));
    auto t = Solver::New(random);
    for (int call = 0; call < 2; ++call) {
        const Status r = t->Solve();
        ASSERT_NE(r, Indet);
        const Stats& ts = t->stats();
        EXPECT_EQ(ts.StableConflicts.load() + ts.FocusedConflicts.load(), ts.NbConflicts.load()) << call;
    }
}

}  // namespace
}  // namespace parvel::solver
