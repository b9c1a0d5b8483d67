// The MaxSAT solver: the engine over a relaxed problem, seen through the
// file's variables.
//
// `Optimal` runs the search its options choose: core-guided in the calling
// thread (core_guided.h), or the engine's optimisation from above on a
// worker thread of its own. Either way each result is forwarded with the
// relaxation variables (and the variables the search adds) cut off, so that
// every model it reports lists exactly the variables of the file.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "maxsat/core_guided.h"
#include "maxsat/options.h"
#include "platform/chan.h"
#include "solver/interface.h"
#include "solver/solver.h"

namespace parvel::maxsat {

class Solver final : public solver::Interface {
public:
    // `firstRelax`: variables above it are relaxation variables;
    // `nbVars` (>= firstRelax): the length of every reported model.
    // `objective`: the engine's cost literals and weights, which the
    // core-guided search works on.
    Solver(std::unique_ptr<solver::Solver> engine, int64_t firstRelax, int64_t nbVars, Objective objective = {},
           Options options = {});

    // Not offered: counting the models of a relaxed problem means nothing
    // to the caller. Aborts.
    int64_t Enumerate(Chan<std::vector<bool>>* models, solver::StopChan* stop) override;
    // Minimises the weight of the falsified soft clauses. Results go to
    // `results` (closed on every way out) as the engine finds them.
    solver::Result Optimal(Chan<solver::Result>* results, solver::StopChan* stop) override;

    int64_t FirstRelax() const { return firstRelax_; }
    int64_t NbVars() const { return nbVars_; }
    const Options& options() const { return options_; }

private:
    // The model restricted to the file's variables.
    void cut(solver::Result& r) const;

    std::unique_ptr<solver::Solver> solver_;
    int64_t firstRelax_;
    int64_t nbVars_;
    Objective objective_;
    Options options_;
};

}  // namespace parvel::maxsat
