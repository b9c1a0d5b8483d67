// The solving modes the front end dispatches to, and the result printers.
#pragma once

#include <string>

#include "cli/entry.h"
#include "maxsat/options.h"
#include "platform/chan.h"
#include "platform/error.h"
#include "solver/interface.h"
#include "solver/problem.h"
#include "solver/solver.h"

namespace parvel::cli {

using ResultChan = Chan<solver::Result>;
// A result printer reads results until the queue is closed and prints them.
// A model lists at least `nbVars` variables: those the model lacks (declared
// by the file, never used) are printed false. Returns the answer printed.
using PrintFn = Answer (*)(ResultChan& results, int64_t nbVars);

// Plain solving and optimisation of a read problem (report.cpp). An
// objective is minimised as `search` says, except that a certificate
// (`cert`) is always that of improving from above: the core-guided search
// adds definitions, which are no lemmas. With `verbose` every search of
// either prints its own progress table. `engine` holds the engine's
// technique switches.
Answer solve(solver::Problem& pb, bool verbose, bool cert, PrintFn printFn, const maxsat::Options& search = {},
             const solver::Options& engine = {});
// A .cnf file: one search, its answer printed when it ends (report.cpp).
// Returns the answer printed.
Answer solveDecision(solver::Problem& pb, bool verbose, bool cert, const solver::Options& engine);
// The printer of .opb and .wcnf files (report.cpp). Returns the answer it
// printed.
Answer printOptimizationResults(ResultChan& results, int64_t nbVars);
// The verbose header (rule line, constraint and variable counts) and the
// statistics lines after plain solving (report.cpp). Take the constraint
// count before solver::Solver::New, which takes the constraints over.
void printVerboseHeader(size_t nbClauses, int64_t nbVars);
void printVerboseStats(const solver::Stats& stats);

// Model counting (count.cpp).
void countModels(solver::Problem& pb, bool verbose);

// The modes' entries, each of the shape of entry.h.
// .cnf and .opb files, solved or counted, and files of no known format
// (mode_problem.cpp).
Outcome parseAndSolve(const Job& job);
// Formula files (mode_bf.cpp).
Outcome parseAndSolveBF(const Job& job);
// WCNF files (mode_wcnf.cpp).
Outcome parseAndSolveWCNF(const Job& job);
// MUS extraction, whatever the extension (mode_mus.cpp).
Outcome extractMUS(const Job& job);

}  // namespace parvel::cli
