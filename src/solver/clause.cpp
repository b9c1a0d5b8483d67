/*
 * Builds constraint records and edits them in place. The factories go through recordOver, which
 * takes a block from constraintAlloc and copies the literals in behind the header; NewPBClause
 * then fills the side data and the summary bits. Dropping literals shortens the record within its
 * block and keeps the weights parallel.
 */
#include "solver/clause.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <numeric>

#include "platform/checked.h"
#include "platform/error.h"
#include "solver/clause_alloc.h"

namespace parvel::solver {
namespace {

// Low bits of lbdValue for a constraint of degree `card`: card - 1, capped
// so that it never reaches the flag bits.
uint32_t lowBitsFor(int64_t card) {
    const int64_t low = card - 1;
    return low > static_cast<int64_t>(lowMask) ? lowMask : static_cast<uint32_t>(low);
}

ClausePtr recordOver(std::span<const Lit> lits, bool pb = false) {
    Clause* c = constraintAlloc.newRecord(static_cast<uint32_t>(lits.size()), pb);
    if (!lits.empty()) std::memcpy(c->litData(), lits.data(), lits.size() * sizeof(Lit));
    return ClausePtr(c);
}

}  // namespace

// A destroying delete, because release must read the slab id and length from the header before it
// runs the destructor.
void Clause::operator delete(Clause* c, std::destroying_delete_t) { allocator::release(c); }

ClausePtr Clause::NewClause(std::vector<Lit> lits) { return recordOver(lits); }

ClausePtr Clause::NewLearnedClause(std::span<const Lit> lits) {
    ClausePtr c = recordOver(lits);
    c->lbdValue = learnedMask;
    return c;
}

ClausePtr Clause::NewPBClause(std::vector<Lit> lits, std::vector<int64_t> weights, int64_t card) {
    if (card <= 0) fatal("Invalid cardinality value");
    if (!weights.empty()) {
        if (weights.size() != lits.size()) fatal("not as many lits as weights");
        // Sort the two vectors together by non-increasing weight.
        std::vector<uint32_t> order(lits.size());
        std::iota(order.begin(), order.end(), 0u);
        // Sorting indices lets both vectors take the same permutation: weights 1, 3, 2 give order
        // 1, 2, 0. Equal weights may land in any order.
        std::sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) { return weights[a] > weights[b]; });
        std::vector<Lit> sl(lits.size());
        std::vector<int64_t> sw(lits.size());
        for (size_t i = 0; i < order.size(); ++i) {
            sl[i] = lits[order[i]];
            sw[i] = weights[order[i]];
        }
        lits = std::move(sl);
        weights = std::move(sw);
    } else {
        weights.assign(lits.size(), 1);
    }
    ClausePtr c = recordOver(lits, true);
    PBData* pb = c->pbData();
    // Must come before the next line, which moves weights away.
    pb->watched.assign(weights.size(), 0);
    pb->weights = std::move(weights);
    pb->degree = card;
    c->lbdValue = lowBitsFor(card);
    return c;
}

int64_t Clause::WeightSum() const {
    if (!isPB()) return Len();
    int64_t sum = 0;
    for (uint32_t i = 0; i < size_; ++i) {
        sum = addOrAbort(sum, pbData()->weights[i], "sum of weights overflows 64 bits");
    }
    return sum;
}

void Clause::removeLit(int i) {
    // Needs at least one literal, or this wraps. Order is not kept: weights 5, 3, 2 with i = 0
    // become 2, 3.
    const uint32_t last = size_ - 1;
    data()[i] = data()[last];
    --size_;
    if (isPB()) {
        PBData* pb = pbData();
        pb->weights[i] = pb->weights[last];
        pb->weights.resize(size_);
    }
}

void Clause::updateCardinality(int64_t add) {
    if (isPB() && !(lbdValue & learnedMask)) {
        PBData* pb = pbData();
        // Clamped before the low bits are derived from it: degree 3 with add -5 becomes 1, so the
        // low bits become 0.
        pb->degree = std::max<int64_t>(1, addSaturated(pb->degree, add));
        lbdValue = (lbdValue & bothMasks) | lowBitsFor(pb->degree);
        return;
    }
    // 32-bit unsigned arithmetic on the whole word, as the flags and the
    // low bits share it: a cardinality that would drop below 1 becomes 1.
    if (add < 0 && static_cast<uint64_t>(-add) > lbdValue) {
        lbdValue = 0;
    } else {
        // A negative add wraps modulo 2^32 and so subtracts: 2 (cardinality 3) with add -2 becomes
        // 0 (cardinality 1).
        lbdValue += static_cast<uint32_t>(add);
    }
}

// n must not exceed the current length, since the block is sized once. Unlike removeLit, this
// keeps the order of what remains.
void Clause::Shrink(int n) {
    size_ = static_cast<uint32_t>(n);
    if (isPB()) {
        pbData()->weights.resize(size_);
        pbData()->watched.resize(size_);
    }
}

void Clause::appendCNF(std::string& out) const {
    char buf[16];
    for (uint32_t i = 0; i < size_; ++i) {
        auto r = std::to_chars(buf, buf + sizeof buf, data()[i].Int());
        // to_chars writes no terminating zero, so r.ptr marks the end of the digits.
        out.append(buf, r.ptr);
        out += ' ';
    }
    out += '0';
}

std::string Clause::CNF() const {
    std::string out;
    appendCNF(out);
    return out;
}

}  // namespace parvel::solver
