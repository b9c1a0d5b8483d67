// Root units and the two root simplifications of a problem.
//
// Both simplifications are defined as repeated passes over `Clauses`: a pass
// walks the constraints by position, drops false literals and satisfied
// constraints (moving the last constraint into the gap), and turns forced
// literals into units; passes repeat until one finds nothing new. Units and
// the order of the surviving constraints and of their literals depend on
// exactly that walk, and the solver's first watches and its trail are built
// from them, so the result must be the one the passes give.
//
// Repeating whole passes is quadratic when units cascade one per pass (a
// chain of implications written against the walk order: x1 last, then
// ~x1|x2 before it, ...). So only the first passes walk everything. If units
// keep coming, the later passes visit only the constraints that can change:
// those holding a variable assigned since their last visit (found through
// occurrence lists), and for PB constraints also those whose own walk left a
// literal forced. A constraint nobody touched would be walked without effect
// and without moving anything, so skipping it changes nothing. The visited
// constraints are taken in increasing position, and a constraint moved into
// a gap is visited at once when it is pending, just as the walk would look at
// it next. The results, including the order of `Units`, of `Clauses` and of
// the literals inside each constraint, are those of the plain passes
// (`simplify2Passes`, `simplifyPBPasses`), which the unit tests and a fuzz
// target check.
#include "solver/problem.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <queue>
#include <string>

#include "platform/error.h"

namespace parvel::solver {

void Problem::addUnit(Lit lit) {
    auto& v = model[lit.Var().index()];
    const decLevel want = lit.IsPositive() ? 1 : -1;
    if (v == -want) {
        status = Unsat;
        return;
    }
    v = want;
    Units.push_back(lit);
}

void Problem::modelFromUnits() {
    model.assign(static_cast<size_t>(NbVars), 0);
    for (const Lit l : Units) {
        auto& v = model[l.Var().index()];
        const decLevel want = l.IsPositive() ? 1 : -1;
        if (v == 0) {
            v = want;
        } else if (v != want) {
            status = Unsat;
            return;
        }
    }
}

void Problem::updateStatus(size_t nbClauses) {
    Clauses.resize(nbClauses);
    if (status == Indet && nbClauses == 0) status = Sat;
}

void Problem::declareAll() {
    const int64_t n = NbModelVars();
    if (n == NbVars) return;
    NbVars = n;
    model.resize(static_cast<size_t>(n), 0);
}

void Problem::SetCostFunc(std::vector<Lit> lits, std::optional<std::vector<int64_t>> weights) {
    if (weights && weights->size() != lits.size()) fatal("length of lits and of weights don't match");
    minLits = std::move(lits);
    minWeights = std::move(weights);
}

namespace {

// +1 when `l` is true under the root model, -1 when false, 0 when unassigned.
inline int valueOf(const Model& m, Lit l) {
    const decLevel v = m[l.Var().index()];
    if (v == 0) return 0;
    return (v > 0) == l.IsPositive() ? 1 : -1;
}

enum class Walk { satisfied, empty, unit, kept };

// One visit of a plain clause: false literals are replaced by the last
// unexamined literal (which is looked at next), a true literal ends the
// visit. A unit is left in position 0. The clause is shrunk only when it
// stays.
Walk walkClause(const Model& m, Clause& c) {
    int k = c.Len();
    bool removed = false;
    for (int j = 0; j < k;) {
        const int v = valueOf(m, c.Get(j));
        if (v == 0) {
            ++j;
        } else if (v > 0) {
            return Walk::satisfied;
        } else {
            --k;
            c.Set(j, c.Get(k));
            removed = true;
        }
    }
    if (k == 0) return Walk::empty;
    if (k == 1) return Walk::unit;
    if (removed) c.Shrink(k);
    return Walk::kept;
}

// Occurrence lists by variable over the constraints at positions
// 0 .. n-1, in compressed form: the ids of the constraints holding variable
// v are ids[start[v] .. start[v+1]). An id is the constraint's position
// when the lists were built. A constraint holding a variable twice is listed
// twice, which only costs a redundant notification.
struct Occurrences {
    std::vector<uint32_t> start;
    std::vector<uint32_t> ids;

