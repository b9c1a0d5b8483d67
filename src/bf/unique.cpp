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

// Both counts are at least 2, since grids are only built for five variables or more.
struct Grid {
    uint64_t nbLines;
    uint64_t nbCols;
};

// For n = 5 the root is about 2.24, giving 2 lines of 3 columns; for n = 7 it is about 2.65,
// giving 3 by 3.
Grid gridFor(uint64_t n) {
    const double s = std::sqrt(static_cast<double>(n));
    return {static_cast<uint64_t>(s + 0.5), static_cast<uint64_t>(std::ceil(s))};
}

// The test runs before the addition, because an unsigned sum would wrap and make a huge size look
// small.
uint64_t satAdd(uint64_t a, uint64_t b) { return a > UINT64_MAX - b ? UINT64_MAX : a + b; }

// Counting starts at 1 so that 0 has one digit, as std::to_string writes it.
uint64_t decimalDigits(uint64_t x) {
    uint64_t d = 1;
    while (x >= 10) x /= 10, ++d;
    return d;
}

// The names of vars joined by "-".
std::string joinedNames(const std::vector<Formula>& vars) {
    std::string out;
    for (size_t i = 0; i < vars.size(); ++i) {
        if (i > 0) out += '-';
        out += vars[i].name();
    }
    return out;
}

// "line-R-BASE" for each line, then "col-C-BASE" for each column.
std::vector<Name> auxiliaryNames(std::string_view base, uint64_t nbLines, uint64_t nbCols) {
    std::vector<Name> out;
    out.reserve(nbLines + nbCols);
    std::string name;
    for (uint64_t r = 0; r < nbLines; ++r) {
        name = "line-" + std::to_string(r) + "-";
        name += base;
        out.emplace_back(name);
    }
    for (uint64_t c = 0; c < nbCols; ++c) {
        name = "col-" + std::to_string(c) + "-";
        name += base;
        out.emplace_back(name);
    }
    return out;
}

// sizeof counts the terminating null, hence the - 1.
constexpr size_t lineZeroPrefix = sizeof("line-0-") - 1;

}  // namespace

// Hashes name texts, not identities, because MembersEqual accepts equal texts with different
// identities and equal keys must hash alike.
size_t SetNames::MembersHash::operator()(const std::vector<Formula>& vars) const {
    size_t h = vars.size();
    for (const Formula& v : vars) {
        h = h * 0x100000001b3u ^ std::hash<std::string_view>{}(v.name());
        h = h * 0x100000001b3u ^ (v.dummy() ? 1u : 0u);
    }
    return h;
}

// Order matters, and a dummy never equals a user variable of the same name. Equal identities
// merely spare the text comparison.
bool SetNames::MembersEqual::operator()(const std::vector<Formula>& a, const std::vector<Formula>& b) const {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (a[i].dummy() != b[i].dummy()) return false;
        if (a[i].nameRef().identity() != b[i].nameRef().identity() && a[i].name() != b[i].name()) return false;
    }
    return true;
}

SetNames::Auxiliaries SetNames::name(const std::vector<Formula>& vars, uint64_t nbLines, uint64_t nbCols) {
    auto [it, isNew] = sets_.try_emplace(vars);
    std::vector<Name>& names = it->second;
    if (!isNew) return {names, false};
    const std::string joined = joinedNames(vars);
    // {1e-5, b, c, d, e} takes "1e-5-b-c-d-e"; a later {1e, 5, b, c, d, e} joins to the same text
    // and gets "line-0-#1" and so on.
    if (taken_.contains(joined)) {
        names = auxiliaryNames("#" + std::to_string(++nbRenamed_), nbLines, nbCols);
    } else {
        names = auxiliaryNames(joined, nbLines, nbCols);
        // The view must point into the stored name, since `joined` dies on return. The stored
        // names must therefore never be changed afterwards.
        taken_.insert(names[0].view().substr(lineZeroPrefix));
    }
    return {names, true};
}

Formula Unique(const std::vector<std::string>& names, SetNames* setNames) {
    std::vector<Formula> vars;
    vars.reserve(names.size());
    for (const std::string& name : names) vars.push_back(Var(name));
    return uniqueRec(vars, nullptr, setNames);
}

