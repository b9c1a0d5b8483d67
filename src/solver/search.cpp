// Decisions and the solving driver.
//
// `search` is one descent of the search loop (search_loop.h) under the
// plain-solving policy: it ends with a model, a proof of unsatisfiability
// or a restart. `Solve` repeats searches until an answer, and keeps a copy
// of the model. Between two searches (at the root) the mode may switch and
// the phases may be reset (mode.cpp). The variable heap is not rebuilt
// after a restart: backtracking put every unassigned variable back, and
// the root-level ones are dropped when they come to the top.
//
// A decision takes the saved phase, or in stable mode the target phase;
// cost variables always take the phase that makes their cost literal false.
#include <algorithm>

#include "solver/progress.h"
#include "solver/search_loop.h"

namespace parvel::solver {

Lit Solver::chooseLit() {
    if (queueActive_) {
        if (!bumped_.empty()) flushBumps();
        const int32_t v = moveQueue_.next([this](int32_t u) { return skipDecision(u); });
        if (v < 0) return noLit;
        ++stats_.NbDecisions;
        // Focused mode: the saved phase (or the cost phase, kept there).
        return Var(v).SignedLit(polarity[static_cast<size_t>(v)] == 0);
    }
    while (!varQueue.empty()) {
        const int32_t v = varQueue.removeMin();
        const auto vi = static_cast<size_t>(v);
        if (isAssigned(vi) || eliminated_[vi]) continue;
        ++stats_.NbDecisions;
        bool positive = polarity[vi] != 0;
        if (stable_ && opts_.target && costPhase_[vi] == 0 && targetPhase_[vi] != 0) positive = targetPhase_[vi] > 0;
        return Var(v).SignedLit(!positive);
    }
    return noLit;
}

// Out of line, so that the heap's bump stays as short as it was.
void Solver::noteBump(int32_t v) { bumped_.push_back(v); }

// The variables of one conflict go to the front in the order of their
// previous stamps, so those bumped together keep their relative order.
void Solver::flushBumps() {
    bumpSort_.clear();
    for (const int32_t v : bumped_) bumpSort_.emplace_back(moveQueue_.stamp(v), v);
    bumped_.clear();
    std::sort(bumpSort_.begin(), bumpSort_.end());
    bumpSort_.erase(std::unique(bumpSort_.begin(), bumpSort_.end()), bumpSort_.end());
    for (const auto& [stamp, v] : bumpSort_) {
        moveQueue_.moveToFront(v);
        if (!isAssigned(static_cast<size_t>(v))) moveQueue_.unassigned(v);
    }
}

void Solver::updateDecisionQueue(bool inSolve) {
    queueInSolve_ = inSolve;
    const bool on = inSolve && opts_.moveToFront && !stable_ && !minLits && !limitedSearch_;
    if (on && !queueActive_) {
        moveQueue_.grow(static_cast<int32_t>(nbVars_));
        moveQueue_.resetSearch();
    }
    if (!on) bumped_.clear();
    queueActive_ = on;
}

void Solver::rebuildOrderHeap() {
    orderStale_ = false;
    trailBuf.clear();
    for (int64_t v = 0; v < nbVars_; ++v) {
        if (!isAssigned(static_cast<size_t>(v))) trailBuf.push_back(static_cast<int32_t>(v));
    }
    varQueue.build(trailBuf);
}

Status Solver::setUnsat(bool certify) {
    if (certify && proof_ != nullptr) proof_->lemma({});
    status_ = Unsat;
    if (nbAssumed_ == 0) rootUnsat_ = true;
    return Unsat;
}

Status Solver::search() {
    solving policy{*this, Indet, true};
    const decLevel from = trail.empty() ? 1 : std::max<decLevel>(1, levelOf(trail.back().Var()));
    const Status st = searchLoop(policy, from, Next::decide);
    status_ = st;
    if (st == Unsat) setUnsat(false);
    return st;
}

Status Solver::Solve() {
    if (status_ == Unsat) return Unsat;
    status_ = Indet;
    failed_.clear();
    refreshOrderHeap();
    // Cutting-planes analysis in this search only: counting and
    // enumeration run the loop without Solve and keep learning clauses.
    pbLearnActive_ = pbLearning_ && hasPB_ && proof_ == nullptr;
    inprocessActive_ = true;
    updateDecisionQueue(true);
    chronoActive_ = opts_.chrono && !pbLearnActive_;
    factLevel_ = proof_ == nullptr ? 1 : 0;
    terminated_ = false;
    if (terminate_ != nullptr) pollTerminate();
    ProgressTask progress;
    if (progressObserver_ != nullptr) progress.start(*this, *progressObserver_);
    if (opts_.elim && elimOpen_ && nbElimRounds_ == 0 && nbAssumed_ == 0) {
        ++nbElimRounds_;
        elimAt_ = stats_.NbConflicts + elimInterval;
        elimPropsMark_ = stats_.NbPropagations;
        elimRound(firstElimBudget(), std::max(subsumeMinTicks, 10 * static_cast<int64_t>(wl.pbClauses.size())));
    }
    closeModeSpan(false);
    while (status_ == Indet && !terminated_) {
        search();
        if (status_ == Indet) {
            if (terminate_ != nullptr && !terminated_) pollTerminate();
            if (certAbandoned_ || terminated_) break;
            ++stats_.NbRestarts;
            betweenSearches();
        }
    }
    closeModeSpan();
    if (status_ == Indet) cleanupBindings(1);  // interrupted after a restart that kept levels
    if (status_ == Sat) keepModel();
    pbLearnActive_ = false;
    inprocessActive_ = false;
    updateDecisionQueue(false);
    chronoActive_ = false;
    factLevel_ = 0;
    progress.stop();
    return status_;
}

ProgressSample Solver::progress() const {
    ProgressSample p;
    p.nbRestarts = stats_.NbRestarts.load();
    p.nbConflicts = stats_.NbConflicts.load();
    p.nbLearnedStore = wl.nbLearnedStore.load();
    p.nbLearned = stats_.NbLearned.load();
    p.nbDeleted = stats_.NbDeleted.load();
    p.idxReduce = wl.idxReduce.load();
    p.nbUnitLearned = stats_.NbUnitLearned.load();
    p.nbVars = nbVars_;
    return p;
}

}  // namespace parvel::solver
