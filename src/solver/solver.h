// The CDCL search engine over one problem.
//
// PUBLIC API (used by the front end, MaxSAT, MUS extraction and formula
// solving). The engine's internals below the public section belong to the
// search engine's files.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/chan.h"
#include "solver/clause.h"
#include "solver/interface.h"
#include "solver/problem.h"
#include "solver/types.h"

namespace parvel::solver {

// Public counters, cumulative over every Solve call on the same solver.
// Relaxed atomics: the progress task reads them from another thread, and a
// relaxed load/store compiles to a plain move on the platforms we target.
struct Stats {
    std::atomic<int64_t> NbRestarts{0};
    std::atomic<int64_t> NbConflicts{0};
    std::atomic<int64_t> NbDecisions{0};
    std::atomic<int64_t> NbUnitLearned{0};
    std::atomic<int64_t> NbBinaryLearned{0};
    std::atomic<int64_t> NbLearned{0};
    std::atomic<int64_t> NbDeleted{0};
};

class Solver final : public Interface {
public:
    // Builds a solver over `problem`, taking over its model, constraints and
    // objective. Never fails; an Unsat problem gives an Unsat solver.
    static std::unique_ptr<Solver> New(Problem& problem);

    bool Verbose = false;
    bool Certified = false;
    Chan<std::string>* CertChan = nullptr;  // certificate lines go here when set
    Stats stats;

    // Searches until a model is found or unsatisfiability is proved.
    Status Solve();
    // The last model found, as booleans; aborts with "cannot call Model()
    // from a non-Sat solver" before any.
    std::vector<bool> Model() const;
    // Replaces the assumptions (placed at level 1); Unsat when they conflict
    // at the top level, else Indet.
    Status Assume(const std::vector<Lit>& lits);
    // Adds a constraint between searches, simplified against the top level.
    void AppendClause(ClausePtr clause);

    int64_t Enumerate(Chan<std::vector<bool>>* models, StopChan* stop) override;
    Result Optimal(Chan<Result>* results, StopChan* stop) override;

    Status status() const { return status_; }
    int64_t nbVars() const { return nbVars_; }

private:
    Solver() = default;

    int64_t nbVars_ = 0;
    Status status_ = Indet;
};

}  // namespace parvel::solver
