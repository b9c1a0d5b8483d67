#include "solver/clause.h"

#include <algorithm>
#include <numeric>

#include "platform/error.h"

namespace parvel::solver {
namespace {

// Low bits of lbdValue for a constraint of degree `card`: card - 1, capped
// so that it never reaches the flag bits.
uint32_t lowBitsFor(int64_t card) {
    const int64_t low = card - 1;
    return low > static_cast<int64_t>(lowMask) ? lowMask : static_cast<uint32_t>(low);
}

}  // namespace

std::unique_ptr<Clause> Clause::NewClause(std::vector<Lit> lits) {
    std::unique_ptr<Clause> c(new Clause());
    c->own_ = std::move(lits);
    c->lits_ = c->own_.data();
    c->size_ = static_cast<uint32_t>(c->own_.size());
    return c;
}

std::unique_ptr<Clause> Clause::NewLearnedClause(std::span<Lit> lits) {
    std::unique_ptr<Clause> c(new Clause());
    c->lits_ = lits.data();
    c->size_ = static_cast<uint32_t>(lits.size());
    c->lbdValue = learnedMask;
    return c;
}

std::unique_ptr<Clause> Clause::NewLearnedClause(std::vector<Lit> lits) {
    auto c = NewClause(std::move(lits));
    c->lbdValue = learnedMask;
    return c;
}

std::unique_ptr<Clause> Clause::NewPBClause(std::vector<Lit> lits, std::vector<int64_t> weights,
                                            int64_t card) {
    if (card <= 0) fatal("Invalid cardinality value");
    if (!weights.empty()) {
        if (weights.size() != lits.size()) fatal("not as many lits as weights");
        // Sort the two vectors together by non-increasing weight.
        std::vector<uint32_t> order(lits.size());
        std::iota(order.begin(), order.end(), 0u);
        std::sort(order.begin(), order.end(),
                  [&](uint32_t a, uint32_t b) { return weights[a] > weights[b]; });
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
    auto c = NewClause(std::move(lits));
    c->pbData = std::make_unique<PBData>();
    c->pbData->watched.assign(weights.size(), 0);
    c->pbData->weights = std::move(weights);
    c->pbData->degree = card;
    c->lbdValue = lowBitsFor(card);
    return c;
}

int64_t Clause::WeightSum() const {
    if (!pbData) return Len();
    int64_t sum = 0;
    for (uint32_t i = 0; i < size_; ++i) sum += pbData->weights[i];
    return sum;
}

void Clause::removeLit(int i) {
    const uint32_t last = size_ - 1;
    lits_[i] = lits_[last];
    --size_;
    if (pbData) {
        pbData->weights[i] = pbData->weights[last];
        pbData->weights.resize(size_);
    }
}

void Clause::updateCardinality(int64_t add) {
    if (lbdValue & learnedMask) return;
    if (pbData) {
        pbData->degree = std::max<int64_t>(1, pbData->degree + add);
        lbdValue = (lbdValue & bothMasks) | lowBitsFor(pbData->degree);
        return;
    }
    const int64_t low = static_cast<int64_t>(lbdValue & lowMask) + add;
    lbdValue = (lbdValue & bothMasks) | lowBitsFor(std::max<int64_t>(1, low + 1));
}

void Clause::Shrink(int n) {
    size_ = static_cast<uint32_t>(n);
    if (pbData) {
        pbData->weights.resize(size_);
        pbData->watched.resize(size_);
    }
}

std::string Clause::CNF() const {
    std::string out;
    for (uint32_t i = 0; i < size_; ++i) {
        out += std::to_string(lits_[i].Int());
        out += ' ';
    }
    out += '0';
    return out;
}

}  // namespace parvel::solver
