// An exact unsigned counter of any size, for model counts.
//
// A model that leaves k variables free stands for 2^k models, and k can be
// in the thousands; totals are kept exactly as little-endian 64-bit limbs
// and printed in decimal. Adding 2^k touches only the limbs from k/64 up to
// where the carry stops, so counting a model costs O(1) amortised however
// large the count has grown.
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

    // The value when it fits in a signed 64-bit integer, else INT64_MAX.
    int64_t saturatedInt64() const;
    // Decimal text without sign or leading zeros ("0" for zero).
    std::string String() const;

    friend bool operator==(const BigCount& a, const BigCount& b) { return a.limbs_ == b.limbs_; }

private:
    // Adds v at limb position `at`, carrying upward.
    void addAt(size_t at, uint64_t v);

    std::vector<uint64_t> limbs_;  // no trailing zero limb
};

}  // namespace parvel
