// Registration of constraints in the watch lists, and propagation.
//
// Propagation walks the trail from a given position, appending what it
// forces, strictly in trail order (breadth-first). For each literal x made
// true it looks, in this order, at the two-literal constraints watching ~x,
// then the longer clauses, then the cardinality and PB constraints, and
// stops at the first violated constraint. The order in which lists are
// visited, watchers are kept, moved and appended decides which literal is
// propagated by which constraint and which conflict is met first, so it is
// kept exactly as described at each step below.
#include <algorithm>

#include "platform/error.h"
#include "solver/solver.h"

namespace parvel::solver {
namespace {

// Whether the two-literal constraint `c` is exactly the clause of its two
// literals: true for a plain clause, and for a PB constraint when either
// literal alone reaches the degree.
bool isBinaryClause(const Clause& c) {
    if (!c.PseudoBoolean()) return true;
    const int64_t k = c.Cardinality();
    return c.Weight(0) >= k && c.Weight(1) >= k;
}

}  // namespace

// Dispatch: two literals go to the binary lists; PB data to the PB lists;
// everything else is a clause watched by its first two literals.
//
// A two-literal PB constraint that one of its literals cannot satisfy alone
// (weights 5 and 1 with degree 2 needs the first literal) is not the clause
// of its two literals; filing it as one would accept models that violate
// it. It is watched in the PB lists instead, where every visit checks the
// weights exactly.
void Solver::watchClause(Clause* c) {
    const int n = c->Len();
    if (n < 2) fatal("cannot watch a constraint of fewer than two literals");
    if (n == 2 && isBinaryClause(*c)) {
        const Lit a = c->First(), b = c->Second();
        wl.wlistBin[static_cast<size_t>(a.Negation().code())].push_back({c, b});
        wl.wlistBin[static_cast<size_t>(b.Negation().code())].push_back({c, a});
        return;
    }
    if (c->PseudoBoolean()) {
        hasPB_ = true;
        watchPB(c);
        return;
    }
    const Lit a = c->First(), b = c->Second();
    wl.wlist[static_cast<size_t>(a.Negation().code())].push_back({c, b});
    wl.wlist[static_cast<size_t>(b.Negation().code())].push_back({c, a});
}

void Solver::unwatchClause(Clause* c) {
    const clauseRef ref = refOf(c);
    for (int k = 0; k < 2; ++k) {
        auto& ws = wl.wlist[static_cast<size_t>(c->Get(k).Negation().code())];
        for (size_t i = 0; i < ws.size(); ++i) {
            if (ws[i].ref == ref) {
                ws[i] = ws.back();
                ws.pop_back();
                break;
            }
        }
    }
}

// A learned PB constraint as `why` is being asserted right after its
// back-jump: it is watched now, and may force more than `lit`.
Clause* Solver::unifyLiteral(Lit lit, decLevel lvl, Clause* why) {
    if (why != nullptr && (why->PseudoBoolean() || pendingPB_ != nullptr)) return assertLearnedPB(lit, lvl, why);
    assign(lit, lvl, why);
    return propagate(trail.size() - 1, lvl);
}

// Post: null when every trail literal from `ptr` on has been propagated
// without conflict; else the violated constraint, with the literals after
// the current trail position assigned but not propagated.
Clause* Solver::propagate(size_t ptr, decLevel lvl) {
    const litValue* const vals = vals_.data();
    // References into the slab region, resolved from a base held in a
    // register (the global could change behind any call, as far as the
    // compiler knows).
    uint32_t* const region = clauseRegionBase;
    auto at = [region](clauseRef r) {
        if (r < refOutside) [[likely]]
            return reinterpret_cast<Clause*>(region + (static_cast<size_t>(r) << 1));
        return clauseAt(r);
    };
    // Literals taken off the trail, counted once on the way out.
    const size_t from = ptr;
    size_t visits = 0;
    auto done = [&](Clause* confl) {
        stats_.NbPropagations += static_cast<int64_t>(ptr - from);
        stats_.NbWatchVisits += static_cast<int64_t>(visits);
        return confl;
    };
    while (ptr < trail.size()) {
        const Lit x = trail[ptr++];
        const auto xc = static_cast<size_t>(x.code());

        // Two-literal constraints, from the watcher alone.
        for (const watcher& w : wl.wlistBin[xc]) {
            const int8_t ov = vals[w.other.code()];
            if (ov == 0) {
                assign(w.other, lvl, at(w.ref));
            } else if (ov < 0) {
                return done(at(w.ref));
            }
        }

        // Clauses of three or more literals: the list of x holds the clauses
        // watching ~x, which has just become false. Compacted in place: j
        // runs behind i over the watchers kept.
        std::vector<watcher>& ws = wl.wlist[xc];
        watcher* i = ws.data();
        watcher* j = i;
        watcher* const end = i + ws.size();
        visits += ws.size();
        const Lit notX = x.Negation();
        while (i != end) {
            const watcher w = *i++;
            if (vals[w.other.code()] > 0) {
                *j++ = w;
                continue;
            }
            // The clause record is the miss that dominates this loop; start
            // loading the next one the blocker will not spare while this one
            // is examined.
            if (i != end && vals[i->other.code()] <= 0) __builtin_prefetch(at(i->ref));
            Clause* const c = at(w.ref);
            Lit* const lits = c->litData();
            // The other watched literal, without ordering the two: the record
            // is written only when the watch moves or the clause forces or
            // is violated, and then with the other watched literal first.
            const Lit first{lits[0].code() ^ lits[1].code() ^ notX.code()};
            const watcher w2{w.ref, first};
            const int8_t fv = vals[first.code()];
            if (fv > 0) {
                *j++ = w2;
                continue;
            }
            // A literal not false among positions 2 and on, searched from
            // where the last search stopped, round to where it started. A
            // true one only becomes the blocker: the clause is satisfied
            // and the watch can stay. An unassigned one takes the watch.
            const int n = c->Len();
            int k = static_cast<int>(c->pos);
            if (k >= n) k = 2;
            const int start = k;
            int8_t kv = -1;
            for (; k < n; ++k) {
                kv = vals[lits[k].code()];
                if (kv >= 0) break;
            }
            if (kv < 0) {
                for (k = 2; k < start; ++k) {
                    kv = vals[lits[k].code()];
                    if (kv >= 0) break;
                }
            }
            if (kv >= 0) {
                const Lit lk = lits[k];
                if (kv > 0) {
                    if (k != start) c->pos = static_cast<uint32_t>(k);
                    *j++ = watcher{w.ref, lk};
                } else {
                    c->pos = static_cast<uint32_t>(k);
                    lits[0] = first;
                    lits[1] = lk;
                    lits[k] = notX;
                    wl.wlist[static_cast<size_t>(lk.Negation().code())].push_back(w2);
                }
                continue;
            }
            lits[0] = first;
            lits[1] = notX;
            *j++ = w2;
            if (fv < 0) {
                // Violated: keep every watcher that follows.
                while (i != end) *j++ = *i++;
                ws.resize(static_cast<size_t>(j - ws.data()));
                return done(c);
            }
            assign(first, lvl, c);
        }
        ws.resize(static_cast<size_t>(j - ws.data()));

        // Cardinality and PB constraints, in list order; the list is
        // compacted in place as visits drop watches. A visit never adds to
        // this list: the watches it adds are on literals that are not false.
        if (!hasPB_) continue;  // plain CNF never looks at the PB lists
        std::vector<pbWatcher>& pl = wl.wlistPb[xc];
        if (!pl.empty()) {
            pbWatcher* pi = pl.data();
            pbWatcher* pj = pi;
            pbWatcher* const pend = pi + pl.size();
            while (pi != pend) {
                const pbWatcher w = *pi++;
                const PBVisit r = visitPB(w.clause, w.pos, w.weight, lvl);
                if (r == PBVisit::drop) continue;
                *pj++ = w;
                if (r == PBVisit::conflict) {
                    while (pi != pend) *pj++ = *pi++;
                    pl.resize(static_cast<size_t>(pj - pl.data()));
                    return done(w.clause);
                }
            }
            pl.resize(static_cast<size_t>(pj - pl.data()));
        }
    }
    return done(nullptr);
}

}  // namespace parvel::solver
