#include "solver/clause_alloc.h"

#include <sys/mman.h>
#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <new>

#include "platform/error.h"

#if defined(__SANITIZE_ADDRESS__)
#define PARVEL_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define PARVEL_ASAN 1
#endif
#endif
#ifdef PARVEL_ASAN
#include <sanitizer/asan_interface.h>
#endif

namespace parvel::solver {
namespace {

// Under AddressSanitizer, slab memory is poisoned but for the records and
// views carved out of it: slabs come from mmap, which the sanitizer does
// not watch, so without this a stale reference to a deleted clause would
// read whatever now lies there unseen. A slab is poisoned whole when it is
// mapped, each record is unpoisoned when it is made and poisoned again
// when it is deleted, compaction poisons what it leaves behind, and a slab
// is unpoisoned before its pages go back to the system (whoever maps them
// next owns them). Records and slab tails are whole 8-byte units, the
// sanitizer's granule, so every word of them is covered.
void poison([[maybe_unused]] const void* p, [[maybe_unused]] size_t words) {
#ifdef PARVEL_ASAN
    ASAN_POISON_MEMORY_REGION(p, words * sizeof(uint32_t));
#endif
}
void unpoison([[maybe_unused]] const void* p, [[maybe_unused]] size_t words) {
#ifdef PARVEL_ASAN
    ASAN_UNPOISON_MEMORY_REGION(p, words * sizeof(uint32_t));
#endif
}

// Slab memory comes straight from the system and goes straight back: a
// freed slab must leave the process's footprint, which the general heap
// does not promise for blocks this large once it has recycled a few.
// Pages are only touched (and counted) as records fill them. A record too
// long for a slab gets a mapping of its own, kept as a slab of one record.
//
// Slabs are placed, while there is room, in one region of address space
// reserved once for the process, whose records are referred to by their
// offset from its start (clause.h): the cheapest references to follow. The
// region is cut into slots of one slab; reserving costs no memory, a slot
// is made accessible when a slab takes it and handed back to the system
// (pages and commitment) when the slab is freed. The region is the largest
// references can span when the address space is unlimited, and an eighth
// of the limit otherwise, so that it never takes much of a bounded
// process's room from the rest; slabs beyond it are mapped anywhere.
constexpr size_t slabBytes = nbLitsAlloc * sizeof(uint32_t);

struct Region {
    uint32_t* base = nullptr;
    size_t nbSlots = 0;
    size_t nextSlot = 0;            // slots from here on were never used
    std::vector<size_t> freeSlots;  // used before and given back

