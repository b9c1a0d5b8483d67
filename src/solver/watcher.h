// Watch lists and the learned-clause store.
//
// Three families of lists, each indexed by literal code. The list at index
// x holds the constraints that watch the negation of x and is visited when
// x becomes true, that is when the watched literal becomes false:
//
//  - `wlistBin`: two-literal constraints. The watcher's `other` is the
//    constraint's other literal, so a binary constraint is propagated from
//    its watcher alone, without reading the clause.
//  - `wlist`: clauses of three or more literals, watched by their first two
//    literals. `other` is a blocking literal (the clause's first literal
//    when the watcher was last written): when it is true the clause is
//    satisfied and is skipped without being read.
//  - `wlistPb`: cardinality and pseudo-boolean constraints (but for the
//    two-literal ones that either literal satisfies), watched on literals
//    whose weight covers the degree plus the largest weight
//    (propagate_pb.cpp).
//
// Watches are not restored on backtracking: a watch that is valid when set
// stays valid after assignments are undone.
#pragma once

#include <cstdint>
#include <vector>

#include "solver/clause.h"
#include "solver/relaxed.h"
#include "solver/types.h"

namespace parvel::solver {

// A watch of a clause: 8 bytes, the clause's reference in the record
// region (clause.h) and the other literal or blocker. Watch lists are
// scanned linearly and are most of the solver's memory on large problems,
// so a pointer's extra 4 bytes (and the padding they bring) are not worth
// it; turning the reference into the record's address is one add.
struct watcher {
    clauseRef ref;
    Lit other;
    watcher() = default;
    watcher(clauseRef r, Lit o) : ref(r), other(o) {}
    watcher(const Clause* c, Lit o) : ref(refOf(c)), other(o) {}
    Clause* clause() const { return clauseAt(ref); }
};
static_assert(sizeof(watcher) == 8);
// A watch of a PB constraint: the constraint, the position of the watched
// literal and its weight, which is what most visits need of the weights
// (0 for a weight of 2^32 or more, which the visit reads off the record).
struct pbWatcher {
    Clause* clause;
    uint32_t pos;
    uint32_t weight;
};
static_assert(sizeof(pbWatcher) == 16);

// Size step and growth of the learned-store reduction schedule.
inline constexpr int64_t initNbMaxClauses = 2000;
inline constexpr int64_t incrNbMaxClauses = 300;
inline constexpr int64_t incrPostponeNbMax = 1000;

struct watcherList {
    int64_t nbMax = initNbMaxClauses;
    Relaxed<int64_t> idxReduce{1};  // read by the progress task
    std::vector<std::vector<watcher>> wlistBin;
    std::vector<std::vector<watcher>> wlist;
    std::vector<std::vector<pbWatcher>> wlistPb;
    // The constraints registered from outside the search (the problem's,
    // then those added between searches); the solver owns them.
    std::vector<ClausePtr> pbClauses;
    // The learned clauses of two or more literals, owned by the solver.
    std::vector<Clause*> learned;
    // The length of `learned`, for the progress task.
    Relaxed<int64_t> nbLearnedStore{0};

    void bumpNbMax() { nbMax += incrNbMaxClauses; }
    void postponeNbMax() { nbMax += incrPostponeNbMax; }
};

}  // namespace parvel::solver
