// The learned PB constraints: their store, their watches, their reduction.
//
// A learned PB constraint is a PB record with the learned mark, its LBD in
// the low bits and an activity bumped and decayed with the clauses'. It
// lives in a store of its own (`learnedPB_`, records from
// `learnedPBAlloc_`): the clause store's records are slid together by
// compaction, which only knows records without PB data.
//
// Watches. Unlike a problem constraint, a learned one is registered in the
// middle of a search, right after the back-jump, and it propagates there:
// its non-false literals are watched (propagate_pb.cpp), heaviest first,
// until they cover the degree plus the largest weight, or all of them when
// they do not; it then forces what it forces at the back-jump level. The
// literals false there stay unwatched; when backtracking later frees them
// the constraint may miss a propagation until its next visit, never a
// conflict: its watched literals weigh at least the degree.
//
// Learned beside a clause (pb_analysis.cpp), a cut that asserts at the
// clause's back-jump level is watched by `assertLearnedPB` once the clause
// has asserted its literal (`pendingPB_`).
//
// Reduction follows the clause store's rule (reduce.cpp): worst first by
// decreasing LBD then increasing activity, and in the worse half every
// constraint goes except those of LBD 2 or less and those that are the
// reason of a current assignment. Every learned PB constraint costs a visit
// whenever one of its (many) watched literals becomes false, which the
// conflicts it saves rarely repay in number: so the store is also cut down
// to its best `pbStoreKeep` whenever it holds twice as many, between
// reductions too. A deleted constraint's entries leave the undo list.
#include <algorithm>

#include "solver/solver.h"

namespace parvel::solver {
namespace {

void removeWatch(std::vector<pbWatcher>& list, const Clause* c) {
    for (size_t i = 0; i < list.size(); ++i) {
        if (list[i].clause == c) {
            list[i] = list.back();
            list.pop_back();
            return;
        }
    }
}

}  // namespace

void Solver::addLearnedPB(Clause* c) {
    learnedPB_.push_back(c);
    clauseBumpActivity(*c);
}

Clause* Solver::assertLearnedPB(Lit lit, decLevel lvl, Clause* c) {
    const size_t from = trail.size();
    if (c->PseudoBoolean()) {
        watchPB(c);
        noteForcing(*c->pbData());
    }
    assign(lit, lvl, c);
    if (c->PseudoBoolean() && !examinePB(c, lvl)) return c;
    if (Clause* x = pendingPB_) {
        pendingPB_ = nullptr;
        watchPB(x);
        if (!examinePB(x, lvl)) return x;
    }
    return propagate(from, lvl);
}

bool Solver::isLockedPB(const Clause* c) const {
    for (const Lit l : c->lits()) {
        if (vals_[static_cast<size_t>(l.code())] > 0 && reasonOf(static_cast<size_t>(l.Var().index())) == c) return true;
    }
    return false;
}

void Solver::reduceLearnedPB() {
    std::vector<Clause*>& store = learnedPB_;
    std::sort(store.begin(), store.end(), [](const Clause* a, const Clause* b) {
        const uint32_t la = a->lbd(), lb = b->lbd();
        return la > lb || (la == lb && a->activity < b->activity);
    });
    const size_t n = store.size();
    // The worse half goes, or all but the best `pbStoreKeep` when that is
    // more; LBD 2 or less only protects a constraint in the halving.
    // While cuts are suspended, every constraint goes that may.
    pbPurge_ = false;
    const size_t goal = pbSuspended_ ? n : std::max(n / 2, n > pbStoreKeep ? n - pbStoreKeep : 0);
    const bool halving = goal == n / 2;
    size_t nbRemoved = 0, out = 0;
    for (size_t i = 0; i < n; ++i) {
        Clause* c = store[i];
        if (nbRemoved >= goal || (halving && c->lbd() <= 2) || isLockedPB(c)) {
            store[out++] = c;
            continue;
        }
        const PBData& pb = *c->pbData();
        for (int j = 0; j < c->Len(); ++j) {
            if (pb.watched[static_cast<size_t>(j)]) {
                removeWatch(wl.wlistPb[static_cast<size_t>(c->Get(j).Negation().code())], c);
            }
        }
        // Marked for the undo list's sweep below, then deleted.
        c->lock();
        pbDoomed_.push_back(c);
        ++nbRemoved;
        ++pbStats_.deleted;
    }
    store.resize(out);
    if (pbDoomed_.empty()) return;
    // The undo list must not name a deleted constraint: its entries for
    // them go, the others keep their order.
    size_t j = 0;
    for (const pbUndo& u : pbUndo_) {
        if (!(u.clause->Learned() && u.clause->isLocked())) pbUndo_[j++] = u;
    }
    pbUndo_.resize(j);
    for (Clause* c : pbDoomed_) delete c;
    pbDoomed_.clear();
}

}  // namespace parvel::solver
