// The WCNF reader: weighted clauses as the file writes them.
//
// Two layouts are read. The classic one has a header "p wcnf V C [TOP]";
// every clause line starts with its weight, and a clause whose weight
// reaches TOP (when TOP is given and not 0) is hard. The layout used since
// 2022 has no header: hard clause lines start with "h", soft ones with
// their weight, and the variable count is the largest variable seen.
//
// Nothing here relaxes or solves: maxsat/relaxation.h turns what is read
// into an optimisation problem for the engine.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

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

// Parses one clause line, which must end with 0. `headerless` selects the
// header-less layout ("h" marks a hard clause); otherwise the line is hard
// when `topWeight` is not 0 and its weight is at least `topWeight`.
// The literal vector has room for one more entry, the relaxation variable.
Expected<WCNFClause> parseWCNFClause(std::string_view line, int64_t topWeight, bool headerless);

// The clauses of a whole WCNF text, in file order.
struct WCNF {
    // Hard and soft clauses alike, literals only.
    std::vector<std::vector<int64_t>> clauses;
    // Index in `clauses` of each soft clause of non-zero weight, in file
    // order, and its weight. Soft clauses of weight 0 cost nothing either
    // way and are not kept at all.
    std::vector<size_t> soft;
    std::vector<int64_t> softWeights;
    // The header's variable count (0 without a header) and the largest
    // variable a clause names.
    int64_t headerVars = 0;
    int64_t maxVar = 0;
};

// Reads a whole WCNF text.
Expected<WCNF> readWCNFClauses(Input& in);

}  // namespace parvel::maxsat
