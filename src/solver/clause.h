// The one constraint record of the solver.
//
// A `Clause` states that the weights of its true literals add up to at least
// its cardinality. Plain and learned clauses have cardinality 1 and weight 1
// for every literal; cardinality and pseudo-boolean constraints carry their
// weights in `PBData` (present for everything `NewPBClause` makes, and for
// the PB constraints that cutting-planes analysis learns, which carry the
// learned mark as well).
//
// `lbdValue` packs two flags and a 30-bit number:
//   bit 31 `learnedMask`  the clause was learned;
//   bit 30 `lockedMask`   the locked mark (`lock`, `isLocked`); the search
//                         never sets it: whether a learned clause is the
//                         reason of an assignment is read off the
//                         assignment itself (reduce.cpp);
//   bits 0-29             cardinality - 1 of a constraint; of a learned
//                         clause or PB constraint, bits 0-23 hold its LBD;
//                         of a learned clause, bit 27 whether
//                         vivification has tried it (`vivified`) and bits
//                         28-29 its use counter (`used`), which the tiered
//                         store reads: set when the clause takes part in
//                         conflict analysis, counted down at each
//                         reduction.
// Pseudo-boolean degrees can exceed 30 bits, so a PB constraint keeps its
// exact degree in `PBData::degree`; its low bits then hold the degree minus
// one saturated to 30 bits and only serve as a flag-compatible summary.
//
// Layout. The literals are stored inline, right after the 16-byte header,
// so that propagation reaches a clause's literals with the same cache line
// that holds its size: one reference from the watcher, no second hop. The
// weights of a PB constraint are cold data behind a pointer that sits just
// before the header, so plain clauses do not pay for it. Records
// are carved out of the slabs of the clause allocator (clause_alloc.h); a
// clause too long for a slab gets a slab of its own. A record never grows:
// `removeLit` and `Shrink` only lower its length. `ClausePtr` deletes
// through the class's own destroying delete, which hands the block back to
// wherever it came from.
#pragma once

#include <cstdint>
#include <memory>
#include <new>
#include <span>
#include <string>
#include <vector>

#include "solver/types.h"

namespace parvel::solver {

inline constexpr uint32_t learnedMask = 0x80000000u;
inline constexpr uint32_t lockedMask = 0x40000000u;
inline constexpr uint32_t bothMasks = 0xC0000000u;
inline constexpr uint32_t lowMask = ~bothMasks;
inline constexpr uint32_t lbdMask = 0x00FFFFFFu;
inline constexpr uint32_t vivifiedMask = 0x08000000u;
inline constexpr uint32_t usedShift = 28;
inline constexpr uint32_t usedMask = 0x30000000u;

struct PBData {
    // Propagation state (propagate_pb.cpp), first so that a visit reads
    // one cache line: the weight of the watched literals not false (or
    // whose falsity propagation has still to visit), the exact degree, the
    // largest weight, whether every literal stays watched, whether the
    // weights are non-increasing, where the search for new watches
    // resumes, and when every non-false literal was last found watched
    // (the highest level of an unwatched literal then, -1 for not since the
    // last dropped watch, and that level's stamp).
    int64_t watchSum = 0;
    int64_t degree = 1;  // exact cardinality
    int64_t maxWeight = 0;
    bool counting = false;
    bool sorted = false;
    uint32_t scanFrom = 0;
    decLevel fullLevel = -1;
    uint64_t fullStamp = 0;
    // For non-increasing weights: the prefix that the last examination
    // (at level examLevel, stamp examStamp) found or left all assigned.
    uint32_t examFrom = 0;
    decLevel examLevel = -1;
    uint64_t examStamp = 0;
    std::vector<int64_t> weights;  // parallel to the literals, positive
    std::vector<uint8_t> watched;  // 1 where the constraint watches the literal
    // Explanations (Solver::reasonLits): the clock of the last examination
    // that may have forced a literal, and the explanation last computed:
    // its place in the solver's explanation buffer and that buffer's
    // generation, the level it was computed for and that level's stamp,
    // and the clock then.
    uint64_t lastForce = 0;
    uint64_t explClock = 0;
    uint64_t explStamp = 0;
    decLevel explLevel = -1;
    uint32_t explFrom = 0;
    uint32_t explLen = 0;
    uint32_t explGen = 0;
};

class Clause;
using ClausePtr = std::unique_ptr<Clause>;
using clauseRef = uint32_t;
clauseRef refOf(const Clause* c);

class Clause {
public:
    // A plain clause over `lits`.
    static ClausePtr NewClause(std::vector<Lit> lits);
    // A learned clause over a copy of `lits` (LBD 0 until it is computed).
    static ClausePtr NewLearnedClause(std::span<const Lit> lits);
    static ClausePtr NewLearnedClause(const std::vector<Lit>& lits) {
        return NewLearnedClause(std::span<const Lit>(lits));
    }
    // Sum of the weights of the true literals >= card. Sorts `lits` and
    // `weights` together by non-increasing weight; no weights means all 1.
    // Aborts with "Invalid cardinality value" when card <= 0 and with "not
    // as many lits as weights" when both are given with different lengths.
    static ClausePtr NewPBClause(std::vector<Lit> lits, std::vector<int64_t> weights, int64_t card);

