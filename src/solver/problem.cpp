// Placeholder: the root simplifications are written with the problem model.
#include "solver/problem.h"

#include "platform/error.h"

namespace parvel::solver {

void Problem::addUnit(Lit lit) {
    auto& v = model[lit.Var().index()];
    const decLevel want = lit.IsPositive() ? 1 : -1;
    if (v == -want) {
        status = Unsat;
        return;
    }
    v = want;
    Units.push_back(lit);
}

void Problem::updateStatus(size_t nbClauses) {
    Clauses.resize(nbClauses);
    if (status == Indet && nbClauses == 0) status = Sat;
}

void Problem::simplify2() {}
void Problem::simplifyPB() {}

void Problem::SetCostFunc(std::vector<Lit> lits, std::optional<std::vector<int64_t>> weights) {
    if (weights && weights->size() != lits.size()) fatal("length of lits and of weights don't match");
    minLits = std::move(lits);
    minWeights = std::move(weights);
}

}  // namespace parvel::solver
