// The MaxSAT mode: reads a WCNF file and prints each improvement of the
// optimisation as the MaxSAT solver's worker finds it.
#include <memory>
#include <thread>

#include "cli/modes.h"
#include "maxsat/relaxation.h"

namespace parvel::cli {

Outcome parseAndSolveWCNF(const Job& job) {
    return readThenRun(
        job, Stage::openWcnf, Stage::readWcnf, [](Input& in) { return maxsat::ParseWCNF(in); },
        [&](std::unique_ptr<maxsat::Solver>& maxsat) -> Outcome {
            enterStage(Stage::solveWcnf, job.path);
            ResultChan results;
            solver::Interface& s = *maxsat;
            std::thread worker([&] { s.Optimal(&results, nullptr); });
            // The MaxSAT solver's models already list every declared variable.
            job.answer = printOptimizationResults(results, 0);
            worker.join();
            return {};
        });
}

}  // namespace parvel::cli
