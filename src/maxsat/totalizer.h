// An incremental totalizer: the count of true literals among some inputs,
// in unary, built into a live engine.
//
// Output j (counted from 0) is implied by "at least j + 1 inputs are true";
// only that direction is encoded, which is all an upper bound on the count
// needs: assuming output j false forbids j + 1 true inputs. `extend` adds
// the outputs of a larger bound without touching what exists. Two
// encodings:
//
//  - counters (the default): output j is one PB constraint over the
//    inputs, sum(~in_i) + (n - j) * out_j >= n - j (with out_j false, at
//    most j inputs are true), which the engine propagates with its
//    counters, plus out_j -> out_{j-1}. Propagation then costs a counter
//    step per input assigned, where the clauses below make every partial
//    count of the tree a variable that propagation assigns and conflict
//    analysis walks through;
//  - clauses: a balanced binary tree whose nodes count their leaves; a node
//    over m leaves has outputs up to min(m, k) for the largest k asked so
//    far. Every clause is (~a_i | ~b_j | r_{i+j}) over the outputs of the
//    two children (a_0, b_0: true, left out), so the clauses a node needs
//    for k are those with k_old < i + j <= k.
//
// A single input is its own output 0 in both.
#pragma once

#include <cstdint>
#include <vector>

#include "maxsat/options.h"
#include "solver/solver.h"

namespace parvel::maxsat {

class Totalizer {
public:
    // Pre: `inputs` not empty. Builds no output yet.
    explicit Totalizer(std::vector<solver::Lit> inputs, Encoding encoding = Encoding::counters);

    // Makes outputs 0 .. min(k, size) - 1 exist, adding variables and
    // clauses to `engine`; pre: the engine has no assumptions in force.
    void extend(solver::Solver& engine, int64_t k);
    // Pre: output j exists.
    solver::Lit out(int64_t j) const { return nodes_.back().out[static_cast<size_t>(j)]; }
    int64_t size() const { return nodes_.back().size; }
    int64_t nbOutputs() const { return static_cast<int64_t>(nodes_.back().out.size()); }

private:
    struct Node {
        int32_t left = -1, right = -1;  // both -1 for a leaf
        int64_t size = 1;
        std::vector<solver::Lit> out;  // a leaf's one output is its input
    };
    void extendCounters(solver::Solver& engine, int64_t k);

    Encoding encoding_;
    // Children come before their parent; the root is last. With counters,
    // the leaves then the root alone.
    std::vector<Node> nodes_;
};

}  // namespace parvel::maxsat
