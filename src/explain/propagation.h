// The unit propagation behind the certificate check.
//
// Its outcome is that of propagation by passes: the clause list is walked
// in order, again until a pass assigns nothing; a clause with one
// unassigned literal and no true one assigns it at once (later clauses of
// the same pass see the new value, earlier ones only in the next pass), the
// first all-false clause ends everything with a conflict, and the clauses
// so used are tagged. The tags choose the clauses that MUS extraction
// starts from, so they follow from that order of passes alone and never
// from how the work is organised here; only its cost does. (The unit tests
// and the fuzz target hold it against a plain pass-by-pass loop.)
//
// Rather than rescanning every clause in every pass, a clause is examined
// only at the points where a pass could find it changed: at its place in
// the first pass when it starts out unit or false, and after that at its
// next place in pass order once it has come down to at most one literal
// that is not false. A clause examined while nothing about it has changed
// since a pass last saw it yields the same verdict again, so skipping all
// other examinations changes no outcome. Two watched literals per clause
// tell when that point comes, as in the solver's propagation: while both
// are not false the clause cannot be unit. Every value is undone after
// each check, so the watches stay valid from one check to the next without
// any repair.
//
// A literal written twice counts once, so the clause 1 1 2 with variable 2
// false does make variable 1 true: counting it twice would keep such a
// clause from ever propagating and make a valid certificate fail its check.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "explain/numbering.h"
#include "explain/problem.h"

namespace parvel::explain {

struct Problem::Checker {
    VarIndex index;

    // Clauses 0 .. nbCompiled-1 of the problem, as literal codes
    // 2*index + (negative ? 1 : 0), in their written order.
    size_t nbCompiled = 0;
    std::vector<int32_t> lits;
    std::vector<size_t> start{0};  // clause i is lits[start[i] .. start[i+1])
    // Two distinct literal codes of each clause that has two (unused for
    // the others), and for each literal code the clauses watching it.
    std::vector<std::array<int32_t, 2>> watch;
    std::vector<std::vector<int32_t>> watchers;
    // Clauses of at most one distinct literal (they can be unit or false
    // from the start).
    std::vector<int32_t> small;

    // Scratch of one propagation: values per index (+1, -1, 0), the indices
    // assigned, the pass a clause is queued for, the queue of the current
    // pass (a min-heap) and that of the next.
    std::vector<int8_t> value;
    std::vector<int32_t> trail;
    std::vector<uint64_t> queuedFor;
    std::vector<int32_t> heap;
    std::vector<int32_t> next;
    uint64_t stamp = 0;

    // Makes the compiled clauses those of `pb.Clauses` (renumbering from
    // scratch when a clause names a variable the numbering lacks).
    void sync(const Problem& pb);

    // Sets index `v` to `val` before propagation (a later call for the same
    // index overwrites an earlier one).
    void setInitial(int32_t v, int8_t val);
    // Propagates from the initial values; tags used clauses below `nbTagged`.
    bool propagate(std::vector<bool>& tagged, size_t nbTagged);
    // Forgets every value.
    void clear();

private:
    void rebuild(const Problem& pb);
    void truncate(size_t n);
    bool compile(const std::vector<int64_t>& clause);
    void watchClause(int32_t i);
    // Moves the watches off `falseLit`, which has just become false;
    // queues the clauses left with at most one literal that is not false.
    template <class Enqueue>
    void falsify(int32_t falseLit, Enqueue&& enqueue);
};

}  // namespace parvel::explain
