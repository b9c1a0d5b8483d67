// The line-based DIMACS reader of MUS extraction.
//
// One clause per line of any length, a comment or header only where the
// first field is exactly "c" or "p", every 0 dropped wherever it stands, unit clauses kept
// as clauses, nothing simplified: the clause set comes back as written.
// `Problem::parseHeader` and `Problem::parseClause` handle one line each.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "explain/problem.h"
#include "platform/error.h"
#include "platform/input.h"

namespace parvel::explain {

// Reads a whole clause set. `nbClauses` of the result is the number of
// clause lines read, whatever the header declared; a header after clause
// lines is an error.
Expected<Problem> ParseCNF(Input& in);

// The clause of a clause line: every field a decimal integer, every 0
// dropped. Literals must name variables 1 .. 2^30-1.
Expected<std::vector<int64_t>> parseClause(const std::vector<std::string_view>& fields);

}  // namespace parvel::explain
