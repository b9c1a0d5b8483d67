// The DIMACS CNF reader.
//
// It returns a problem that has already been simplified at the root
// (`simplify2`), so it may already be Sat or Unsat. Problems built from
// integer clauses without a file: solver/slice.h.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/error.h"
#include "platform/input.h"
#include "solver/problem.h"
#include "solver/types.h"

namespace parvel::solver {

// Reads a whole DIMACS CNF text: a "p cnf V C" header, comment lines
// starting with "c", and clauses of signed variable numbers ended by 0.
// Between clauses any white space is skipped (empty lines, blanks, the CR
// of a CR-LF line end), and a "c" or "p" there starts a comment or the
// header; inside a clause they are errors. A header after clauses is an
// error too. NbVars is the largest variable the clauses name, NbDeclared
// the header's count.
Expected<Problem> ParseCNF(Input& in);

// The same, accepting at most `varLimit` variables in a header (at most
// `maxNbVars`); fuzzing uses a small limit to keep memory bounded.
Expected<Problem> ParseCNF(Input& in, int64_t varLimit);

}  // namespace parvel::solver
