// Cardinality and pseudo-boolean propagation.
//
// A constraint sum(w_i * l_i) >= k is watched on a prefix of its literals,
// in position order, whose non-false weight exceeds k: as long as that
// holds, no single literal can be forced (dropping any one of them leaves
// at least k) and the constraint cannot be violated, so nothing needs to be
// looked at until a watched literal becomes false. The literals are sorted
// by decreasing weight when the constraint is made, so the watched prefix
// is as short as it can be.
//
// When a watched literal becomes false the constraint is examined whole:
// satisfied (its true weight reaches k: watches left alone), violated (its
// non-false weight is below k), exactly tight (every unassigned literal is
// forced), or otherwise each unassigned literal whose weight the slack
// cannot spare is forced, repeating until nothing more is; then the watches
// are moved to the new shortest prefix.
//
// A constraint may hold a literal and its negation (an objective that lists
// a variable twice gives such improving constraints); the non-false weight
// then counts both, so after forcing literals the constraint is always
// examined again before it is declared satisfied.
//
// Weights and degrees are exact 64-bit values. Every sum here is a partial
// sum of one constraint's weights, and the readers and `AppendClause` only
// admit constraints whose total weight fits in 64 bits, so none overflows.
#include "solver/solver.h"

namespace parvel::solver {
namespace {

// Overwrites the first occurrence of `c` with the list's last element and
// shortens the list. Pre: `c` is in the list.
void removeFrom(std::vector<Clause*>& list, Clause* c) {
    for (size_t i = 0; i < list.size(); ++i) {
        if (list[i] == c) {
            list[i] = list.back();
            list.pop_back();
            return;
        }
    }
}

}  // namespace

bool Solver::simplifyPseudoBool(Clause* c, decLevel lvl) {
    const PBData& pb = *c->pbData();
    const int64_t k = pb.degree;
    const int n = c->Len();
    const Lit* lits = c->litData();
    const int64_t* weights = pb.weights.data();
    for (;;) {
        // sumWeights: the weight of the non-false literals, unless the true
        // ones already reach k.
        int64_t sum = 0;
        int64_t trueW = 0;
        for (int i = 0; i < n; ++i) {
            const int8_t v = vals_[static_cast<size_t>(lits[i].code())];
            if (v < 0) continue;
            sum += weights[i];
            if (v > 0) {
                trueW += weights[i];
                if (trueW >= k) return true;
            }
        }
        if (sum < k) return false;
        if (sum == k) {
            // Tight: every unassigned literal that carries weight is needed
            // (a literal of weight 0 never is). Then look again: when the
            // constraint holds a literal and its negation, making one true
            // made the other false, and the constraint may now be violated.
            bool any = false;
            for (int i = 0; i < n; ++i) {
                if (weights[i] > 0 && vals_[static_cast<size_t>(lits[i].code())] == 0) {
                    assign(lits[i], lvl, c);
                    any = true;
                }
            }
            if (!any) return true;
            continue;
        }
        bool forced = false;
        for (int i = 0; i < n; ++i) {
            if (vals_[static_cast<size_t>(lits[i].code())] == 0 && sum - weights[i] < k) {
                assign(lits[i], lvl, c);
                forced = true;
            }
        }
        if (!forced) break;
    }
    updateWatchPB(c);
    return true;
}

// Post: the watched literals are the non-false literals of the shortest
// prefix whose non-false weight exceeds the degree.
void Solver::updateWatchPB(Clause* c) {
    PBData& pb = *c->pbData();
    const int64_t k = pb.degree;
    const int n = c->Len();
    int64_t w = 0;
    int i = 0;
    for (; i < n && w <= k; ++i) {
        const Lit l = c->Get(i);
        const auto slot = static_cast<size_t>(i);
        if (vals_[static_cast<size_t>(l.code())] < 0) {
            if (pb.watched[slot]) {
                removeFrom(wl.wlistPb[static_cast<size_t>(l.Negation().code())], c);
                pb.watched[slot] = 0;
            }
        } else {
            w += pb.weights[slot];
            if (!pb.watched[slot]) {
                wl.wlistPb[static_cast<size_t>(l.Negation().code())].push_back(c);
                pb.watched[slot] = 1;
            }
        }
    }
    for (; i < n; ++i) {
        const auto slot = static_cast<size_t>(i);
        if (pb.watched[slot]) {
            removeFrom(wl.wlistPb[static_cast<size_t>(c->Get(i).Negation().code())], c);
            pb.watched[slot] = 0;
        }
    }
}

}  // namespace parvel::solver
