// Core-guided MaxSAT: the optimum found from below.
//
// Every soft constraint is assumed to hold. An unsatisfiable answer comes
// with a core, assumptions that cannot all hold together; the least weight
// w in it is a cost every model pays, so the lower bound grows by w, every
// weight of the core drops by w, and a totalizer over the core's
// violations turns it into one new soft constraint "at most one of these
// is violated" of weight w (OLL). A soft "at most b" of an earlier core
// found in a core is relaxed to "at most b + 1" in the same way. When the
// assumptions are satisfiable the model meets the lower bound: it is
// optimal.
//
// On top of that:
//  - stratification: only softs whose weight reaches a threshold are
//    assumed; a model under a threshold lowers it to the next weights;
//  - every model found, under any assumptions, is a model of the hard
//    clauses: its cost is measured on the original objective and reported
//    when it is better than the best so far, so the improvements come out
//    in order and the best one is always at hand;
//  - hardening: a soft whose weight exceeds the gap between the best cost
//    and the lower bound holds in every better model and becomes hard;
//  - cores are shrunk by a few searches under the core alone and by
//    deletion under a conflict budget; the bound of a new totalizer is
//    raised as long as bounded searches refute it (exhaustion);
//  - the search takes turns with improving from above (one constraint
//    "cost below the best" per model, on the same engine), each turn within
//    a conflict budget that doubles every round: where cores come slowly
//    (many large, overlapping cores, as in knapsack-like objectives) the
//    models still improve, and either search may end the run: a refuted
//    bound proves the best optimal, a lower bound reaching it too;
//  - should the final model not meet the lower bound, the search goes on
//    improving from above, so the optimum claimed is always proved.
//
// Weights and bounds are exact: the objective's total fits in 64 bits
// (the reader checks), and the lower bound never exceeds the optimum.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "maxsat/options.h"
#include "platform/chan.h"
#include "solver/interface.h"
#include "solver/solver.h"

namespace parvel::maxsat {

// The cost of a model: the weights of the true cost literals.
struct Objective {
    std::vector<solver::Lit> lits;
    std::vector<int64_t> weights;
};

// Receives every model that improves on the best so far, in order; its
// `Model` lists every engine variable.
using ReportFn = std::function<void(solver::Result)>;

// Minimises `objective` over `engine` (no assumptions in force, no
// constraint on the cost added yet). Returns the last result reported, or
// {Unsat} when the hard constraints have no model.
solver::Result minimiseByCores(solver::Solver& engine, const Objective& objective, const Options& options,
                               const ReportFn& report);

// The engine's `Optimal` with lower bounds from cores: minimises the
// engine's own objective (its cost literals, weights and constant) with
// `minimiseByCores` and sends every improving result on `results` (when
// given; closed on every way out), the constant added to each weight, as
// the engine's `Optimal` does. Without an objective it is the engine's
// `Optimal` itself.
solver::Result OptimalByCores(solver::Solver& engine, Chan<solver::Result>* results, const Options& options);

// Improving from above only, over the same objective, among the models
// that cost less than `below`: the core-guided search's last resort. Each
// model found is reported; returns the last one, or {Unsat} when there is
// none.
solver::Result minimiseFromAbove(solver::Solver& engine, const Objective& objective, int64_t below,
                                 const ReportFn& report);

}  // namespace parvel::maxsat
