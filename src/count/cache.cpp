#include "count/cache.h"

#include <algorithm>
#include <cstring>

namespace parvel::count {

size_t Cache::charge(const Entry& e) const {
    // The record, its slot in the log and the hash table, and the two heap
    // blocks with their allocator overhead.
    constexpr size_t fixed = sizeof(Entry) + sizeof(LogItem) + 2 * sizeof(uint32_t) + 2 * 16;
    return fixed + sizeof(uint32_t) * e.len + sizeof(uint64_t) * e.count.limbCount();
}

const BigCount* Cache::find(uint64_t hash, const uint32_t* key, uint32_t len) {
    ++stats.lookups;
    if (buckets_.empty()) return nullptr;
    for (uint32_t i = buckets_[hash & (buckets_.size() - 1)]; i != nil; i = entries_[i].next) {
        Entry& e = entries_[i];
        if (e.hash == hash && e.len == len && std::memcmp(e.key.get(), key, sizeof(uint32_t) * len) == 0) {
            ++stats.hits;
            e.lastUse = ++clock_;
            return &e.count;
        }
    }
    return nullptr;
}

void Cache::grow() {
    size_t n = buckets_.empty() ? 1024 : 2 * buckets_.size();
    buckets_.assign(n, nil);
    for (uint32_t i = 0; i < entries_.size(); ++i) {
        Entry& e = entries_[i];
        if (e.seq == 0) continue;
        uint32_t& head = buckets_[e.hash & (n - 1)];
        e.next = head;
        head = i;
    }
}

void Cache::insert(uint64_t hash, const uint32_t* key, uint32_t len, const BigCount& count) {
    ++stats.inserts;
    Entry probe;
    probe.len = len;
    probe.count = count;
    if (charge(probe) > maxBytes_) return;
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
    e.len = len;
    e.key.reset(new uint32_t[len]);
    std::memcpy(e.key.get(), key, sizeof(uint32_t) * len);
    e.count = count;
    uint32_t& head = buckets_[hash & (buckets_.size() - 1)];
    e.next = head;
    head = idx;
    log_.push_back(LogItem{e.seq, idx});
    ++live_;
    bytes_ += charge(e);
    if (bytes_ > maxBytes_) evict();
    stats.peakBytes = std::max(stats.peakBytes, bytes_);
}

void Cache::remove(uint32_t idx) {
    Entry& e = entries_[idx];
    uint32_t* link = &buckets_[e.hash & (buckets_.size() - 1)];
    while (*link != idx) link = &entries_[*link].next;
    *link = e.next;
    bytes_ -= charge(e);
    e.seq = 0;
    e.key.reset();
    e.count = BigCount();
    e.next = nil;
    free_.push_back(idx);
    --live_;
}

void Cache::eraseSince(uint64_t mark) {
    while (!log_.empty() && log_.back().seq > mark) {
        const LogItem it = log_.back();
        log_.pop_back();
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
