// The WCNF reader: weighted partial MaxSAT problems, relaxed into an
// optimisation problem for the search engine.
//
// Two layouts are read. The classic one has a header "p wcnf V C [TOP]";
// every clause line starts with its weight, and a clause whose weight
// reaches TOP (when TOP is given and not 0) is hard. The layout used since
// 2022 has no header: hard clause lines start with "h", soft ones with
// their weight, and the variable count is the largest variable seen.
//
// Relaxation: each soft clause (in file order, hard clauses not counted)
// gets a fresh variable r appended to it, and the objective is the weighted
// sum of the r. They are numbered above every variable of the file, so a
// literal above the header's count can never share a number with one.
// Clauses r -> ~l for the literals l of the soft clause make r true exactly
// when the clause is false, so the cost of every model is the weight of the
// soft clauses it falsifies. A soft unit clause l needs no r: the objective
// counts -l directly.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "maxsat/solver.h"
#include "platform/error.h"
#include "platform/input.h"

namespace parvel::maxsat {

// One clause line as read: its literals in DIMACS form without the
// terminating 0, its weight (0 for an "h" line) and whether it is hard.
struct WCNFClause {
    std::vector<int64_t> lits;
    int64_t weight = 0;
    bool hard = false;
};

// Parses one clause line. `headerless` selects the header-less layout ("h"
// marks a hard clause and the line must end with 0); otherwise the line is
// hard when `topWeight` is not 0 and its weight is at least `topWeight`,
// and its last field, taken as the terminating 0, is dropped untested.
Expected<WCNFClause> parseWCNFClause(std::string_view line, int64_t topWeight, bool headerless);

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

// Reads a whole WCNF text and relaxes it.
Expected<Relaxed> readWCNF(Input& in);

// Reads a whole WCNF text and builds the MaxSAT solver over it.
Expected<std::unique_ptr<Solver>> ParseWCNF(Input& in);

}  // namespace parvel::maxsat
