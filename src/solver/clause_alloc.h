// Storage of clause records: slab allocators.
//
// Clauses are created at a high rate (one learned clause per conflict), so
// their records are cut out of large slabs of `nbLitsAlloc` 32-bit words by
// bumping a free position: no allocation per clause, and the literals of
// clauses learned one after the other sit next to each other in memory.
// A record longer than a slab gets a slab of its own. Slab ids are few
// (`maxSlabIds`: clause references carry them) and reused once freed.
//
// Each slab counts the records it holds; once a slab has been replaced by
// a fresh one and its last record is deleted, it is freed. Deleted records
// leave their space behind, so an allocator can also slide its live records
// down over the gaps (`compactInPlace`) and give the freed tail back to the
// system; the search does so for its learned clauses when the dead space
// grows large (reduce.cpp).
//
// Three kinds of allocator share the slab registry: every solver keeps its
// learned clauses in an allocator of its own (so that it alone decides when
// they move), `constraintAlloc` holds every other constraint (long-lived,
// so kept apart from the learned clauses whose slabs empty and are freed as
// the store turns over), and the process-wide `alloc` serves `newLits`
// requests for bare literal arrays. A solver may be destroyed on one thread
// while another thread reads a problem, so the registry's bookkeeping sits
// behind a mutex; it is taken once per record, never in propagation.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <vector>

#include "solver/clause.h"
#include "solver/types.h"

namespace parvel::solver {

// Length of every slab, in 32-bit words (literals).
// A power of two of 16 MiB: slots of the reserved region are page-aligned,
// and a clause reference reaches every record of a slab.
inline constexpr size_t nbLitsAlloc = size_t{1} << 22;
static_assert(nbLitsAlloc / 2 <= size_t{refOffsetMask} + 1, "a clause reference must reach every record of a slab");
static_assert(maxRegionWords % nbLitsAlloc == 0);

class allocator {
public:
    allocator();
    ~allocator() { retireCurrent(); }
    allocator(const allocator&) = delete;
    allocator& operator=(const allocator&) = delete;

    // Copies `lits` into the current slab and returns a view of exactly the
    // copies. A request that does not fit the rest of the slab starts a new
    // slab; one longer than a slab gets storage of its own. Views keep their
    // slab alive for the rest of the process.
    std::span<Lit> newLits(std::span<const Lit> lits);

    // A clause record with room for `n` literals (uninitialised), header
    // constructed with length n, and with empty PB data when `pb`. The
    // caller fills the literals.
    Clause* newRecord(uint32_t n, bool pb = false);
    // Starts a fresh slab at the next request, retiring the current one.
    void retireCurrent();

    // Slides `records` (every live record of this allocator's slabs, no PB
    // data) down over the dead space between them, in address order, and
    // gives back the memory left free at the end: wholly empty slabs are
    // freed, the tail of the last one used is returned to the system, and
    // later records are carved from there. Returns the new address of each
    // record, in the order given. The records' contents are unchanged; only
    // their addresses move. Pre: no other allocator's record and no newLits
    // view lives in this allocator's slabs.
    std::vector<Clause*> compactInPlace(const std::vector<Clause*>& records);

    // Called by Clause's delete, whichever allocator made the record.
    static void release(Clause* c);

    // Words a record of n literals occupies in a slab.
    static size_t recordWords(uint32_t n, bool pb = false) {
        return ((pb ? pbWords : 0) + headerWords + n + 1) & ~size_t{1};
    }

    // For tests: the free position, the start of the current slab, and the
    // number of slabs alive in the process.
    size_t ptrFree() const;
    const uint32_t* slabBase() const;
    static size_t nbLiveSlabs();

private:
    static constexpr size_t headerWords = sizeof(Clause) / sizeof(uint32_t);
    static constexpr size_t pbWords = sizeof(PBData*) / sizeof(uint32_t);

    // Pre: the registry lock is held. Makes room for `words` words at an
    // even position of the current slab, starting a new slab when needed.
    uint32_t* take(size_t words, uint32_t& slabId);
    void startSlab();

    uint64_t serial_;       // tells this allocator's slabs from others' (ids are reused)
    uint32_t current_ = 0;  // id of the current slab, 0 before the first
    size_t ptrFree_ = 0;
    std::vector<uint32_t> mine_;  // ids of the slabs this allocator started, in order
};

// The process-wide allocator of learned-clause literals (`newLits`). Each
// solver keeps its learned clauses in an allocator of its own, so that it
// can compact them in place.
extern allocator alloc;
// Constraints made through the Clause constructors (readers, services):
// long-lived, so kept apart from learned clauses, whose slabs empty and are
// freed as the learned store turns over.
extern allocator constraintAlloc;

}  // namespace parvel::solver