    // False when the lists would not fit 32-bit offsets; the caller then
    // falls back on plain passes.
    // Lists the constraints with fewer than `maxLen` literals.
    bool build(const std::vector<ClausePtr>& cs, size_t n, size_t nbVars, size_t maxLen = SIZE_MAX) {
        uint64_t total = 0;
        for (size_t i = 0; i < n; ++i) {
            if (static_cast<size_t>(cs[i]->Len()) < maxLen) total += static_cast<uint64_t>(cs[i]->Len());
        }
        if (total >= UINT32_MAX || n >= UINT32_MAX) return false;
        start.assign(nbVars + 1, 0);
        for (size_t i = 0; i < n; ++i) {
            if (static_cast<size_t>(cs[i]->Len()) >= maxLen) continue;
            for (const Lit l : cs[i]->lits()) ++start[static_cast<size_t>(l.Var().index()) + 1];
        }
        for (size_t v = 1; v < start.size(); ++v) start[v] += start[v - 1];
        ids.resize(total);
        std::vector<uint32_t> fill(start.begin(), start.end() - 1);
        for (size_t i = 0; i < n; ++i) {
            if (static_cast<size_t>(cs[i]->Len()) >= maxLen) continue;
            for (const Lit l : cs[i]->lits())
                ids[fill[static_cast<size_t>(l.Var().index())]++] = static_cast<uint32_t>(i);
        }
        return true;
    }

    template <class F>
    void forEach(Var v, F&& f) const {
        const auto x = static_cast<size_t>(v.index());
        for (uint32_t k = start[x]; k < start[x + 1]; ++k) f(ids[k]);
    }
};

// Long clauses in the selective passes of simplify2. Walking a long clause
// whole each time one of its literals is assigned costs its length per
// visit, which is quadratic when a cascade falsifies its literals one pass
// at a time. So the occurrences of a long clause's literals carry their
// position in the clause, kept up to date as the walk moves literals, and
// a revisit handles only the positions assigned since the last visit, in
// increasing order, exactly as the walk would meet them.
//
// An entry is one literal occurrence; `slotOf_[e]` is its position in its
// clause and `entryAt_[base + position]` the entry at a position.
class LongClauses {
public:
    // Indexes the clauses of at least `minLen` literals among positions
    // 0 .. n-1 (ids as in Schedule). False when too large for 32 bits.
    bool build(const std::vector<ClausePtr>& cs, size_t n, size_t nbVars, size_t minLen) {
        uint64_t total = 0;
        size_t longest = 0;
        for (size_t i = 0; i < n; ++i) {
            const size_t len = static_cast<size_t>(cs[i]->Len());
            if (len < minLen) continue;
            total += len;
            longest = std::max(longest, len);
        }
        if (total == 0) return true;
        if (total >= UINT32_MAX) return false;
        index_.assign(n, none);
        clauseOf_.resize(total);
        slotOf_.resize(total);
        entryAt_.resize(total);
        start_.assign(nbVars + 1, 0);
        uint32_t next = 0;
        for (size_t i = 0; i < n; ++i) {
            const Clause& c = *cs[i];
            if (static_cast<size_t>(c.Len()) < minLen) continue;
            index_[i] = static_cast<uint32_t>(base_.size());
            base_.push_back(next);
            for (int s = 0; s < c.Len(); ++s, ++next) {
                clauseOf_[next] = static_cast<uint32_t>(i);
                slotOf_[next] = static_cast<uint32_t>(s);
                entryAt_[next] = next;
                ++start_[static_cast<size_t>(c.Get(s).Var().index()) + 1];
            }
        }
        for (size_t v = 1; v < start_.size(); ++v) start_[v] += start_[v - 1];
        entries_.resize(total);
        std::vector<uint32_t> fill(start_.begin(), start_.end() - 1);
        for (uint32_t e = 0; e < total; ++e) {
            const Lit l = cs[clauseOf_[e]]->Get(static_cast<int>(slotOf_[e]));
            entries_[fill[static_cast<size_t>(l.Var().index())]++] = e;
        }
        pending_.resize(base_.size());
        marked_.assign(longest, 0);
        return true;
    }

