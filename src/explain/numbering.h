// How the clause set's DIMACS variables are numbered for the solver and for
// the certificate check.
//
// Normally the file's own numbers are kept (variable v is index v-1), so the
// solver sees the problem as written. A file may however name a few huge
// variable numbers, or declare far more variables than it uses; numbering
// those as written would make the solver and the checker allocate tables
// for variables that do not exist. Such sparse sets are renumbered densely,
// in increasing order of the original numbers.
#pragma once

#include <cstdint>
#include <vector>

namespace parvel::explain {

class VarIndex {
public:
    VarIndex() = default;

    // The numbering of every variable named in `clauses`, with `nbVars` the
    // declared count. Every literal must be non-zero with a variable of at
    // most 2^30-1 (what the reader admits).
    static VarIndex of(const std::vector<std::vector<int64_t>>& clauses, int64_t nbVars);

    // Number of indices: solver variables are 1 .. size().
    int32_t size() const { return size_; }
    bool identity() const { return identity_; }
    // The index (0-based) of DIMACS variable `var`, or -1 when it has none.
    int32_t index(int64_t var) const;
    // The DIMACS variable of an index below size().
    int64_t var(int32_t index) const { return identity_ ? int64_t{index} + 1 : vars_[index]; }
    // A DIMACS literal in the solver's numbering (index + 1, signed), and back.
    int64_t toSolver(int64_t lit) const;
    int64_t fromSolver(int64_t lit) const;

private:
    bool identity_ = true;
    int32_t size_ = 0;
    std::vector<int64_t> vars_;  // sorted; only when not the identity
};

// Drops repeated literals of `clause` (solver numbering), keeping the first
// of each in place; false when the clause holds a literal and its negation
// (it is then always true). `marks` has an entry per solver variable plus
// one, all 0, and is left so.
bool normaliseClause(std::vector<int64_t>& clause, std::vector<int8_t>& marks);

// |lit| for a literal of the admitted range (no overflow for INT64_MIN:
// callers have rejected it long before).
inline int64_t varOf(int64_t lit) { return lit < 0 ? -lit : lit; }

}  // namespace parvel::explain
