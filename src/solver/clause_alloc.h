// Storage of clause records: the process-wide slab allocator `alloc`.
//
// Clauses are created at a high rate (one learned clause per conflict), so
// their records are cut out of large slabs of `nbLitsAlloc` 32-bit words by
// bumping a free position: no allocation per clause, and the literals of
// clauses learned one after the other sit next to each other in memory.
//
// A slab is never compacted and the space of a deleted record is never
// reused in place. Each slab counts the records it holds; once a slab has
// been replaced by a fresh one and its last record is deleted, it is freed.
// Records that outlive most of their neighbours would pin a whole slab, so
// the search moves its surviving learned clauses into a fresh slab when the
// dead space it left behind grows larger than what is live (`relocate`).
//
// A record longer than a slab gets a block of its own.
//
// The allocator is shared by every solver of the process. Only one search
// learns at a time, but a solver may be destroyed on one thread while
// another thread reads a problem, so the bookkeeping sits behind a mutex;
// it is taken once per record, never in propagation.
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
inline constexpr size_t nbLitsAlloc = 5'000'000;

class allocator {
public:
    allocator() = default;
    ~allocator();
    allocator(const allocator&) = delete;
    allocator& operator=(const allocator&) = delete;

    // Copies `lits` into the current slab and returns a view of exactly the
    // copies. A request that does not fit the rest of the slab starts a new
    // slab; one longer than a slab gets storage of its own. Views keep their
    // slab alive for the rest of the process.
    std::span<Lit> newLits(std::span<const Lit> lits);

    // A clause record with room for `n` literals (uninitialised), header
    // constructed with length n. The caller fills the literals.
    Clause* newRecord(uint32_t n);
    // Copies `c` (literals, flags, activity; not PB data) into a new record
    // in the current slab and deletes the old one.
    Clause* relocate(Clause* c);
    // Starts a fresh slab at the next request, retiring the current one.
    void retireCurrent();

    // Called by Clause's delete.
    void release(Clause* c);

    // Words a record of n literals occupies in a slab.
    static size_t recordWords(uint32_t n) { return (headerWords + n + 1) & ~size_t{1}; }

    // For tests: the free position and the start of the current slab.
    size_t ptrFree() const;
    const uint32_t* slabBase() const;
    size_t nbLiveSlabs() const;

private:
    static constexpr size_t headerWords = sizeof(Clause) / sizeof(uint32_t);

    struct Slab {
        std::unique_ptr<uint32_t[]> words;
        int64_t records = 0;   // live records, plus 1 while current or pinned by a view
        bool pinned = false;   // a newLits view points into it
    };

    // Pre: mu_ held. Makes room for `words` words at an even position.
    uint32_t* take(size_t words, uint32_t& slabId);
    void startSlab();
    void dropRef(uint32_t id);

    mutable std::mutex mu_;
    std::vector<std::unique_ptr<Slab>> slabs_{1};  // index = slab id; 0 = no slab
    uint32_t current_ = 0;
    size_t ptrFree_ = 0;
};

extern allocator alloc;

}  // namespace parvel::solver
