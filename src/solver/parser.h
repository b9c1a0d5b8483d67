// The DIMACS CNF reader, and problems built from integer clauses.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/error.h"
#include "platform/input.h"
#include "solver/problem.h"

namespace parvel::solver {

// Reads a whole DIMACS CNF text into a simplified problem.
Expected<Problem> ParseCNF(Input& in);

// A simplified problem from clauses of non-zero DIMACS integers (without
// the ending 0). A 0 inside a clause is a caller's error and aborts.
Problem ParseSlice(const std::vector<std::vector<int64_t>>& cnf);

}  // namespace parvel::solver
