// The MUS mode: read a clause set, extract a minimal unsatisfiable subset
// and print it as DIMACS text.
#include <cstdio>
#include <string>

#include "cli/modes.h"
#include "explain/parser.h"

namespace parvel::cli {

Outcome extractMUS(const Job& job) {
    return readThenRun(
        job, Stage::openClauseSet, Stage::readClauseSet, [](Input& in) { return explain::ParseCNF(in); },
        [&](explain::Problem& pb) -> Outcome {
            enterStage(Stage::extractSubset, job.path);
            auto mus = pb.MUS();
            if (!mus) return Failure{Stage::extractSubset, mus.error().message};
            const std::string text = mus->CNF();
            std::fwrite(text.data(), 1, text.size(), stdout);
            std::fputc('\n', stdout);
            return {};
        });
}

}  // namespace parvel::cli
