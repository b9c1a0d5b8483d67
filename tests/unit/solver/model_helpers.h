// Building problems from DIMACS integers and describing them back, for the
// model tests.
#pragma once

#include <gtest/gtest.h>

#include <span>
#include <string>
#include <vector>

#include "solver/clause.h"
#include "solver/problem.h"

namespace parvel::solver::testing {

using IntClause = std::vector<int>;

inline std::vector<Lit> toLits(const IntClause& c) {
    std::vector<Lit> out;
    for (const int x : c) out.push_back(IntToLit(x));
    return out;
}

inline IntClause toInts(std::span<const Lit> lits) {
    IntClause out;
    for (const Lit l : lits) out.push_back(l.Int());
    return out;
}

inline IntClause toInts(const Clause& c) { return toInts(c.lits()); }

// A problem of `nbVars` variables with no constraint yet and `units`
// recorded, as a reader records them before it simplifies.
inline Problem unitsProblem(int nbVars, const IntClause& units) {
    Problem pb;
    pb.NbVars = nbVars;
    pb.model = Model(static_cast<size_t>(nbVars), 0);
    for (const int u : units) pb.addUnit(IntToLit(u));
    return pb;
}

// An unsimplified problem of plain clauses; `units` are recorded first, as
// a reader does before simplifying.
inline Problem plainProblem(int nbVars, const std::vector<IntClause>& clauses, const IntClause& units = {}) {
    Problem pb = unitsProblem(nbVars, units);
    for (const auto& c : clauses) pb.Clauses.push_back(Clause::NewClause(toLits(c)));
    return pb;
}

struct PBRow {
    IntClause lits;
    std::vector<int64_t> weights;  // empty: cardinality constraint
    int64_t card;
};

inline Problem pbProblem(int nbVars, const std::vector<PBRow>& rows, const IntClause& units = {}) {
    Problem pb = unitsProblem(nbVars, units);
    for (const auto& r : rows) pb.Clauses.push_back(Clause::NewPBClause(toLits(r.lits), r.weights, r.card));
    return pb;
}

// What the readers and ParseSlice build, compared field by field.
struct Shape {
    int64_t nbVars;
    int64_t nbDeclared;
    Status status;
    IntClause units;
    std::vector<IntClause> clauses;
};

inline Shape shapeOf(const Problem& pb) {
    Shape s{pb.NbVars, pb.NbDeclared, pb.status, toInts(pb.Units), {}};
    if (pb.status != Unsat) {
        for (const auto& c : pb.Clauses) s.clauses.push_back(toInts(*c));
    }
    return s;
}

inline void expectShape(const Shape& got, const Shape& want, const std::string& name) {
    EXPECT_EQ(got.nbVars, want.nbVars) << name;
    EXPECT_EQ(got.nbDeclared, want.nbDeclared) << name;
    EXPECT_EQ(got.status, want.status) << name;
    EXPECT_EQ(got.units, want.units) << name;
    EXPECT_EQ(got.clauses, want.clauses) << name;
}

// Everything observable about a simplified problem, as text, so that a
// mismatch shows both sides in full. `clausesOnUnsat` adds the constraints
// of an Unsat problem, which are otherwise only counted.
inline std::string describe(const Problem& pb) {
    std::string s = "status " + String(pb.status) + "\nunits";
    for (const Lit l : pb.Units) s += " " + std::to_string(l.Int());
    s += "\nmodel " + pb.model.String() + "\nclauses " + std::to_string(pb.Clauses.size()) + "\n";
    if (pb.status == Unsat) return s;
    for (const auto& c : pb.Clauses) {
        s += " ";
        for (int j = 0; j < c->Len(); ++j) {
            if (c->PseudoBoolean()) s += std::to_string(c->Weight(j)) + "*";
            s += std::to_string(c->Get(j).Int()) + " ";
        }
        s += ">= " + std::to_string(c->Cardinality()) + " lbd " + std::to_string(c->lbdValue) + "\n";
    }
    return s;
}

}  // namespace parvel::solver::testing
