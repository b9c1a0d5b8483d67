// Backward checking of a reverse-unit-propagation certificate, keeping only
// what the proof of the empty clause needs.
//
// A forward check verifies every lemma as it arrives and tags every input
// clause its propagations touch. Checking backwards instead starts from the
// empty clause: propagation over the input and all lemmas must reach a
// conflict, and the clauses of that conflict's implication graph (the
// reasons it was derived from) are marked. Then the lemmas are taken off
// one by one, last first, and a lemma is checked, against the input and
// the lemmas before it, only when a check done so far marked it. The
// lemmas the solver learned but the proof never used cost nothing, and the
// marked input clauses are an unsatisfiable subset: every marked lemma
// follows from the marked clauses before it, and the empty clause from the
// marked ones.
//
// Propagation goes core first: the clauses marked already propagate to a
// fixpoint before any unmarked clause may assign one literal, so a check
// reuses what the proof needs anyway and marks as little as it can.
//
// Literals are codes 2*v + (negative ? 1 : 0) over variables 0 .. nbVars-1,
// the solver's own `Lit` codes.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace parvel::explain {

class ProofTrimmer {
public:
    explicit ProofTrimmer(int32_t nbVars);

    // Input clauses first, then the lemmas in the order learned; every
    // literal's variable below nbVars. Repeated literals count once; a
    // clause holding a literal and its negation is always true and never
    // needed.
    void addInput(std::span<const int32_t> lits);
    void addLemma(std::span<const int32_t> lits);

    // True when the empty clause follows by propagation from the input and
    // every lemma, and every lemma that proof needs follows from those
    // before it. Afterwards `used(i)` tells whether input clause i is among
    // what the proof needs. Call once.
    bool verify();
    bool used(size_t input) const { return marked_[input] != 0; }

    size_t nbInput() const { return nbInput_; }
    size_t nbLemmas() const { return start_.size() - 1 - nbInput_; }
    // Lemmas checked by the last `verify`.
    size_t nbChecked() const { return nbChecked_; }

private:
    enum Kind : uint8_t { normal, unit, empty, alwaysTrue };

    void add(std::span<const int32_t> lits);
    int8_t valueOf(int32_t lit) const {
        const int8_t v = value_[static_cast<size_t>(lit >> 1)];
        return (lit & 1) ? static_cast<int8_t>(-v) : v;
    }
    void assign(int32_t lit, int32_t reason);
    // Propagation from the values on the trail; the conflicting clause, or
    // -1 without conflict.
    int32_t propagate();
    // Visits the clauses watching `falseLit` that are marked (core) or not;
    // outside the core it stops after the first literal assigned, and says
    // so through `stopped`.
    int32_t visit(int32_t falseLit, bool core, bool& stopped);
    // Marks the clauses of the implication graph of the conflict `c`.
    void analyse(int32_t c);
    // True when assuming every literal of `lits` false propagates to a
    // conflict over the active clauses; marks what it used.
    bool check(std::span<const int32_t> lits);
    void undo();

    size_t nbInput_ = 0;
    std::vector<int32_t> lits_;
    std::vector<size_t> start_{0};  // clause c is lits_[start_[c] .. start_[c+1])
    std::vector<uint8_t> kind_;
    std::vector<uint8_t> marked_;
    // For each literal code the clauses watching it: the first two literals
    // of each normal clause are its watches.
    std::vector<std::vector<int32_t>> watchers_;
    // Unit and empty clauses, in clause order.
    std::vector<int32_t> units_;
    std::vector<int32_t> empties_;
    size_t limit_ = 0;  // clauses below it are active

    // One check's assignment.
    std::vector<int8_t> value_;    // per variable: +1, -1, 0
    std::vector<int32_t> reason_;  // per variable: the clause that implied it, or -1
    std::vector<uint8_t> seen_;
    std::vector<int32_t> trail_;  // true literals in assignment order
    size_t nbChecked_ = 0;
    std::vector<int8_t> dedup_;  // per variable, scratch of `add`
};

}  // namespace parvel::explain
