// Reduction of the learned store: which clauses go, the schedule counters.
#include <gtest/gtest.h>

#include <map>
#include <set>

#include "engine_helpers.h"
#include "solver/clause_alloc.h"

namespace parvel::solver {
namespace {

using namespace enginetest;

// A learned clause of `len` literals over fresh variables from `base`,
// stored and watched as learning would.
Clause* learned(Solver& s, uint32_t lbd, int base, int len = 3) {
    Clause* c = alloc.newRecord(static_cast<uint32_t>(len));
    for (int i = 0; i < len; ++i) c->litData()[i] = IntToLit(base + i);
    c->lbdValue = learnedMask | lbd;
    Inspect::learned(s).push_back(c);
    Inspect::watch(s, c);
    return c;
}

// Learned clauses of three literals with the given LBDs, the i-th over
// variables 3i+1 to 3i+3.
std::vector<Clause*> learnedOfLbds(Solver& s, std::initializer_list<uint32_t> lbdList) {
    std::vector<Clause*> out;
    for (const uint32_t lbd : lbdList) out.push_back(learned(s, lbd, 3 * static_cast<int>(out.size()) + 1));
    return out;
}

// The classic halving of the store, with the tiers turned off.
std::unique_ptr<Solver> untiered(int nbVars, const std::vector<Ints>& cs) {
    Problem pb = rawProblem(nbVars, clauses(cs));
    Options o;
    o.tiers = false;
    return Solver::New(pb, o);
}

size_t watchersOf(const Solver& s, const Clause* c) {
    size_t n = 0;
    for (const auto& ws : Inspect::allWatchers(s)) {
        for (const auto& w : ws) n += w.clause() == c;
    }
    return n;
}

std::vector<uint32_t> lbds(const Solver& s) {
    std::vector<uint32_t> out;
    for (const Clause* c : Inspect::learned(const_cast<Solver&>(s))) out.push_back(c->lbd());
    return out;
}

TEST(Reduce, WorseHalfGoesAndIsReplacedFromTheEnd) {
    auto s = untiered(20, {{1, 2, 3}});
    learnedOfLbds(*s, {9, 3, 7, 2, 4});
    Inspect::reduce(*s);
    EXPECT_EQ(lbds(*s), (std::vector<uint32_t>{2, 3, 4}));
    EXPECT_EQ(s->stats().NbDeleted.load(), 2);
    EXPECT_EQ(Inspect::nbMax(*s), initNbMaxClauses + incrNbMaxClauses);  // median LBD 4: no postponement
    for (const Clause* c : Inspect::learned(*s)) EXPECT_EQ(watchersOf(*s, c), 2u);
    // The deleted ones: only their watchers' absence can be checked.
    size_t total = 0;
    for (const auto& ws : Inspect::allWatchers(*s)) total += ws.size();
    EXPECT_EQ(total, 2u * 3 + 2u * 1);  // the three survivors and the problem clause
}

TEST(Reduce, LockedAndGlueClausesSurviveInTheWorseHalf) {
    auto s = untiered(20, {{1, 2, 3}});
    Clause* locked = learnedOfLbds(*s, {9, 2, 8, 7, 6, 5})[0];
    // locked: the reason of its first literal
    Inspect::assign(*s, IntToLit(1), 2, locked);
    Inspect::reduce(*s);
    // Sorted: 9 8 7 | 6 5 2; the worse half is 9 (locked), 8, 7.
    auto got = lbds(*s);
    EXPECT_EQ(got.size(), 4u);
    EXPECT_NE(std::find(Inspect::learned(*s).begin(), Inspect::learned(*s).end(), locked), Inspect::learned(*s).end());
    EXPECT_EQ(s->stats().NbDeleted.load(), 2);
    Inspect::backtrack(*s, 1);

    auto t = untiered(20, {{1, 2, 3}});
    learnedOfLbds(*t, {2, 2, 2, 2});
    Inspect::reduce(*t);
    EXPECT_EQ(Inspect::learned(*t).size(), 4u);  // glue clauses are never deleted
}

TEST(Reduce, GoodMedianPostponesTheNextReduction) {
    auto s = untiered(20, {{1, 2, 3}});
    learnedOfLbds(*s, {9, 3, 3});
    Inspect::reduce(*s);
    EXPECT_EQ(Inspect::nbMax(*s), initNbMaxClauses + incrPostponeNbMax + incrNbMaxClauses);
}

TEST(Reduce, EqualLbdLongerGoesFirst) {
    auto s = untiered(30, {{1, 2, 3}});
    Clause* shortest = learned(*s, 5, 1, 3);
    learned(*s, 5, 4, 6);
    learned(*s, 5, 10, 4);
    learned(*s, 5, 14, 5);
    Inspect::reduce(*s);
    // Sorted by length: 6, 5 | 4, 3. Both of the worse half go.
    EXPECT_EQ(Inspect::learned(*s).size(), 2u);
    EXPECT_NE(std::find(Inspect::learned(*s).begin(), Inspect::learned(*s).end(), shortest),
              Inspect::learned(*s).end());
    for (const Clause* c : Inspect::learned(*s)) EXPECT_LE(c->Len(), 4);
}

TEST(Tiers, UnusedLocalClausesGoWorstFirstAndTheRestStay) {
    auto s = solverOf(60, {{1, 2, 3}});
    Clause* core = learned(*s, 2, 1);
    Clause* locked = learned(*s, 20, 4);
    Clause* usedLocal = learned(*s, 15, 7);
    usedLocal->setUsed(1);
    std::vector<Clause*> unused;
    for (int i = 0; i < 8; ++i) unused.push_back(learned(*s, static_cast<uint32_t>(7 + i), 10 + 3 * i));
    Inspect::assign(*s, IntToLit(4), 2, locked);
    Inspect::reduce(*s);
    // Of the 8 unused local clauses, the 6 of highest LBD go.
    const auto& st = Inspect::learned(*s);
    auto has = [&](const Clause* c) { return std::find(st.begin(), st.end(), c) != st.end(); };
    EXPECT_EQ(st.size(), 5u);
    EXPECT_TRUE(has(core));
    EXPECT_TRUE(has(locked));
    EXPECT_TRUE(has(usedLocal));
    EXPECT_TRUE(has(unused[0]));
    EXPECT_TRUE(has(unused[1]));
    EXPECT_EQ(s->stats().NbDeleted.load(), 6);
    EXPECT_EQ(Inspect::idxReduce(*s), 2);
    EXPECT_EQ(usedLocal->used(), 0u);  // its use protects it for one round
    for (const Clause* c : st) EXPECT_EQ(watchersOf(*s, c), 2u);
    Inspect::backtrack(*s, 1);
    Inspect::reduce(*s);
    EXPECT_FALSE(has(usedLocal));  // now a candidate like the others, and the worst
}

TEST(Tiers, UsedClausesAreMeasuredAgainAndMiddleOnesLastTwoRounds) {
    // Learned (-1 -2 -3 -4) with LBD 4; 1, 2 at level 2 and 3, 4 at level 3
    // (x4 forced by x3) make it a clause of two levels now. It takes part
    // in the conflict of level 3, as the violated clause or as x4's reason.
    auto s = solverOf(8, {{5, 6, 7}, {-3, 4}});
    Clause* c = alloc.newRecord(4);
    for (int i = 0; i < 4; ++i) c->litData()[i] = IntToLit(-(i + 1));
    c->lbdValue = learnedMask | 4;
    Inspect::learned(*s).push_back(c);
    Inspect::watch(*s, c);
    ASSERT_EQ(Inspect::decide(*s, IntToLit(1), 2), nullptr);
    ASSERT_EQ(Inspect::decide(*s, IntToLit(2), 2), nullptr);
    Clause* confl = Inspect::decide(*s, IntToLit(3), 3);
    ASSERT_NE(confl, nullptr);
    const LearnResult r = Inspect::learn(*s, confl, 3);
    EXPECT_EQ(c->lbd(), 2u);
    EXPECT_EQ(c->used(), 2u);
    delete r.learned;
    Inspect::backtrack(*s, 1);

    auto t = solverOf(40, {{1, 2, 3}});
    Clause* mid = learned(*t, 5, 1);
    mid->setUsed(2);
    for (int i = 0; i < 8; ++i) learned(*t, 3, 4 + 3 * i);  // better, never used
    auto has = [&](const Clause* x) {
        const auto& st = Inspect::learned(*t);
        return std::find(st.begin(), st.end(), x) != st.end();
    };
    Inspect::reduce(*t);  // 6 of the 8 go
    EXPECT_TRUE(has(mid));
    Inspect::reduce(*t);  // 1 of the 2 goes
    EXPECT_TRUE(has(mid));
    Inspect::reduce(*t);  // unused for two rounds: the worst candidate
    EXPECT_FALSE(has(mid));
}

TEST(Reduce, EmptyStoreIsANoOp) {
    auto s = untiered(3, {{1, 2, 3}});
    Inspect::reduce(*s);
    EXPECT_EQ(s->stats().NbDeleted.load(), 0);
    EXPECT_EQ(Inspect::nbMax(*s), initNbMaxClauses + incrNbMaxClauses);
}

TEST(Vivify, LearnedClausesLoseWhatTheConstraintsImply) {
    // x1 -> x2 -> x3. Each learned clause is tried by making its literals
    // false in order:
    //  (-1 3 4 5): x1 true forces x3 true, so (-1 3) holds already;
    //  (3 2 6 7):  x3 false forces x2 false, so the literal 2 goes;
    //  (4 5 6 7):  nothing follows, the clause stays;
    //  (3 5 -1 4): x3 false forces x1 false, so (3 5 -1) holds already.
    const std::vector<Ints> cs = {{-1, 2}, {-2, 3}};
    const struct {
        Ints learned, want;
    } cases[] = {
        {{-1, 3, 4, 5}, {-1, 3}},
        {{3, 2, 6, 7}, {3, 6, 7}},
        {{4, 5, 6, 7}, {4, 5, 6, 7}},
        {{3, 5, -1, 4}, {3, 5, -1}},
    };
    for (const auto& tc : cases) {
        auto s = solverOf(8, cs);
        Recorder rec;
        s->setProofObserver(&rec);
        Clause* c = alloc.newRecord(static_cast<uint32_t>(tc.learned.size()));
        for (size_t i = 0; i < tc.learned.size(); ++i) c->litData()[i] = IntToLit(tc.learned[i]);
        c->lbdValue = learnedMask | 3;
        Inspect::learned(*s).push_back(c);
        Inspect::watch(*s, c);
        Inspect::vivify(*s);
        ASSERT_EQ(Inspect::learned(*s).size(), 1u);
        const Clause* d = Inspect::learned(*s)[0];
        Ints got = ints(d->lits()), want = tc.want;  // propagation may reorder a clause
        std::sort(got.begin(), got.end());
        std::sort(want.begin(), want.end());
        EXPECT_EQ(got, want);
        // a shorter clause goes to the certificate
        EXPECT_EQ(rec.lemmas.size(), tc.want.size() < tc.learned.size() ? 1u : 0u);
        EXPECT_EQ(Inspect::trail(*s).size(), 0u);                                 // back at the root, nothing fixed
        for (int v = 0; v < 8; ++v) EXPECT_EQ(Inspect::polarity(*s, v), 0) << v;  // phases kept
        size_t watches = 0;
        for (const auto& ws : Inspect::allWatchers(*s)) {
            for (const auto& w : ws) watches += w.clause() == d;
        }
        for (int x = -8; x <= 8; ++x) {
            if (x == 0) continue;
            for (const auto& w : Inspect::binaryWatchers(*s, IntToLit(x))) watches += w.clause() == d;
        }
        EXPECT_EQ(watches, 2u);
        s->setProofObserver(nullptr);
    }
}

TEST(Vivify, ProblemClausesAreReplacedByWhatTheConstraintsImply) {
    // The same chain x1 -> x2 -> x3, now with the clause to vivify among
    // the problem's own; (3 2 1) comes out as the unit 3 (x3 false forces
    // x2 and x1 false, which leaves the clause false) and leaves the
    // problem. A shorter clause takes the longer one's place, and the
    // models stay those of the input.
    const std::vector<Ints> chain = {{-1, 2}, {-2, 3}};
    const struct {
        Ints clause, want;  // want empty: the clause became the unit 3
    } cases[] = {
        {{-1, 3, 4, 5}, {-1, 3}},
        {{3, 2, 6, 7}, {3, 6, 7}},
        {{4, 5, 6, 7}, {4, 5, 6, 7}},
        {{3, 5, -1, 4}, {3, 5, -1}},
        {{3, 2, 1}, {}},
    };
    for (const auto& tc : cases) {
        std::vector<Ints> cs = chain;
        cs.push_back(tc.clause);
        int64_t count = 0;
        for (uint64_t bits = 0; bits < 256; ++bits) count += allHold(clauses(cs), bits);
        for (const bool on : {true, false}) {
            Options opts;
            opts.vivifyProblem = on;
            Problem pb = rawProblem(8, clauses(cs));
            auto s = Solver::New(pb, opts);
            Recorder rec;
            s->setProofObserver(&rec);
            Inspect::vivify(*s);
            std::set<Ints> got;
            for (const ClausePtr& c : Inspect::constraints(*s)) {
                Ints x = ints(c->lits());
                std::sort(x.begin(), x.end());
                got.insert(x);
            }
            std::set<Ints> want = {{-1, 2}, {-2, 3}};
            Ints w = on ? tc.want : tc.clause;
            std::sort(w.begin(), w.end());
            if (!w.empty()) want.insert(w);
            EXPECT_EQ(got, want) << tc.clause[0] << " on " << on;
            const bool changed = on && w.size() < tc.clause.size();
            EXPECT_EQ(rec.lemmas.size(), changed ? 1u : 0u);
            EXPECT_EQ(certificateProblem(cs, rec.lemmas), "");
            // the unit stays at the root; nothing else does
            EXPECT_EQ(Inspect::trail(*s).size(), on && tc.want.empty() ? 1u : 0u);
            for (int v = 0; v < 8; ++v) EXPECT_EQ(Inspect::polarity(*s, v), 0) << v;
            EXPECT_EQ(s->CountModels().String(), std::to_string(count));
            s->setProofObserver(nullptr);
        }
    }
}

TEST(Reduce, LongSearchesKeepAnswersAcrossCompaction) {
    // Enough conflicts for several reductions and slab moves: the answer
    // and the statistics stay consistent.
    const int p = 9, h = 8;
    const auto cs = pigeonHole(p, h);
    auto s = solverOf(p * h, cs);
    EXPECT_EQ(s->Solve(), Unsat);
    EXPECT_GT(s->stats().NbDeleted.load(), 0);
    EXPECT_GE(Inspect::idxReduce(*s), 2);
    EXPECT_EQ(s->stats().NbLearned.load() - s->stats().NbDeleted.load(),
              static_cast<int64_t>(Inspect::learned(*s).size()));
}

TEST(Reduce, SweepAndCompactionLeaveWatchersAndReasonsOnLiveClauses) {
    // A store built by a real search, a trail above the root with reasons
    // among the learned clauses, then reductions until one moves the store:
    // every watcher must still name a live clause watching that literal,
    // every learned clause be watched exactly on its first two literals,
    // and every reason be the same clause at its new place.
    auto s = solverOf(90, pigeonHole(10, 9));
    ASSERT_EQ(s->SolveLimited(6000), Indet);
    for (decLevel lvl = 2; lvl < 8; ++lvl) {
        const Lit d = Inspect::chooseLit(*s);
        if (d == noLit || Inspect::decide(*s, d, lvl) != nullptr) {
            Inspect::backtrack(*s, lvl - 1);
            break;
        }
    }
    auto contents = [](const Clause* c) { return std::vector<Lit>(c->lits().begin(), c->lits().end()); };
    std::vector<std::pair<int, std::vector<Lit>>> reasons;
    for (const Lit l : Inspect::trail(*s)) {
        const Clause* r = Inspect::reason(*s, l.Var().index());
        if (r != nullptr) reasons.emplace_back(l.Var().index(), contents(r));
    }
    bool moved = false;
    for (int round = 0; round < 12 && !moved; ++round) {
        const std::vector<Clause*> before = Inspect::learned(*s);
        Inspect::reduce(*s);
        const auto& after = Inspect::learned(*s);
        // Survivors keep their order, so a survivor not where it was moved.
        size_t i = 0;
        for (const Clause* c : after) {
            while (i < before.size() && before[i] != c) ++i;
            if (i == before.size()) moved = true;
        }
    }
    ASSERT_TRUE(moved);

    std::set<const Clause*> live;
    for (const auto& c : Inspect::constraints(*s)) live.insert(c.get());
    for (const Clause* c : Inspect::learned(*s)) live.insert(c);
    std::map<const Clause*, int> watches;
    for (int code = 0; code < 2 * 90; ++code) {
        const Lit x(code);
        for (const auto* list : {&Inspect::watchers(*s, x), &Inspect::binaryWatchers(*s, x)}) {
            for (const watcher& w : *list) {
                const Clause* c = w.clause();
                ASSERT_TRUE(live.count(c)) << "a watcher names a deleted or moved-from clause";
                EXPECT_TRUE(c->First() == x.Negation() || c->Second() == x.Negation());
                ++watches[c];
            }
        }
    }
    for (const Clause* c : Inspect::learned(*s)) EXPECT_EQ(watches[c], 2);
    for (const auto& [v, lits] : reasons) {
        const Clause* r = Inspect::reason(*s, v);
        ASSERT_TRUE(live.count(r));
        EXPECT_EQ(contents(r), lits);
    }
    Inspect::backtrack(*s, 1);
    EXPECT_EQ(s->Solve(), Unsat);
}

TEST(Reduce, SolversGiveTheirSlabsBack) {
    {
        auto warm = solverOf(42, pigeonHole(7, 6));
        warm->Solve();
    }
    const size_t before = allocator::nbLiveSlabs();
    for (int i = 0; i < 5; ++i) {
        auto s = solverOf(42, pigeonHole(7, 6));
        EXPECT_EQ(s->Solve(), Unsat);
        EXPECT_GE(allocator::nbLiveSlabs(), before + 1);  // its learned clauses
    }
    EXPECT_EQ(allocator::nbLiveSlabs(), before);
}

}  // namespace
}  // namespace parvel::solver
