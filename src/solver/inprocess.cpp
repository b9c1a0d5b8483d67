// The schedule of subsumption, failed-literal probing and elimination
// rounds, and the steps they share.
//
// All run between two searches, at the root, when no assumption is in
// force (a literal false because of an assumption does not follow from the
// constraints), each on its own conflict schedule: the k-th round of a
// technique comes interval x k conflicts after the one before, so rounds
// get rarer as the search goes on and their share of the time stays small.
// A round's effort is bounded by a share of the propagations the search
// made since that technique's last round (and a minimum), counted in
// ticks, never in time: the same file gives the same run. Subsumption and
// probing wait for a restart; an elimination round that promises to pay
// (the last one took variables, or units were learned since) asks for one.
//
// What subsumption and probing derive follows from the constraints by
// unit propagation (a strengthened clause, a failed literal's negation)
// and is written to the certificate before it is used; what they remove
// (a subsumed clause) is implied by what stays: the set of models is
// unchanged. An elimination round (root simplification, substitution,
// subsumption, elimination) changes the models over the variables it
// takes, and runs only where the options allow it (elim.cpp).
#include <algorithm>

#include "solver/clause_alloc.h"
#include "solver/solver.h"

namespace parvel::solver {

bool Solver::inprocessDue() const {
    // Only `Solve` runs inprocessing between its searches: a search that
    // cannot (bounded searches of core-guided optimisation, counting,
    // enumeration) must not restart for it, or it would restart at every
    // decision once a round is due.
    if (!inprocessActive_ || nbAssumed_ != 0) return false;
    const int64_t conflicts = stats_.NbConflicts;
    return (opts_.probe && conflicts >= probeAt_) || (opts_.subsume && conflicts >= subsumeAt_) || elimDue();
}

bool Solver::elimDue() const {
    return opts_.elim && elimOpen_ && nbElimRounds_ > 0 && nbAssumed_ == 0 && !minLits &&
           stats_.NbConflicts >= elimAt_;
}

void Solver::inprocess() {
    if (nbAssumed_ != 0) return;
    const int64_t conflicts = stats_.NbConflicts;
    if (elimDue() && status_ == Indet) {
        // Its subsumption round stands for the one of subsumption's own
        // schedule.
        ++nbElimRounds_;
        elimAt_ = conflicts + elimInterval * nbElimRounds_;
        const int64_t budget = std::max(elimMinTicks, (stats_.NbPropagations - elimPropsMark_) / elimShare);
        if (opts_.subsume) {
            ++nbSubsumeRounds_;
            subsumeAt_ = conflicts + subsumeInterval * (nbSubsumeRounds_ + 1);
        }
        elimRound(budget, std::max(subsumeMinTicks, (stats_.NbPropagations - subsumePropsMark_) / subsumeShare));
        subsumePropsMark_ = stats_.NbPropagations;
        elimPropsMark_ = stats_.NbPropagations;
    }
    if (opts_.probe && conflicts >= probeAt_ && status_ == Indet) {
        ++nbProbeRounds_;
        probeAt_ = conflicts + probeInterval * (nbProbeRounds_ + 1);
        const int64_t budget = std::max(probeMinProps, (stats_.NbPropagations - probePropsMark_) / probeShare);
        probe(budget);
        probePropsMark_ = stats_.NbPropagations;
    }
    if (opts_.subsume && conflicts >= subsumeAt_ && status_ == Indet) {
        ++nbSubsumeRounds_;
        subsumeAt_ = conflicts + subsumeInterval * (nbSubsumeRounds_ + 1);
        const int64_t budget = std::max(subsumeMinTicks, (stats_.NbPropagations - subsumePropsMark_) / subsumeShare);
        subsume(budget);
        subsumePropsMark_ = stats_.NbPropagations;
    }
}

void Solver::elimRound(int64_t elimBudget, int64_t subsumeBudget) {
    const int64_t before = nbEliminated_;
    simplifyAtRoot();
    substitute();
    // Subsumption first: elimination counts the clauses it replaces.
    if (opts_.subsume && status_ == Indet) subsume(subsumeBudget);
    if (status_ == Indet) eliminate(elimBudget);
    elimLastGain_ = nbEliminated_ - before;
    elimUnitsMark_ = stats_.NbUnitLearned;
}

// Clauses satisfied at the root go, and literals false there leave the
// clauses that hold them (a shorter clause follows by unit propagation
// from the longer one and the root facts, and is written as such before
// it is used); a reason is left as it is. The problem gets smaller and
// subsumption and elimination see the clauses as they now are.
void Solver::simplifyAtRoot() {
    if (status_ != Indet || nbAssumed_ != 0) return;
    cleanupBindings(1);
    if (trail.size() == rootSimplified_) return;
    rootSimplified_ = trail.size();
    std::vector<Lit>& lits = bufLits_;
    // 1 satisfied, 0 shortened into `lits`, -1 unchanged.
    auto classify = [&](const Clause& c) {
        bool sat = false, anyFalse = false;
        for (const Lit l : c.lits()) {
            const litValue v = vals_[static_cast<size_t>(l.code())];
            sat |= v == valTrue;
            anyFalse |= v == valFalse;
        }
        if (sat) return 1;
        if (!anyFalse) return -1;
        lits.clear();
        for (const Lit l : c.lits()) {
            if (vals_[static_cast<size_t>(l.code())] == valUnset) lits.push_back(l);
        }
        return 0;
    };
    bool anyOriginalGone = false;
    for (ClausePtr& cp : wl.pbClauses) {
        Clause* c = cp.get();
        if (c->PseudoBoolean() || c->Cardinality() != 1) continue;
        const int kind = classify(*c);
        if (kind < 0 || isReasonNow(c)) continue;
        for (const Lit l : c->lits()) {
            const auto v = static_cast<size_t>(l.Var().index());
            if (v < elimDirty_.size()) elimDirty_[v] = 1;
        }
        unwatchAny(c);
        if (kind == 1 || lits.size() < 2) {  // a unit would be true already
            cp.reset();
            anyOriginalGone = true;
            continue;
        }
        rewriteOriginal(*c, lits);
    }
    if (anyOriginalGone) std::erase(wl.pbClauses, nullptr);
    bool anyLearnedGone = false;
    for (Clause*& c : wl.learned) {
        const int kind = classify(*c);
        if (kind < 0 || isReasonNow(c)) continue;
        Clause* d = nullptr;
        if (kind == 0 && lits.size() >= 2) {
            if (proof_ != nullptr && !proof_->lemma(lits)) certAbandoned_ = true;
            d = replaceLearned(*c, lits);
        }
        anyLearnedGone |= retireLearned(c, d);
    }
    if (anyLearnedGone) dropRetiredLearned();
}

bool Solver::isReasonNow(const Clause* c) const {
    for (const Lit l : c->lits()) {
        if (reasonOf(static_cast<size_t>(l.Var().index())) == c) return true;
    }
    return false;
}

void Solver::freeLearned(Clause* c) {
    unwatchAny(c);
    const auto words = static_cast<int64_t>(allocator::recordWords(static_cast<uint32_t>(c->Len())));
    learnedWordsLive_ -= words;
    learnedWordsDead_ += words;
    delete c;
}

bool Solver::retireLearned(Clause*& slot, Clause* by) {
    freeLearned(slot);
    slot = by;
    if (by != nullptr) return false;
    ++stats_.NbDeleted;
    return true;
}

void Solver::dropRetiredLearned() {
    std::erase(wl.learned, nullptr);
    wl.nbLearnedStore = static_cast<int64_t>(wl.learned.size());
}

void Solver::rewriteOriginal(Clause& c, std::span<const Lit> lits) {
    if (proof_ != nullptr && !proof_->lemma(lits)) certAbandoned_ = true;
    for (size_t i = 0; i < lits.size(); ++i) c.Set(static_cast<int>(i), lits[i]);
    c.Shrink(static_cast<int>(lits.size()));
    c.pos = 2;
    watchClause(&c);
}

Clause* Solver::replaceLearned(const Clause& c, std::span<const Lit> lits) {
    const auto len = static_cast<uint32_t>(lits.size());
    Clause* d = learnedAlloc_.newRecord(len);
    std::copy(lits.begin(), lits.end(), d->litData());
    d->lbdValue = c.lbdValue & (learnedMask | vivifiedMask);
    d->setLbd(std::min<uint32_t>(c.lbd(), len));
    d->setUsed(c.used());
    learnedWordsLive_ += static_cast<int64_t>(allocator::recordWords(len));
    watchClause(d);
    return d;
}

void Solver::fixRootUnit(Lit u) {
    cleanupBindings(1);
    const litValue v = vals_[static_cast<size_t>(u.code())];
    if (v == valTrue) return;
    if (v == valFalse || unifyLiteral(u, 1) != nullptr) {
        setUnsat();
        return;
    }
    rootFacts_.push_back(u);
}

}  // namespace parvel::solver