    bool isLong(uint32_t id) const { return !index_.empty() && index_[id] != none; }

    // Position `slot` of long clause `id` is assigned.
    void addPending(uint32_t id, uint32_t slot) { pending_[index_[id]].push_back(slot); }

    // Variable v was just assigned: records its positions in the long
    // clauses holding it and calls touch(id) for each of them.
    template <class F>
    void assigned(Var v, F&& touch) {
        const auto x = static_cast<size_t>(v.index());
        if (start_.empty()) return;
        for (uint32_t k = start_[x]; k < start_[x + 1]; ++k) {
            const uint32_t e = entries_[k];
            addPending(clauseOf_[e], slotOf_[e]);
            touch(clauseOf_[e]);
        }
    }

    // A visit of long clause `id`, with the result of walkClause. Pre: the
    // assigned literals of the clause are exactly its pending positions.
    Walk walk(const Model& m, Clause& c, uint32_t id) {
        auto& pend = pending_[index_[id]];
        const uint32_t base = base_[index_[id]];
        for (const uint32_t slot : pend) {
            if (marked_[slot]) continue;
            marked_[slot] = 1;
            heap_.push_back(slot);
        }
        std::make_heap(heap_.begin(), heap_.end(), std::greater<>());
        auto push = [&](uint32_t slot) {
            heap_.push_back(slot);
            std::push_heap(heap_.begin(), heap_.end(), std::greater<>());
        };
        const int len = c.Len();
        int k = len;
        bool satisfied = false;
        while (!heap_.empty()) {
            std::pop_heap(heap_.begin(), heap_.end(), std::greater<>());
            const uint32_t p = heap_.back();
            heap_.pop_back();
            if (!marked_[p]) continue;
            const int v = valueOf(m, c.Get(static_cast<int>(p)));
            if (v == 0) {
                marked_[p] = 0;
                continue;
            }
            if (v > 0) {
                satisfied = true;
                break;
            }
            // False: the last literal still in the clause takes its place
            // and is looked at next, as in walkClause.
            --k;
            const auto last = static_cast<uint32_t>(k);
            if (p == last) {
                marked_[p] = 0;
                continue;
            }
            c.Set(static_cast<int>(p), c.Get(k));
            const uint32_t e = entryAt_[base + last];
            entryAt_[base + p] = e;
            slotOf_[e] = p;
            if (marked_[last]) {
                marked_[last] = 0;
                push(p);
            } else {
                marked_[p] = 0;
            }
        }
        heap_.clear();
        for (const uint32_t slot : pend) marked_[slot] = 0;
        pend.clear();
        if (satisfied) return Walk::satisfied;
        if (k == 0) return Walk::empty;
        if (k == 1) return Walk::unit;
        if (k < len) c.Shrink(k);
        return Walk::kept;
    }

private:
    static constexpr uint32_t none = UINT32_MAX;

    std::vector<uint32_t> index_;     // clause id -> index of a long clause, or none
    std::vector<uint32_t> base_;      // long clause -> its first entry
    std::vector<uint32_t> clauseOf_;  // entry -> clause id
    std::vector<uint32_t> slotOf_;    // entry -> current position in its clause
    std::vector<uint32_t> entryAt_;   // base + position -> entry
    std::vector<uint32_t> start_;     // variable -> its entries, compressed
    std::vector<uint32_t> entries_;
    std::vector<std::vector<uint32_t>> pending_;  // long clause -> positions assigned since its visit
    std::vector<uint8_t> marked_;                 // scratch: a pending position, by position
    std::vector<uint32_t> heap_;                  // scratch: pending positions, smallest first
};

// The bookkeeping of the selective passes: where each constraint is, and
// which constraints the current and the next pass must visit.
//
// `posOf[id]` is the current position of constraint `id` (`dead` once
// removed), `idAt[pos]` the inverse. A constraint is pending for the current
// pass when it sits after the walk's position and holds a variable assigned
// since its last visit (it is in the heap, keyed by position); it is pending
// for the next pass when the same happens behind the walk's position. The
// two states exclude each other: constraints behind the walk do not move
// until the pass ends, and those ahead of it have not been visited yet.
class Schedule {
public:
    static constexpr uint32_t dead = UINT32_MAX;
    enum : uint8_t { idle = 0, current = 1, next = 2 };

