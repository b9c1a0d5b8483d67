// Small formulas for the counter's tests: rows of DIMACS literals with
// weights, a truth-table oracle, and a random generator.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <random>
#include <vector>

#include "count/formula.h"

namespace parvel::count::testing {

// sum weights[i] * lits[i] >= degree over DIMACS literals; a clause has
// every weight 1 and degree 1. Weights may be of any sign.
struct Row {
    std::vector<int> lits;
    std::vector<int64_t> weights;
    int64_t degree = 1;
};

inline Row clause(std::vector<int> lits) {
    Row r;
    r.weights.assign(lits.size(), 1);
    r.lits = std::move(lits);
    return r;
}

inline Lit lit(int d) { return solver::IntToLit(d); }

inline Formula build(int nbVars, const std::vector<Row>& rows) {
    Formula f(nbVars);
    for (const Row& r : rows) {
        std::vector<Lit> ls;
        for (int d : r.lits) ls.push_back(lit(d));
        bool plain = r.degree == 1;
        for (int64_t w : r.weights) plain = plain && w == 1;
        if (plain) {
            f.addClause(ls);
        } else {
            f.addPB(ls, r.weights, r.degree);
        }
    }
    return f;
}

inline bool holds(const Row& r, uint64_t bits) {
    int64_t sum = 0;
    for (size_t i = 0; i < r.lits.size(); ++i) {
        const bool v = ((bits >> (std::abs(r.lits[i]) - 1)) & 1) != 0;
        if (v == (r.lits[i] > 0)) sum += r.weights[i];
    }
    return sum >= r.degree;
}

// The number of assignments of nbVars (at most 24) variables meeting every row.
inline uint64_t bruteForce(int nbVars, const std::vector<Row>& rows) {
    uint64_t n = 0;
    for (uint64_t bits = 0; bits < (uint64_t{1} << nbVars); ++bits) {
        bool ok = true;
        for (const Row& r : rows) {
            if (!holds(r, bits)) {
                ok = false;
                break;
            }
        }
        n += ok ? 1 : 0;
    }
    return n;
}

inline int randomLit(std::mt19937& rng, int nbVars) {
    const int v = 1 + static_cast<int>(rng() % static_cast<unsigned>(nbVars));
    return rng() % 2 ? v : -v;
}

// Clauses of 1 to 4 literals (repeats and complementary pairs allowed), and
// with `pb` also cardinality and weighted rows with weights of both signs.
inline std::vector<Row> randomRows(std::mt19937& rng, int nbVars, int nbRows, bool pb) {
    std::vector<Row> rows;
    for (int i = 0; i < nbRows; ++i) {
        const int len = 1 + static_cast<int>(rng() % 4) + (pb ? static_cast<int>(rng() % 3) : 0);
        std::vector<int> ls;
        for (int k = 0; k < len; ++k) ls.push_back(randomLit(rng, nbVars));
        const unsigned kind = pb ? rng() % 3 : 0;
        if (kind == 0) {
            rows.push_back(clause(ls));
        } else if (kind == 1) {
            Row r;
            r.lits = ls;
            r.weights.assign(ls.size(), 1);
            r.degree = 1 + static_cast<int64_t>(rng() % ls.size());
            rows.push_back(r);
        } else {
            Row r;
            r.lits = ls;
            int64_t pos = 0;
            for (size_t k = 0; k < ls.size(); ++k) {
                const int64_t w = static_cast<int64_t>(rng() % 9) - 2;
                r.weights.push_back(w);
                if (w > 0) pos += w;
            }
            r.degree = static_cast<int64_t>(rng() % static_cast<unsigned>(pos + 2)) - 1;
            rows.push_back(r);
        }
    }
    return rows;
}

}  // namespace parvel::count::testing
