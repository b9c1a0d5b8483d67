// The pairwise and grid encodings of exactly-one constraints.
//
// The grid has round(sqrt(n)) lines and ceil(sqrt(n)) columns, filled line
// by line: nbLines * nbCols >= n and no line or column is empty. The
// recursion shrinks a set of n to sets of about sqrt(n), so it is only a few
// levels deep however large the set.
#include "bf/unique.h"

#include <cmath>

namespace parvel::bf {
namespace {

struct Grid {
    uint64_t nbLines;
    uint64_t nbCols;
};

Grid gridFor(uint64_t n) {
    const double s = std::sqrt(static_cast<double>(n));
    return {static_cast<uint64_t>(s + 0.5), static_cast<uint64_t>(std::ceil(s))};
}

uint64_t satAdd(uint64_t a, uint64_t b) { return a > UINT64_MAX - b ? UINT64_MAX : a + b; }

uint64_t decimalDigits(uint64_t x) {
    uint64_t d = 1;
    while (x >= 10) x /= 10, ++d;
    return d;
}

}  // namespace

Formula Unique(const std::vector<std::string>& names) {
    std::vector<Formula> vars;
    vars.reserve(names.size());
    for (const std::string& name : names) vars.push_back(Var(name));
    return uniqueRec(vars);
}

Formula uniqueSmall(const std::vector<Formula>& vars) {
    std::vector<Formula> list;
    list.reserve(1 + vars.size() * (vars.size() - (vars.empty() ? 0 : 1)) / 2);
    list.push_back(Or(vars));
    for (size_t i = 0; i < vars.size(); ++i) {
        for (size_t j = i + 1; j < vars.size(); ++j) list.push_back(Or({Not(vars[i]), Not(vars[j])}));
    }
    return And(std::move(list));
}

Formula uniqueRec(const std::vector<Formula>& vars, std::vector<Formula>* definitions) {
    const size_t n = vars.size();
    if (n <= 4) return uniqueSmall(vars);
    const Grid g = gridFor(n);

    std::string fullName;
    for (size_t i = 0; i < n; ++i) {
        if (i > 0) fullName += '-';
        fullName += vars[i].name();
    }
    auto auxiliaries = [&](const char* prefix, uint64_t count) {
        std::vector<Formula> aux;
        aux.reserve(count);
        for (uint64_t k = 0; k < count; ++k) {
            std::string name = prefix + std::to_string(k) + "-";
            name += fullName;
            aux.push_back(Variable(Name(name), true));
        }
        return aux;
    };
    const std::vector<Formula> lines = auxiliaries("line-", g.nbLines);
    const std::vector<Formula> cols = auxiliaries("col-", g.nbCols);

    std::vector<std::vector<Formula>> lineMembers(g.nbLines), colMembers(g.nbCols);
    for (size_t i = 0; i < n; ++i) {
        lineMembers[i / g.nbCols].push_back(vars[i]);
        colMembers[i % g.nbCols].push_back(vars[i]);
    }

    std::vector<Formula> list;
    list.reserve(g.nbLines + g.nbCols + 2);
    for (uint64_t r = 0; r < g.nbLines; ++r) list.push_back(Eq(lines[r], Or(std::move(lineMembers[r]))));
    for (uint64_t c = 0; c < g.nbCols; ++c) list.push_back(Eq(cols[c], Or(std::move(colMembers[c]))));
    if (definitions) definitions->insert(definitions->end(), list.begin(), list.end());
    list.push_back(uniqueRec(lines, definitions));
    list.push_back(uniqueRec(cols, definitions));
    return And(std::move(list));
}

uint64_t uniqueNameBytes(uint64_t nbVars, uint64_t joinedSize) {
    if (nbVars <= 4) return 0;
    const Grid g = gridFor(nbVars);
    // One level's auxiliaries: their total size, and the size of their own
    // names joined, which the next level repeats in each of its names.
    auto level = [&](uint64_t prefixSize, uint64_t count, uint64_t& joined) {
        uint64_t total = 0;
        for (uint64_t k = 0; k < count; ++k) {
            total = satAdd(total, satAdd(prefixSize + decimalDigits(k) + 1, joinedSize));
        }
        joined = satAdd(total, count - 1);
        return total;
    };
    uint64_t joinedLines = 0, joinedCols = 0;
    uint64_t total = level(5, g.nbLines, joinedLines);  // "line-"
    total = satAdd(total, level(4, g.nbCols, joinedCols));  // "col-"
    total = satAdd(total, uniqueNameBytes(g.nbLines, joinedLines));
    return satAdd(total, uniqueNameBytes(g.nbCols, joinedCols));
}

}  // namespace parvel::bf
