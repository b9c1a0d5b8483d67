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
// Watchers. A reduction deletes thousands of clauses at once; rather than
// searching both watch lists of each for its watchers, it leaves them in
// place and ends with one sweep over every list that drops the watchers of
// the deleted clauses, keeping the others in their order.
//
// Slab space. Deleted clauses leave their slab space behind. When what the
// store has left behind exceeds a quarter of what it still holds (and is
// worth tens of kilobytes), the surviving clauses are slid down
// over the gaps within the solver's own slabs, the references to them
// (watchers and reasons) are updated, and the space freed at the end goes
// back to the system: memory follows the live store instead of the number
// of clauses ever learned, and compacting needs no second copy. The sweep
// that drops the deleted clauses' watchers rewrites the moved ones'
// references on the way; moving a clause changes no list order.
#include <algorithm>
#include <cmath>

#include "solver/clause_alloc.h"
#include "solver/solver.h"

namespace parvel::solver {
namespace {

// Dead space, in words, below which moving the store is not worth it.
constexpr int64_t minDeadWordsToCompact = int64_t{1} << 14;

// No record starts at either of the last two word pairs of a slab (a record
// is a 4-word header and at least one literal), so neither reference is
// ever live: one marks a deleted clause, the other a reference not in the
// map.
constexpr clauseRef goneRef = ~clauseRef{0};
constexpr clauseRef absentRef = ~clauseRef{0} - 1;

// Old references to new ones (goneRef for a deleted clause). The learned
// records of a store sit close together in the slabs, so their references
// mostly fill a narrow span: a flat table over it answers each watcher in
// one load. When the span is much wider than the entries (records in far
// apart slabs) a sorted table searched by halves does instead.
class refMap {
public:
    explicit refMap(std::vector<std::pair<clauseRef, clauseRef>>& entries) {
        if (entries.empty()) return;
        clauseRef lo = entries[0].first, hi = lo;
        for (const auto& e : entries) {
            lo = std::min(lo, e.first);
            hi = std::max(hi, e.first);
        }
        lo_ = lo;
        hi_ = hi;
        const size_t span = static_cast<size_t>(hi - lo) + 1;
        if (span <= 16 * entries.size() + (size_t{1} << 16)) {
            flat_.assign(span, absentRef);
            for (const auto& e : entries) flat_[e.first - lo] = e.second;
            return;
        }
        sorted_.swap(entries);
        std::sort(sorted_.begin(), sorted_.end());
    }
    // The new value of `r`, or absentRef when it is not in the map.
    clauseRef find(clauseRef r) const {
        if (r < lo_ || r > hi_) return absentRef;
        if (!flat_.empty()) return flat_[r - lo_];
        auto it = std::lower_bound(sorted_.begin(), sorted_.end(), r,
                                   [](const auto& e, clauseRef k) { return e.first < k; });
        return it != sorted_.end() && it->first == r ? it->second : absentRef;
    }
    bool empty() const { return flat_.empty() && sorted_.empty(); }

private:
    clauseRef lo_ = 1, hi_ = 0;
    std::vector<clauseRef> flat_;
    std::vector<std::pair<clauseRef, clauseRef>> sorted_;
};

}  // namespace

bool Solver::reduceDue() const {
    if (opts_.tiers) return stats_.NbConflicts >= nextReduce_;
    return stats_.NbConflicts >= wl.idxReduce * wl.nbMax;
}

void Solver::reduceLearned() {
    droppedRefs_.clear();
    droppedBinary_ = false;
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
    const bool compact = 4 * learnedWordsDead_ > learnedWordsLive_ && learnedWordsDead_ >= minDeadWordsToCompact;
    if (compact || !droppedRefs_.empty()) sweepLearned(compact);
}

void Solver::noteUse(Clause& c, uint32_t lbdNow) {
    if (!c.Learned()) return;
    if (c.PseudoBoolean()) {
        clauseBumpActivity(c);  // a learned PB constraint: its own store's rule
        return;
    }
    uint32_t lbd = c.lbd();
    if (lbdNow < lbd) {
        c.setLbd(lbdNow);
        lbd = lbdNow;
    }
    c.setUsed(lbd <= midLbd ? 2 : 1);
}

void Solver::deleteLearned(Clause* c) {
    unwatchClause(c);
    dropLearned(c);
}

void Solver::dropLearned(Clause* c) {
    ++stats_.NbDeleted;
    const auto words = static_cast<int64_t>(allocator::recordWords(static_cast<uint32_t>(c->Len())));
    learnedWordsLive_ -= words;
    learnedWordsDead_ += words;
    delete c;
}

// A reduction's dropped clause: its watchers stay until the sweep.
void Solver::dropLearnedForSweep(Clause* c) {
    droppedRefs_.push_back(refOf(c));
    droppedBinary_ |= c->Len() == 2;
    dropLearned(c);
}

void Solver::reduceTiers() {
    std::vector<Clause*>& learned = wl.learned;
    std::vector<Clause*>& candidates = reduceBuf_;
    candidates.clear();
    ++stats_.NbReductions;
    int64_t nbCore = 0, nbMid = 0;
    for (const Clause* c : learned) {
        nbCore += c->lbd() <= coreLbd;
        nbMid += c->lbd() > coreLbd && c->lbd() <= midLbd;
    }
    stats_.StoreCoreSum += nbCore;
    stats_.StoreMidSum += nbMid;
    stats_.StoreLocalSum += static_cast<int64_t>(learned.size()) - nbCore - nbMid;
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
            dropLearnedForSweep(c);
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
        dropLearnedForSweep(c);
        ++nbRemoved;
    }
    learned.resize(n - nbRemoved);
}

