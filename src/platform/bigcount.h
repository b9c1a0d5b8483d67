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

// A product of many counts, taken in an order that keeps it cheap.
//
// Multiplying a growing total by one small factor after another costs the
// total's length each time: the counts of a million independent parts
// would cost a million passes over a total of up to a million bits. Here
// the factors that fit in 64 bits are multiplied together first, the
// larger ones are kept as a few partial products, each more than twice as
// long as the next, and two are multiplied only when they are of similar
// length, where the transform product is fast; powers of two stay an
// exponent. The whole product costs a few products of its own length.
class BigProduct {
public:
    BigProduct() = default;

    void mul(uint64_t v);
    void mul(const BigCount& v);
    void mulPow2(uint64_t k) { pow2_ += zero_ ? 0 : k; }
    bool isZero() const { return zero_; }
    // The product so far; value() leaves it unchanged, take() leaves 1.
    BigCount value() const;
    BigCount take();

private:
    void push(BigCount v);

    bool zero_ = false;
    uint64_t small_ = 1;
    uint64_t pow2_ = 0;
    std::vector<BigCount> parts_;  // lengths decreasing, each more than twice the next
};

}  // namespace parvel
