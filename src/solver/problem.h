// A problem as the readers produce it and the solver consumes it.
//
// After simplification (when Status is not Unsat): no constraint holds an
// assigned variable, every plain clause has two or more literals, and every
// cardinality or PB constraint still has a degree of at least 1 and can
// still be met. `Clauses` is not in input order (removal moves the last
// constraint into the gap). When simplify2 finds the problem Unsat,
// `Clauses` keeps its length (the verbose header counts it) and every entry
// is a valid record, but none is simplified; simplifyPB empties it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "solver/clause.h"
#include "solver/types.h"

namespace parvel::solver {

// Clauses of at least this many literals are revisited by simplify2
// through the positions of their assigned literals rather than walked
// whole. A tuning knob; the tests lower it to exercise both ways.
inline size_t simplifyLongClause = 32;

struct Problem {
    // Variables the solver works with: 0 .. NbVars - 1. A reader sets it to
    // the largest variable the constraints name, so that per-variable state
    // follows what the file uses rather than what its header declares.
    int64_t NbVars = 0;
    // Variables the file declares (the DIMACS header's count), 0 when the
    // format declares none. Models list max(NbVars, NbDeclared) variables:
    // the declared ones no constraint names are free and reported false.
    int64_t NbDeclared = 0;
    std::vector<ClausePtr> Clauses;
    Status status = Indet;
    std::vector<Lit> Units;
    Model model;
    // The objective: minimise the sum of the weights of the true literals.
    // Absent without an objective; absent weights mean every weight is 1.
    std::optional<std::vector<Lit>> minLits;
    std::optional<std::vector<int64_t>> minWeights;
    // Constant added to every reported cost: readers that normalise
    // negative objective terms (w*x = w + |w|*~x for w < 0) move the
    // constant here so that reported costs are those of the file.
    int64_t costOffset = 0;

    // The number of variables a model of this problem lists.
    int64_t NbModelVars() const { return NbVars > NbDeclared ? NbVars : NbDeclared; }
    // Makes every declared variable one of the solver's (NbVars becomes
    // NbModelVars()), for the services to which a free variable matters:
    // counting doubles per free variable.
    void declareAll();

    // Records `lit` as true at the root; Unsat when the model makes it false.
    void addUnit(Lit lit);
    // Makes the model NbVars unassigned variables and writes `Units` into
    // it, for readers that collect their units before the model exists: a
    // unit given twice is harmless, two that contradict make the problem
    // Unsat.
    void modelFromUnits();
    // Cuts Clauses to its first n entries; Sat when nothing is left.
    void updateStatus(size_t nbClauses);
    // Root simplification of plain clauses.
    void simplify2();
    // Root simplification of cardinality and pseudo-boolean constraints.
    void simplifyPB();
    // The same two simplifications by whole passes over every constraint,
    // repeated until one changes nothing: what the selective passes above
    // fall back on for problems too large for their occurrence lists, and
    // must equal to the letter (order of `Units`, of `Clauses` and of the
    // literals in each), which the tests check. Quadratic when units
    // cascade one per pass.
    void simplify2Passes();
    void simplifyPBPasses();
    // Sets the objective; aborts with "length of lits and of weights don't
    // match" when weights are given with another length.
    void SetCostFunc(std::vector<Lit> lits, std::optional<std::vector<int64_t>> weights);
};

}  // namespace parvel::solver
