#include "solver/clause_alloc.h"

#include <cstring>
#include <new>

#include "platform/error.h"

namespace parvel::solver {

allocator alloc;

allocator::~allocator() = default;

void allocator::startSlab() {
    if (current_ != 0) dropRef(current_);
    auto s = std::make_unique<Slab>();
    // Default-initialised: the pages are only touched as records fill them.
    s->words.reset(new uint32_t[nbLitsAlloc]);
    s->records = 1;  // the current slab is never freed
    slabs_.push_back(std::move(s));
    current_ = static_cast<uint32_t>(slabs_.size() - 1);
    ptrFree_ = 0;
}

void allocator::dropRef(uint32_t id) {
    Slab* s = slabs_[id].get();
    if (--s->records == 0) slabs_[id].reset();
}

uint32_t* allocator::take(size_t words, uint32_t& slabId) {
    size_t at = (ptrFree_ + 1) & ~size_t{1};
    if (current_ == 0 || at + words > nbLitsAlloc) {
        startSlab();
        at = 0;
    }
    ptrFree_ = at + words;
    slabId = current_;
    return slabs_[current_]->words.get() + at;
}

std::span<Lit> allocator::newLits(std::span<const Lit> lits) {
    std::lock_guard lock(mu_);
    const size_t n = lits.size();
    if (n > nbLitsAlloc) {
        // Longer than any slab: storage of its own, kept for the process
        // like the slabs that views point into.
        auto* own = new Lit[n];
        std::memcpy(own, lits.data(), n * sizeof(Lit));
        return {own, n};
    }
    if (current_ == 0 || ptrFree_ + n > nbLitsAlloc) startSlab();
    Slab& s = *slabs_[current_];
    if (!s.pinned) {
        s.pinned = true;
        ++s.records;
    }
    Lit* at = reinterpret_cast<Lit*>(s.words.get() + ptrFree_);
    if (n > 0) std::memcpy(at, lits.data(), n * sizeof(Lit));
    ptrFree_ += n;
    return {at, n};
}

Clause* allocator::newRecord(uint32_t n) {
    const size_t words = recordWords(n);
    if (words > nbLitsAlloc) {
        void* mem = ::operator new(sizeof(Clause) + size_t{n} * sizeof(Lit));
        return ::new (mem) Clause(n, 0);
    }
    std::lock_guard lock(mu_);
    uint32_t id = 0;
    uint32_t* mem = take(words, id);
    ++slabs_[id]->records;
    return ::new (static_cast<void*>(mem)) Clause(n, id);
}

Clause* allocator::relocate(Clause* c) {
    const auto n = static_cast<uint32_t>(c->Len());
    Clause* fresh = newRecord(n);
    std::memcpy(fresh->litData(), c->litData(), size_t{n} * sizeof(Lit));
    fresh->lbdValue = c->lbdValue;
    fresh->activity = c->activity;
    fresh->pbData = std::move(c->pbData);
    delete c;
    return fresh;
}

void allocator::retireCurrent() {
    std::lock_guard lock(mu_);
    if (current_ != 0) {
        dropRef(current_);
        current_ = 0;
    }
}

void allocator::release(Clause* c) {
    const uint32_t id = c->slab_;
    c->~Clause();
    if (id == 0) {
        ::operator delete(static_cast<void*>(c));
        return;
    }
    std::lock_guard lock(mu_);
    dropRef(id);
}

size_t allocator::ptrFree() const {
    std::lock_guard lock(mu_);
    return ptrFree_;
}

const uint32_t* allocator::slabBase() const {
    std::lock_guard lock(mu_);
    return current_ == 0 ? nullptr : slabs_[current_]->words.get();
}

size_t allocator::nbLiveSlabs() const {
    std::lock_guard lock(mu_);
    size_t n = 0;
    for (const auto& s : slabs_) n += s != nullptr;
    return n;
}

}  // namespace parvel::solver
