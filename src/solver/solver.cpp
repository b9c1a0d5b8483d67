// Placeholder engine: replaced by the real search engine.
#include "solver/solver.h"

#include "platform/error.h"

namespace parvel::solver {

std::unique_ptr<Solver> Solver::New(Problem& problem) {
    std::unique_ptr<Solver> s(new Solver());
    s->nbVars_ = problem.NbVars;
    s->status_ = problem.status;
    return s;
}

Status Solver::Solve() { return status_; }

std::vector<bool> Solver::Model() const { fatal("cannot call Model() from a non-Sat solver"); }

Status Solver::Assume(const std::vector<Lit>&) { return status_; }

void Solver::AppendClause(ClausePtr) {}

Result Solver::Optimal(Chan<Result>* results, StopChan*) {
    Result r;
    r.status = status_;
    if (results) {
        results->send(r);
        results->close();
    }
    return r;
}

}  // namespace parvel::solver
