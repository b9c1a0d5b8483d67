// Reduction of the learned-clause store.
//
// Tiers. Learned clauses fall into three tiers by their LBD, which is
// measured when they are learned and again whenever they take part in
// conflict analysis (it can only improve):
//  - core (LBD <= coreLbd): kept for good;
//  - middle (LBD <= midLbd): kept while they keep being used, that is as
//    long as they took part in some conflict analysis within the last two
//    reductions;
//  - local (the rest): kept for one reduction after each use; of those not
//    used since the last reduction, the worst three quarters go (highest
//    LBD first, then least active).
// Reductions come every reduceInterval x sqrt(k) conflicts for the k-th, so
// the store grows like the square root of the conflicts: propagation does
// not slow down as a long search goes on, while the clauses that keep
// proving useful stay.
//
// Without tiers (an option, for measurement) the store is halved on the
// classic schedule: sorted worst first (decreasing LBD, then increasing
// activity) and, in the worse half, every clause is deleted except those
// with an LBD of 2 or less and those that are the reason of a current
// assignment; reductions after 2000, 2 x 2300, 3 x 2600, ... conflicts.
//
// "Locked" is read off the assignment rather than off a flag bit: a learned
// clause is the reason of at most one variable, always of its first literal
// (propagation forces the first literal, back-jumping asserts it), so it is
// locked exactly when that variable's reason is the clause. This keeps
// propagation and backtracking from writing to clause records just to set
// and clear a bit.
//
// Slab space. Deleted clauses leave their slab space behind. When what the
// store has left behind exceeds a quarter of what it still holds (and is
// worth tens of kilobytes), the surviving clauses are slid down
// over the gaps within the solver's own slabs, the references to them
// (watchers and reasons) are updated, and the space freed at the end goes
// back to the system: memory follows the live store instead of the number
// of clauses ever learned, and compacting needs no second copy. Moving a
// clause changes no list order: the search goes on exactly as it would have.
#include <algorithm>
#include <cmath>

#include "solver/clause_alloc.h"
#include "solver/solver.h"