Formula uniqueSmall(const std::vector<Formula>& vars) {
    std::vector<Formula> list;
    // One disjunction plus n(n-1)/2 pairs: 7 entries for four variables.
    list.reserve(1 + vars.size() * (vars.size() - (vars.empty() ? 0 : 1)) / 2);
    list.push_back(Or(vars));
    for (size_t i = 0; i < vars.size(); ++i) {
        for (size_t j = i + 1; j < vars.size(); ++j) list.push_back(Or({Not(vars[i]), Not(vars[j])}));
    }
    return And(std::move(list));
}

Formula uniqueRec(const std::vector<Formula>& vars, std::vector<Formula>* definitions, SetNames* setNames) {
    const size_t n = vars.size();
    // This ends the recursion. uniqueNameBytes repeats the same threshold and grid, so they must
    // change together.
    if (n <= 4) return uniqueSmall(vars);
    const Grid g = gridFor(n);

    std::vector<Formula> lines, cols;
    lines.reserve(g.nbLines);
    cols.reserve(g.nbCols);
    // Relies on the order of auxiliaryNames: column k is at nbLines + k.
    auto make = [&](const std::vector<Name>& names) {
        for (uint64_t k = 0; k < g.nbLines; ++k) lines.push_back(Variable(names[k], true));
        for (uint64_t k = 0; k < g.nbCols; ++k) cols.push_back(Variable(names[g.nbLines + k], true));
    };
    if (setNames) {
        const SetNames::Auxiliaries aux = setNames->name(vars, g.nbLines, g.nbCols);
        make(aux.names);
        // A set met before had its definitions collected then.
        if (!aux.isNew) definitions = nullptr;
    } else {
        make(auxiliaryNames(joinedNames(vars), g.nbLines, g.nbCols));
    }

    std::vector<std::vector<Formula>> lineMembers(g.nbLines), colMembers(g.nbCols);
    for (size_t i = 0; i < n; ++i) {
        lineMembers[i / g.nbCols].push_back(vars[i]);
        colMembers[i % g.nbCols].push_back(vars[i]);
    }

    std::vector<Formula> list;
    list.reserve(g.nbLines + g.nbCols + 2);
    for (uint64_t r = 0; r < g.nbLines; ++r) list.push_back(Eq(lines[r], Or(std::move(lineMembers[r]))));
    for (uint64_t c = 0; c < g.nbCols; ++c) list.push_back(Eq(cols[c], Or(std::move(colMembers[c]))));
    // Must precede the two recursive constraints below: at this point the list holds definitions
    // only.
    if (definitions) definitions->insert(definitions->end(), list.begin(), list.end());
    list.push_back(uniqueRec(lines, definitions, setNames));
    list.push_back(uniqueRec(cols, definitions, setNames));
    return And(std::move(list));
}

// For five one-letter names `joinedSize` is 9: two line names of 16 bytes and three column names
// of 15 give 77, and both next levels are pairwise and add nothing.
uint64_t uniqueNameBytes(uint64_t nbVars, uint64_t joinedSize) {
    if (nbVars <= 4) return 0;
    const Grid g = gridFor(nbVars);
    // One level's auxiliaries: their total size, and the size of their own
    // names joined, which the next level repeats in each of its names.
    auto level = [&](uint64_t prefixSize, uint64_t count, uint64_t& joined) {
        uint64_t total = 0;
        for (uint64_t k = 0; k < count; ++k) {
            // Summed name by name because the index widens from one digit to two at 10; the + 1 is
            // the "-" after it.
            total = satAdd(total, satAdd(prefixSize + decimalDigits(k) + 1, joinedSize));
        }
        joined = satAdd(total, count - 1);
        return total;
    };
    uint64_t joinedLines = 0, joinedCols = 0;
    uint64_t total = level(5, g.nbLines, joinedLines);      // "line-"
    total = satAdd(total, level(4, g.nbCols, joinedCols));  // "col-"
    total = satAdd(total, uniqueNameBytes(g.nbLines, joinedLines));
    return satAdd(total, uniqueNameBytes(g.nbCols, joinedCols));
}

}  // namespace parvel::bf
