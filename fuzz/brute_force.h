// What the fuzz targets that check answers by brute force share: the
// input bytes read one at a time, constraints over at most 32 variables as
// rows of weighted DIMACS literals with a degree, and their evaluation
// under an assignment given as bits (bit v-1 the value of variable v).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace parvel::fuzzing {

// The input, one byte at a time; zeros once it is used up.
struct Bytes {
    const uint8_t* p;
    size_t n;
    uint8_t next() {
        if (n == 0) return 0;
        --n;
        return *p++;
    }
    bool done() const { return n == 0; }
};

// sum of weights[i] over the true lits[i] >= degree; a clause is a row of
// weights 1 and degree 1.
struct Row {
    std::vector<int> lits;
    std::vector<int64_t> weights;
    int64_t degree;
};

// A literal over variables 1..n from one byte: the high bit its sign.
inline int readLit(Bytes& b, int n) {
    const uint8_t x = b.next();
    return (1 + x % n) * (x & 0x80 ? -1 : 1);
}

inline bool litTrue(int x, uint32_t bits) {
    const bool v = ((bits >> (std::abs(x) - 1)) & 1) != 0;
    return v == (x > 0);
}

inline bool holds(const std::vector<Row>& rows, uint32_t bits) {
    for (const Row& r : rows) {
        int64_t sum = 0;
        for (size_t i = 0; i < r.lits.size(); ++i) {
            if (litTrue(r.lits[i], bits)) sum += r.weights[i];
        }
        if (sum < r.degree) return false;
    }
    return true;
}

// A model as bits: entry i the value of variable i+1.
inline uint32_t bitsOf(const std::vector<bool>& model) {
    uint32_t bits = 0;
    for (size_t i = 0; i < model.size(); ++i) bits |= uint32_t{model[i]} << i;
    return bits;
}

}  // namespace parvel::fuzzing
