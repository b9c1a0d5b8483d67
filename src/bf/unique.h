// Exactly-one constraints: formulas true exactly when one variable of a
// list is true.
//
// Up to four variables the constraint is written pairwise (one disjunction
// of all, one "not both" per pair). From five on the variables are laid out
// in a grid of lines and columns; one auxiliary variable per line and per
// column is equivalent to the disjunction of its members, and exactly one
// line variable and one column variable may be true, which is again an
// exactly-one constraint, encoded the same way. The size then grows
// linearly with the number of variables instead of quadratically.
//
// The auxiliary variables are flagged `dummy` and named "line-R-NAMES" and
// "col-C-NAMES", NAMES being the names of the whole set joined by "-": two
// sets over the same names in the same order share their auxiliaries.
//
// The definitions of the auxiliaries (line = or(members)) are part of the
// constraint, so the grid encoding is exact only where the constraint is
// asserted. Under a negation, or on either side of an equivalence, the
// negated constraint can be met by breaking a definition instead of by
// having no or several true members: not({a, b, c, d, e}) would be
// satisfiable with exactly a true. A caller that places the constraint
// anywhere in a formula collects the definitions (uniqueRec's
// `definitions`) and also asserts them at the top; with the auxiliaries
// pinned to their definitions, the constraint is equivalent to "exactly one
// member is true" in every position.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "bf/formula.h"

namespace parvel::bf {

// The constraint over user variables (dummy false) of the given names, in
// order. A repeated name is the same variable, so {a, a} is unsatisfiable.
Formula Unique(const std::vector<std::string>& names);

// The constraint over `vars` (`variable` nodes); chooses the encoding.
// With `definitions`, the definitions of the auxiliaries of every level are
// appended to it too (the same nodes that the constraint holds).
Formula uniqueRec(const std::vector<Formula>& vars, std::vector<Formula>* definitions = nullptr);
// The pairwise encoding: and(or(x1, ..., xn), or(not(x1), not(x2)), ...).
Formula uniqueSmall(const std::vector<Formula>& vars);

// The number of bytes of auxiliary names that `uniqueRec` creates for a set
// of `nbVars` variables whose names, joined by "-", are `joinedSize` bytes
// long, at every level of the encoding (saturating at UINT64_MAX). The names
// grow faster than the set: each level joins the names of the level above.
uint64_t uniqueNameBytes(uint64_t nbVars, uint64_t joinedSize);

}  // namespace parvel::bf