    explicit Schedule(size_t n) : posOf_(n), idAt_(n), mark_(n, idle) {
        for (size_t i = 0; i < n; ++i) posOf_[i] = idAt_[i] = static_cast<uint32_t>(i);
    }

    uint32_t idAt(size_t pos) const { return idAt_[pos]; }
    bool pendingNow(uint32_t id) const { return mark_[id] == current; }
    bool hasNext() const { return !next_.empty(); }

    void markNext(uint32_t id) {
        if (mark_[id] != idle) return;
        mark_[id] = next;
        next_.push_back(id);
    }

    // A variable of the constraint at position `at` has just been assigned:
    // every live constraint holding it must be looked at again, in this
    // pass when it lies ahead, in the next one when it lies behind.
    // `alive` is the number of live positions.
    void touch(uint32_t id, size_t at, size_t alive) {
        const uint32_t p = posOf_[id];
        if (p == dead || p >= alive || p == at || mark_[id] != idle) return;
        if (p > at) {
            mark_[id] = current;
            heap_.push(key(p, id));
        } else {
            mark_[id] = next;
            next_.push_back(id);
        }
    }

    // Starts a pass over the constraints marked for the next one.
    void beginPass() {
        for (const uint32_t id : next_) {
            mark_[id] = current;
            heap_.push(key(posOf_[id], id));
        }
        next_.clear();
    }

    // The position of the next constraint to visit in this pass, or false
    // when none is left. Heap entries of constraints that moved or were
    // visited since are stale and skipped.
    bool popPosition(size_t& pos) {
        while (!heap_.empty()) {
            const uint64_t k = heap_.top();
            heap_.pop();
            const auto p = static_cast<uint32_t>(k >> 32);
            const auto id = static_cast<uint32_t>(k);
            if (mark_[id] == current && posOf_[id] == p) {
                pos = p;
                return true;
            }
        }
        return false;
    }

    void visited(uint32_t id) { mark_[id] = idle; }

    // The constraint at `from` now sits at `to`; the one at `to` is gone.
    void move(size_t from, size_t to) {
        const uint32_t gone = idAt_[to];
        posOf_[gone] = dead;
        if (from != to) {
            const uint32_t moved = idAt_[from];
            idAt_[to] = moved;
            posOf_[moved] = static_cast<uint32_t>(to);
        }
    }

private:
    static uint64_t key(uint32_t pos, uint32_t id) { return (static_cast<uint64_t>(pos) << 32) | id; }

