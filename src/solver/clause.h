// The one constraint record of the solver.
//
// A `Clause` states that the weights of its true literals add up to at least
// its cardinality. Plain and learned clauses have cardinality 1 and weight 1
// for every literal; cardinality and pseudo-boolean constraints carry their
// weights in `PBData` (present for everything `NewPBClause` makes).
//
// `lbdValue` packs two flags and a 30-bit number:
//   bit 31 `learnedMask`  the clause was learned;
//   bit 30 `lockedMask`   it is the reason of a current assignment;
//   bits 0-29             the LBD of a learned clause, or cardinality - 1.
// Pseudo-boolean degrees can exceed 30 bits, so a PB constraint keeps its
// exact degree in `PBData::degree`; its low bits then hold the degree minus
// one saturated to 30 bits and only serve as a flag-compatible summary.
//
// Literals live in `own_` for problem clauses, or in a slab of the learned
// clause allocator (clause_alloc.h) for learned clauses: `lits_` points at
// whichever holds them.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "solver/types.h"

namespace parvel::solver {

inline constexpr uint32_t learnedMask = 0x80000000u;
inline constexpr uint32_t lockedMask = 0x40000000u;
inline constexpr uint32_t bothMasks = 0xC0000000u;
inline constexpr uint32_t lowMask = ~bothMasks;

struct PBData {
    std::vector<int64_t> weights;  // parallel to the literals, positive
    std::vector<uint8_t> watched;  // 1 where the constraint watches the literal
    int64_t degree = 1;            // exact cardinality
};

class Clause {
public:
    // A plain clause over `lits` (taken over, not copied).
    static std::unique_ptr<Clause> NewClause(std::vector<Lit> lits);
    // A learned clause whose literals already live in stable storage
    // (an allocator slab) that outlives it.
    static std::unique_ptr<Clause> NewLearnedClause(std::span<Lit> lits);
    // A learned clause owning its literals (used when a clause does not fit a slab).
    static std::unique_ptr<Clause> NewLearnedClause(std::vector<Lit> lits);
    // Sum of the weights of the true literals >= card. Sorts `lits` and
    // `weights` together by non-increasing weight; no weights means all 1.
    // Aborts with "Invalid cardinality value" when card <= 0.
    static std::unique_ptr<Clause> NewPBClause(std::vector<Lit> lits, std::vector<int64_t> weights,
                                               int64_t card);

    Clause(const Clause&) = delete;
    Clause& operator=(const Clause&) = delete;

    int Len() const { return static_cast<int>(size_); }
    Lit First() const { return lits_[0]; }
    Lit Second() const { return lits_[1]; }
    Lit Get(int i) const { return lits_[i]; }
    void Set(int i, Lit l) { lits_[i] = l; }
    std::span<Lit> lits() { return {lits_, size_}; }
    std::span<const Lit> lits() const { return {lits_, size_}; }

    void swap(int i, int j) {
        std::swap(lits_[i], lits_[j]);
        if (pbData) std::swap(pbData->weights[i], pbData->weights[j]);
    }
    int64_t Weight(int i) const { return pbData ? pbData->weights[i] : 1; }
    int64_t WeightSum() const;
    int64_t Cardinality() const {
        if (lbdValue & learnedMask) return 1;
        if (pbData) return pbData->degree;
        return static_cast<int64_t>(lbdValue & lowMask) + 1;
    }
    bool Learned() const { return (lbdValue & learnedMask) != 0; }
    bool PseudoBoolean() const { return pbData != nullptr; }

    void lock() { lbdValue |= lockedMask; }
    void unlock() { lbdValue &= ~lockedMask; }
    bool isLocked() const { return (lbdValue & bothMasks) == bothMasks; }
    uint32_t lbd() const { return lbdValue & lowMask; }
    void setLbd(uint32_t n) { lbdValue = (lbdValue & bothMasks) | (n & lowMask); }
    void incLbd() { ++lbdValue; }

    // Moves the last literal (and weight) into position i and drops the last
    // position; `watched` keeps its length.
    void removeLit(int i);
    // Adds `add` to the cardinality; a cardinality that would drop below 1
    // becomes 1.
    void updateCardinality(int64_t add);
    // Keeps the first n literals (and weights and watch flags).
    void Shrink(int n);
    // "1 -3 0": each literal's DIMACS number and a blank, then 0.
    std::string CNF() const;

    uint32_t lbdValue = 0;
    float activity = 0;
    std::unique_ptr<PBData> pbData;

private:
    Clause() = default;

    Lit* lits_ = nullptr;
    uint32_t size_ = 0;
    std::vector<Lit> own_;
};

using ClausePtr = std::unique_ptr<Clause>;

}  // namespace parvel::solver
