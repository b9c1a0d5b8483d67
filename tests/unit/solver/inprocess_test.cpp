// Subsumption, strengthening and failed-literal probing: what a round does
// to small fixtures, and random problems whose answers, models, counts and
// certificates must come out the same with rounds forced between searches.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>
#include <sstream>

#include "engine_helpers.h"
#include "solver/clause_alloc.h"
#include "solver/slice.h"

namespace parvel::solver {
namespace {

using namespace enginetest;

constexpr int64_t unbounded = int64_t{1} << 40;

Ints sorted(Ints c) {
    std::sort(c.begin(), c.end());
    return c;
}

std::set<Ints> normal(const std::vector<Ints>& cs) {
    std::set<Ints> out;
    for (const Ints& c : cs) out.insert(sorted(c));
    return out;
}

std::set<Ints> originals(const Solver& s) {
    std::set<Ints> out;
    for (const ClausePtr& c : Inspect::constraints(s)) out.insert(sorted(ints(c->lits())));
    return out;
}

// The clauses as a problem over at least n variables.
Problem problemOf(const std::vector<Ints>& cs, int n) {
    std::vector<std::vector<int64_t>> wide;
    for (const Ints& c : cs) wide.emplace_back(c.begin(), c.end());
    Problem pb = ParseSlice(wide);
    pb.NbVars = std::max<int64_t>(pb.NbVars, n);
    pb.model.resize(static_cast<size_t>(pb.NbVars), 0);
    return pb;
}

// By brute force over the n variables.
bool satisfiable(const std::vector<Row>& rows, int n) {
    for (uint64_t bits = 0; bits < (uint64_t{1} << n); ++bits) {
        if (allHold(rows, bits)) return true;
    }
    return false;
}

std::set<Ints> learnedSet(Solver& s) {
    std::set<Ints> out;
    for (const Clause* c : Inspect::learned(s)) out.insert(sorted(ints(c->lits())));
    return out;
}

void addLearned(Solver& s, const Ints& c, uint32_t lbd = 2) {
    Clause* r = alloc.newRecord(static_cast<uint32_t>(c.size()));
    for (size_t i = 0; i < c.size(); ++i) r->litData()[i] = IntToLit(c[i]);
    r->lbdValue = learnedMask;
    r->setLbd(lbd);
    Inspect::learned(s).push_back(r);
    Inspect::watch(s, r);
}

TEST(Subsume, RoundsOverFixtures) {
    // Each case: the problem's clauses and learned clauses before a round,
    // both after it, and the certificate lines it writes.
    const struct {
        const char* what;
        std::vector<Ints> orig, learned, origAfter, learnedAfter;
        std::vector<std::string> lines;
    } cases[] = {
        {"a clause subsumes a longer one", {{1, 2}, {3, 2, 1}}, {}, {{1, 2}}, {}, {}},
        {"equal clauses: one stays", {{1, 2, 3}, {3, 2, 1}}, {}, {{1, 2, 3}}, {}, {}},
        {"strengthening drops the negated literal", {{1, 2}, {-1, 2, 3}}, {}, {{1, 2}, {2, 3}}, {}, {"2 3 0"}},
        {"strengthening to a unit: a root fact, the clause gone", {{1, 2}, {1, -2}}, {}, {{1, 2}}, {}, {"1 0"}},
        {"a problem clause subsumes a learned one", {{1, 2}}, {{1, 2, 4}}, {{1, 2}}, {}, {}},
        {"a learned clause never subsumes a problem clause", {{1, 2, 3}}, {{1, 2}}, {{1, 2, 3}}, {{1, 2}}, {}},
        {"a learned clause strengthens a problem clause", {{-1, 2, 3}}, {{1, 2}}, {{2, 3}}, {{1, 2}}, {"2 3 0"}},
        {"a learned clause strengthened, then subsumed ones gone",
         {{1, 2, 3}},
         {{-1, 2, 3, 4}, {1, 2, 3, 5}},
         {{1, 2, 3}},
         {{2, 3, 4}},
         {"2 3 4 0"}},
        {"a tautology strengthens nothing", {{1, -1, 3}, {-1, 4}}, {}, {{1, -1, 3}, {-1, 4}}, {}, {}},
        {"nothing to do", {{1, 2}, {-1, 3}, {-2, -3}}, {}, {{1, 2}, {-1, 3}, {-2, -3}}, {}, {}},
    };
    for (const auto& tc : cases) {
        auto s = solverOf(6, tc.orig);
        Recorder rec;
        s->setProofObserver(&rec);
        for (const Ints& c : tc.learned) addLearned(*s, c);
        Inspect::subsume(*s, unbounded);
        EXPECT_EQ(originals(*s), normal(tc.origAfter)) << tc.what;
        EXPECT_EQ(learnedSet(*s), normal(tc.learnedAfter)) << tc.what;
        EXPECT_EQ(rec.lemmas, tc.lines) << tc.what;
        std::vector<Ints> input = tc.orig;
        input.insert(input.end(), tc.learned.begin(), tc.learned.end());
        EXPECT_EQ(certificateProblem(input, rec.lemmas), "") << tc.what;
        s->setProofObserver(nullptr);
    }
}

TEST(Substitute, RoundsOverFixtures) {
    // Each case: the problem's clauses before a round of substitution,
    // after it, and the certificate lines it writes.
    const struct {
        const char* what;
        std::vector<Ints> orig, origAfter;
        std::vector<std::string> lines;
        Status status;
    } cases[] = {
        {"2 becomes 1; the equivalence's own clauses go as tautologies",
         {{-1, 2}, {1, -2}, {1, 2, 3}, {-2, -3, 4}},
         {{1, 3}, {-1, -3, 4}},
         {"1 3 0", "-1 -3 4 0"},
         Indet},
        {"a negated equivalence: 2 becomes -1", {{1, 2}, {-1, -2}, {2, 3, 4}}, {{-1, 3, 4}}, {"-1 3 4 0"}, Indet},
        {"a chain of three", {{-1, 2}, {-2, 3}, {-3, 1}, {3, 4}}, {{1, 4}}, {"1 4 0"}, Indet},
        {"nothing equivalent", {{-1, 2}, {2, 3}}, {{-1, 2}, {2, 3}}, {}, Indet},
        {"1 equivalent to -1: contradictory", {{-1, 2}, {-2, -1}, {1, 3}, {-3, 1}}, {}, {"2 0", "0"}, Unsat},
    };
    for (const auto& tc : cases) {
        auto s = solverOf(4, tc.orig);
        Recorder rec;
        s->setProofObserver(&rec);
        Inspect::substitute(*s);
        EXPECT_EQ(s->status(), tc.status) << tc.what;
        if (tc.status == Indet) {
            EXPECT_EQ(originals(*s), normal(tc.origAfter)) << tc.what;
        }
        EXPECT_EQ(rec.lemmas, tc.lines) << tc.what;
        EXPECT_EQ(certificateProblem(tc.orig, rec.lemmas), "") << tc.what;
        s->setProofObserver(nullptr);
    }
}

TEST(Subsume, StrengthenedUnitPropagatesAndCanRefute) {
    // (1 2) and (1 -2) give the unit 1, which with (-1 3) and (-1 -3)
    // contradicts: the round ends the problem, with a checked certificate.
    const std::vector<Ints> cs = {{1, 2}, {1, -2}, {-1, 3}, {-1, -3}};
    auto s = solverOf(3, cs);
    Recorder rec;
    s->setProofObserver(&rec);
    Inspect::subsume(*s, unbounded);
    EXPECT_EQ(s->status(), Unsat);
    ASSERT_FALSE(rec.lemmas.empty());
    EXPECT_EQ(rec.lemmas.back(), "0");
    EXPECT_EQ(certificateProblem(cs, rec.lemmas), "");
    EXPECT_EQ(s->Solve(), Unsat);
    s->setProofObserver(nullptr);
}

TEST(Probe, FailedLiteralsAreFixedToTheirNegation) {
    // 1 implies 2 and 3, which exclude each other: -1 at the root. 4
    // implies 5 and fails nothing.
    const std::vector<Ints> cs = {{-1, 2}, {-1, 3}, {-2, -3}, {-4, 5}, {4, 6, 1}};
    auto s = solverOf(6, cs);
    Recorder rec;
    s->setProofObserver(&rec);
    Inspect::probe(*s, unbounded);
    EXPECT_EQ(s->stats().NbFailedLits.load(), 1);
    ASSERT_EQ(Inspect::trail(*s).size(), 1u);
    EXPECT_EQ(Inspect::trail(*s)[0].Int(), -1);
    EXPECT_EQ(rec.lemmas, std::vector<std::string>{"-1 0"});
    for (int v = 0; v < 6; ++v) EXPECT_EQ(Inspect::polarity(*s, v), 0) << v;  // phases kept
    // Probing again finds nothing new and probes nothing twice.
    const int64_t props = s->stats().NbPropagations.load();
    Inspect::probe(*s, unbounded);
    EXPECT_EQ(s->stats().NbPropagations.load(), props);
    ASSERT_EQ(s->Solve(), Sat);
    s->setProofObserver(nullptr);
}

TEST(Probe, BothPolaritiesFailing) {
    // x1 and -x1 both fail: the round proves the problem unsatisfiable.
    const std::vector<Ints> cs = {{-1, 2}, {-1, 3}, {-2, -3}, {1, 4}, {1, 5}, {-4, -5}};
    auto s = solverOf(5, cs);
    Recorder rec;
    s->setProofObserver(&rec);
    Inspect::probe(*s, unbounded);
    EXPECT_EQ(s->status(), Unsat);
    EXPECT_EQ(certificateProblem(cs, rec.lemmas), "");
    EXPECT_EQ(rec.lemmas.back(), "0");
    s->setProofObserver(nullptr);
}

// Random problems: rounds of the techniques before any search, and again
// after a few conflicts (so that there are learned clauses), then solved
// to the end. The
// answer agrees with brute force, the model satisfies every clause, the
// certificate checks, and a count after the rounds is the brute-force
// count.
TEST(Inprocess, RandomProblemsKeepAnswersModelsCountsAndCertificates) {
    std::mt19937_64 rng(4242);
    auto in = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    int unsats = 0, subsumed = 0, strengthened = 0, failed = 0, vivified = 0;
    for (int round = 0; round < 1500; ++round) {
        const int n = in(3, 14);
        const int m = in(n, 6 * n);
        std::vector<Ints> cs;
        for (int i = 0; i < m; ++i) {
            Ints c;
            const int len = in(0, 9) == 0 ? 1 : in(2, 4);
            for (int k = 0; k < len; ++k) c.push_back(in(1, n) * (in(0, 1) ? 1 : -1));
            cs.push_back(c);
        }
        std::vector<Row> rows = clauses(cs);
        int64_t count = 0;
        for (uint64_t bits = 0; bits < (uint64_t{1} << n); ++bits) count += allHold(rows, bits);
        const std::string what = "round " + std::to_string(round);

        Problem pb = problemOf(cs, n);
        Options opts;
        opts.vivifyProblem = true;
        auto s = Solver::New(pb, opts);
        Recorder rec;
        s->setProofObserver(&rec);
        const int order = round % 3;  // subsume first, probe first, or each alone
        auto rounds = [&] {
            if (s->status() != Indet) return;
            if (order != 1) Inspect::subsume(*s, unbounded);
            if (order != 0 && s->status() == Indet) Inspect::probe(*s, unbounded);
            if (order == 1 && s->status() == Indet) Inspect::subsume(*s, unbounded);
            if (s->status() == Indet) Inspect::vivify(*s);
        };
        rounds();
        if (s->status() == Indet && s->SolveLimited(in(0, 30)) == Indet) rounds();
        subsumed += s->stats().NbSubsumed.load() > 0;
        strengthened += s->stats().NbStrengthened.load() > 0;
        failed += s->stats().NbFailedLits.load() > 0;
        vivified += s->stats().NbVivified.load() > 0;
        const Status st = s->Solve();
        ASSERT_EQ(st, count > 0 ? Sat : Unsat) << what;
        EXPECT_EQ(certificateProblem(cs, rec.lemmas), "") << what;
        if (st == Sat) {
            ASSERT_TRUE(allHold(rows, bitsOf(s->Model()))) << what;
        } else {
            ++unsats;
            if (!rec.lemmas.empty()) {
                EXPECT_EQ(rec.lemmas.back(), "0") << what;
            }
        }
        s->setProofObserver(nullptr);

        // Counting after the rounds (on a solver that has not searched to
        // the end) sees every model.
        Problem again = problemOf(cs, n);
        auto t = Solver::New(again, opts);
        if (t->status() != Unsat) {
            Inspect::subsume(*t, unbounded);
            if (t->status() != Unsat) Inspect::probe(*t, unbounded);
            if (t->status() != Unsat) Inspect::vivify(*t);
        }
        EXPECT_EQ(t->status() == Unsat ? std::string("0") : t->CountModels().String(), std::to_string(count)) << what;
    }
    EXPECT_GT(unsats, 300);
    // the test is about the rounds: each kind of step happens
    EXPECT_GT(subsumed, 100);
    EXPECT_GT(strengthened, 100);
    EXPECT_GT(failed, 50);
    EXPECT_GT(vivified, 50);
}

// Elimination rounds between searches, over random problems: after a few
// conflicts (learned clauses in the store), a round, possibly with
// subsumption and probing around it, then more conflicts and another
// round, then the search to the end. The answer agrees with brute force,
// the model extended over every round's variables satisfies the clauses as
// written, the certificate checks, and a round leaves exactly the learned
// clauses that name no eliminated variable.
TEST(Inprocess, EliminationRoundsDuringTheSearch) {
    std::mt19937_64 rng(9090);
    auto in = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    int unsats = 0, laterRounds = 0, learnedGone = 0;
    for (int round = 0; round < 2000; ++round) {
        // Near the threshold, for conflicts before the first round.
        const int n = in(6, 14);
        const int m = in(3 * n, 5 * n);
        std::vector<Ints> cs;
        for (int i = 0; i < m; ++i) {
            Ints c;
            const int len = in(0, 19) == 0 ? 2 : 3;
            for (int k = 0; k < len; ++k) c.push_back(in(1, n) * (in(0, 1) ? 1 : -1));
            cs.push_back(c);
        }
        std::vector<Row> rows = clauses(cs);
        const bool sat = satisfiable(rows, n);
        const std::string what = "round " + std::to_string(round);

        Problem pb = problemOf(cs, n);
        Options opts;
        opts.elim = true;
        opts.elimGrowth = round % 2 == 1;  // later rounds may add clauses
        auto s = Solver::New(pb, opts);
        Recorder rec;
        s->setProofObserver(&rec);
        for (int step = 0; step < 4 && s->status() == Indet; ++step) {
            if (step > 0 && s->SolveLimited(in(1, 6)) != Indet) break;
            if (round % 2 == 0) Inspect::subsume(*s, unbounded);
            if (s->status() != Indet) break;
            const std::set<Ints> before = learnedSet(*s);
            const int64_t eliminatedBefore = s->stats().NbEliminated.load();
            const int64_t budget = step == 0 || in(0, 1) == 0 ? in(10, 80) : unbounded;
            if (round % 3 == 2) {
                // The whole round: root simplification and substitution
                // rewrite learned clauses too.
                Inspect::elimRound(*s, budget);
                laterRounds += step > 0 && s->stats().NbEliminated.load() > eliminatedBefore;
                continue;
            }
            Inspect::eliminate(*s, budget);
            if (s->status() != Indet) break;
            laterRounds += step > 0 && s->stats().NbEliminated.load() > eliminatedBefore;
            std::set<Ints> kept;
            for (const Ints& c : before) {
                bool named = false;
                for (const int x : c) named |= Inspect::eliminated(*s, std::abs(x) - 1);
                if (!named) kept.insert(c);
            }
            learnedGone += kept.size() < before.size();
            EXPECT_EQ(learnedSet(*s), kept) << what << " step " << step;
            if (round % 4 == 1 && s->status() == Indet) Inspect::probe(*s, unbounded);
        }
        const Status st = s->Solve();
        ASSERT_EQ(st, sat ? Sat : Unsat) << what;
        std::string dump;
        for (const Ints& c : cs) {
            for (const int x : c) dump += std::to_string(x) + " ";
            dump += "0\n";
        }
        for (const std::string& l : rec.lemmas) dump += "lemma " + l + "\n";
        EXPECT_EQ(certificateProblem(cs, rec.lemmas), "") << what << "\n" << dump;
        if (st == Sat) {
            ASSERT_TRUE(allHold(rows, bitsOf(s->Model()))) << what;
        } else {
            ++unsats;
        }
        s->setProofObserver(nullptr);
    }
    EXPECT_GT(unsats, 300);
    // the test is about rounds in the search: later rounds eliminate, and
    // learned clauses go with their variables
    EXPECT_GT(laterRounds, 50);
    EXPECT_GT(learnedGone, 50);
}

// Variable 1 has two positive and three negative clauses: six resolvents
// for five clauses. A first round keeps it; having tried every candidate,
// it lets the next round add one clause, which takes it, and the model
// extended over it satisfies the input. Without growth it stays. The
// other variables are frozen by a cardinality constraint over them.
TEST(Elimination, GrowthAfterACompleteRound) {
    std::vector<Row> rows = clauses({{1, 2, 3}, {1, 4, 5}, {-1, 6, 7}, {-1, 8, 9}, {-1, 2, 4}});
    rows.push_back({{2, 3, 4, 5, 6, 7, 8, 9}, {}, 2});
    for (const bool growth : {true, false}) {
        Options opts;
        opts.elim = true;
        opts.elimGrowth = growth;
        Problem pb = rawProblem(9, rows);
        auto s = Solver::New(pb, opts);
        Inspect::eliminate(*s, unbounded);
        EXPECT_FALSE(Inspect::eliminated(*s, 0));
        Inspect::eliminate(*s, unbounded);
        EXPECT_EQ(Inspect::eliminated(*s, 0), growth);
        for (int v = 1; v < 9; ++v) EXPECT_FALSE(Inspect::eliminated(*s, v));
        ASSERT_EQ(s->Solve(), Sat);
        EXPECT_TRUE(allHold(rows, bitsOf(s->Model())));
    }
}

// Circuits: AND gates (and equivalences, gates of one input) over a few
// inputs, encoded clause by clause with either polarity of the output,
// and some clauses over every signal beside them. Elimination finds the
// gates and resolves only their clauses against the others; the answer
// agrees with brute force, the model satisfies every clause as written,
// and the certificate checks.
TEST(Elimination, GatesKeepAnswersModelsAndCertificates) {
    std::mt19937_64 rng(5151);
    auto in = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    int sats = 0, unsats = 0, eliminated = 0;
    for (int round = 0; round < 1500; ++round) {
        const int inputs = in(2, 5);
        const int n = in(inputs + 2, 14);
        std::vector<Ints> cs;
        for (int g = inputs + 1; g <= n; ++g) {
            const int out = in(0, 1) ? g : -g;
            Ints big = {out};
            const int k = in(1, 3);
            for (int i = 0; i < k; ++i) {
                const int x = in(1, g - 1) * (in(0, 1) ? 1 : -1);
                cs.push_back({-out, x});
                big.push_back(-x);
            }
            cs.push_back(big);
        }
        for (int i = in(0, 4); i > 0; --i) {
            Ints c;
            for (int k = in(1, 3); k > 0; --k) c.push_back(in(1, n) * (in(0, 1) ? 1 : -1));
            cs.push_back(c);
        }
        std::shuffle(cs.begin(), cs.end(), rng);
        std::vector<Row> rows = clauses(cs);
        const bool sat = satisfiable(rows, n);
        const std::string what = "round " + std::to_string(round);

        Problem pb = problemOf(cs, n);
        Options opts;
        opts.elim = true;
        opts.subsume = round % 2 == 0;
        auto s = Solver::New(pb, opts);
        Recorder rec;
        s->setProofObserver(&rec);
        const Status st = s->Solve();
        ASSERT_EQ(st, sat ? Sat : Unsat) << what;
        EXPECT_EQ(certificateProblem(cs, rec.lemmas), "") << what;
        eliminated += s->stats().NbEliminated.load() > 0;
        if (st == Sat) {
            ++sats;
            ASSERT_TRUE(allHold(rows, bitsOf(s->Model()))) << what;
        } else {
            ++unsats;
        }
        s->setProofObserver(nullptr);
    }
    EXPECT_GT(sats, 300);
    EXPECT_GT(unsats, 100);
    EXPECT_GT(eliminated, 1000);
}

// k-colouring of a graph: variable v * k + c + 1 is "vertex v has colour
// c"; one colour per vertex at least and at most, ends of an edge differ.
std::vector<Ints> colouring(int n, int k, const std::vector<std::pair<int, int>>& edges) {
    auto var = [k](int v, int c) { return v * k + c + 1; };
    std::vector<Ints> cs;
    for (int v = 0; v < n; ++v) {
        Ints one;
        for (int c = 0; c < k; ++c) one.push_back(var(v, c));
        cs.push_back(one);
        for (int c = 0; c < k; ++c) {
            for (int d = c + 1; d < k; ++d) cs.push_back({-var(v, c), -var(v, d)});
        }
    }
    for (const auto& [a, b] : edges) {
        for (int c = 0; c < k; ++c) cs.push_back({-var(a, c), -var(b, c)});
    }
    return cs;
}

// The order of elimination among tied candidates, on the two symmetric
// encodings it matters most for. Colouring a ring of 12 vertices, each
// joined to the next two, with 5 colours: one colour variable of each
// vertex goes; by index every vertex
// loses its first colour, so every edge's clause for that colour becomes
// one of both vertices' other colours, 8 literals; shortest clauses first,
// neighbours lose different colours and no resolvent that long is made.
// Pigeon-hole: each hole's variables form an at-most-one group written
// pairwise; kept whole, no variable goes, while without it some do. With
// the colouring's "at most one colour" groups, whose members stand in the
// vertex's own clause, elimination goes on as before.
TEST(Elimination, TiedCandidatesAndAtMostOneGroups) {
    std::vector<std::pair<int, int>> ring;
    for (int v = 0; v < 12; ++v) {
        ring.emplace_back(v, (v + 1) % 12);
        ring.emplace_back(v, (v + 2) % 12);
    }
    const std::vector<Ints> col = colouring(12, 5, ring);
    const std::vector<Ints> php = pigeonHole(5, 4);
    for (const bool byLength : {false, true}) {
        for (const bool keepGroups : {false, true}) {
            const std::string what = std::string(byLength ? "by length" : "by index") + (keepGroups ? ", groups" : "");
            Options opts;
            opts.elim = true;
            opts.elimByLength = byLength;
            opts.elimKeepGroups = keepGroups;
            Problem pb = problemOf(col, 60);
            auto s = Solver::New(pb, opts);
            Inspect::eliminate(*s, unbounded);
            size_t longest = 0;
            for (const ClausePtr& c : Inspect::constraints(*s)) longest = std::max<size_t>(longest, c->lits().size());
            EXPECT_EQ(s->stats().NbEliminated.load(), 12) << what;
            EXPECT_EQ(longest, byLength ? 5u : 8u) << what;
            ASSERT_EQ(s->Solve(), Sat) << what;
            EXPECT_TRUE(allHold(clauses(col), bitsOf(s->Model()))) << what;

            Problem holes = problemOf(php, 20);
            auto t = Solver::New(holes, opts);
            Inspect::eliminate(*t, unbounded);
            if (keepGroups) {
                EXPECT_EQ(t->stats().NbEliminated.load(), 0) << what;
            } else {
                EXPECT_GT(t->stats().NbEliminated.load(), 0) << what;
            }
            EXPECT_EQ(t->Solve(), Unsat) << what;
        }
    }
}

// Random colourings of small random graphs (some colourable, some not)
// with every order of elimination: answers as brute force finds them,
// models over the eliminated variables, and the certificate.
TEST(Elimination, ColouringsAgainstBruteForce) {
    std::mt19937_64 rng(4242);
    int sats = 0, unsats = 0;
    for (int round = 0; round < 300; ++round) {
        const int n = 3 + static_cast<int>(rng() % 4), k = 2 + static_cast<int>(rng() % 2);
        if (n * k > 18) continue;
        std::vector<std::pair<int, int>> edges;
        for (int a = 0; a < n; ++a) {
            for (int b = a + 1; b < n; ++b) {
                if (rng() % 100 < 55) edges.emplace_back(a, b);
            }
        }
        const std::vector<Ints> cs = colouring(n, k, edges);
        const std::vector<Row> rows = clauses(cs);
        const bool sat = satisfiable(rows, n * k);
        Options opts;
        opts.elim = true;
        opts.elimByLength = round % 2 == 1;
        opts.elimKeepGroups = round % 4 >= 2;
        opts.elimGrowth = round % 3 == 0;
        Problem pb = problemOf(cs, n * k);
        auto s = Solver::New(pb, opts);
        Recorder rec;
        s->setProofObserver(&rec);
        const std::string what = "round " + std::to_string(round);
        ASSERT_EQ(s->Solve(), sat ? Sat : Unsat) << what;
        EXPECT_EQ(certificateProblem(cs, rec.lemmas), "") << what;
        if (sat) {
            ++sats;
            EXPECT_TRUE(allHold(rows, bitsOf(s->Model()))) << what;
        } else {
            ++unsats;
        }
        s->setProofObserver(nullptr);
    }
    EXPECT_GT(sats, 30);
    EXPECT_GT(unsats, 30);
}

}  // namespace
}  // namespace parvel::solver
