// The OPB reader: linear pseudo-boolean constraints and an optional
// objective to minimise.
#pragma once

#include "platform/error.h"
#include "platform/input.h"
#include "solver/problem.h"

namespace parvel::solver {

// Reads a whole OPB text into a simplified problem.
Expected<Problem> ParseOPB(Input& in);

}  // namespace parvel::solver
