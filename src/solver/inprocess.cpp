// The schedule of subsumption and failed-literal probing, and the steps
// they share.
//
// Both run between two searches, at the root, when no assumption is in
// force (a literal false because of an assumption does not follow from the
// constraints), each on its own conflict schedule: the k-th round of a
// technique comes interval x k conflicts after the one before, so rounds
// get rarer as the search goes on and their share of the time stays small.
// A round's effort is bounded by a share of the propagations the search
// made since that technique's last round (and a minimum), counted in
// ticks, never in time: the same file gives the same run.
//
// What they derive follows from the constraints by unit propagation (a
// strengthened clause, a failed literal's negation) and is written to the
// certificate before it is used; what they remove (a subsumed clause) is
// implied by what stays. The set of models is unchanged.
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
        // Subsumption first, as before the first round; the subsumption
        // schedule moves on as if its own round had come.
        ++nbElimRounds_;
        elimAt_ = conflicts + elimInterval * nbElimRounds_;
        const int64_t budget = std::max(elimMinTicks, (stats_.NbPropagations - elimPropsMark_) / elimShare);
        if (opts_.subsume) {
            ++nbSubsumeRounds_;
            subsumeAt_ = conflicts + subsumeInterval * (nbSubsumeRounds_ + 1);
            subsume(std::max(subsumeMinTicks, (stats_.NbPropagations - subsumePropsMark_) / subsumeShare));
            subsumePropsMark_ = stats_.NbPropagations;
        }
        eliminate(budget);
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

bool Solver::isReasonNow(const Clause* c) const {
    for (const Lit l : c->lits()) {
        if (reason[static_cast<size_t>(l.Var().index())] == c) return true;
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