    std::vector<uint32_t> posOf_;
    std::vector<uint32_t> idAt_;
    std::vector<uint8_t> mark_;
    std::vector<uint32_t> next_;
    std::priority_queue<uint64_t, std::vector<uint64_t>, std::greater<>> heap_;
};

enum class Pass { done, again, unsat };

// One full pass over the first n clauses, cutting n to those left; `again`
// when it found a unit, so that clauses behind it may have changed.
Pass clausePass(Problem& pb, size_t& n) {
    Pass result = Pass::done;
    for (size_t i = 0; i < n;) {
        Clause& c = *pb.Clauses[i];
        const Walk w = walkClause(pb.model, c);
        if (w == Walk::kept) {
            ++i;
            continue;
        }
        if (w == Walk::empty) {
            pb.status = Unsat;
            return Pass::unsat;
        }
        if (w == Walk::unit) {
            pb.addUnit(c.First());
            if (pb.status == Unsat) return Pass::unsat;
            result = Pass::again;
        }
        --n;
        std::swap(pb.Clauses[i], pb.Clauses[n]);
    }
    return result;
}

}  // namespace

void Problem::simplify2Passes() {
    size_t n = Clauses.size();
    Pass r = Pass::again;
    while (r == Pass::again) r = clausePass(*this, n);
    if (r == Pass::done) updateStatus(n);
}

// Pre: `model` has NbVars entries and holds every literal of `Units`.
// Post: Unsat with `Clauses` at its original length (entries past the live
// ones are the dropped constraints), or every constraint left has two or
// more unassigned literals, `Clauses` is cut to them, and Sat when none is
// left.
void Problem::simplify2() {
    size_t n = Clauses.size();
    auto fullPass = [&] { return clausePass(*this, n); };

    // Most problems are done within two or three passes, and a full pass
    // costs less than building occurrence lists; the selective passes take
    // over only when units keep coming.
    constexpr int fullPasses = 3;
    Pass r = fullPass();
    for (int k = 1; k < fullPasses && r == Pass::again; ++k) r = fullPass();
    if (r == Pass::unsat) return;
    if (r == Pass::done) {
        updateStatus(n);
        return;
    }

    Occurrences occ;
    LongClauses longs;
    if (!occ.build(Clauses, n, model.size(), simplifyLongClause) ||
        !longs.build(Clauses, n, model.size(), simplifyLongClause)) {
        // Too large for the compact lists: full passes, still correct.
        while (r == Pass::again) r = fullPass();
        if (r == Pass::done) updateStatus(n);
        return;
    }

    // A clause left by the last full pass had only unassigned literals when
    // it was walked; if one is assigned now, a unit found later did it.
    Schedule sched(n);
    for (size_t i = 0; i < n; ++i) {
        const auto id = static_cast<uint32_t>(i);
        const Clause& c = *Clauses[i];
        const bool isLong = longs.isLong(id);
        for (int s = 0; s < c.Len(); ++s) {
            if (valueOf(model, c.Get(s)) == 0) continue;
            sched.markNext(id);
            if (!isLong) break;
            longs.addPending(id, static_cast<uint32_t>(s));
        }
    }

    while (sched.hasNext()) {
        sched.beginPass();
        size_t i;
        while (sched.popPosition(i)) {
            for (;;) {
                const uint32_t id = sched.idAt(i);
                sched.visited(id);
                Clause& c = *Clauses[i];
                const Walk w = longs.isLong(id) ? longs.walk(model, c, id) : walkClause(model, c);
                if (w == Walk::kept) break;
                if (w == Walk::empty) {
                    status = Unsat;
                    return;
                }
                if (w == Walk::unit) {
                    const Lit u = c.First();
                    addUnit(u);
                    if (status == Unsat) return;
                    auto touch = [&](uint32_t other) { sched.touch(other, i, n); };
                    occ.forEach(u.Var(), touch);
                    longs.assigned(u.Var(), touch);
                }
                --n;
                std::swap(Clauses[i], Clauses[n]);
                sched.move(n, i);
                // The clause moved into the gap is the walk's next one.
                if (i == n || !sched.pendingNow(sched.idAt(i))) break;
            }
        }
    }
    updateStatus(n);
}

namespace {

enum class PBWalk { satisfied, unsat, kept, aborted };

// One visit of a cardinality or PB constraint at the root. Assigned literals
// are removed (true ones lower the degree); an unassigned literal without
// which the degree cannot be reached becomes a unit. `onUnit` is told of
// every unit recorded. Returns `aborted` when recording a unit made the
// problem Unsat, and reports through `changed` whether anything was done.
template <class OnUnit>
PBWalk walkPB(Problem& pb, Clause& c, bool& changed, OnUnit&& onUnit) {
    int64_t card = c.Cardinality();
    int64_t wSum = c.WeightSum();
    for (int j = 0; j < c.Len();) {
        const Lit lit = c.Get(j);
        const int64_t w = c.Weight(j);
        const int v = valueOf(pb.model, lit);
        if (v == 0) {
            if (wSum - w < card) {
                pb.addUnit(lit);
                if (pb.status == Unsat) return PBWalk::aborted;
                onUnit(lit);
                c.removeLit(j);
                card -= w;
                c.updateCardinality(-w);
                wSum -= w;
                changed = true;
            } else {
                ++j;
            }
        } else {
            wSum -= w;
            if (v > 0) {
                card -= w;
                c.updateCardinality(-w);
            }
            c.removeLit(j);
            changed = true;
        }
    }
    if (card <= 0) return PBWalk::satisfied;
    if (wSum < card) return PBWalk::unsat;
    return PBWalk::kept;
}

// Whether a visit of `c` now would change it: it holds an assigned literal,
// or one of its literals is forced (the others cannot reach the degree).
bool pbNeedsVisit(const Model& m, const Clause& c) {
    int64_t wSum = 0, maxW = 0;
    for (int j = 0; j < c.Len(); ++j) {
        if (valueOf(m, c.Get(j)) != 0) return true;
        const int64_t w = c.Weight(j);
        wSum += w;
        maxW = std::max(maxW, w);
    }
    return c.Len() > 0 && wSum - maxW < c.Cardinality();
}

// One pass over every constraint; `changed` set when it did anything. False
// when the problem turned out Unsat.
bool pbPass(Problem& pb, bool& changed) {
    auto ignore = [](Lit) {};
    for (size_t i = 0; i < pb.Clauses.size();) {
        switch (walkPB(pb, *pb.Clauses[i], changed, ignore)) {
            case PBWalk::aborted: return false;
            case PBWalk::unsat:
                pb.Clauses.clear();
                pb.status = Unsat;
                return false;
            case PBWalk::kept: ++i; break;
            case PBWalk::satisfied:
                pb.Clauses[i] = std::move(pb.Clauses.back());
                pb.Clauses.pop_back();
                changed = true;
                break;
        }
    }
    return true;
}

}  // namespace

void Problem::simplifyPBPasses() {
    for (bool changed = true; changed;) {
        changed = false;
        if (!pbPass(*this, changed)) return;
    }
    if (status == Indet && Clauses.empty()) status = Sat;
}

// Pre: `model` has NbVars entries and holds every literal of `Units`.
// Post: Unsat with `Clauses` empty, or every constraint left has only
// unassigned literals, a degree of at least 1 that its literals can reach,
// and no literal forced on its own; Sat when none is left.
void Problem::simplifyPB() {
    bool changed = false;
    if (!pbPass(*this, changed)) return;

    const size_t n0 = Clauses.size();
    Occurrences occ;
    if (changed && !occ.build(Clauses, n0, model.size())) {
        // Plain passes, for problems too large for the compact lists.
        while (changed) {
            changed = false;
            if (!pbPass(*this, changed)) return;
        }
    } else if (changed) {
        Schedule sched(n0);
        for (size_t i = 0; i < n0; ++i) {
            if (pbNeedsVisit(model, *Clauses[i])) sched.markNext(static_cast<uint32_t>(i));
        }
        while (sched.hasNext()) {
            sched.beginPass();
            size_t i;
            while (sched.popPosition(i)) {
                for (;;) {
                    const uint32_t id = sched.idAt(i);
                    sched.visited(id);
                    Clause& c = *Clauses[i];
                    const size_t alive = Clauses.size();
                    bool ignored = false;
                    const PBWalk w = walkPB(*this, c, ignored, [&](Lit u) {
                        occ.forEach(u.Var(), [&](uint32_t other) { sched.touch(other, i, alive); });
                    });
                    if (w == PBWalk::aborted) return;
                    if (w == PBWalk::unsat) {
                        Clauses.clear();
                        status = Unsat;
                        return;
                    }
                    if (w == PBWalk::kept) {
                        // Its own units may have assigned another of its
                        // literals behind the walk, and dropping literals
                        // may have left one forced: both need another visit.
                        if (pbNeedsVisit(model, c)) sched.markNext(id);
                        break;
                    }
                    const size_t last = Clauses.size() - 1;
                    Clauses[i] = std::move(Clauses[last]);
                    Clauses.pop_back();
                    sched.move(last, i);
                    if (i == last || !sched.pendingNow(sched.idAt(i))) break;
                }
            }
        }
    }
    if (status == Indet && Clauses.empty()) status = Sat;
}

}  // namespace parvel::solver
