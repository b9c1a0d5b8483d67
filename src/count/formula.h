// The constraints a model count is taken over, in the counter's own form.
//
// Every constraint here is normalised so that the counting search and the
// component keys can rely on its shape:
//   - a clause has two or more literals over distinct variables and is no
//     tautology;
//   - a PB constraint  sum weights[i] * lits[i] >= degree  has literals over
//     distinct variables, weights sorted non-increasing with
//     1 <= weight <= degree, some weight below the degree (else it is a
//     clause) and a weight sum above the degree (else every literal is
//     forced); the weights' gcd has been divided out;
//   - a literal forced by a constraint alone is a unit instead.
// Each rewriting keeps the set of satisfying assignments over the same
// variables, so the count is unchanged. `determined` marks the variables
// whose value follows from the others (equivalent literals substituted
// away): they occur in no constraint, yet they are not free.
#pragma once

#include <cstdint>
#include <vector>

#include "solver/problem.h"
#include "solver/types.h"

namespace parvel::count {

using solver::Lit;
using solver::Var;
inline constexpr Lit noLit = solver::noLit;

struct PBConstraint {
    std::vector<Lit> lits;
    std::vector<int64_t> weights;
    int64_t degree = 1;
};

struct Formula {
    int32_t nbVars = 0;
    std::vector<std::vector<Lit>> clauses;
    std::vector<PBConstraint> pbs;
    std::vector<Lit> units;
    std::vector<uint8_t> determined;  // per variable, see above
    bool unsat = false;

    explicit Formula(int32_t n = 0) : nbVars(n), determined(static_cast<size_t>(n), 0) {}

    // Adds the clause over `lits` (any order, repeats and tautologies
    // allowed), normalised.
    void addClause(std::vector<Lit> lits);
    // Adds  sum weights[i] * lits[i] >= degree  (weights of any sign, lits
    // repeated or complementary allowed), normalised. Aborts with "sum of
    // weights overflows 64 bits" when the normalised weights do not add up
    // in 64 bits.
    void addPB(const std::vector<Lit>& lits, const std::vector<int64_t>& weights, int64_t degree);
};

// The problem's constraints and units, normalised, over the problem's
// NbVars variables (those its constraints name; the others it declares are
// free). A problem already found unsatisfiable gives an unsatisfiable
// formula.
Formula fromProblem(const solver::Problem& problem);

// Renumbers `f` in place onto the variables that some constraint or unit
// names or that are determined, densely and in their order; `freeVars`
// gets the number of the others, each of which doubles the count. Nothing
// in the counter then costs anything per free variable: a file declaring
// ten million variables and using a few is counted as a few.
void compact(Formula& f, uint64_t& freeVars);

// The formula left by fixing the literals of `fixed` (one value per literal
// code: 1 true, -1 false, 0 open) true: satisfied constraints dropped, false
// literals removed, degrees lowered. The fixed literals become its units,
// besides the units of `f` that they leave open (one they make false makes
// the result unsatisfiable).
Formula reduce(const Formula& f, const std::vector<int8_t>& fixed);

}  // namespace parvel::count
