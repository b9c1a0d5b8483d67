// Conflict analysis on small hand-built trails, and what storing a learned
// clause or unit does (watches, certificate lines).
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <thread>

#include "engine_helpers.h"
#include "solver/slice.h"

namespace parvel::solver {
namespace {

using namespace enginetest;

Lit L(int x) { return IntToLit(x); }

// Decides `x` at `lvl` and propagates; the test expects no conflict.
void decide(Solver& s, int x, decLevel lvl) { ASSERT_EQ(Inspect::decide(s, L(x), lvl), nullptr) << x; }

TEST(Learn, FirstUipOverTwoResolutions) {
    // Level 2: x5. Level 3: x1 forces x2 and x3, and (-2 | -3 | -5) is
    // violated. Resolving x3 and x2 leaves x1 as the UIP: learned (-1 | -5).
    auto s = solverOf(5, {{-1, 2}, {-1, 3}, {-2, -3, -5}});
    decide(*s, 5, 2);
    Clause* confl = Inspect::decide(*s, L(1), 3);
    ASSERT_NE(confl, nullptr);
    const double incBefore = Inspect::varInc(*s);
    LearnResult r = Inspect::learn(*s, confl, 3);
    ASSERT_NE(r.learned, nullptr);
    EXPECT_EQ(ints(r.learned->lits()), (Ints{-1, -5}));
    EXPECT_EQ(r.learned->lbd(), 2u);
    EXPECT_TRUE(r.learned->Learned());
    EXPECT_EQ(Inspect::backtrackData(*s, *r.learned), (std::pair<decLevel, Lit>{2, L(-1)}));
    EXPECT_GT(Inspect::varInc(*s), incBefore);  // decayed (the increment grows)
    // Every variable of the analysis was bumped: 1, 2, 3 and 5, not 4.
    for (int v : {0, 1, 2, 4}) EXPECT_GT(Inspect::activity(*s, v), 0) << v;
    EXPECT_EQ(Inspect::activity(*s, 3), 0);
    delete r.learned;
}

TEST(Learn, SingleConflictLevelLiteralAssertsAtOnce) {
    auto s = solverOf(6, {{1, 2, 3}});
    decide(*s, 5, 2);
    decide(*s, 6, 3);
    auto confl = Clause::NewClause(lits({-5, -6}));
    LearnResult r = Inspect::learn(*s, confl.get(), 3);
    ASSERT_NE(r.learned, nullptr);
    EXPECT_EQ(ints(r.learned->lits()), (Ints{-6, -5}));
    delete r.learned;
}

TEST(Learn, ConflictAtTheRootGivesAUnit) {
    auto s = solverOf(3, {{1, 2, 3}});
    decide(*s, 2, 2);
    auto confl = Clause::NewClause(lits({-2, -2}));  // repeated literal counted once
    LearnResult r = Inspect::learn(*s, confl.get(), 2);
    EXPECT_EQ(r.learned, nullptr);
    EXPECT_EQ(r.unit, L(-2));
}

TEST(Learn, MinimisationDropsLiteralsImpliedByTheClause) {
    // x6 is forced by x5 at level 2; with -5 in the clause, -6 is redundant.
    auto s = solverOf(8, {{-5, 6}, {-4, -7, 8}});
    decide(*s, 5, 2);
    decide(*s, 1, 3);
    auto confl = Clause::NewClause(lits({-1, -6, -5}));
    LearnResult r = Inspect::learn(*s, confl.get(), 3);
    ASSERT_NE(r.learned, nullptr);
    EXPECT_EQ(ints(r.learned->lits()), (Ints{-1, -5}));
    delete r.learned;

    // x8 is forced by x4 and x7; x7 is not in the clause, so -8 stays.
    auto t = solverOf(8, {{-5, 6}, {-4, -7, 8}});
    decide(*t, 4, 2);
    decide(*t, 7, 2);  // same level, a second decision is fine for analysis
    decide(*t, 1, 3);
    auto c2 = Clause::NewClause(lits({-1, -8, -4}));
    r = Inspect::learn(*t, c2.get(), 3);
    ASSERT_NE(r.learned, nullptr);
    auto got = ints(r.learned->lits());
    EXPECT_EQ(got[0], -1);
    EXPECT_EQ(got.size(), 3u);
    delete r.learned;
}

TEST(Learn, ShrinkingReplacesALevelsLiteralsByTheLiteralTheyFollowFrom) {
    // Level 2: x5. Level 3: x1, which forces x2 and x3 (x3 with x5's help).
    // Level 4: x4, and the conflict names -2 and -3 (and -5 in the first
    // case). The level-3 pair follows from x1 alone only when x5, which one
    // of its reasons also needs, is in the clause too.
    struct Case {
        const char* name;
        Ints conflict;
        Ints shrunk;  // after the asserting literal -4, sorted
    };
    const Case cases[] = {
        {"the lower literal is in the clause", {-2, -3, -4, -5}, {-5, -1}},
        {"the lower literal is not", {-2, -3, -4}, {-3, -2}},
    };
    for (const Case& c : cases) {
        for (const auto& [shrink, stable] : {std::pair{true, true}, {true, false}, {false, true}}) {
            SCOPED_TRACE(std::string(c.name) + (shrink ? ", shrinking" : ", not shrinking") +
                         (stable ? " in stable mode" : " in focused mode"));
            Options opts;
            opts.shrink = shrink;
            Problem pb = rawProblem(5, clauses({{-1, 2}, {-1, -5, 3}}));
            auto s = Solver::New(pb, opts);
            Inspect::enterMode(*s, stable);
            decide(*s, 5, 2);
            decide(*s, 1, 3);
            decide(*s, 4, 4);
            auto confl = Clause::NewClause(lits(c.conflict));
            LearnResult r = Inspect::learn(*s, confl.get(), 4);
            ASSERT_NE(r.learned, nullptr);
            Ints got = ints(r.learned->lits());
            ASSERT_FALSE(got.empty());
            EXPECT_EQ(got[0], -4);
            got.erase(got.begin());
            std::sort(got.begin(), got.end());
            Ints unshrunk = c.conflict;
            unshrunk.erase(std::find(unshrunk.begin(), unshrunk.end(), -4));
            std::sort(unshrunk.begin(), unshrunk.end());
            EXPECT_EQ(got, shrink && stable ? c.shrunk : unshrunk);
            EXPECT_EQ(r.learned->lbd(), c.conflict.size() == 4 ? 3u : 2u);  // the levels stay
            delete r.learned;
        }
    }
}

TEST(Learn, BinaryClausesOfTheUipTakeOutLiterals) {
    // Level 2: x5, x6 (x6 forced by x5 through a longer clause), x7.
    // Level 3: x1, the UIP. (-1 | 5) and (-1 | 7) are binary clauses of it.
    struct Case {
        const char* name;
        Ints conflict;
        Ints learned;  // sorted; one literal: a unit
    };
    const Case cases[] = {
        {"one literal goes", {-1, -5, -8}, {-8, -1}},
        {"two go, a unit is left", {-1, -5, -7}, {-1}},
        {"none is implied", {-1, -8}, {-8, -1}},
    };
    for (const Case& c : cases) {
        for (const bool on : {true, false}) {
            SCOPED_TRACE(std::string(c.name) + (on ? ", on" : ", off"));
            Options opts;
            opts.binaryMinimize = on;
            Problem pb = rawProblem(8, clauses({{-1, 5}, {-1, 7}, {-5, 6, 2}}));
            auto s = Solver::New(pb, opts);
            decide(*s, -2, 2);
            decide(*s, 5, 2);
            decide(*s, 7, 2);
            decide(*s, 8, 2);
            decide(*s, 1, 3);
            auto confl = Clause::NewClause(lits(c.conflict));
            LearnResult r = Inspect::learn(*s, confl.get(), 3);
            Ints got = r.learned != nullptr ? ints(r.learned->lits()) : ints(std::span<const Lit>(&r.unit, 1));
            std::sort(got.begin(), got.end());
            Ints all = c.conflict;
            std::sort(all.begin(), all.end());
            EXPECT_EQ(got, on ? c.learned : all);
            delete r.learned;
        }
    }
}

TEST(Learn, ShrunkClausesAreCertificateLines) {
    // Searches long enough to reach stable mode and shrink many clauses:
    // the answer and every lemma (checked by reverse unit propagation)
    // with shrinking and binary minimisation on.
    std::mt19937_64 rng(77);
    std::vector<std::vector<Ints>> problems = {pigeonHole(8, 7)};
    for (int i = 0; i < 4; ++i) {
        std::vector<Ints> cs(260);
        for (Ints& c : cs) {
            for (int k = 0; k < 3; ++k) c.push_back(static_cast<int>(rng() % 60 + 1) * (rng() % 2 ? 1 : -1));
        }
        problems.push_back(cs);
    }
    int unsat = 0;
    int64_t shrunk = 0, binary = 0;
    for (size_t i = 0; i < problems.size(); ++i) {
        Options opts;
        opts.shrink = true;
        opts.binaryMinimize = true;
        Problem pb = rawProblem(62, clauses(problems[i]));
        auto s = Solver::New(pb, opts);
        Recorder rec;
        s->setProofObserver(&rec);
        const Status st = s->Solve();
        ASSERT_NE(st, Indet);
        shrunk += s->stats().NbShrunk.load();
        binary += s->stats().NbBinaryMinimized.load();
        if (st == Sat) {
            EXPECT_TRUE(allHold(clauses(problems[i]), bitsOf(s->Model()))) << i;
            continue;
        }
        ++unsat;
        ASSERT_FALSE(rec.lemmas.empty());
        EXPECT_EQ(rec.lemmas.back(), "0") << i;
        EXPECT_EQ(certificateProblem(problems[i], rec.lemmas), "") << i;
    }
    EXPECT_GE(unsat, 2);
    EXPECT_GT(shrunk, 0);
    EXPECT_GT(binary, 0);
}

TEST(Learn, LbdCountsDistinctLevelsRootIncluded) {
    // Levels of the kept literals 7, 5, 5, 1: LBD 3.
    auto s = solverOf(9, {{1, 2, 3}, {-4, -2, 5}}, {8});
    decide(*s, 1, 2);
    decide(*s, 2, 3);
    decide(*s, 3, 4);
    decide(*s, 4, 5);  // forces x5 at level 5 (reason holds -2, not met)
    decide(*s, 6, 6);
    decide(*s, 7, 7);
    auto confl = Clause::NewClause(lits({-7, -4, -5, -8}));
    LearnResult r = Inspect::learn(*s, confl.get(), 7);
    ASSERT_NE(r.learned, nullptr);
    auto got = ints(r.learned->lits());
    ASSERT_EQ(got.size(), 4u);
    EXPECT_EQ(got[0], -7);
    EXPECT_EQ(got[3], -8);
    EXPECT_EQ(r.learned->lbd(), 3u);
    EXPECT_EQ(Inspect::backtrackData(*s, *r.learned).first, 5);
    delete r.learned;
}

TEST(Learn, SearchLeavesRootFactsOutOfLearnedClausesButNotWhatAssumptionsImply) {
    // Five pigeons, four holes, every clause widened by -u (last, so never
    // watched): unsatisfiable exactly when u holds.
    const int u = 21;
    std::vector<Ints> cs = pigeonHole(5, 4);
    for (Ints& c : cs) c.push_back(-u);

    // u a fact of the problem: learned clauses leave -u out.
    auto s = solverOf(u, cs, {u});
    EXPECT_EQ(s->Solve(), Unsat);
    ASSERT_FALSE(Inspect::learned(*s).empty());
    for (const Clause* c : Inspect::learned(*s)) {
        for (const Lit l : c->lits()) EXPECT_NE(l.Var().index(), u - 1) << c->CNF();
    }

    // u assumed: the same root level, but every learned clause rests on the
    // assumption and must keep -u, or the problem would stay unsatisfiable
    // once the assumption is gone.
    auto t = solverOf(u, cs);
    ASSERT_EQ(t->Assume(lits({u})), Indet);
    EXPECT_EQ(t->Solve(), Unsat);
    EXPECT_EQ(t->FailedAssumptions(), lits({u}));
    ASSERT_FALSE(Inspect::learned(*t).empty());
    for (const Clause* c : Inspect::learned(*t)) {
        const auto l = c->lits();
        EXPECT_NE(std::find(l.begin(), l.end(), L(-u)), l.end()) << c->CNF();
    }
    ASSERT_EQ(t->Assume({}), Indet);
    EXPECT_EQ(t->Solve(), Sat);

    // u a fact, w implied by it at the root, the clauses widened by -w, and
    // an unrelated assumption in force: w stands at the root beside the
    // assumption, follows from the constraints alone, and is left out.
    const int w = u + 1, x = u + 2;
    std::vector<Ints> ws = pigeonHole(5, 4);
    for (Ints& c : ws) c.push_back(-w);
    ws.push_back({-u, w});
    auto f = solverOf(x, ws, {u});
    ASSERT_EQ(f->Assume(lits({x})), Indet);
    EXPECT_EQ(f->Solve(), Unsat);
    EXPECT_TRUE(f->FailedAssumptions().empty());
    ASSERT_FALSE(Inspect::learned(*f).empty());
    for (const Clause* c : Inspect::learned(*f)) {
        for (const Lit l : c->lits()) EXPECT_LT(l.Var().index(), u - 1) << c->CNF();
    }
}

TEST(Learn, ReachingAnAssumptionStopsWithoutDecay) {
    auto s = solverOf(4, {{1, 2, 3}});
    ASSERT_EQ(s->Assume(lits({1, 4})), Indet);
    auto confl = Clause::NewClause(lits({-1, -4}));
    const double vi = Inspect::varInc(*s);
    LearnResult r = Inspect::learn(*s, confl.get(), 1);
    EXPECT_EQ(r.learned, nullptr);
    EXPECT_EQ(r.unit, noLit);
    EXPECT_EQ(Inspect::varInc(*s), vi);
}

TEST(Learn, PBReasonCountsItsLaterFalseLiteralsForMinimisation) {
    // 3p + e + x >= 3 forces p when e is false (level 2); then (-p | -x)
    // makes x false, at the same level. The conflict (-z | -p | x | e) at
    // level 3: every variable of p's reason (p, e, x) is met, so -p goes;
    // x's reason (-p | -x) is met too, so x goes. (-z | e) is implied: e
    // false forces p, p forces -x, and the conflict clause then needs -z.
    Row pb{{1, 2, 3}, {3, 1, 1}, 3, true};
    Row bin{{-1, -3}};
    Problem prob = rawProblem(4, {pb, bin});
    auto s = Solver::New(prob);
    decide(*s, -2, 2);
    ASSERT_EQ(Inspect::level(*s, 0), 2);   // p
    ASSERT_EQ(Inspect::level(*s, 2), -2);  // x false
    decide(*s, 4, 3);
    auto confl = Clause::NewClause(lits({-4, -1, 3, 2}));
    LearnResult r = Inspect::learn(*s, confl.get(), 3);
    ASSERT_NE(r.learned, nullptr);
    EXPECT_EQ(ints(r.learned->lits()), (Ints{-4, 2}));
    delete r.learned;
}

TEST(Learn, RecursiveMinimisationFollowsImplicationChains) {
    // Level 2: x5 forces x6, x6 forces x7. With -5 in the clause, -7 is
    // implied through x6, which is not in the clause: only the recursive
    // walk removes it, the one-step rule keeps it. x8 is forced by x4 and
    // x5, and x4 leads to a decision outside the clause: -8 stays.
    const std::vector<Ints> cs = {{-5, 6}, {-6, 7}, {-4, -5, 8}};
    auto run = [&](bool minimize) {
        Problem pb = rawProblem(8, clauses(cs));
        Options o;
        o.minimize = minimize;
        o.shrink = false;  // which would replace -7 and -5 by -5 on its own
        auto s = Solver::New(pb, o);
        decide(*s, 5, 2);
        decide(*s, 4, 3);
        decide(*s, 1, 4);
        auto confl = Clause::NewClause(lits({-1, -7, -8, -5}));
        LearnResult r = Inspect::learn(*s, confl.get(), 4);
        EXPECT_NE(r.learned, nullptr);
        Ints got = r.learned ? ints(r.learned->lits()) : Ints{};
        std::sort(got.begin() + 1, got.end());
        delete r.learned;
        return got;
    };
    EXPECT_EQ(run(true), (Ints{-1, -8, -5}));
    EXPECT_EQ(run(false), (Ints{-1, -8, -7, -5}));
}

TEST(Learn, LemmasGoToTheProofObserver) {
    auto s = solverOf(5, {{1, 2, 3}});
    Recorder rec;
    s->setProofObserver(&rec);
    Inspect::addLearned(*s, Clause::NewLearnedClause(lits({-1, 3})).release());
    decide(*s, 2, 2);
    Inspect::backtrack(*s, 1);
    Inspect::certifyUnit(*s, L(-5));
    Inspect::setUnsat(*s);
    EXPECT_EQ(rec.lemmas, (std::vector<std::string>{"-1 3 0", "-5 0", "0"}));
}

TEST(Learn, CertificateLinesOnAQueueWithoutNewlines) {
    auto s = solverOf(5, {{1, 2, 3}});
    Chan<std::string> ch;
    CertificateQueue q(ch);
    s->setProofObserver(&q);
    std::vector<std::string> got;
    std::thread reader([&] {
        while (auto l = ch.receive()) got.push_back(*l);
    });
    Inspect::addLearned(*s, Clause::NewLearnedClause(lits({-1, 3, 4})).release());
    Inspect::certifyUnit(*s, L(2));
    Inspect::setUnsat(*s);
    ch.close();
    reader.join();
    EXPECT_EQ(got, (std::vector<std::string>{"-1 3 4 0", "2 0", "0"}));
}

}  // namespace
}  // namespace parvel::solver

