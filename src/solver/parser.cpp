// Placeholder DIMACS reader.
#include "solver/parser.h"

namespace parvel::solver {

Expected<Problem> ParseCNF(Input&) { return Error("not implemented"); }
Problem ParseSlice(const std::vector<std::vector<int64_t>>&) { return Problem{}; }

}  // namespace parvel::solver
