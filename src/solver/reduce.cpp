// Reduction of the learned-clause store.
//
// About half of the learned clauses are deleted at each reduction: the
// store is sorted worst first (decreasing LBD, then increasing activity)
// and, in the worse half, every clause is deleted except those with an LBD
// of 2 or less (glue clauses, which include every two-literal learned
// clause) and those that are the reason of a current assignment. A deleted
// clause's place is filled from the end of the store, so deletion needs no
// second pass.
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
#include <unordered_map>

#include "solver/clause_alloc.h"
#include "solver/solver.h"

namespace parvel::solver {
namespace {

// Dead space, in words, below which moving the store is not worth it.
constexpr int64_t minDeadWordsToCompact = int64_t{1} << 14;

}  // namespace

void Solver::reduceLearned() {
    std::vector<Clause*>& learned = wl.learned;
    std::sort(learned.begin(), learned.end(), [](const Clause* a, const Clause* b) {
        const uint32_t la = a->lbd(), lb = b->lbd();
        return la > lb || (la == lb && a->activity < b->activity);
    });
    const size_t n = learned.size();
    if (n == 0) {
        reduceLearnedPB();
        return;  // no clause to look at, none to delete
    }
    const size_t h = n / 2;
    if (learned[h]->lbd() <= 3) wl.postponeNbMax();
    size_t nbRemoved = 0;
    for (size_t i = 0; i < h; ++i) {
        Clause* c = learned[i];
        if (c->lbd() <= 2 || isLockedNow(c)) continue;
        ++stats_.NbDeleted;
        learned[i] = learned[n - nbRemoved - 1];
        unwatchClause(c);
        const auto words = static_cast<int64_t>(allocator::recordWords(static_cast<uint32_t>(c->Len())));
        learnedWordsLive_ -= words;
        learnedWordsDead_ += words;
        delete c;
        ++nbRemoved;
    }
    learned.resize(n - nbRemoved);
    wl.nbLearnedStore = static_cast<int64_t>(learned.size());
    reduceLearnedPB();
    if (4 * learnedWordsDead_ > learnedWordsLive_ && learnedWordsDead_ >= minDeadWordsToCompact) compactLearned();
}

// Slides the learned clauses down over the space deleted ones left, in
// their slabs, and rewrites every reference to them (watchers, reasons, the
// store) by address. A clause's new address may be another's old one, so
// references are looked up by their old address only, each rewritten once,
// and the records themselves are never read through an old address.
void Solver::compactLearned() {
    const std::vector<Clause*> fresh = learnedAlloc_.compactInPlace(wl.learned);
    std::unordered_map<const Clause*, Clause*> moved;
    moved.reserve(wl.learned.size() * 2);
    for (size_t i = 0; i < fresh.size(); ++i) {
        if (fresh[i] != wl.learned[i]) moved.emplace(wl.learned[i], fresh[i]);
    }
    auto remap = [&](std::vector<std::vector<watcher>>& lists) {
        for (auto& ws : lists) {
            for (watcher& w : ws) {
                const Clause* key = w.clause;  // a copy: the member is only 4-aligned
                auto it = moved.find(key);
                if (it != moved.end()) w.clause = it->second;
            }
        }
    };
    if (!moved.empty()) {
        remap(wl.wlist);
        remap(wl.wlistBin);
        for (Clause*& r : reason) {
            if (r == nullptr) continue;
            auto it = moved.find(r);
            if (it != moved.end()) r = it->second;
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
