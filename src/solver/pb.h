// Linear pseudo-boolean constraints as the OPB reader writes them, and their
// normalisation into "weighted sum of literals >= bound" with positive
// weights only, which is the one form the engine propagates.
//
// All arithmetic is checked: a constraint whose absolute weights add up
// beyond the 64-bit range, or whose bound leaves that range once negative
// terms are moved into it, is refused with an error instead of wrapping.
// Once a constraint has passed `GtEq`, the sum of its weights and its bound
// are exact 64-bit values, so everything downstream (the engine's slack
// sums, the optimisation bounds) can add them up without further checks.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/error.h"
#include "solver/problem.h"

namespace parvel::solver {

// Sum of the weights of the true literals of `Lits` >= `AtLeast`.
struct PBConstr {
    std::vector<int64_t> Lits;     // DIMACS form: v or -v, v >= 1
    std::vector<int64_t> Weights;  // parallel to Lits; empty means every weight is 1
    int64_t AtLeast = 0;

    // The number of literals without weights, else the sum of the weights.
    // Exact for every constraint `GtEq` returned.
    int64_t WeightSum() const;
};

// Sum weights[i]*lits[i] >= n, normalised: negative terms w*l become
// |w|*~l with |w| moved into the bound, zero terms are dropped (keeping the
// order of the others). Empty `weights` means all 1 and changes nothing.
// Aborts with "not as many lits as weights" when both are given with
// different lengths. Fails when the absolute weights or the new bound do
// not fit in 64 bits.
Expected<PBConstr> GtEq(std::vector<int64_t> lits, std::vector<int64_t> weights, int64_t n);

// Sum weights[i]*lits[i] <= n as the equivalent at-least constraint
// sum weights[i]*~lits[i] >= sum(weights) - n. `weights` has one weight
// per literal.
Expected<PBConstr> LtEq(std::vector<int64_t> lits, std::vector<int64_t> weights, int64_t n);

// Sum weights[i]*lits[i] = n as its ">=" half then its "<=" half, each
// left out when its bound is 0 or less (it always holds).
Expected<std::vector<PBConstr>> Eq(std::vector<int64_t> lits, std::vector<int64_t> weights, int64_t n);

// Adds one normalised constraint to a problem being read: nothing when it
// always holds, Unsat when even all its literals cannot reach the bound,
// units when every literal is needed, else one PB clause. Returns false
// when the problem became Unsat (the rest of the line need not be added).
// Every literal's variable must fit the literal coding.
bool addToProblem(Problem& pb, const PBConstr& c);

// An objective written as signed weights, rewritten for an engine that only
// minimises non-negative weights: w*l with w < 0 is w + |w|*~l, so the
// literal is negated, the weight made positive and w added to `offset`.
// Zero terms are dropped. The reported cost of a model is then
// cost(normalised) + offset, which is the value of the objective as written.
struct NormalisedObjective {
    std::vector<int64_t> lits;
    std::vector<int64_t> weights;
    int64_t offset = 0;
};

// Fails when the absolute weights add up beyond the 64-bit range (the
// engine sums them into its largest cost).
Expected<NormalisedObjective> normaliseObjective(const std::vector<int64_t>& lits, const std::vector<int64_t>& weights);

// The same rewriting in place over solver literals, keeping zero terms:
// for an objective handed to the engine directly. `offset` receives the
// constant. False when the absolute weights add up beyond the 64-bit range.
bool normaliseObjective(std::vector<Lit>& lits, std::vector<int64_t>& weights, int64_t& offset);

}  // namespace parvel::solver
