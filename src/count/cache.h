// The component cache: the exact count of each residual component met so
// far, under its canonical key (components.h).
//
// Memory is bounded. An entry keeps its key compactly, as the differences
// between successive words in a variable-length byte code (a key is mostly
// sorted runs of ids, so most differences take one byte), followed by its
// count's limbs, in one block. Every entry is charged what it holds (that
// block and a fixed overhead for the record, its hash slot and its log
// slot). When an insertion takes the total past the bound, the entries
// used least recently are evicted until a quarter of the bound is free; an
// entry larger than the whole bound is not stored. Eviction only loses
// work, never a count: the counter recomputes what it does not find.
//
// Insertion order. Every entry carries the sequence number of its
// insertion, and `eraseSince` removes the entries inserted after a mark.
// The counter uses it when a branch turns out to have no model: the counts
// cached while that branch was searched were computed next to a sibling
// without models, where learned clauses may have pruned models of theirs
// that do exist on their own (see counter.cpp), so they are dropped.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/bigcount.h"

namespace parvel::count {

struct CacheStats {
    uint64_t lookups = 0;
    uint64_t hits = 0;
    uint64_t inserts = 0;
    uint64_t evicted = 0;
    uint64_t erased = 0;
    uint64_t evictions = 0;  // eviction rounds
    size_t peakBytes = 0;
};

class Cache {
public:
    explicit Cache(size_t maxBytes) : maxBytes_(maxBytes) {}

    // The count stored under the key, or null. The pointer is valid until
    // the next call.
    const BigCount* find(uint64_t hash, const uint32_t* key, uint32_t len);
    void insert(uint64_t hash, const uint32_t* key, uint32_t len, const BigCount& count);
    // The sequence number of the last insertion.
    uint64_t mark() const { return seq_; }
    // Removes every entry inserted after `mark`.
    void eraseSince(uint64_t mark);

    size_t bytes() const { return bytes_; }
    size_t size() const { return live_; }
    CacheStats stats;

private:
    static constexpr uint32_t nil = 0xFFFFFFFFu;
    struct Entry {
        uint64_t hash = 0;
        uint64_t seq = 0;  // 0: free
        uint64_t lastUse = 0;
        uint32_t next = nil;
        uint32_t keyBytes = 0;
        uint32_t limbs = 0;
        std::unique_ptr<uint8_t[]> data;  // the coded key, then the limbs
    };
    struct LogItem {
        uint64_t seq;
        uint32_t idx;
    };

    static size_t charge(size_t keyBytes, size_t limbs);
    // Codes `key` into code_.
    void encode(const uint32_t* key, uint32_t len);
    void remove(uint32_t idx);
    void grow();
    void evict();

    size_t maxBytes_;
    size_t bytes_ = 0;
    size_t live_ = 0;
    uint64_t seq_ = 0;
    uint64_t clock_ = 0;
    std::vector<uint32_t> buckets_;
    std::vector<Entry> entries_;
    std::vector<uint32_t> free_;
    std::vector<LogItem> log_;
    std::vector<uint8_t> code_;
    BigCount found_;
};

}  // namespace parvel::count
