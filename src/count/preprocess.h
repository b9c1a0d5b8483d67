// Count-preserving simplification before the search.
//
// Only rewritings that keep the number of models over the problem's
// variables: unit propagation at the root, failed literals (a literal whose
// propagation fails is false in every model), literals implied by both
// values of a variable (true in every model), and removal of clauses
// subsumed by other clauses. Nothing eliminates a variable or adds one.
//
// Effort: failed-literal probing stops after a budget of propagated
// literals proportional to the size of the formula; subsumption looks at
// clauses of at most a few literals through occurrence lists bounded in
// length. Both are deterministic.
#pragma once

#include <cstdint>

#include "count/formula.h"

namespace parvel::count {

struct PreprocessStats {
    uint64_t failedLiterals = 0;
    uint64_t impliedLiterals = 0;
    uint64_t subsumed = 0;
};

// Simplifies `f` in place. `f.unsat` is set when a contradiction is found.
void preprocess(Formula& f, PreprocessStats& stats);

}  // namespace parvel::count
