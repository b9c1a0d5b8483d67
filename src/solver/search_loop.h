// The search loop: the one CDCL loop behind solving, enumeration and
// counting, and the policy of plain solving.
//
// The loop alternates propagation, conflict analysis with back-jumping,
// learned units, restarts, learned-store reduction and decisions. What
// differs between its uses is left to a policy, a struct whose member
// functions the loop calls at fixed points (all inline, so plain solving
// compiles to the loop it always was):
//
//   flipsAtFloor        compile-time: a conflict at or below `floor()` ends
//                       the branch (`exhausted`) instead of being analysed
//   floor()             the lowest level a back-jump may reach (1: the root)
//   backtrack(lvl)      undoes the levels above `lvl` (and the policy's own
//                       bookkeeping of them)
//   exhausted(...)      a conflict at the floor (when flipsAtFloor)
//   assumptionConflict  the analysis reached an assumption
//   learnedUnit(...)    a learned unit, to be asserted
//   settle(...)         after a propagation without conflict, before the
//                       restart and reduction checks; `Next::settle` to go
//                       on with them
//   restartAllowed(lvl) whether a restart may happen at this level
//   restart(...)        the restart policy asked for a restart
//   decide(lvl)         the next decision, or noLit when there is none
//   opened(lvl)         a decision opened level `lvl`
//   fullAssignment(...) no decision left: every constraint holds
//   result              what the loop returns after `Next::stop`
//
// Each hook that moves the search on returns the next step. The loop ends
// a search by itself only on a conflict at the root, which is Unsat for
// every policy.
//
// Decision levels: the first decision of a search is at level 2 and each
// decision after a conflict-free propagation is one level higher; the
// asserting literal of a learned clause takes the level the search goes
// back to: the back-jump level, or for a long jump a level between it and
// the conflict's (chronological backtracking, Options::chrono). The
// restart and reduction tests run after every propagation that ended
// without conflict, right before the next decision.
#pragma once

#include <algorithm>

#include "solver/solver.h"

namespace parvel::solver {

enum class Solver::Next : uint8_t {
    propagate,  // assign `lit` at `lvl` (reason `why`) and propagate
    settle,     // nothing to propagate: restart and reduction checks, decide
    decide,     // straight to the next decision
    full,       // no decision left
    stop,       // return the policy's result
};

// Plain solving: a search that ends with a model (Sat), a proof (Unsat) or
// a restart (Indet, back at level 1).
struct Solver::solving {
    static constexpr bool flipsAtFloor = false;
    Solver& s;
    Status result = Indet;
    // A restart may keep the levels the next descent would decide again
    // (Solve's searches; the search resumes where the trail ends).
    bool reuse = false;

