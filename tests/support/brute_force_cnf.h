// Brute force over clauses of DIMACS literals, the oracle of the tests on
// small problems: every assignment of variables 1..nbVars is tried, bit
// v-1 of the assignment the value of variable v. Fewer than 64 variables.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <vector>

namespace parvel::bruteforce {

template <class L>
bool litTrue(L lit, uint64_t bits) {
    return (((bits >> (std::abs(lit) - 1)) & 1) != 0) == (lit > 0);
}

template <class L>
bool clausesHold(const std::vector<std::vector<L>>& clauses, uint64_t bits) {
    for (const auto& c : clauses) {
        bool sat = false;
        for (const L lit : c) sat = sat || litTrue(lit, bits);
        if (!sat) return false;
    }
    return true;
}

template <class L>
int64_t countModels(int nbVars, const std::vector<std::vector<L>>& clauses) {
    int64_t n = 0;
    for (uint64_t bits = 0; bits < (uint64_t{1} << nbVars); ++bits) n += clausesHold(clauses, bits) ? 1 : 0;
    return n;
}

template <class L>
bool satisfiable(int nbVars, const std::vector<std::vector<L>>& clauses) {
    for (uint64_t bits = 0; bits < (uint64_t{1} << nbVars); ++bits) {
        if (clausesHold(clauses, bits)) return true;
    }
    return false;
}

}  // namespace parvel::bruteforce
