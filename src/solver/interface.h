// What a solving service reports, and the pair of services the front end
// drives: `Enumerate` (counting) and `Optimal` (solving or minimising).
// Both the engine's `Solver` and the MaxSAT solver offer them.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/chan.h"
#include "solver/types.h"

namespace parvel::solver {

struct Result {
    Status status = Indet;
    // Entry i is the value of DIMACS variable i+1; empty when Unsat.
    std::vector<bool> Model;
    // Cost of the model under the objective (0 without one).
    int64_t Weight = 0;
};

// The stop signal every caller leaves absent and no service reads.
struct StopSignal {};
using StopChan = Chan<StopSignal>;

class Interface {
public:
    virtual ~Interface() = default;
    // Counts the models, sending each on `models` when given; closes it on
    // every way out.
    virtual int64_t Enumerate(Chan<std::vector<bool>>* models, StopChan* stop) = 0;
    // Solves, or minimises the objective, sending every improving result on
    // `results` when given; closes it on every way out. Returns the last result.
    virtual Result Optimal(Chan<Result>* results, StopChan* stop) = 0;
};

}  // namespace parvel::solver
