// The solver's vocabulary: variables, literals, decision levels, statuses.
//
// A `Var` is the 0-based index of a variable (DIMACS variable n is Var n-1).
// A `Lit` codes variable v as 2v (positive) or 2v+1 (negative): a variable's
// two literals are adjacent and negation flips the lowest bit, so tables
// indexed by literal code have 2*nbVars entries. Variables stay below 2^30
// so that every code fits in 31 bits.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace parvel::solver {

// Largest number of variables a problem may have, and so the largest
// DIMACS variable number a reader accepts. The coding itself would hold one
// more; keeping DIMACS numbers below 2^30 leaves every reader the same rule.
inline constexpr int64_t maxNbVars = (int64_t{1} << 30) - 1;

struct Var {
    int32_t v = 0;

    constexpr Var() = default;
    constexpr explicit Var(int32_t index) : v(index) {}

    constexpr int32_t index() const { return v; }
    // The positive literal when `negative` is false, the negative one otherwise.
    constexpr struct Lit SignedLit(bool negative) const;

    friend constexpr bool operator==(Var a, Var b) { return a.v == b.v; }
    friend constexpr bool operator!=(Var a, Var b) { return a.v != b.v; }
};

struct Lit {
    int32_t x = -1;

    constexpr Lit() = default;
    constexpr explicit Lit(int32_t code) : x(code) {}

    constexpr int32_t code() const { return x; }
    constexpr solver::Var Var() const { return solver::Var(x >> 1); }
    constexpr bool IsPositive() const { return (x & 1) == 0; }
    constexpr Lit Negation() const { return Lit(x ^ 1); }
    constexpr Lit operator~() const { return Lit(x ^ 1); }
    // DIMACS form: v+1 for a positive literal, -(v+1) for a negative one.
    constexpr int32_t Int() const { return IsPositive() ? (x >> 1) + 1 : -((x >> 1) + 1); }

    friend constexpr bool operator==(Lit a, Lit b) { return a.x == b.x; }
    friend constexpr bool operator!=(Lit a, Lit b) { return a.x != b.x; }
    friend constexpr bool operator<(Lit a, Lit b) { return a.x < b.x; }
};

inline constexpr Lit noLit{};

constexpr Lit Var::SignedLit(bool negative) const { return Lit(2 * v + (negative ? 1 : 0)); }

// From a non-zero DIMACS integer whose variable fits the coding.
constexpr Lit IntToLit(int32_t i) { return i > 0 ? Lit(2 * (i - 1)) : Lit(2 * (-i - 1) + 1); }

// A variable's signed decision level: 0 unassigned, +L true at level L,
// -L false at level L. Level 1 is the root; decisions start at level 2.
using decLevel = int64_t;

// One signed level per variable.
struct Model : std::vector<decLevel> {
    using std::vector<decLevel>::vector;
    // Debug text: "map[1:1 3:-2]" for the assigned variables.
    std::string String() const;
};

enum class Status : uint8_t { Indet = 0, Sat = 1, Unsat = 2, Unit = 3, Many = 4 };

// "INDETERMINATE", "SAT", "UNSAT", "UNIT", "MANY"; aborts with "invalid status"
// on any other value.
std::string String(Status s);

inline constexpr Status Indet = Status::Indet;
inline constexpr Status Sat = Status::Sat;
inline constexpr Status Unsat = Status::Unsat;

}  // namespace parvel::solver
