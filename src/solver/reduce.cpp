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
// store has left behind exceeds half of what it still holds (and is worth
// more than a few hundred kilobytes), the surviving clauses are copied to a
// fresh slab and the references to them (watchers and reasons) are
// updated, so that old slabs empty and are freed: memory follows the live
// store instead of the number of clauses ever learned. Moving a clause changes no list order: the search
// goes on exactly as it would have.
#include <algorithm>
#include <unordered_map>

#include "solver/clause_alloc.h"
#include "solver/solver.h"

namespace parvel::solver {
namespace {

// Dead space, in words, below which moving the store is not worth it.
constexpr int64_t minDeadWordsToCompact = int64_t{1} << 15;

}  // namespace

void Solver::reduceLearned() {
    std::vector<Clause*>& learned = wl.learned;
    std::sort(learned.begin(), learned.end(), [](const Clause* a, const Clause* b) {
        const uint32_t la = a->lbd(), lb = b->lbd();
        return la > lb || (la == lb && a->activity < b->activity);
    });
    const size_t n = learned.size();
    if (n == 0) return;  // nothing to look at, nothing to delete
    const size_t h = n / 2;
    if (learned[h]->lbd() <= 3) wl.postponeNbMax();
    size_t nbRemoved = 0;
    for (size_t i = 0; i < h; ++i) {
        Clause* c = learned[i];
        if (c->lbd() <= 2 || isLockedNow(c)) continue;
        ++stats.NbDeleted;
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
    if (2 * learnedWordsDead_ > learnedWordsLive_ && learnedWordsDead_ >= minDeadWordsToCompact) compactLearned();
}

// Copies every learned clause to a fresh slab, rewrites the references to
// them (watchers, reasons, the store), then deletes the old records, whose
// slabs are freed as they empty. The old records stay readable until every
// reference has been rewritten, so no address can be reused meanwhile.
void Solver::compactLearned() {
    alloc.retireCurrent();
    std::unordered_map<const Clause*, Clause*> moved;
    moved.reserve(wl.learned.size() * 2);
    for (const Clause* c : wl.learned) moved.emplace(c, alloc.copyRecord(*c));
    auto remap = [&](std::vector<std::vector<watcher>>& lists) {
        for (auto& ws : lists) {
            for (watcher& w : ws) {
                if (!w.clause->Learned()) continue;
                w.clause = moved.find(w.clause)->second;
            }
        }
    };
    remap(wl.wlist);
    remap(wl.wlistBin);
    for (Clause*& r : reason) {
        if (r == nullptr || !r->Learned()) continue;
        r = moved.find(r)->second;
    }
    for (Clause*& c : wl.learned) {
        Clause* old = c;
        c = moved.find(old)->second;
        delete old;
    }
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
