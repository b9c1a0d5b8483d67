// The engine's white-box view for its unit tests: the internal invariants
// a test must see (the trail, levels, reasons, watch lists, the learned
// store, the heap) and the steps a test drives one by one (a decision and
// its propagation, one conflict analysis, one reduction). Behaviour is
// tested through the public surface; this header is for what that surface
// rightly hides. Only the tests include it.
#pragma once

#include <span>
#include <vector>

#include "solver/solver.h"

namespace parvel::solver {

class Inspect {
public:
    // ---- the assignment ----
    static const std::vector<Lit>& trail(const Solver& s) { return s.trail; }
    // The signed level of variable `v` (0-based): 0 unassigned, +L true at
    // level L, -L false at level L.
    static decLevel level(const Solver& s, int v) { return s.signedLevel(static_cast<size_t>(v)); }
    static solver::Model model(const Solver& s) { return s.assignment(); }
    static const std::optional<solver::Model>& lastModel(const Solver& s) { return s.lastModel; }
    static Clause* reason(const Solver& s, int v) { return s.reasonOf(static_cast<size_t>(v)); }

    // ---- steps of the search ----
    // Assigns `lit` at `lvl` and propagates: the violated constraint, or null.
    static Clause* decide(Solver& s, Lit lit, decLevel lvl) { return s.unifyLiteral(lit, lvl); }
    // Assigns without propagating.
    static void assign(Solver& s, Lit lit, decLevel lvl, Clause* why = nullptr) { s.assign(lit, lvl, why); }
    static Clause* propagate(Solver& s, size_t from, decLevel lvl) { return s.propagate(from, lvl); }
    static void backtrack(Solver& s, decLevel lvl) { s.cleanupBindings(lvl); }
    static LearnResult learn(Solver& s, Clause* confl, decLevel lvl) { return s.learnClause(confl, lvl); }
    static LearnResult learnPB(Solver& s, Clause* confl, decLevel lvl) { return s.learnPB(confl, lvl); }
    static std::pair<decLevel, Lit> backtrackData(const Solver& s, const Clause& c) { return s.backtrackData(c); }
    static void addLearned(Solver& s, Clause* c) { s.addLearned(c); }
    static void certifyUnit(Solver& s, Lit unit) { s.certifyUnit(unit); }
    static Status setUnsat(Solver& s) { return s.setUnsat(); }
    static void reduce(Solver& s) { s.reduceLearned(); }
    static void watch(Solver& s, Clause* c) { s.watchClause(c); }

    // ---- variable order ----
    static Lit chooseLit(Solver& s) { return s.chooseLit(); }
    static void rebuildOrderHeap(Solver& s) { s.rebuildOrderHeap(); }
    static int64_t heapSize(const Solver& s) { return s.varQueue.len(); }
    static bool inHeap(const Solver& s, int v) { return s.varQueue.contains(v); }
    static double activity(const Solver& s, int v) { return s.activity[static_cast<size_t>(v)]; }
    static uint8_t& polarity(Solver& s, int v) { return s.polarity[static_cast<size_t>(v)]; }
    static double varInc(const Solver& s) { return s.varInc; }
    static void bump(Solver& s, int v) { s.varBumpActivity(Var(v)); }
    // The level a restart at `lvl` would go back to.
    static decLevel restartLevel(Solver& s, decLevel lvl) { return s.restartLevel(lvl); }
    static double varDecay(const Solver& s) { return s.varDecay; }
    // How many times the search switched between focused and stable mode.
    static int64_t modesEntered(const Solver& s) { return s.nbModeSwitches_; }
    static void enterMode(Solver& s, bool stable) { s.enterMode(stable); }
    // One round of vivification of the learned store (at the root).
    static void vivify(Solver& s) { s.vivify(); }
    // One local-search walk from the saved phases (at the root).
    static bool walk(Solver& s) { return s.walk(); }
    // One round of subsumption and strengthening, or of failed-literal
    // probing, within a budget (at the root, no assumption in force).
    static void subsume(Solver& s, int64_t budget) { s.subsume(budget); }
    static void probe(Solver& s, int64_t budget) { s.probe(budget); }
    // One round of variable elimination within a budget (at the root, no
    // assumption in force), or the whole round with root simplification,
    // substitution and subsumption before it; whether a round took
    // variable `v` (0-based), by elimination or substitution.
    static void eliminate(Solver& s, int64_t budget) { s.eliminate(budget); }
    static void elimRound(Solver& s, int64_t budget) { s.elimRound(budget, budget); }
    static void substitute(Solver& s) { s.substitute(); }
    static bool eliminated(const Solver& s, int v) {
        return static_cast<size_t>(v) < s.eliminated_.size() && s.eliminated_[static_cast<size_t>(v)] != 0;
    }

    // ---- constraints, watch lists, learned store ----
    // The constraints registered from outside the search, in order.
    static const std::vector<ClausePtr>& constraints(const Solver& s) { return s.wl.pbClauses; }
    static std::vector<Clause*>& learned(Solver& s) { return s.wl.learned; }
    static const std::vector<Clause*>& learnedPB(const Solver& s) { return s.learnedPB_; }
    static const std::vector<watcher>& watchers(const Solver& s, Lit x) {
        return s.wl.wlist[static_cast<size_t>(x.code())];
    }
    static const std::vector<watcher>& binaryWatchers(const Solver& s, Lit x) {
        return s.wl.wlistBin[static_cast<size_t>(x.code())];
    }
    static const std::vector<pbWatcher>& pbWatchers(const Solver& s, Lit x) {
        return s.wl.wlistPb[static_cast<size_t>(x.code())];
    }
    static const std::vector<std::vector<watcher>>& allWatchers(const Solver& s) { return s.wl.wlist; }
    // Empties the binary lists (for a test whose watched clause dies first).
    static void clearBinaryWatchers(Solver& s) { s.wl.wlistBin.assign(s.wl.wlistBin.size(), {}); }
    static int64_t nbMax(const Solver& s) { return s.wl.nbMax; }
    static int64_t idxReduce(const Solver& s) { return s.wl.idxReduce.load(); }
};

}  // namespace parvel::solver
