// Conflict analysis, the learned store's entry point, the certificate's
// lemmas, and the analysis of a final conflict under assumptions.
//
// `learnClause` derives a first-UIP clause by resolving the violated
// constraint with the reasons of the conflict-level literals, walking the
// trail backwards, then shrinks it by one-step minimisation, sorts it by
// decreasing decision level (asserting literal first, the back-jump literal
// second) and measures its LBD.
//
// The analysis marks: `met` (the variable has been seen by this analysis)
// and `metLvl` (it is at the conflict level and waits to be resolved) are
// two bits of `seen_`, valid for one analysis only. Clearing all of `seen_`
// for every conflict would cost time linear in the number of variables, so
// the variables marked are listed in `touched_` and only those are cleared.
//
// Two safeguards keep the analysis sound when a constraint or the trail
// repeats a literal; without repetitions they change nothing:
//  - a literal whose variable is already marked is not added twice (a
//    conflict clause may repeat a literal; counting it twice would make the
//    trail walk look for a conflict-level literal that does not exist);
//  - a resolved variable loses its metLvl mark, so that the UIP is the one
//    marked variable left and a variable listed twice on the trail (a unit
//    the problem gives twice) is not resolved twice.
//
// Minimisation and PB reasons. A PB constraint used as a reason may hold
// literals that became false after it propagated; they are treated like its
// other literals. That is sound: a literal goes only when every variable of
// its reason is met, so in particular every literal that was false when it
// was propagated (its real explanation, all earlier on the trail) is in the
// clause or itself removed on the same terms; by induction along the trail
// the kept literals imply the removed ones. The later literals only make
// removal rarer.
#include <algorithm>

#include "solver/clause_alloc.h"
#include "solver/solver.h"

