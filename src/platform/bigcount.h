// An exact unsigned counter of any size, for model counts.
//
// A model that leaves k variables free stands for 2^k models, and k can be
// in the thousands; totals are kept exactly as little-endian 64-bit limbs
// and printed in decimal. Adding 2^k touches only the limbs from k/64 up to
// where the carry stops, so counting a model costs O(1) amortised however
// large the count has grown.
//
// A component counter multiplies the counts of independent parts and adds
// the counts of the two branches of a decision, so products and shifts are
// here too. Nothing wraps: every operation is exact at any size.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace parvel {

class BigCount {
public:
    BigCount() = default;
    explicit BigCount(uint64_t v) {
        if (v) limbs_.push_back(v);
    }

    // Adds 2^k.
    void addPow2(uint64_t k);
    void add(uint64_t v);
    void add(const BigCount& other);
    void inc() { add(1); }
    // Multiplies by 2^k.
    void mulPow2(uint64_t k);
    void mul(uint64_t v);
    void mul(const BigCount& other);
    void setZero() { limbs_.clear(); }

    bool isZero() const { return limbs_.empty(); }
    bool isOne() const { return limbs_.size() == 1 && limbs_[0] == 1; }
    // Number of 64-bit limbs held: what the value costs in memory.
    size_t limbCount() const { return limbs_.size(); }
    // The limbs, least significant first, and the value they make (for
    // compact storage).
    const uint64_t* limbData() const { return limbs_.data(); }
    void setLimbs(const uint64_t* limbs, size_t n);
    // The value when it fits in a signed 64-bit integer, else INT64_MAX.
    int64_t saturatedInt64() const;
    // Decimal text without sign or leading zeros ("0" for zero).
    std::string String() const;

    friend bool operator==(const BigCount& a, const BigCount& b) { return a.limbs_ == b.limbs_; }
    // Orders by value.
    friend bool operator<(const BigCount& a, const BigCount& b);

private:
    // Adds v at limb position `at`, carrying upward.
    void addAt(size_t at, uint64_t v);

    std::vector<uint64_t> limbs_;  // no trailing zero limb
};

}  // namespace parvel