namespace parvel::solver {
namespace {

// Dead space, in words, below which moving the store is not worth it.
constexpr int64_t minDeadWordsToCompact = int64_t{1} << 14;

}  // namespace

bool Solver::reduceDue() const {
    if (opts_.tiers) return stats_.NbConflicts >= nextReduce_;
    return stats_.NbConflicts >= wl.idxReduce * wl.nbMax;
}

void Solver::reduceLearned() {
    if (!opts_.tiers) {
        wl.idxReduce = stats_.NbConflicts / wl.nbMax + 1;
        halveLearned();
        wl.bumpNbMax();
    } else {
        reduceTiers();
        vivifyDue_ = true;
        wl.idxReduce = wl.idxReduce + 1;
        nextReduce_ = stats_.NbConflicts + static_cast<int64_t>(static_cast<double>(reduceInterval) *
                                                                std::sqrt(static_cast<double>(wl.idxReduce.load())));
    }
    wl.nbLearnedStore = static_cast<int64_t>(wl.learned.size());
    reduceLearnedPB();
    if (4 * learnedWordsDead_ > learnedWordsLive_ && learnedWordsDead_ >= minDeadWordsToCompact) compactLearned();
}

void Solver::noteUse(Clause& c) {
    if (!c.Learned()) return;
    if (c.PseudoBoolean()) {
        clauseBumpActivity(c);  // a learned PB constraint: its own store's rule
        return;
    }
    uint32_t lbd = c.lbd();
    if (opts_.lbdUpdate && lbd > coreLbd) {
        const uint32_t now = levelsOf(c, lbd);
        if (now < lbd) {
            c.setLbd(now);
            lbd = now;
        }
    }
    c.setUsed(lbd <= midLbd ? 2 : 1);
}

void Solver::deleteLearned(Clause* c) {
    ++stats_.NbDeleted;
    unwatchClause(c);
    const auto words = static_cast<int64_t>(allocator::recordWords(static_cast<uint32_t>(c->Len())));
    learnedWordsLive_ -= words;
    learnedWordsDead_ += words;
    delete c;
}

void Solver::reduceTiers() {
    std::vector<Clause*>& learned = wl.learned;
    std::vector<Clause*>& candidates = reduceBuf_;
    candidates.clear();
    for (Clause* c : learned) {
        const uint32_t used = c->used();
        if (used > 0) c->setUsed(used - 1);
        if (c->lbd() <= coreLbd || c->Len() <= 2 || used > 0 || isLockedNow(c)) continue;
        candidates.push_back(c);
    }
    std::sort(candidates.begin(), candidates.end(), [](const Clause* a, const Clause* b) {
        const uint32_t la = a->lbd(), lb = b->lbd();
        return la > lb || (la == lb && a->Len() > b->Len());
    });
    const size_t nbGo = candidates.size() * static_cast<size_t>(reduceGoPercent) / 100;
    if (nbGo == 0) return;
    // Mark by a use counter that no live clause of the store carries: a
    // candidate has counter 0, and one marked for deletion gets 3.
    for (size_t i = 0; i < nbGo; ++i) candidates[i]->setUsed(3);
    size_t j = 0;
    for (Clause* c : learned) {
        if (c->used() == 3) {
            deleteLearned(c);
        } else {
            learned[j++] = c;
        }
    }
    learned.resize(j);
}

void Solver::halveLearned() {
    std::vector<Clause*>& learned = wl.learned;
    std::sort(learned.begin(), learned.end(), [](const Clause* a, const Clause* b) {
        const uint32_t la = a->lbd(), lb = b->lbd();
        return la > lb || (la == lb && a->Len() > b->Len());
    });
    const size_t n = learned.size();
    if (n == 0) return;  // nothing to look at, nothing to delete
    const size_t h = n / 2;
    if (learned[h]->lbd() <= 3) wl.postponeNbMax();
    size_t nbRemoved = 0;
    for (size_t i = 0; i < h; ++i) {
        Clause* c = learned[i];
        if (c->lbd() <= 2 || isLockedNow(c)) continue;
        learned[i] = learned[n - nbRemoved - 1];
        deleteLearned(c);
        ++nbRemoved;
    }
    learned.resize(n - nbRemoved);
}

// Slides the learned clauses down over the space deleted ones left, in
// their slabs, and rewrites every reference to them (watchers, reasons, the
// store) by address. A clause's new address may be another's old one, so
// references are looked up by their old address only, each rewritten once,
// and the records themselves are never read through an old address.
void Solver::compactLearned() {
    // The old references are read off the records before they move.
    std::vector<clauseRef> oldRefs(wl.learned.size());
    for (size_t i = 0; i < oldRefs.size(); ++i) oldRefs[i] = refOf(wl.learned[i]);
    const std::vector<Clause*> fresh = learnedAlloc_.compactInPlace(wl.learned);
    // Old reference to new, and old address to new (a learned clause's old
    // address is known from the store without reading the record), each
    // sorted by the old one for lookups; the store is kept in allocation
    // order, so they mostly come sorted already.
    std::vector<std::pair<clauseRef, clauseRef>> byRef;
    std::vector<std::pair<uintptr_t, Clause*>> byAddress;
    for (size_t i = 0; i < fresh.size(); ++i) {
        if (fresh[i] == wl.learned[i]) continue;
        byRef.emplace_back(oldRefs[i], refOf(fresh[i]));
        byAddress.emplace_back(reinterpret_cast<uintptr_t>(wl.learned[i]), fresh[i]);
    }
    auto byFirst = [](const auto& a, const auto& b) { return a.first < b.first; };
    if (!std::is_sorted(byRef.begin(), byRef.end(), byFirst)) std::sort(byRef.begin(), byRef.end(), byFirst);
    if (!std::is_sorted(byAddress.begin(), byAddress.end(), byFirst)) {
        std::sort(byAddress.begin(), byAddress.end(), byFirst);
    }
    // The new value of `key`, when it moved.
    auto lookup = [&](const auto& table, auto key, auto& out) {
        if (key < table.front().first || key > table.back().first) return false;
        auto it = std::lower_bound(table.begin(), table.end(), key,
                                   [](const auto& e, const auto& k) { return e.first < k; });
        if (it == table.end() || it->first != key) return false;
        out = it->second;
        return true;
    };
    auto remap = [&](std::vector<std::vector<watcher>>& lists) {
        for (auto& ws : lists) {
            for (watcher& w : ws) lookup(byRef, w.ref, w.ref);
        }
    };
    if (!byRef.empty()) {
        remap(wl.wlist);
        remap(wl.wlistBin);
        for (Clause*& r : reason) {
            if (r != nullptr) lookup(byAddress, reinterpret_cast<uintptr_t>(r), r);
        }
    }
    wl.learned = fresh;
    learnedWordsDead_ = 0;
    // Watch lists keep the capacity of their longest moment; after a
    // reduction most of that is slack.
    auto trim = [](auto& lists) {
        for (auto& ws : lists) {
            if (ws.capacity() > 2 * ws.size() + 8) {
                std::remove_reference_t<decltype(ws)> t;
                t.reserve(ws.size() + ws.size() / 2);
                t.assign(ws.begin(), ws.end());
                ws.swap(t);
            }
        }
    };
    trim(wl.wlist);
    trim(wl.wlistBin);
}

}  // namespace parvel::solver
