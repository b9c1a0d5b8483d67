/*
 * Keeps counts in a chained hash table whose links are indices into entries_, so they survive
 * growth of that vector. insert codes the key, fills a free or new slot, links it and logs its
 * sequence number; eraseSince walks the log backwards, and evict goes by last use. Both discard
 * through remove, which does not touch the log; a log item counts only while its slot still
 * carries the same sequence number.
 */
#include "count/cache.h"

#include <algorithm>
#include <cstring>

namespace parvel::count {

size_t Cache::charge(size_t keyBytes, size_t limbs) {
    // The record, its slots in the log and the hash table, and the block
    // with its allocator overhead.
    constexpr size_t fixed = sizeof(Entry) + sizeof(LogItem) + 2 * sizeof(uint32_t) + 16;
    return fixed + keyBytes + sizeof(uint64_t) * limbs;
}

void Cache::encode(const uint32_t* key, uint32_t len) {
    code_.clear();
    uint32_t prev = 0;
    for (uint32_t i = 0; i < len; ++i) {
        // Zig-zag code of the signed difference, then 7 bits per byte.
        const int64_t d = static_cast<int64_t>(key[i]) - static_cast<int64_t>(prev);
        // Small differences of either sign get small codes: 2 becomes 4, -2 becomes 3. A
        // difference of 300 becomes 600 and takes two bytes, D8 then 04, low bits first.
        uint64_t z = (static_cast<uint64_t>(d) << 1) ^ static_cast<uint64_t>(d >> 63);
        while (z >= 0x80) {
            code_.push_back(static_cast<uint8_t>(z | 0x80));
            z >>= 7;
        }
        code_.push_back(static_cast<uint8_t>(z));
        prev = key[i];
    }
}

const BigCount* Cache::find(uint64_t hash, const uint32_t* key, uint32_t len) {
    ++stats.lookups;
    if (buckets_.empty()) return nullptr;
    bool coded = false;
    // The mask works as a remainder because grow keeps the bucket count a power of two.
    for (uint32_t i = buckets_[hash & (buckets_.size() - 1)]; i != nil; i = entries_[i].next) {
        Entry& e = entries_[i];
        if (e.hash != hash) continue;
        // The key is coded at most once, and only when some entry has the same full hash; the byte
        // comparison then decides.
        if (!coded) {
            encode(key, len);
            coded = true;
        }
        if (e.keyBytes == code_.size() && std::memcmp(e.data.get(), code_.data(), code_.size()) == 0) {
            ++stats.hits;
            e.lastUse = ++clock_;
            uint64_t limbs[64];
            std::vector<uint64_t> many;
            uint64_t* dst = limbs;
            if (e.limbs > 64) {
                many.resize(e.limbs);
                dst = many.data();
            }
            // The limbs start right after the coded key, at any byte offset, so they are copied to
            // an aligned buffer before being read as 64-bit words.
            std::memcpy(dst, e.data.get() + e.keyBytes, sizeof(uint64_t) * e.limbs);
            found_.setLimbs(dst, e.limbs);
            return &found_;
        }
    }
    return nullptr;
}

void Cache::grow() {
    size_t n = buckets_.empty() ? 1024 : 2 * buckets_.size();
    buckets_.assign(n, nil);
    for (uint32_t i = 0; i < entries_.size(); ++i) {
        Entry& e = entries_[i];
        // A free slot must stay out of the chains, since insert will link it again.
        if (e.seq == 0) continue;
        uint32_t& head = buckets_[e.hash & (n - 1)];
        e.next = head;
        head = i;
    }
}

void Cache::insert(uint64_t hash, const uint32_t* key, uint32_t len, const BigCount& count) {
    ++stats.inserts;
    encode(key, len);
    const size_t cost = charge(code_.size(), count.limbCount());
    if (cost > maxBytes_) return;
    // Growing comes before the new slot is filled, as grow links every slot in use and the new
    // entry would be linked twice.
    if (live_ + 1 > buckets_.size()) grow();
    uint32_t idx;
    if (!free_.empty()) {
        idx = free_.back();
        free_.pop_back();
    } else {
        idx = static_cast<uint32_t>(entries_.size());
        entries_.emplace_back();
    }
    Entry& e = entries_[idx];
    e.hash = hash;
    e.seq = ++seq_;
    e.lastUse = ++clock_;
    e.keyBytes = static_cast<uint32_t>(code_.size());
    e.limbs = static_cast<uint32_t>(count.limbCount());
    e.data.reset(new uint8_t[code_.size() + sizeof(uint64_t) * count.limbCount()]);
    std::memcpy(e.data.get(), code_.data(), code_.size());
    if (count.limbCount() != 0) {
        std::memcpy(e.data.get() + code_.size(), count.limbData(), sizeof(uint64_t) * count.limbCount());
    }
    uint32_t& head = buckets_[hash & (buckets_.size() - 1)];
    e.next = head;
    head = idx;
    log_.push_back(LogItem{e.seq, idx});
    ++live_;
    bytes_ += cost;
    // The new entry has the latest use, so it is the last one eviction would reach.
    if (bytes_ > maxBytes_) evict();
    stats.peakBytes = std::max(stats.peakBytes, bytes_);
}

void Cache::remove(uint32_t idx) {
    Entry& e = entries_[idx];
    uint32_t* link = &buckets_[e.hash & (buckets_.size() - 1)];
    while (*link != idx) link = &entries_[*link].next;
    *link = e.next;
    bytes_ -= charge(e.keyBytes, e.limbs);
    e.seq = 0;
    e.data.reset();
    e.next = nil;
    free_.push_back(idx);
    --live_;
}

void Cache::eraseSince(uint64_t mark) {
    while (!log_.empty() && log_.back().seq > mark) {
        const LogItem it = log_.back();
        log_.pop_back();
        // A slot evicted since, or reused by a later insertion, no longer matches and is left
        // alone.
        if (entries_[it.idx].seq == it.seq) {
            remove(it.idx);
            ++stats.erased;
        }
    }
}

void Cache::evict() {
    ++stats.evictions;
    std::vector<std::pair<uint64_t, uint32_t>> byUse;
    byUse.reserve(live_);
    for (uint32_t i = 0; i < entries_.size(); ++i) {
        if (entries_[i].seq != 0) byUse.emplace_back(entries_[i].lastUse, i);
    }
    std::sort(byUse.begin(), byUse.end());
    const size_t target = maxBytes_ - maxBytes_ / 4;
    for (const auto& [use, i] : byUse) {
        if (bytes_ <= target) break;
        remove(i);
        ++stats.evicted;
    }
    // The log keeps only live entries, in insertion order.
    size_t j = 0;
    for (const LogItem& it : log_) {
        if (entries_[it.idx].seq == it.seq) log_[j++] = it;
    }
    log_.resize(j);
}

}  // namespace parvel::count