namespace parvel::solver {
namespace {

constexpr uint8_t metBit = 1;
constexpr uint8_t metLvlBit = 2;

}  // namespace

void Solver::clauseBumpActivity(Clause& c) {
    if (!c.Learned()) return;
    c.activity += clauseInc;
    if (c.activity > 1e30f) {
        for (Clause* l : wl.learned) l->activity *= 1e-30f;
        for (Clause* l : learnedPB_) l->activity *= 1e-30f;
        clauseInc *= 1e-30f;
    }
}

void Solver::varBumpActivity(Var v) {
    const auto vi = static_cast<size_t>(v.index());
    activity[vi] += varInc;
    if (activity[vi] > 1e100) {
        for (double& a : activity) a *= 1e-100;
        varInc *= 1e-100;
    }
    if (varQueue.contains(v.index())) varQueue.decrease(v.index());
}

// Pre: `confl` is violated, found while propagating at level `lvl`, and
// holds at least one literal false at `lvl`.
// Post: assignment, trail and reasons unchanged.
LearnResult Solver::learnClause(Clause* confl, decLevel lvl) {
    clauseBumpActivity(*confl);
    std::vector<Lit>& lits = bufLits_;
    lits.clear();
    lits.push_back(noLit);
    touched_.clear();
    int64_t nbLvl = 0;

    auto addLit = [&](Lit l) {
        const auto v = static_cast<size_t>(l.Var().index());
        seen_[v] |= metBit;
        touched_.push_back(static_cast<int32_t>(v));
        varBumpActivity(l.Var());
        if (levelOf(l.Var()) == lvl) {
            seen_[v] |= metLvlBit;
            ++nbLvl;
        } else {
            lits.push_back(l);
        }
    };
    auto clearMarks = [&] {
        for (const int32_t v : touched_) seen_[static_cast<size_t>(v)] = 0;
        touched_.clear();
    };

    for (const Lit l : confl->lits()) {
        if (vals_[static_cast<size_t>(l.code())] >= 0) continue;
        if (seen_[static_cast<size_t>(l.Var().index())] & metBit) continue;
        addLit(l);
    }

    // Resolution along the trail, from its end.
    auto ptr = static_cast<int64_t>(trail.size()) - 1;
    while (nbLvl > 1) {
        for (;;) {
            const auto v = static_cast<size_t>(trail[static_cast<size_t>(ptr)].Var().index());
            if (seen_[v] & metLvlBit) break;
            if (levelOf(Var(static_cast<int32_t>(v))) == lvl && !(seen_[v] & metBit)) {
                seen_[v] |= metBit;
                touched_.push_back(static_cast<int32_t>(v));
            }
            --ptr;
        }
        const auto v = static_cast<size_t>(trail[static_cast<size_t>(ptr)].Var().index());
        if (assumptions[v]) {
            clearMarks();
            return {};
        }
        --nbLvl;
        seen_[v] &= static_cast<uint8_t>(~metLvlBit);
        if (Clause* r = reason[v]) {
            clauseBumpActivity(*r);
            for (const Lit l : r->lits()) {
                if (seen_[static_cast<size_t>(l.Var().index())] & metBit) continue;
                if (vals_[static_cast<size_t>(l.code())] >= 0) continue;
                addLit(l);
            }
        }
        --ptr;
    }

    // The first UIP: the one conflict-level variable left unresolved, the
    // earliest marked one on the trail.
    while (ptr >= 0 && !(seen_[static_cast<size_t>(trail[static_cast<size_t>(ptr)].Var().index())] & metLvlBit)) --ptr;
    if (ptr < 0) fatal("conflict analysis found no conflict-level literal");
    lits[0] = trail[static_cast<size_t>(ptr)].Negation();

    varDecayActivity();
    clauseDecayActivity();

    // Decreasing decision level; the asserting literal is the only one at
    // the conflict level, so it stays first.
    sortBuf_.clear();
    for (const Lit l : lits) sortBuf_.emplace_back(static_cast<uint32_t>(levelOf(l.Var())), l);
    std::sort(sortBuf_.begin(), sortBuf_.end(), [](const auto& a, const auto& b) { return a.first > b.first; });

    // One-step minimisation: a lower-level literal goes when every variable
    // of its reason has been met (its own included).
    size_t kept = 1;
    for (size_t i = 1; i < sortBuf_.size(); ++i) {
        const Lit l = sortBuf_[i].second;
        const auto v = static_cast<size_t>(l.Var().index());
        const Clause* r = reason[v];
        bool drop = r != nullptr;
        if (drop) {
            for (const Lit q : r->lits()) {
                if (!(seen_[static_cast<size_t>(q.Var().index())] & metBit)) {
                    drop = false;
                    break;
                }
            }
        }
        if (!drop) sortBuf_[kept++] = sortBuf_[i];
    }
    sortBuf_.resize(kept);
    clearMarks();

    if (kept == 1) return {nullptr, sortBuf_[0].second};

    Clause* c = learnedAlloc_.newRecord(static_cast<uint32_t>(kept));
    Lit* out = c->litData();
    uint32_t lbd = 1;
    for (size_t i = 0; i < kept; ++i) {
        out[i] = sortBuf_[i].second;
        if (i > 0 && sortBuf_[i].first != sortBuf_[i - 1].first) ++lbd;
    }
    c->lbdValue = learnedMask | (lbd & lowMask);
    learnedWordsLive_ += static_cast<int64_t>(allocator::recordWords(static_cast<uint32_t>(kept)));
    return {c, noLit};
}

void Solver::addLearned(Clause* c) {
    if (c->PseudoBoolean()) {
        addLearnedPB(c);  // watched once the search has jumped back
        return;
    }
    wl.learned.push_back(c);
    wl.nbLearnedStore = static_cast<int64_t>(wl.learned.size());
    watchClause(c);
    clauseBumpActivity(*c);
    if (proof_ != nullptr && !proof_->lemma(c->lits())) certAbandoned_ = true;
}

void Solver::certifyUnit(Lit unit) {
    if (proof_ != nullptr && !proof_->lemma(std::span<const Lit>(&unit, 1))) certAbandoned_ = true;
}

// Pre: every literal of `confl`, and `falseLit`, is false at level 1 (the
// conflict lies there). Walks the trail back from its end, following the
// reasons of the marked variables: the marked variables without a reason
// that are assumptions are what the conflict depends on. Root facts and
// learned units carry no reason either, but follow from the constraints
// alone. A PB reason may name literals assigned after the one it forced;
// those are behind the walk already and are ignored.
void Solver::analyzeFinal(const Clause* confl, Lit falseLit) {
    failed_.clear();
    if (nbAssumed_ == 0) return;
    touched_.clear();
    auto mark = [&](Lit l) {
        const auto v = static_cast<size_t>(l.Var().index());
        if (seen_[v] & metBit) return;
        seen_[v] |= metBit;
        touched_.push_back(static_cast<int32_t>(v));
    };
    if (confl != nullptr) {
        for (const Lit l : confl->lits()) mark(l);
    }
    if (falseLit != noLit) mark(falseLit);
    for (size_t i = trail.size(); i-- > 0;) {
        const Lit l = trail[i];
        const auto v = static_cast<size_t>(l.Var().index());
        if (!(seen_[v] & metBit)) continue;
        if (const Clause* r = reason[v]) {
            for (const Lit q : r->lits()) {
                if (q.Var() != l.Var()) mark(q);
            }
        } else if (assumptions[v]) {
            failed_.push_back(l);
        }
    }
    for (const int32_t v : touched_) seen_[static_cast<size_t>(v)] = 0;
    touched_.clear();
}

std::vector<Lit> Solver::FailedAssumptions() const {
    if (status_ != Unsat || rootUnsat_) return {};
    return failed_;
}

}  // namespace parvel::solver