namespace parvel::solver {
namespace {

// A reader that stops reading the certificate (its check failed) closes the
// queue; the search must then give up instead of searching on unread, so
// that the reader can join its thread.
TEST(Certificate, ClosedQueueEndsTheSearch) {
    // Pigeon-hole 8 into 7: far more conflicts than the test waits for.
    std::vector<std::vector<int64_t>> cnf;
    const int holes = 7;
    auto var = [&](int p, int h) { return int64_t{p * holes + h + 1}; };
    for (int p = 0; p <= holes; ++p) {
        std::vector<int64_t> c;
        for (int h = 0; h < holes; ++h) c.push_back(var(p, h));
        cnf.push_back(c);
    }
    for (int h = 0; h < holes; ++h) {
        for (int p = 0; p <= holes; ++p) {
            for (int q = p + 1; q <= holes; ++q) cnf.push_back({-var(p, h), -var(q, h)});
        }
    }
    Problem pb = ParseSlice(cnf);
    auto s = Solver::New(pb);
    Chan<std::string> ch;
    CertificateQueue q(ch);
    s->setProofObserver(&q);
    int received = 0;
    std::thread reader([&] {
        // Take a few lines, then give up as a failed check does.
        while (received < 5 && ch.receive()) ++received;
        ch.close();
    });
    EXPECT_EQ(s->Solve(), Indet);
    reader.join();
    EXPECT_EQ(received, 5);
}

}  // namespace
}  // namespace parvel::solver
