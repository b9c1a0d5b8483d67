// Vivification of learned clauses and of the problem's own clauses.
//
// A learned clause C = (l1 | ... | ln) is tried at the root: its literals
// are made false one after the other, each at a level of its own, with
// propagation after each. When propagation makes a later literal false, that
// literal is implied by the earlier ones and can go; when it makes a later
// literal true, the clause holds already with the literals decided so far
// and that one; when it finds a conflict, the literals decided so far are
// enough. Either way the shorter clause follows by unit propagation from
// the constraints and C (it is written to the certificate like any learned
// clause), and replaces C. Propagation may go through C itself: the result
// still follows from C, which follows from the constraints.
//
// Only the clauses of the core and middle tiers are tried, each once, the
// best first, after a reduction and within a budget of propagations that is
// a share of those the search made since the last round. Vivification runs
// between searches only when no assumption is in force: a literal false
// because of an assumption does not follow from the constraints. It keeps
// the saved phases as they were (the trial decisions would overwrite them).
// Strengthened clauses are still implied by the constraints, so the models
// are the same: counting and enumeration may use it.
//
// Beside them, a round tries the problem's clauses for a share of its
// budget, going on from where the round before stopped, so that over the
// rounds every clause is tried again as the learned clauses grow. Where
// that rarely shortens one (random k-SAT), it runs in fewer rounds.
#include <algorithm>

#include "platform/error.h"
#include "solver/clause_alloc.h"
#include "solver/solver.h"