    Clause(const Clause&) = delete;
    Clause& operator=(const Clause&) = delete;

    int Len() const { return static_cast<int>(size_); }
    Lit First() const { return data()[0]; }
    Lit Second() const { return data()[1]; }
    Lit Get(int i) const { return data()[i]; }
    void Set(int i, Lit l) { data()[i] = l; }
    std::span<Lit> lits() { return {data(), size_}; }
    std::span<const Lit> lits() const { return {data(), size_}; }
    Lit* litData() { return data(); }
    const Lit* litData() const { return data(); }

    // Exchanges two literals, and their weights; the watch flags stay put.
    void swap(int i, int j) {
        std::swap(data()[i], data()[j]);
        if (isPB()) std::swap(pbData()->weights[i], pbData()->weights[j]);
    }
    int64_t Weight(int i) const { return isPB() ? pbData()->weights[i] : 1; }
    // Aborts with "sum of weights overflows 64 bits" when the weights of a
    // constraint do not add up in 64 bits: the readers refuse such input.
    int64_t WeightSum() const;
    int64_t Cardinality() const {
        if (isPB()) return pbData()->degree;
        if (lbdValue & learnedMask) return 1;
        return static_cast<int64_t>(lbdValue & lowMask) + 1;
    }
    bool Learned() const { return (lbdValue & learnedMask) != 0; }
    bool PseudoBoolean() const { return isPB(); }
    // The weights, watch flags and exact degree of a cardinality or PB
    // constraint; null for plain and learned clauses.
    PBData* pbData() const { return isPB() ? *pbSlot() : nullptr; }

    void lock() { lbdValue |= lockedMask; }
    void unlock() { lbdValue &= ~lockedMask; }
    bool isLocked() const { return (lbdValue & bothMasks) == bothMasks; }
    // The LBD of a learned clause (saturated at 24 bits).
    uint32_t lbd() const { return lbdValue & lbdMask; }
    void setLbd(uint32_t n) { lbdValue = (lbdValue & ~lbdMask) | (n > lbdMask ? lbdMask : n); }
    void incLbd() {
        if ((lbdValue & lbdMask) != lbdMask) ++lbdValue;
    }
    // The use counter of a learned clause, 0 to 3.
    uint32_t used() const { return (lbdValue & usedMask) >> usedShift; }
    void setUsed(uint32_t n) { lbdValue = (lbdValue & ~usedMask) | ((n & 3u) << usedShift); }
    bool vivified() const { return (lbdValue & vivifiedMask) != 0; }
    void setVivified() { lbdValue |= vivifiedMask; }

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
    // Appends the text of CNF() to `out`, without building a string.
    void appendCNF(std::string& out) const;

