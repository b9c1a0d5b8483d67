/*
 * Picks one of two numberings for a clause set's variables and converts between it and the file's
 * numbers. VarIndex::of checks every literal while it measures the set, then either keeps just a
 * size or builds a sorted table, which index searches by bisection and the literal conversions go
 * through. normaliseClause stands apart and shares no state with it.
 */
#include "explain/numbering.h"

#include <algorithm>

#include "platform/error.h"
#include "solver/types.h"

namespace parvel::explain {

namespace {

// Up to this many indices the file's own numbering is kept whatever the
// clause set's size: small tables cost nothing worth a renumbering.
constexpr int64_t smallSpace = int64_t{1} << 16;

int64_t checkedVar(int64_t lit) {
    if (lit == 0 || lit < -solver::maxNbVars || lit > solver::maxNbVars) {
        fatal("invalid literal in clause set");
    }
    return varOf(lit);
}

}  // namespace

VarIndex VarIndex::of(const std::vector<std::vector<int64_t>>& clauses, int64_t nbVars) {
    VarIndex ix;
    int64_t maxVar = 0;
    int64_t nbOcc = 0;
    for (const auto& c : clauses) {
        for (int64_t lit : c) maxVar = std::max(maxVar, checkedVar(lit));
        nbOcc += static_cast<int64_t>(c.size());
    }
    // A declared count below the largest variable seen gives way to it. With 1000000 declared and
    // ten literals the limit is max(65536, 20), so the set goes dense; with 40000 declared it
    // stays as written.
    const int64_t declared = std::max(std::clamp<int64_t>(nbVars, 0, solver::maxNbVars), maxVar);
    // Tables proportional to the input are fine; tables proportional to a
    // number written in it are not.
    if (declared <= std::max(smallSpace, 2 * nbOcc)) {
        ix.identity_ = true;
        ix.size_ = static_cast<int32_t>(declared);
        return ix;
    }
    ix.identity_ = false;
    ix.vars_.reserve(static_cast<size_t>(nbOcc));
    for (const auto& c : clauses) {
        for (int64_t lit : c) ix.vars_.push_back(varOf(lit));
    }
    std::sort(ix.vars_.begin(), ix.vars_.end());
    ix.vars_.erase(std::unique(ix.vars_.begin(), ix.vars_.end()), ix.vars_.end());
    ix.size_ = static_cast<int32_t>(ix.vars_.size());
    return ix;
}

int32_t VarIndex::index(int64_t var) const {
    if (var <= 0) return -1;
    if (identity_) return var <= size_ ? static_cast<int32_t>(var - 1) : -1;
    auto it = std::lower_bound(vars_.begin(), vars_.end(), var);
    if (it == vars_.end() || *it != var) return -1;
    return static_cast<int32_t>(it - vars_.begin());
}

int64_t VarIndex::toSolver(int64_t lit) const {
    if (identity_) return lit;
    // With variables 5 and 900 in the table, -900 has index 1 and becomes -2. A variable without
    // an index would come out as 0, which is no literal.
    const int64_t v = int64_t{index(varOf(lit))} + 1;
    return lit < 0 ? -v : v;
}

int64_t VarIndex::fromSolver(int64_t lit) const {
    if (identity_) return lit;
    const int64_t v = var(static_cast<int32_t>(varOf(lit) - 1));
    return lit < 0 ? -v : v;
}

bool normaliseClause(std::vector<int64_t>& clause, std::vector<int8_t>& marks) {
    bool tautology = false;
    size_t kept = 0;
    for (int64_t lit : clause) {
        int8_t& m = marks[static_cast<size_t>(varOf(lit))];
        const int8_t sign = lit > 0 ? 1 : -1;
        if (m == sign) continue;
        if (m == -sign) tautology = true;
        m = sign;
        clause[kept++] = lit;
    }
    clause.resize(kept);
    // Each variable marked above has a literal among those kept, so this clears every mark without
    // walking the whole table.
    for (int64_t lit : clause) marks[static_cast<size_t>(varOf(lit))] = 0;
    return !tautology;
}

}  // namespace parvel::explain
