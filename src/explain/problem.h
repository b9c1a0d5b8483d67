// The clause set of MUS extraction, held exactly as written.
//
// Unlike the solver's problem, nothing here is simplified: clauses stay in
// file order with their literals as read (duplicates included), unit clauses
// stay clauses, so that any subset can be printed back clause for clause.
//
// Invariant: the first `nbClauses` entries of `Clauses` are the problem
// proper. The certificate check appends clauses behind them for a while and
// `restore` takes them away again; only the problem proper is ever tagged.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/chan.h"
#include "platform/error.h"

namespace parvel::explain {

// How the deletion stage of MUS extraction saves solver calls (mus.cpp).
struct MUSOptions {
    // Drops every clause outside the core of each "unsatisfiable" answer.
    bool refine = true;
    // Marks clauses needed by rotating each model found.
    bool rotate = true;
    // Starts from the input clauses that the proof of the empty clause
    // needs, checked backwards (`CoreSubset`), rather than from every input
    // clause a forward check of each lemma touches (`UnsatSubset`).
    bool trim = true;
};

// A partial assignment of DIMACS variables: +1 true, -1 false, absent (0)
// unassigned. Keyed by variable rather than a vector indexed by it, so that
// a header or a literal naming a huge variable costs nothing until used.
using Units = std::unordered_map<int64_t, int8_t>;

class Problem {
public:
    std::vector<std::vector<int64_t>> Clauses;
    int64_t NbVars = 0;
    int64_t nbClauses = 0;
    Units units;
    // One flag per clause of the problem proper: used by propagation.
    std::vector<bool> tagged;

    Problem();
    ~Problem();
    // Copies and moves carry the clause set; the propagation state behind
    // `unsat` is rebuilt by whoever uses it next.
    Problem(const Problem& other);
    Problem& operator=(const Problem& other);
    Problem(Problem&& other) noexcept;
    Problem& operator=(Problem&& other) noexcept;

    // Reading (parser.cpp). `parseHeader` takes the fields of a "p" line,
    // `parseClause` those of a clause line, which it appends.
    Expected<void> parseHeader(const std::vector<std::string_view>& fields);
    Expected<void> parseClause(const std::vector<std::string_view>& fields);

    // The DIMACS text of the problem proper, without a final line feed.
    std::string CNF() const;
    // Drops every clause behind the problem proper.
    void restore();
    // Unit propagation over all of `Clauses` from `units`, extending it;
    // tags the clauses it uses. True when it reaches a conflict.
    bool unsat();

    // Certificate checking (check.cpp). `initTagged` clears the tags and
    // tags the unit clauses. `UnsatChan` checks the certificate lines that
    // arrive on `ch` until it is closed: true when they end with the empty
    // clause and every line passed; an error when a line is no clause.
    // Lines name variables as the solver that `UnsatSubset` builds does
    // (see numbering.h: the file's own numbers unless they are sparse).
    void initTagged();
    Expected<bool> UnsatChan(Chan<std::string>& ch);

    // Extraction (mus.cpp): a minimal unsatisfiable subset, and the first
    // unsatisfiable subsets it may start from (check.cpp).
    Expected<Problem> MUS(const MUSOptions& options = {});
    Expected<Problem> MUSDeletion(const MUSOptions& options = {});
    Expected<Problem> UnsatSubset();
    Expected<Problem> CoreSubset();

    // The largest variable number a clause of the problem proper names, or
    // NbVars when that is larger: the variable count a printed subset
    // declares, so that its header covers every literal it holds.
    int64_t declaredVars() const;

    // The propagation engine behind `unsat` (check.cpp); opaque here.
    struct Checker;

private:
    friend bool unsat(Problem& pb, const std::vector<int64_t>& clause);
    // The propagation state, in line with `Clauses`.
    Checker& checker();

    Checker* checker_ = nullptr;  // built on first use, dropped on moves
};

}  // namespace parvel::explain
