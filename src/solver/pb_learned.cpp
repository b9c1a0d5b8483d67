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
// Reduction follows the clause store's rule (reduce.cpp): worst first by
// decreasing LBD then increasing activity, and in the worse half every
// constraint goes except those of LBD 2 or less and those that are the
// reason of a current assignment.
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
    watchPB(c);
    const size_t from = trail.size();
    assign(lit, lvl, c);
    if (!examinePB(c, lvl)) return c;
    return propagate(from, lvl);
}

bool Solver::isLockedPB(const Clause* c) const {
    for (const Lit l : c->lits()) {
        if (vals_[static_cast<size_t>(l.code())] > 0 && reason[static_cast<size_t>(l.Var().index())] == c) return true;
    }
    return false;
}

void Solver::reduceLearnedPB() {
    std::vector<Clause*>& store = learnedPB_;
    // A constraint the undo list names must outlive its entry: marked
    // locked for the time of the reduction.
    for (const pbUndo& u : pbUndo_) {
        if (u.clause->Learned()) u.clause->lock();
    }
    std::sort(store.begin(), store.end(), [](const Clause* a, const Clause* b) {
        const uint32_t la = a->lbd(), lb = b->lbd();
        return la > lb || (la == lb && a->activity < b->activity);
    });
    const size_t n = store.size();
    const size_t h = n / 2;
    size_t nbRemoved = 0;
    for (size_t i = 0; i < h; ++i) {
        Clause* c = store[i];
        if (c->lbd() <= 2 || c->isLocked() || isLockedPB(c)) continue;
        store[i] = store[n - nbRemoved - 1];
        const PBData& pb = *c->pbData();
        for (int j = 0; j < c->Len(); ++j) {
            if (pb.watched[static_cast<size_t>(j)]) {
                removeWatch(wl.wlistPb[static_cast<size_t>(c->Get(j).Negation().code())], c);
            }
        }
        delete c;
        ++nbRemoved;
        ++pbStats_.deleted;
    }
    store.resize(n - nbRemoved);
    for (const pbUndo& u : pbUndo_) {
        if (u.clause->Learned()) u.clause->unlock();
    }
}

}  // namespace parvel::solver
