// Certificate checking by reverse unit propagation, and the first
// unsatisfiable subset it yields. `Problem::initTagged`, `UnsatChan` and
// `UnsatSubset` live in check.cpp too.
#pragma once

#include <cstdint>
#include <vector>

#include "explain/problem.h"

namespace parvel::explain {

// True when assuming every literal of `clause` false and propagating over
// `pb` from its units reaches a conflict. The assignment is forgotten
// afterwards; the tags it set stay.
bool unsat(Problem& pb, const std::vector<int64_t>& clause);

// Solving workers that `UnsatSubset` had to leave running: after a failed
// certificate check the search may go on for a while with nobody reading
// its lines. They own everything they touch, but a process should end
// without running its static destructors under them (the front end ends
// with _Exit then).
int abandonedWorkers();

}  // namespace parvel::explain
