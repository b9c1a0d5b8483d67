// The root simplifications written as plain repeated passes: every pass
// walks every constraint, until one changes nothing. Quadratic when units
// cascade one per pass, but obviously right, so the selective passes of
// Problem are checked against it (and timed beside it).
#pragma once

#include <utility>

#include "solver/problem.h"

namespace parvel::solver::reference {

// Reduces a problem's constraints in place under its root assignments: valueOf reads a literal as
// 1 when true, -1 when false and 0 when open, simplify2 handles plain clauses and simplifyPB
// weighted ones. Both hand a forced literal to addUnit and stop at once if that leaves the status
// Unsat. A new unit can affect constraints already visited, so the passes repeat.
inline int valueOf(const Model& m, Lit l) {
    const decLevel v = m[l.Var().index()];
    if (v == 0) return 0;
    return (v > 0) == l.IsPositive() ? 1 : -1;
}

// Slots below n hold the live clauses. Satisfied and unit ones are swapped past it while the
// vector keeps its length, so updateStatus is given n.
inline void simplify2(Problem& pb) {
    size_t n = pb.Clauses.size();
    for (;;) {
        bool foundUnit = false;
        for (size_t i = 0; i < n;) {
            Clause& c = *pb.Clauses[i];
            int k = c.Len();
            bool sat = false, removed = false;
            for (int j = 0; j < k;) {
                const int v = valueOf(pb.model, c.Get(j));
                if (v == 0) {
                    ++j;
                } else if (v > 0) {
                    sat = true;
                    break;
                } else {
                    --k;
                    // The last live literal fills the gap and j stays put, because that literal is
                    // still untested: with a false, [a, b, c] becomes [c, b] and c is read next.
                    c.Set(j, c.Get(k));
                    removed = true;
                }
            }
            if (sat) {
                --n;
                std::swap(pb.Clauses[i], pb.Clauses[n]);
            } else if (k == 0) {
                pb.status = Unsat;
                return;
            } else if (k == 1) {
                pb.addUnit(c.First());
                if (pb.status == Unsat) return;
                --n;
                std::swap(pb.Clauses[i], pb.Clauses[n]);
                foundUnit = true;
            } else {
                if (removed) c.Shrink(k);
                ++i;
            }
        }
        if (!foundUnit) break;
    }
    pb.updateStatus(n);
}

inline void simplifyPB(Problem& pb) {
    for (;;) {
        bool changed = false;
        for (size_t i = 0; i < pb.Clauses.size();) {
            Clause& c = *pb.Clauses[i];
            int64_t card = c.Cardinality();
            int64_t wSum = c.WeightSum();
            for (int j = 0; j < c.Len();) {
                const Lit lit = c.Get(j);
                const int64_t w = c.Weight(j);
                const int v = valueOf(pb.model, lit);
                // Without this literal the rest cannot reach the degree, so it must be true. For
                // 3a + b + c >= 4, 5 - 3 < 4 forces a, leaving b + c >= 1 with neither forced.
                if (v == 0 && wSum - w < card) {
                    pb.addUnit(lit);
                    if (pb.status == Unsat) return;
                    c.removeLit(j);
                    card -= w;
                    c.updateCardinality(-w);
                    wSum -= w;
                    changed = true;
                } else if (v == 0) {
                    ++j;
                } else {
                    wSum -= w;
                    if (v > 0) {
                        card -= w;
                        c.updateCardinality(-w);
                    }
                    c.removeLit(j);
                    // A smaller sum can force literals this scan has already passed, so another
                    // pass is needed.
                    changed = true;
                }
            }
            if (card <= 0) {
                pb.Clauses[i] = std::move(pb.Clauses.back());
                pb.Clauses.pop_back();
                changed = true;
            } else if (wSum < card) {
                pb.Clauses.clear();
                pb.status = Unsat;
                return;
            } else {
                ++i;
            }
        }
        if (!changed) break;
    }
    if (pb.status == Indet && pb.Clauses.empty()) pb.status = Sat;
}

}  // namespace parvel::solver::reference
