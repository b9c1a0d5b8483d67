// Decisions, the search loop and the solving driver.
//
// `propagateAndSearch` alternates propagation, conflict analysis with
// back-jumping, restarts, learned-store reduction and decisions until every
// variable is assigned (Sat), the empty clause is derived (Unsat) or the
// restart policy asks for a restart (Indet, back at level 1). `Solve`
// repeats searches until an answer and keeps a copy of the model.
//
// Decision levels: the first decision of a search is at level 2 and each
// decision after a conflict-free propagation is one level higher; the
// asserting literal of a learned clause takes the back-jump level; after a
// learned unit the next decision is again at level 2. The restart and
// reduction tests run after every propagation that ended without conflict,
// right before the next decision.
#include <cmath>
#include <cstdio>

#include "platform/interrupt.h"
#include "solver/progress.h"
#include "solver/solver.h"

namespace parvel::solver {

Lit Solver::chooseLit() {
    while (!varQueue.empty()) {
        const int32_t v = varQueue.removeMin();
        if (model[static_cast<size_t>(v)] != 0) continue;
        ++stats.NbDecisions;
        return Var(v).SignedLit(polarity[static_cast<size_t>(v)] == 0);
    }
    return noLit;
}

void Solver::rebuildOrderHeap() {
    trailBuf.clear();
    for (int64_t v = 0; v < nbVars_; ++v) {
        if (model[static_cast<size_t>(v)] == 0) trailBuf.push_back(static_cast<int32_t>(v));
    }
    varQueue.build(trailBuf);
}

Status Solver::setUnsat() {
    if (Certified) emitCertificate("0");
    setUnsatQuiet();
    return Unsat;
}

void Solver::setUnsatQuiet() {
    status_ = Unsat;
    if (nbAssumed_ == 0) rootUnsat_ = true;
}

Status Solver::propagateAndSearch(Lit lit, decLevel lvl) {
    while (lit != noLit) {
        Clause* confl = unifyLiteral(lit, lvl);
        if (confl != nullptr) {
            ++stats.NbConflicts;
            if (stats.NbConflicts % 5000 == 0 && varDecay < 0.95) varDecay += 0.01;
            lbdStats.addConflict(static_cast<int64_t>(trail.size()));
            const LearnResult res = learnClause(confl, lvl);
            if (res.learned != nullptr) {
                Clause* learned = res.learned;
                if (learned->Len() == 2) ++stats.NbBinaryLearned;
                ++stats.NbLearned;
                lbdStats.addLbd(learned->lbd());
                addLearned(learned);
                const auto [btLevel, asserting] = backtrackData(*learned);
                cleanupBindings(btLevel);
                reason[static_cast<size_t>(asserting.Var().index())] = learned;
                lvl = btLevel;
                lit = asserting;
                continue;
            }
            if (res.unit == noLit) return setUnsat();
            const Lit unit = res.unit;
            if (levelOf(unit.Var()) == 1 && vals_[static_cast<size_t>(unit.code())] < 0) return setUnsat();
            ++stats.NbUnitLearned;
            lbdStats.addLbd(1);
            cleanupBindings(1);
            addLearnedUnit(unit);
            if (unifyLiteral(unit, 1) != nullptr) return setUnsat();
            rebuildOrderHeap();
            lvl = 2;
            lit = chooseLit();
            continue;
        }
        if (lbdStats.mustRestart() || certAbandoned_) {
            lbdStats.clear();
            cleanupBindings(1);
            return Indet;
        }
        if (stats.NbConflicts >= wl.idxReduce * wl.nbMax) {
            wl.idxReduce = stats.NbConflicts / wl.nbMax + 1;
            reduceLearned();
            wl.bumpNbMax();
        }
        lit = chooseLit();
        ++lvl;
    }
    return Sat;
}

Status Solver::search() {
    const Status st = propagateAndSearch(chooseLit(), 2);
    status_ = st;
    if (st == Unsat) setUnsatQuiet();
    return st;
}

Status Solver::Solve() {
    if (status_ == Unsat) return Unsat;
    status_ = Indet;
    ProgressTable progress;
    if (Verbose) progress.start(*this);
    while (status_ == Indet) {
        search();
        if (status_ == Indet) {
            if (certAbandoned_) break;
            ++stats.NbRestarts;
            rebuildOrderHeap();
        }
    }
    if (status_ == Sat) lastModel = model;
    if (Verbose) {
        progress.stop();
        std::lock_guard lock(outputMutex());
        std::fputs("c ======================================================================================\n", stdout);
    }
    return status_;
}

}  // namespace parvel::solver
