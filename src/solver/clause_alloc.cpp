#include "solver/clause_alloc.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstring>
#include <new>

#include "platform/error.h"

namespace parvel::solver {
namespace {

// Slab memory comes straight from the system and goes straight back: a
// freed slab must leave the process's footprint, which the general heap
// does not promise for blocks this large once it has recycled a few.
// Pages are only touched (and counted) as records fill them.
struct SlabMemory {
    void operator()(uint32_t* p) const { ::munmap(p, nbLitsAlloc * sizeof(uint32_t)); }
};

uint32_t* mapSlab() {
    void* p = ::mmap(nullptr, nbLitsAlloc * sizeof(uint32_t), PROT_READ | PROT_WRITE,
                     MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (p == MAP_FAILED) throw std::bad_alloc();
    return static_cast<uint32_t*>(p);
}

struct Slab {
    std::unique_ptr<uint32_t, SlabMemory> words;
    // Live records, plus one while the slab is current and one once a
    // newLits view points into it: the slab is freed when this reaches 0.
    int64_t refs = 0;
    bool pinned = false;
};

// Every slab of the process, by id (0 is no slab), behind one lock.
struct Registry {
    std::mutex mu;
    std::vector<std::unique_ptr<Slab>> slabs{1};
    // Storage of newLits requests longer than a slab, kept like the slabs
    // that views point into.
    std::vector<std::unique_ptr<Lit[]>> ownBlocks;

    void dropRef(uint32_t id) {
        if (--slabs[id]->refs == 0) slabs[id].reset();
    }
};

Registry& registry() {
    static Registry* r = new Registry();  // never destroyed: records may outlive static destructors
    return *r;
}

}  // namespace

allocator alloc;
allocator constraintAlloc;

void allocator::startSlab() {
    Registry& reg = registry();
    if (current_ != 0) reg.dropRef(current_);
    auto s = std::make_unique<Slab>();
    s->words.reset(mapSlab());
    s->refs = 1;
    reg.slabs.push_back(std::move(s));
    current_ = static_cast<uint32_t>(reg.slabs.size() - 1);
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
    return registry().slabs[current_]->words.get() + at;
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
    Lit* at = reinterpret_cast<Lit*>(s.words.get() + ptrFree_);
    if (n > 0) std::memcpy(at, lits.data(), n * sizeof(Lit));
    ptrFree_ += n;
    return {at, n};
}

Clause* allocator::newRecord(uint32_t n, bool pb) {
    const size_t words = recordWords(n, pb);
    const size_t front = pb ? pbWords : 0;
    uint32_t* mem = nullptr;
    uint32_t id = 0;
    if (words > nbLitsAlloc) {
        mem = static_cast<uint32_t*>(::operator new(words * sizeof(uint32_t)));
    } else {
        Registry& reg = registry();
        std::lock_guard lock(reg.mu);
        mem = take(words, id);
        ++reg.slabs[id]->refs;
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
        if (reg.slabs[id]) {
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
    std::sort(order.begin(), order.end(), [&](size_t a, size_t b) { return key(a) < key(b); });

    std::vector<Clause*> out(records.size(), nullptr);
    size_t at = 0;   // index in `live` of the slab being filled
    size_t pos = 0;  // free position in it, in words
    for (const size_t i : order) {
        Clause* c = records[i];
        const size_t words = recordWords(static_cast<uint32_t>(c->Len()));
        if (c->slabId() == 0) {
            out[i] = c;  // a block of its own stays where it is
            continue;
        }
        if (pos + words > nbLitsAlloc) {
            ++at;
            pos = 0;
        }
        const uint32_t to = live[at];
        uint32_t* dst = reg.slabs[to]->words.get() + pos;
        const uint32_t from = c->slabId();
        if (reinterpret_cast<uint32_t*>(c) != dst) std::memmove(dst, c, words * sizeof(uint32_t));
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
        const size_t page = 4096 / sizeof(uint32_t);
        const size_t keep = (pos + page - 1) / page * page;
        if (keep < nbLitsAlloc) {
            ::madvise(reg.slabs[cur]->words.get() + keep, (nbLitsAlloc - keep) * sizeof(uint32_t), MADV_DONTNEED);
        }
        for (size_t k = at + 1; k < live.size(); ++k) {
            if (reg.slabs[live[k]]->refs == 0) reg.slabs[live[k]].reset();
        }
        for (size_t k = 0; k <= at; ++k) {
            if (reg.slabs[live[k]]->refs == 0) reg.slabs[live[k]].reset();
        }
    }
    std::erase_if(mine_, [&](uint32_t id) { return !reg.slabs[id]; });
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
    void* block = c->isPB() ? static_cast<void*>(c->pbSlot()) : static_cast<void*>(c);
    c->~Clause();
    if (id == 0) {
        ::operator delete(block);
        return;
    }
    Registry& reg = registry();
    std::lock_guard lock(reg.mu);
    reg.dropRef(id);
}

size_t allocator::ptrFree() const {
    std::lock_guard lock(registry().mu);
    return ptrFree_;
}

const uint32_t* allocator::slabBase() const {
    Registry& reg = registry();
    std::lock_guard lock(reg.mu);
    return current_ == 0 ? nullptr : reg.slabs[current_]->words.get();
}

size_t allocator::nbLiveSlabs() {
    Registry& reg = registry();
    std::lock_guard lock(reg.mu);
    size_t n = 0;
    for (const auto& s : reg.slabs) n += s != nullptr;
    return n;
}

}  // namespace parvel::solver
