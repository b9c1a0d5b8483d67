// The decision heuristic of the counter: which variable of a component to
// branch on.
//
// A good decision for counting splits the component: once a separator of
// the constraint graph is assigned, the rest falls apart into parts counted
// independently (and often found in the cache). So the variables are first
// ranked by a tree decomposition of the constraint graph, computed once
// from a min-degree elimination order: a variable eliminated late sits
// near the root of the elimination tree and separates what hangs below it.
// On very narrow decompositions (chains, cycles, trees) the ranks come from
// centroids of the tree instead, which cut it in the middle (heuristic.cpp
// weighs the two).
// Within a rank, the dynamic score decides: the number of residual
// constraints holding the variable in the component (as the last split
// counted) plus its conflict activity, weighted by the caller.
//
// The decomposition is used only when it is narrow compared with the
// number of variables (a wide one separates nothing useful, as in dense
// random formulas), and its construction stops after a bounded number of
// graph operations (edges inserted), in which case all ranks are equal.
//
// Without a decomposition, clauses of at least `groupSize` literals are
// read as choices among alternatives ("one of these holds", as the rows of
// an assignment or a one-hot encoding), and the decision goes to the open
// clause with the fewest open literals: the most constrained choice first,
// as in constraint search, so that a dead end shows after few decisions
// and the branches of a choice exclude each other early. Within that
// clause the dynamic score decides. Clauses of three literals are no such
// choices: branching on the shortest of them ignores what splits the
// component and what conflicts have shown, and random formulas count much
// more slowly.
#pragma once

#include <cstdint>
#include <vector>

#include "count/components.h"
#include "count/engine.h"

namespace parvel::count {

class Heuristic {
public:
    // `determined` marks variables outside every component.
    void build(const Engine& e, const std::vector<uint8_t>& determined, bool decomposition);
    // The literal to branch on first in component `c`.
    // `activityWeight`: what a variable's activity, relative to the
    // current bump, adds to its score.
    Lit pick(const Component& c, const Components& comps, const Engine& e, double activityWeight) const;
    // Width of the decomposition in use (largest bag minus one), 0 if none.
    uint32_t width() const { return width_; }

private:
    void decompose(const Engine& e, const std::vector<uint8_t>& determined);
    static std::vector<uint32_t> centroidLevels(const std::vector<int32_t>& nodes, const std::vector<int32_t>& parent);
    // The open clause of at least groupSize literals of `c` with the fewest
    // open literals, or -1 (none, or the key of `c` is not stored).
    int64_t tightestGroup(const Component& c, const Components& comps, const Engine& e) const;

    static constexpr uint32_t groupSize = 4;
    bool groups_ = false;  // some clause has groupSize literals or more

    std::vector<uint32_t> rank_;     // per variable, higher first
    std::vector<uint8_t> positive_;  // per variable: try the positive literal first
    uint32_t width_ = 0;
};

}  // namespace parvel::count
