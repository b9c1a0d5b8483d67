// The learned PB constraints: their store, their watches, their reduction.
//
// A learned PB constraint is a PB record with the learned mark, its LBD in
// the low bits and an activity bumped and decayed with the clauses'. It
// lives in a store of its own (`learnedPB_`, records from
// `learnedPBAlloc_`): the clause store's records are slid together by
// compaction, which only knows records without PB data.
//
// Watches. Unlike a problem constraint, a learned one is registered in the
// middle of a search, right after the back-jump, and it propagates there.
// `watchLearnedPB` watches its non-false literals, heaviest first, until
// their weight exceeds the degree; when the non-false literals weigh the
// degree exactly (every one of them is forced), the false literals of the
// highest levels are watched too, those that become unassigned first when
// the search backtracks. Either way the watched literals that are not
// false weigh at least the degree, so the constraint cannot become
// violated without a watched literal becoming false; the propagation of
// propagate_pb.cpp then takes over.
//
// Reduction follows the clause store's rule (reduce.cpp): worst first by
// decreasing LBD then increasing activity, and in the worse half every
// constraint goes except those of LBD 2 or less and those that are the
// reason of a current assignment.
#include <algorithm>

#include "solver/solver.h"

namespace parvel::solver {
namespace {

void removeWatch(std::vector<Clause*>& list, const Clause* c) {
    for (size_t i = 0; i < list.size(); ++i) {
        if (list[i] == c) {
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
    watchLearnedPB(c);
    const size_t from = trail.size();
    assign(lit, lvl, c);
    if (!simplifyPseudoBool(c, lvl)) return c;
    return propagate(from, lvl);
}

// Pre: nothing of `c` is watched; its literals are sorted by decreasing
// weight.
void Solver::watchLearnedPB(Clause* c) {
    PBData& pb = *c->pbData();
    const int64_t k = pb.degree;
    const int n = c->Len();
    auto watch = [&](int i) {
        wl.wlistPb[static_cast<size_t>(c->Get(i).Negation().code())].push_back(c);
        pb.watched[static_cast<size_t>(i)] = 1;
        return pb.weights[static_cast<size_t>(i)];
    };
    int64_t w = 0;
    for (int i = 0; i < n && w <= k; ++i) {
        if (vals_[static_cast<size_t>(c->Get(i).code())] >= 0) w += watch(i);
    }
    if (w > k) return;
    // (level, position) of the literals left, the highest levels first.
    pbAssigned_.clear();
    for (int i = 0; i < n; ++i) {
        if (!pb.watched[static_cast<size_t>(i)]) pbAssigned_.emplace_back(levelOf(c->Get(i).Var()), i);
    }
    std::sort(pbAssigned_.begin(), pbAssigned_.end(), [](const auto& x, const auto& y) { return x.first > y.first; });
    for (const auto& [level, pos] : pbAssigned_) {
        if (w > k) break;
        w += watch(static_cast<int>(pos));
    }
}

bool Solver::isLockedPB(const Clause* c) const {
    for (const Lit l : c->lits()) {
        if (vals_[static_cast<size_t>(l.code())] > 0 && reason[static_cast<size_t>(l.Var().index())] == c) return true;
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
    const size_t h = n / 2;
    size_t nbRemoved = 0;
    for (size_t i = 0; i < h; ++i) {
        Clause* c = store[i];
        if (c->lbd() <= 2 || isLockedPB(c)) continue;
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
}

}  // namespace parvel::solver