    decLevel floor() const { return 1; }
    void backtrack(decLevel lvl) { s.cleanupBindings(lvl); }
    Next exhausted(Lit&, decLevel&) { return Next::stop; }  // never called
    Next assumptionConflict(const Clause* confl) {
        s.analyzeFinal(confl);
        result = s.setUnsat();
        return Next::stop;
    }
    // Asserted at the root and propagated there; the search goes on with a
    // decision at level 2. Learned from the constraints and facts alone, it
    // is a fact: kept for every later search, whatever it assumes.
    Next learnedUnit(Lit unit, Lit&, decLevel& lvl) {
        s.cleanupBindings(1);
        s.certifyUnit(unit);
        s.rootFacts_.push_back(unit);
        if (s.nbAssumed_ != 0) s.assumptions[static_cast<size_t>(unit.Var().index())] |= rootFactVar;
        if (const Clause* confl = s.unifyLiteral(unit, 1)) {
            s.analyzeFinal(confl);
            result = s.setUnsat();
            return Next::stop;
        }
        lvl = 1;
        return Next::decide;
    }
    Next settle(Lit&, decLevel&) { return Next::settle; }
    bool restartAllowed(decLevel) const { return true; }
    Next restart(Lit&, decLevel& lvl) {
        s.cleanupBindings(reuse ? s.restartLevel(lvl) : 1);
        result = Indet;
        return Next::stop;
    }
    Lit decide(decLevel) { return s.chooseLit(); }
    void opened(decLevel) {}
    Next fullAssignment(Lit&, decLevel&, Clause*&) {
        result = Sat;
        return Next::stop;
    }
};

// Pre: levels never decrease along the trail; the policy's state matches
// the solver's. `step` is where the loop enters: `decide` for a fresh
// descent from level `lvl`, `settle` to check first, `full` at an
// assignment already complete.
template <class Policy>
Status Solver::searchLoop(Policy& p, decLevel lvl, Next step) {
    Lit lit = noLit;
    Clause* why = nullptr;
    for (;;) {
        if (step == Next::propagate) {
            Clause* const confl = unifyLiteral(lit, lvl, why);
            why = nullptr;
            if (confl == nullptr) {
                step = Next::settle;
            } else {
                ++stats_.NbConflicts;
                if (terminate_ != nullptr && --terminateCountdown_ <= 0) pollTerminate();
                if (Policy::flipsAtFloor && lvl <= p.floor()) {
                    step = p.exhausted(lit, lvl);
                    continue;
                }
                restarts_.conflict();
                const LearnResult res = pbLearnActive_ ? learnPB(confl, lvl) : learnClause(confl, lvl);
                if (res.learned != nullptr) {
                    Clause* const learned = res.learned;
                    if (learned->Len() == 2) ++stats_.NbBinaryLearned;
                    ++stats_.NbLearned;
                    restarts_.addLbd(learned->lbd());
                    addLearned(learned);
                    recordPhasesAtConflict(lvl);
                    const auto [btLevel, asserting] =
                        res.asserting != noLit ? std::pair{res.level, res.asserting} : backtrackData(*learned);
                    // A jump over more than opts_.chronoLevels levels may keep
                    // some of the levels in between with what they propagated
                    // (chronological backtracking, plain solving with clauses;
                    // chronoLevel). The asserting literal, like everything
                    // propagation assigns, takes the level the search is at,
                    // so levels still never decrease along the trail.
                    decLevel jump = btLevel;
                    if (chronoActive_ && res.asserting == noLit && lvl - btLevel > std::max<decLevel>(opts_.chronoLevels, 1)) {
                        jump = chronoLevel(btLevel, lvl);
                    }
                    lvl = std::max(jump, p.floor());
                    p.backtrack(lvl);
                    lit = asserting;
                    why = learned;
                    continue;
                }
                if (res.unit == noLit) {
                    step = p.assumptionConflict(confl);
                    continue;
                }
                // A UIP already false at the root: the conflict was there.
                if (levelOf(res.unit.Var()) == 1 && vals_[static_cast<size_t>(res.unit.code())] < 0) {
                    analyzeFinal(confl);
                    return setUnsat();
                }
                ++stats_.NbUnitLearned;
                restarts_.addLbd(1);
                recordPhasesAtConflict(lvl);
                step = p.learnedUnit(res.unit, lit, lvl);
                continue;
            }
        }
        if (step == Next::settle) {
            step = p.settle(lit, lvl);
            if (step != Next::settle) continue;
            if (p.restartAllowed(lvl) && (restarts_.due(stable_) || elimPays() || certAbandoned_ || terminated_)) {
                recordPhases(trail.size());
                restarts_.restarted(stable_);
                step = p.restart(lit, lvl);
                continue;
            }
            if (reduceDue()) {
                reduceLearned();
            } else if (pbPurge_ || learnedPB_.size() > 2 * pbStoreKeep) {
                reduceLearnedPB();
            }
            step = Next::decide;
        }
        if (step == Next::decide) {
            lit = p.decide(lvl);
            if (lit != noLit) {
                ++lvl;
                p.opened(lvl);
                step = Next::propagate;
                continue;
            }
            step = Next::full;
        }
        if (step == Next::full) {
            step = p.fullAssignment(lit, lvl, why);
            continue;
        }
        if (step == Next::stop) return p.result;
    }
}

}  // namespace parvel::solver
