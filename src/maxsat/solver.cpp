// The MaxSAT solver's forwarding of engine results.
//
// Each result passes two hand-off queues: the engine's worker waits until
// this layer has taken a result, and this layer waits until the caller has
// taken the forwarded one, so the caller still sees every improvement while
// the search goes on. The private queue is closed by the engine's Optimal,
// the caller's by this layer, each exactly once.
#include "maxsat/solver.h"

#include <thread>
#include <utility>

#include "platform/error.h"

namespace parvel::maxsat {

Solver::Solver(std::unique_ptr<solver::Solver> engine, int64_t firstRelax, int64_t nbVars, Objective objective,
               Options options)
    : solver_(std::move(engine)),
      firstRelax_(firstRelax),
      nbVars_(nbVars),
      objective_(std::move(objective)),
      options_(options) {}

int64_t Solver::Enumerate(Chan<std::vector<bool>>*, solver::StopChan*) {
    fatal("cannot enumerate the models of a MaxSAT problem");
}

void Solver::cut(solver::Result& r) const {
    if (r.status != solver::Sat) return;
    // Relaxation variables are numbered from firstRelax + 1 on, so the
    // file's variables are a prefix of the engine's model. Variables the
    // file declared but never used may be missing from the engine (it only
    // knows the variables that occur): they are reported false, the value
    // an unassigned variable gets.
    r.Model.resize(static_cast<size_t>(firstRelax_));
    r.Model.resize(static_cast<size_t>(nbVars_), false);
}

solver::Result Solver::Optimal(Chan<solver::Result>* results, solver::StopChan* stop) {
    if (options_.strategy == Strategy::cores) {
        CloseOnExit<solver::Result> closeResults(results);
        solver::Result last = minimiseByCores(*solver_, objective_, options_, [&](solver::Result r) {
            cut(r);
            if (results != nullptr) results->send(std::move(r));
        });
        cut(last);
        if (last.status == solver::Unsat && results != nullptr) results->send(last);
        return last;
    }
    if (results == nullptr) {
        solver::Result r = solver_->Optimal(nullptr, stop);
        cut(r);
        return r;
    }
    CloseOnExit<solver::Result> closeResults(results);
    Chan<solver::Result> engineResults;
    std::thread worker([&] { solver_->Optimal(&engineResults, stop); });
    solver::Result last;
    while (auto r = engineResults.receive()) {
        cut(*r);
        last = *r;
        // A caller that closed its queue early takes nothing more; keep
        // draining so that the engine's worker can finish.
        results->send(std::move(*r));
    }
    worker.join();
    return last;
}

}  // namespace parvel::maxsat
