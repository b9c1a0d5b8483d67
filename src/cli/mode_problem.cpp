// .cnf and .opb files: read into a problem, then solved (or, with `count`,
// counted) with the printer the extension calls for; an .opb file gets the
// optimisation printer also when it has no objective. A file of any other
// name is opened all the same before it is refused, so that a missing file
// is reported as such whatever its name.
#include "cli/modes.h"
#include "formats/dimacs.h"
#include "formats/opb.h"

namespace parvel::cli {
namespace {

// `decision`: a .cnf file, whose answer is one model or none. Nothing is
// added to such a problem after it is read, so its variables may be
// eliminated before the search (the printed model is extended back over
// them); a count needs every model and keeps them all.
Outcome solveOrCount(solver::Problem& pb, const Job& job, bool decision) {
    enterStage(Stage::solveProblem, job.path);
    const bool verbose = job.options[optVerbose];
    const bool cert = job.options[optCertified];
    if (job.options[optCount]) {
        countModels(pb, verbose);
    } else if (decision) {
        solver::Options engine;
        engine.elim = true;
        job.answer = solveDecision(pb, verbose, cert, engine);
    } else {
        job.answer = solve(pb, verbose, cert, printOptimizationResults);
    }
    return {};
}

}  // namespace

Outcome parseAndSolve(const Job& job) {
    if (hasExtension(job.path, ".cnf")) {
        return readThenRun(
            job, Stage::openProblem, Stage::readDimacs, [](Input& in) { return solver::ParseCNF(in); },
            [&](solver::Problem& pb) { return solveOrCount(pb, job, true); });
    }
    if (hasExtension(job.path, ".opb")) {
        return readThenRun(
            job, Stage::openProblem, Stage::readOpb, [](Input& in) { return solver::ParseOPB(in); },
            [&](solver::Problem& pb) { return solveOrCount(pb, job, false); });
    }
    std::unique_ptr<InputFile> file;
    if (Outcome failed = openIn(job, Stage::openProblem, file)) return failed;
    return Failure{Stage::unknownFormat, std::nullopt};
}

}  // namespace parvel::cli
