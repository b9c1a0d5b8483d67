// Placeholder result reporting: replaced with the search engine.
#include "cli/modes.h"

namespace parvel::cli {

void solve(solver::Problem&, bool, bool, PrintFn) {}
void printDecisionResults(ResultChan&) {}
void printOptimizationResults(ResultChan&) {}

}  // namespace parvel::cli