// Drops the watchers of the clauses the reduction deleted and, with
// `compact`, slides the learned clauses down over the space deleted ones
// left, in their slabs, rewriting every reference to them (watchers,
// reasons, the store). A clause's new address may be another's old one (a
// deleted one's, or a moved one's), so references are looked up by their
// old value only, each rewritten once, and the records themselves are never
// read through an old address.
void Solver::sweepLearned(bool compact) {
    std::vector<std::pair<clauseRef, clauseRef>> entries;
    entries.reserve(droppedRefs_.size() + (compact ? wl.learned.size() : 0));
    for (const clauseRef r : droppedRefs_) entries.emplace_back(r, goneRef);
    // Moved clauses by old address, for the reasons.
    std::vector<std::pair<uintptr_t, Clause*>> byAddress;
    if (compact) {
        // The old references are read off the records before they move.
        std::vector<clauseRef> oldRefs(wl.learned.size());
        for (size_t i = 0; i < oldRefs.size(); ++i) oldRefs[i] = refOf(wl.learned[i]);
        std::vector<Clause*> fresh = learnedAlloc_.compactInPlace(wl.learned);
        for (size_t i = 0; i < fresh.size(); ++i) {
            if (fresh[i] == wl.learned[i]) continue;
            entries.emplace_back(oldRefs[i], refOf(fresh[i]));
            byAddress.emplace_back(reinterpret_cast<uintptr_t>(wl.learned[i]), fresh[i]);
        }
        wl.learned.swap(fresh);
        learnedWordsDead_ = 0;
    }
    const bool moved = !byAddress.empty();
    const refMap map(entries);
    if (!map.empty()) {
        auto sweep = [&map](std::vector<std::vector<watcher>>& lists) {
            for (auto& ws : lists) {
                watcher* j = ws.data();
                for (watcher w : ws) {
                    const clauseRef to = map.find(w.ref);
                    if (to == goneRef) continue;
                    if (to != absentRef) w.ref = to;
                    *j++ = w;
                }
                ws.resize(static_cast<size_t>(j - ws.data()));
            }
        };
        sweep(wl.wlist);
        // Learned binary clauses are kept by every rule, so their lists only
        // need a look when something in them moved.
        if (moved || droppedBinary_) sweep(wl.wlistBin);
    }
    if (moved) {
        auto byFirst = [](const auto& a, const auto& b) { return a.first < b.first; };
        if (!std::is_sorted(byAddress.begin(), byAddress.end(), byFirst)) {
            std::sort(byAddress.begin(), byAddress.end(), byFirst);
        }
        const uintptr_t lo = byAddress.front().first, hi = byAddress.back().first;
        forEachReason([&](Clause*& r) {
            const auto key = reinterpret_cast<uintptr_t>(r);
            if (r == nullptr || key < lo || key > hi) return;
            auto it = std::lower_bound(byAddress.begin(), byAddress.end(), key,
                                       [](const auto& e, uintptr_t k) { return e.first < k; });
            if (it != byAddress.end() && it->first == key) r = it->second;
        });
    }
    droppedRefs_.clear();
    if (!compact) return;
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
