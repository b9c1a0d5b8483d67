// What core-guided optimisation needs from the engine beyond the
// incremental surface: variables added between searches (the outputs of
// the cardinality encodings built over cores), searches bounded by a
// number of conflicts (core minimisation and exhaustion try many
// assumption sets and must not get stuck on one), and the objective.
#include <algorithm>
#include <functional>
#include <limits>

#include "platform/checked.h"
#include "platform/error.h"
#include "solver/progress.h"
#include "solver/search_loop.h"

namespace parvel::solver {

// Plain solving that stops at the first decision point once the conflict
// counter reaches `until`: back at level 1, result Indet.
struct Solver::limited : Solver::solving {
    int64_t until = 0;
    Next settle(Lit&, decLevel&) {
        if (s.stats_.NbConflicts < until) return Next::settle;
        s.cleanupBindings(1);
        result = Indet;
        return Next::stop;
    }
};

// Every table indexed by variable, literal or decision level grows here:
// one that New sizes and NewVar forgets is read out of bounds by the first
// search that reaches the new variable.
Var Solver::NewVar() {
    if (nbVars_ >= maxNbVars) fatal("too many variables");
    const auto v = static_cast<int32_t>(nbVars_++);
    activity.push_back(0.0);
    polarity.push_back(0);
    assumptions.push_back(0);
    vars_.push_back(varState{});
    vals_.push_back(valUnset);
    vals_.push_back(valUnset);
    costPhase_.push_back(0);
    targetPhase_.push_back(0);
    bestPhase_.push_back(0);
    eliminated_.push_back(0);
    lvlStamp_.push_back(0);  // like levelStamp_, one per decision level
    pbBuf_.resize(static_cast<size_t>(nbVars_));
    levelStamp_.push_back(0);  // one per decision level, and there is one more
    for (int i = 0; i < 2; ++i) {
        wl.wlistBin.emplace_back();
        wl.wlist.emplace_back();
        wl.wlistPb.emplace_back();
    }
    varQueue.insert(v);
    return Var(v);
}

Status Solver::SolveLimited(int64_t conflicts) {
    if (status_ == Unsat) return Unsat;
    status_ = Indet;
    failed_.clear();
    refreshOrderHeap();
    const int64_t until = addSaturated(stats_.NbConflicts.load(), conflicts < 0 ? 0 : conflicts);
    // Like every search, it shows its own progress table when asked to.
    ProgressTask progress;
    if (progressObserver_ != nullptr) progress.start(*this, *progressObserver_);
    limitedSearch_ = true;
    factLevel_ = proof_ == nullptr ? 1 : 0;
    while (status_ == Indet) {
        limited policy{{*this}, until};
        const Status st = searchLoop(policy, 1, Next::decide);
        status_ = st;
        if (st == Unsat) setUnsat(false);
        if (st != Indet || certAbandoned_ || stats_.NbConflicts >= until) break;
        ++stats_.NbRestarts;
        rebuildOrderHeap();
    }
    limitedSearch_ = false;
    factLevel_ = 0;
    if (status_ == Sat) keepModel();
    progress.stop();
    return status_;
}

std::optional<std::vector<std::pair<Lit, int64_t>>> Solver::CostTerms() const {
    if (!minLits) return std::nullopt;
    std::vector<std::pair<Lit, int64_t>> terms;
    terms.reserve(minLits->size());
    for (size_t i = 0; i < minLits->size(); ++i) terms.emplace_back((*minLits)[i], minWeights ? (*minWeights)[i] : 1);
    return terms;
}

int64_t Solver::FewestHoldingToBreak(const std::vector<Lit>& costLits) const {
    std::vector<uint8_t> isCost(2 * static_cast<size_t>(nbVars_), 0);
    for (const Lit l : costLits) {
        if (l.Var().index() >= 0 && l.Var().index() < nbVars_) isCost[static_cast<size_t>(l.code())] = 1;
    }
    int64_t fewest = 0;
    std::vector<int64_t> drop;
    for (const ClausePtr& c : wl.pbClauses) {
        // Sum of weights >= card: the constraint breaks once the weights of
        // the literals made false exceed the slack. Cost literals go false
        // as their softs hold; the heaviest first break it soonest.
        int64_t total = 0;
        drop.clear();
        for (int i = 0; i < c->Len(); ++i) {
            const int64_t w = c->Weight(i);
            if (!addChecked(total, w, total)) total = std::numeric_limits<int64_t>::max();
            if (isCost[static_cast<size_t>(c->Get(i).code())]) drop.push_back(w);
        }
        const int64_t slack = total - c->Cardinality();
        if (slack < 0 || drop.empty()) continue;
        std::sort(drop.begin(), drop.end(), std::greater<>());
        int64_t sum = 0;
        for (size_t k = 0; k < drop.size(); ++k) {
            if (!addChecked(sum, drop[k], sum) || sum > slack) {
                const auto n = static_cast<int64_t>(k + 1);
                if (fewest == 0 || n < fewest) fewest = n;
                break;
            }
        }
    }
    return fewest;
}

}  // namespace parvel::solver
