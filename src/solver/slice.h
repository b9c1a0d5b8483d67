// Problems built from integer clauses rather than read from a file.
//
// The result has already been simplified at the root (`simplify2`), so it
// may already be Sat or Unsat.
#pragma once

#include <cstdint>
#include <vector>

#include "solver/problem.h"

namespace parvel::solver {

// A simplified problem from clauses of non-zero DIMACS integers (without
// the ending 0). One-literal clauses become `Units` directly; NbVars is the
// largest variable that occurs. A 0 inside a clause, or a variable beyond
// `maxNbVars`, is a caller's error and aborts.
Problem ParseSlice(const std::vector<std::vector<int64_t>>& cnf);

}  // namespace parvel::solver
