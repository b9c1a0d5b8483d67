// Relaxation of weighted clauses into an optimisation problem, and the
// MaxSAT solver built over it.
//
// Each soft clause (in file order, hard clauses not counted) gets a fresh
// variable r appended to it, and the objective is the weighted sum of the
// r. They are numbered above every variable of the file, so a literal above
// the header's count can never share a number with one. Clauses r -> ~l for
// the literals l of the soft clause make r true exactly when the clause is
// false, so the cost of every model is the weight of the soft clauses it
// falsifies. A soft unit clause l needs no r: the objective counts -l
// directly.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "formats/wcnf.h"
#include "maxsat/solver.h"
#include "platform/error.h"
#include "platform/input.h"

namespace parvel::maxsat {

// A relaxed problem as integer clauses, before it is handed to the engine.
struct Relaxed {
    // Hard clauses and relaxed soft clauses in file order; a relaxed
    // clause ends with its relaxation variable r and is followed by the
    // two-literal clauses {-r, -l}, one for each of its literals l.
    std::vector<std::vector<int64_t>> clauses;
    // The objective in soft clause order, DIMACS literals and weights: a
    // relaxation variable (numbered firstRelax + 1, + 2, ...), or, for a
    // soft unit clause l, the literal -l itself.
    std::vector<int64_t> costLits;
    std::vector<int64_t> weights;
    // Variables up to this number are the file's; above it, relaxation.
    int64_t firstRelax = 0;
    // Number of variables a reported model lists: the header's count, or
    // more when the file used more.
    int64_t nbVars = 0;
};

// Relaxes the clauses read; fails when the soft weights do not add up in
// 64 bits or the relaxation variables do not fit in the literal coding.
Expected<Relaxed> relax(WCNF read);

// Reads a whole WCNF text and relaxes it.
Expected<Relaxed> readWCNF(Input& in);

// Reads a whole WCNF text and builds the MaxSAT solver over it.
Expected<std::unique_ptr<Solver>> ParseWCNF(Input& in, const Options& options = {});

}  // namespace parvel::maxsat