    Region() {
        size_t want = maxRegionWords / nbLitsAlloc;
        rlimit limit{};
        if (::getrlimit(RLIMIT_AS, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY) {
            want = std::min<size_t>(want, static_cast<size_t>(limit.rlim_cur) / 8 / slabBytes);
        }
        for (size_t n = want; n >= 1; n /= 2) {
            void* p = ::mmap(nullptr, n * slabBytes, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
            if (p != MAP_FAILED) {
                base = static_cast<uint32_t*>(p);
                nbSlots = n;
                break;
            }
        }
        clauseRegionBase = base;
        clauseRegionEnd = base + nbSlots * nbLitsAlloc;
    }

    // A slot made accessible, or null when the region is full.
    uint32_t* take() {
        size_t i = 0;
        if (!freeSlots.empty()) {
            i = freeSlots.back();
            freeSlots.pop_back();
        } else if (nextSlot < nbSlots) {
            i = nextSlot++;
        } else {
            return nullptr;
        }
        uint32_t* p = base + i * nbLitsAlloc;
        if (::mprotect(p, slabBytes, PROT_READ | PROT_WRITE) != 0) {
            freeSlots.push_back(i);
            return nullptr;
        }
        return p;
    }
    bool holds(const uint32_t* p) const { return p >= clauseRegionBase && p < clauseRegionEnd; }
    void give(uint32_t* p) {
        ::mmap(p, slabBytes, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE | MAP_FIXED, -1, 0);
        freeSlots.push_back(static_cast<size_t>(p - base) / nbLitsAlloc);
    }
};

// Pre (for everything on the region): the registry lock is held.
Region& region() {
    static Region* r = new Region();  // never destroyed, like the registry
    return *r;
}

struct Slab {
    uint32_t* words = nullptr;
    size_t nbWords = 0;
    // Live records, plus one while the slab is current and one once a
    // newLits view points into it: the slab is freed when this reaches 0.
    int64_t refs = 0;
    bool pinned = false;
    bool own = false;    // one record too long for a slab
    uint64_t owner = 0;  // serial number of the allocator that started it

    explicit Slab(size_t n) : nbWords(n) {
        if (n == nbLitsAlloc) words = region().take();
        if (words == nullptr) {
            void* p = ::mmap(nullptr, n * sizeof(uint32_t), PROT_READ | PROT_WRITE,
                             MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
            if (p == MAP_FAILED) throw std::bad_alloc();
            words = static_cast<uint32_t*>(p);
        }
        poison(words, nbWords);
    }
    ~Slab() {
        unpoison(words, nbWords);
        if (region().holds(words)) {
            region().give(words);
        } else {
            ::munmap(words, nbWords * sizeof(uint32_t));
        }
    }
    Slab(const Slab&) = delete;
    Slab& operator=(const Slab&) = delete;
};

// Every slab of the process, by id (0 is no slab), behind one lock. Ids
// are what clause references carry (clause.h), so they are reused once
// their slab is freed and never exceed maxSlabIds.
struct Registry {
    std::mutex mu;
    std::vector<std::unique_ptr<Slab>> slabs{1};
    std::vector<uint32_t> freeIds;
    // Storage of newLits requests longer than a slab, kept like the slabs
    // that views point into.
    std::vector<std::unique_ptr<Lit[]>> ownBlocks;

    Registry() { region(); }  // placed before any record exists

    // A new slab of `n` words, registered; throws bad_alloc when the
    // system or the ids run out.
    uint32_t newSlab(size_t n) {
        if (freeIds.empty() && slabs.size() >= maxSlabIds) throw std::bad_alloc();
        auto s = std::make_unique<Slab>(n);
        uint32_t id = 0;
        if (!freeIds.empty()) {
            id = freeIds.back();
            freeIds.pop_back();
        } else {
            id = static_cast<uint32_t>(slabs.size());
            slabs.emplace_back();
        }
        clauseSlabBase[id] = s->words;
        slabs[id] = std::move(s);
        return id;
    }
    void freeSlab(uint32_t id) {
        slabs[id].reset();
        clauseSlabBase[id] = nullptr;
        freeIds.push_back(id);
    }
    void dropRef(uint32_t id) {
        if (--slabs[id]->refs == 0) freeSlab(id);
    }
};

Registry& registry() {
    static Registry* r = new Registry();  // never destroyed: records may outlive static destructors
    return *r;
}

}  // namespace

uint32_t* clauseSlabBase[maxSlabIds] = {};
uint32_t* clauseRegionBase = nullptr;
uint32_t* clauseRegionEnd = nullptr;

namespace {
std::atomic<uint64_t> nextSerial{1};
}  // namespace

allocator::allocator() : serial_(nextSerial.fetch_add(1, std::memory_order_relaxed)) {}

allocator alloc;
allocator constraintAlloc;

void allocator::startSlab() {
    Registry& reg = registry();
    if (current_ != 0) reg.dropRef(current_);
    current_ = reg.newSlab(nbLitsAlloc);
    reg.slabs[current_]->refs = 1;
    reg.slabs[current_]->owner = serial_;
    // Ids are reused: drop those whose slab is gone or now someone else's
    // (or this very id, freed and taken again) before listing the new one.
    std::erase_if(mine_,
                  [&](uint32_t id) { return id == current_ || !reg.slabs[id] || reg.slabs[id]->owner != serial_; });
    mine_.push_back(current_);
    ptrFree_ = 0;
}

uint32_t* allocator::take(size_t words, uint32_t& slabId) {
    size_t at = (ptrFree_ + 1) & ~size_t{1};
    if (current_ == 0 || at + words > nbLitsAlloc) {
        startSlab();
        at = 0;
    }
    ptrFree_ = at + words;
    slabId = current_;
    return registry().slabs[current_]->words + at;
}

std::span<Lit> allocator::newLits(std::span<const Lit> lits) {
    const size_t n = lits.size();
    Registry& reg = registry();
    std::lock_guard lock(reg.mu);
    if (n > nbLitsAlloc) {
        // Longer than any slab: storage of its own.
        reg.ownBlocks.emplace_back(new Lit[n]);
        Lit* own = reg.ownBlocks.back().get();
        std::memcpy(own, lits.data(), n * sizeof(Lit));
        return {own, n};
    }
    if (current_ == 0 || ptrFree_ + n > nbLitsAlloc) startSlab();
    Slab& s = *reg.slabs[current_];
    if (!s.pinned) {
        s.pinned = true;
        ++s.refs;
    }
    Lit* at = reinterpret_cast<Lit*>(s.words + ptrFree_);
    unpoison(at, n);
    if (n > 0) std::memcpy(at, lits.data(), n * sizeof(Lit));
    ptrFree_ += n;
    return {at, n};
}

Clause* allocator::newRecord(uint32_t n, bool pb) {
    const size_t words = recordWords(n, pb);
    const size_t front = pb ? pbWords : 0;
    uint32_t* mem = nullptr;
    uint32_t id = 0;
    {
        Registry& reg = registry();
        std::lock_guard lock(reg.mu);
        if (words > nbLitsAlloc) {
            id = reg.newSlab(words);
            Slab& own = *reg.slabs[id];
            own.own = true;
            own.refs = 1;
            mem = own.words;
        } else {
            mem = take(words, id);
            ++reg.slabs[id]->refs;
        }
        unpoison(mem, words);
    }
    if (pb) {
        // Constructed before the header takes ownership of it.
        *reinterpret_cast<PBData**>(mem) = new PBData();
        id |= Clause::pbFlag;
    }
    return ::new (static_cast<void*>(mem + front)) Clause(n, id);
}

std::vector<Clause*> allocator::compactInPlace(const std::vector<Clause*>& records) {
    Registry& reg = registry();
    std::lock_guard lock(reg.mu);
    // Slab order, then address within a slab: the order records are slid in.
    std::vector<size_t> rank(reg.slabs.size(), SIZE_MAX);
    std::vector<uint32_t> live;
    for (const uint32_t id : mine_) {
        if (reg.slabs[id] && reg.slabs[id]->owner == serial_) {
            rank[id] = live.size();
            live.push_back(id);
        }
    }
    std::vector<size_t> order(records.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = i;
    auto key = [&](size_t i) {
        const Clause* c = records[i];
        return std::pair<size_t, uintptr_t>(rank[c->slabId()], reinterpret_cast<uintptr_t>(c));
    };
    auto before = [&](size_t a, size_t b) { return key(a) < key(b); };
    // The search keeps its store in allocation order: usually sorted already.
    if (!std::is_sorted(order.begin(), order.end(), before)) std::sort(order.begin(), order.end(), before);

    std::vector<Clause*> out(records.size(), nullptr);
    size_t at = 0;   // index in `live` of the slab being filled
    size_t pos = 0;  // free position in it, in words
    for (const size_t i : order) {
        Clause* c = records[i];
        const size_t words = recordWords(static_cast<uint32_t>(c->Len()));
        if (reg.slabs[c->slabId()]->own) {
            out[i] = c;  // a block of its own stays where it is
            continue;
        }
        if (pos + words > nbLitsAlloc) {
            poison(reg.slabs[live[at]]->words + pos, nbLitsAlloc - pos);
            ++at;
            pos = 0;
        }
        const uint32_t to = live[at];
        uint32_t* dst = reg.slabs[to]->words + pos;
        const uint32_t from = c->slabId();
        if (reinterpret_cast<uint32_t*>(c) != dst) {
            unpoison(dst, words);
            std::memmove(dst, c, words * sizeof(uint32_t));
        }
        Clause* moved = reinterpret_cast<Clause*>(dst);
        moved->slab_ = to;
        if (from != to) {
            ++reg.slabs[to]->refs;
            --reg.slabs[from]->refs;  // the slab stays registered until the end
        }
        out[i] = moved;
        pos += words;
    }

    // What lies beyond the cursor is free: the slab being filled becomes the
    // current one from the cursor on, its tail pages go back to the system,
    // and the later slabs, now empty, are freed.
    if (!live.empty()) {
        const uint32_t cur = live[at];
        if (current_ != cur) {
            ++reg.slabs[cur]->refs;
            if (current_ != 0 && reg.slabs[current_]) --reg.slabs[current_]->refs;
            current_ = cur;
        }
        ptrFree_ = pos;
        poison(reg.slabs[cur]->words + pos, nbLitsAlloc - pos);
        const size_t page = 4096 / sizeof(uint32_t);
        const size_t keep = (pos + page - 1) / page * page;
        if (keep < nbLitsAlloc) {
            ::madvise(reg.slabs[cur]->words + keep, (nbLitsAlloc - keep) * sizeof(uint32_t), MADV_DONTNEED);
        }
        for (size_t k = at + 1; k < live.size(); ++k) {
            if (reg.slabs[live[k]]->refs == 0) reg.freeSlab(live[k]);
        }
        for (size_t k = 0; k <= at; ++k) {
            if (reg.slabs[live[k]]->refs == 0) reg.freeSlab(live[k]);
        }
    }
    // A freed id may already serve another allocator's new slab: only ids
    // still registered as this allocator's own are kept.
    std::erase_if(mine_, [&](uint32_t id) { return !reg.slabs[id] || reg.slabs[id]->owner != serial_; });
    return out;
}

void allocator::retireCurrent() {
    Registry& reg = registry();
    std::lock_guard lock(reg.mu);
    if (current_ != 0) {
        reg.dropRef(current_);
        current_ = 0;
    }
}

void allocator::release(Clause* c) {
    const uint32_t id = c->slabId();
    const bool pb = c->isPB();
    const size_t words = recordWords(static_cast<uint32_t>(c->Len()), pb);
    const uint32_t* mem = reinterpret_cast<const uint32_t*>(c) - (pb ? pbWords : 0);
    c->~Clause();
    Registry& reg = registry();
    std::lock_guard lock(reg.mu);
    poison(mem, words);
    reg.dropRef(id);
}

size_t allocator::ptrFree() const {
    std::lock_guard lock(registry().mu);
    return ptrFree_;
}

const uint32_t* allocator::slabBase() const {
    Registry& reg = registry();
    std::lock_guard lock(reg.mu);
    return current_ == 0 ? nullptr : reg.slabs[current_]->words;
}

size_t allocator::nbLiveSlabs() {
    Registry& reg = registry();
    std::lock_guard lock(reg.mu);
    size_t n = 0;
    for (const auto& s : reg.slabs) n += s != nullptr && !s->own;
    return n;
}

}  // namespace parvel::solver