    uint32_t lbdValue = 0;
    union {
        // Of a clause: where propagation's last search for a literal to
        // watch stopped; the next search starts there, so a long clause is
        // not scanned from its third literal every time (2 at first; any
        // value is safe).
        uint32_t pos = 2;
        // Of a learned PB constraint (which has no use for `pos`): its
        // activity, which its store's reduction ranks by.
        float activity;
    };

    // Records are released through the allocator that made them. The
    // destructor is public only because some compilers check its access on
    // `delete` even when a destroying delete takes over.
    void operator delete(Clause* c, std::destroying_delete_t);
    ~Clause() {
        if (isPB()) delete *pbSlot();
    }

private:
    friend class allocator;
    friend clauseRef refOf(const Clause* c);

    static constexpr uint32_t pbFlag = 0x80000000u;

    explicit Clause(uint32_t n, uint32_t slab) : size_(n), slab_(slab) {}

    bool isPB() const { return (slab_ & pbFlag) != 0; }
    PBData** pbSlot() const { return reinterpret_cast<PBData**>(const_cast<Clause*>(this)) - 1; }
    uint32_t slabId() const { return slab_ & ~pbFlag; }
    Lit* data() { return reinterpret_cast<Lit*>(this + 1); }
    const Lit* data() const { return reinterpret_cast<const Lit*>(this + 1); }

    uint32_t size_;
    // Id of the slab holding the record; bit 31 set
    // when a PBData pointer sits in the 8 bytes before the header.
    uint32_t slab_;
};

static_assert(sizeof(Clause) == 16, "clause header must stay 16 bytes: literals follow it");
static_assert(alignof(Clause) == 4);

// References. Watch lists name a record by 32 bits instead of a pointer,
// counted in pairs of words (records start at even positions of their
// slabs; clause_alloc.h), in one of two forms:
//  - bit 31 clear: the record lies in the region of address space the
//    allocator reserves for slabs, at that offset from `clauseRegionBase`;
//  - bit 31 set: it lies in a slab outside the region (the region was full
//    or small, or the record has a slab of its own): bits 21-30 hold the
//    slab's id, which `clauseSlabBase` maps to its address, and bits 0-20
//    the record's offset in the slab.
// A slab's address does not change while any record lives in it.
inline constexpr uint32_t refOutside = uint32_t{1} << 31;
inline constexpr uint32_t refOffsetBits = 21;
inline constexpr uint32_t refOffsetMask = (uint32_t{1} << refOffsetBits) - 1;
inline constexpr uint32_t maxSlabIds = uint32_t{1} << (31 - refOffsetBits);
inline constexpr size_t maxRegionWords = size_t{1} << 32;
extern uint32_t* clauseSlabBase[maxSlabIds];
extern uint32_t* clauseRegionBase;
extern uint32_t* clauseRegionEnd;

inline clauseRef refOf(const Clause* c) {
    const auto* p = reinterpret_cast<const uint32_t*>(c);
    if (p >= clauseRegionBase && p < clauseRegionEnd) return static_cast<clauseRef>((p - clauseRegionBase) >> 1);
    const uint32_t id = c->slabId();
    const auto pos = static_cast<uint32_t>(p - clauseSlabBase[id]);
    return refOutside | (id << refOffsetBits) | (pos >> 1);
}
inline Clause* clauseAt(clauseRef r) {
    if (r < refOutside) [[likely]] {
        return reinterpret_cast<Clause*>(clauseRegionBase + (static_cast<size_t>(r) << 1));
    }
    return reinterpret_cast<Clause*>(clauseSlabBase[(r >> refOffsetBits) & (maxSlabIds - 1)] +
                                     (static_cast<size_t>(r & refOffsetMask) << 1));
}

}  // namespace parvel::solver