namespace parvel::solver {

// Tries clause `c` at the root: its literals made false one after the
// other, each at a level of its own. True when a shorter clause follows,
// left in `keep`.
bool Solver::vivifyTrial(const Clause* c, std::vector<Lit>& keep) {
    // A copy: propagation reorders the clause's own literals.
    std::vector<Lit>& lits = vivifyLits_;
    lits.assign(c->lits().begin(), c->lits().end());
    keep.clear();
    decLevel lvl = 1;
    bool changed = false;
    for (const Lit l : lits) {
        const litValue v = vals_[static_cast<size_t>(l.code())];
        if (v == valFalse) {
            changed = true;  // implied false by the literals before
            continue;
        }
        if (v == valTrue) {
            keep.push_back(l);
            changed = keep.size() < static_cast<size_t>(c->Len());
            break;
        }
        keep.push_back(l);
        if (unifyLiteral(l.Negation(), ++lvl) != nullptr) {
            changed = keep.size() < static_cast<size_t>(c->Len());
            break;
        }
    }
    cleanupBindings(1);
    return changed;
}

// Fixes the unit a trial left at the root.
void Solver::vivifiedUnit(Lit u) {
    ++stats_.NbUnitLearned;
    certifyUnit(u);
    if (unifyLiteral(u, 1) != nullptr) {
        analyzeFinal(nullptr);
        setUnsat();
    }
}

// Pre: at the root, no assumption in force, status Indet.
void Solver::vivify() {
    // A literal above the root would pass for a root fact.
    if (!trail.empty() && levelOf(trail.back().Var()) > 1) fatal("vivification above the root");
    const int64_t budget = std::max<int64_t>(vivifyMinProps, (stats_.NbPropagations - vivifyPropsMark_) / vivifyShare);
    vivifyPropsMark_ = stats_.NbPropagations;
    const int64_t stopAt = stats_.NbPropagations + budget;

    std::vector<size_t>& order = vivifyOrder_;
    order.clear();
    for (size_t i = 0; i < wl.learned.size(); ++i) {
        const Clause* c = wl.learned[i];
        if (c->Len() > 2 && c->lbd() <= midLbd && !c->vivified()) order.push_back(i);
    }
    std::sort(order.begin(), order.end(), [&](size_t a, size_t b) {
        const Clause *x = wl.learned[a], *y = wl.learned[b];
        return x->lbd() < y->lbd() || (x->lbd() == y->lbd() && x->Len() < y->Len());
    });
    savedPolarity_ = polarity;
    bool anyGone = false;
    std::vector<Lit>& keep = bufLits_;
    for (const size_t idx : order) {
        if (stats_.NbPropagations >= stopAt || status_ != Indet) break;
        Clause* c = wl.learned[idx];
        c->setVivified();
        if (isLockedNow(c)) continue;
        bool rootTrue = false;
        for (const Lit l : c->lits()) rootTrue |= vals_[static_cast<size_t>(l.code())] == valTrue;
        if (rootTrue) continue;
        if (!vivifyTrial(c, keep)) continue;

        if (keep.size() == 1) {
            // A unit: fixed at the root, and the clause goes.
            wl.learned[idx] = nullptr;
            deleteLearned(c);
            anyGone = true;
            vivifiedUnit(keep[0]);
            continue;
        }
        Clause* d = replaceLearned(*c, keep);
        d->setVivified();
        wl.learned[idx] = d;
        if (proof_ != nullptr && !proof_->lemma(d->lits())) certAbandoned_ = true;
        // The old clause is not counted as deleted: the store keeps its
        // size, the stronger clause in its place.
        stats_.NbDeleted += -1;
        deleteLearned(c);
        ++stats_.NbVivified;
    }
    if (anyGone) dropRetiredLearned();
    if (opts_.vivifyProblem && status_ == Indet && --vivifyProblemWait_ <= 0) {
        // A round that shortens few of the clauses it tries makes the
        // next ones rarer (every 2nd, 4th ... 64th round); one that pays
        // brings them back to every round.
        const int64_t before = stats_.NbVivified;
        const size_t tried = vivifyProblem(budget / vivifyProblemShare);
        const auto gained = static_cast<size_t>(stats_.NbVivified - before);
        if (gained * vivifyProblemYield >= tried) {
            vivifyProblemSkip_ = 0;
        } else if (vivifyProblemSkip_ < vivifyProblemMaxSkip) {
            ++vivifyProblemSkip_;
        }
        vivifyProblemWait_ = int64_t{1} << vivifyProblemSkip_;
    }
    polarity = savedPolarity_;
}

// The problem's own clauses, from where the last round stopped, within
// `budget` propagations. A problem clause C shortened to C' is replaced by
// it: C' follows from the constraints and implies C, so the set of models
// is the same (counting and enumeration may use it too). A clause of three
// literals or more that is no reason now and not true at the root takes
// part; cardinality and PB constraints do not.
size_t Solver::vivifyProblem(int64_t budget) {
    const int64_t stopAt = stats_.NbPropagations + budget;
    std::vector<Lit>& keep = bufLits_;
    bool anyGone = false;
    const size_t n = wl.pbClauses.size();
    size_t tried = 0;
    if (vivifyProblemNext_ >= n) vivifyProblemNext_ = 0;
    for (size_t visited = 0; visited < n; ++visited) {
        if (stats_.NbPropagations >= stopAt || status_ != Indet) break;
        const size_t idx = vivifyProblemNext_;
        vivifyProblemNext_ = idx + 1 == n ? 0 : idx + 1;
        Clause* c = wl.pbClauses[idx].get();
        if (c == nullptr || c->PseudoBoolean() || c->Cardinality() != 1 || c->Len() < 3 || isLockedNow(c)) continue;
        bool rootTrue = false;
        for (const Lit l : c->lits()) rootTrue |= vals_[static_cast<size_t>(l.code())] == valTrue;
        if (rootTrue) continue;
        ++tried;
        if (!vivifyTrial(c, keep)) continue;
        // Elimination tries the variables of a changed clause again.
        for (const Lit l : c->lits()) {
            const auto v = static_cast<size_t>(l.Var().index());
            if (v < elimDirty_.size()) elimDirty_[v] = 1;
        }
        ++stats_.NbVivified;
        unwatchAny(c);
        if (keep.size() == 1) {
            wl.pbClauses[idx].reset();
            anyGone = true;
            vivifiedUnit(keep[0]);
            continue;
        }
        rewriteOriginal(*c, keep);
    }
    if (anyGone) {
        const size_t at = vivifyProblemNext_;
        size_t kept = 0;
        for (size_t i = 0; i < at; ++i) kept += wl.pbClauses[i] != nullptr;
        std::erase(wl.pbClauses, nullptr);
        vivifyProblemNext_ = kept;
    }
    return tried;
}

}  // namespace parvel::solver
