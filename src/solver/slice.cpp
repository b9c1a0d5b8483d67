// ParseSlice: a problem from clauses of DIMACS integers, for the modes that
// build their clauses themselves rather than read them from a file.
#include "solver/slice.h"

#include <algorithm>
#include <string>
#include <utility>

#include "platform/error.h"

namespace parvel::solver {
namespace {

Lit sliceLit(int64_t v, int64_t& nbVars) {
    if (v > maxNbVars || v < -maxNbVars) fatal("literal " + std::to_string(v) + " out of range in clause");
    const Lit l = IntToLit(static_cast<int32_t>(v));
    nbVars = std::max<int64_t>(nbVars, l.Var().index() + 1);
    return l;
}

}  // namespace

Problem ParseSlice(const std::vector<std::vector<int64_t>>& cnf) {
    Problem pb;
    for (const auto& clause : cnf) {
        if (clause.empty()) {
            // Nothing else matters once an empty clause is seen. The model is
            // still made, so that every problem has one entry per variable.
            pb.status = Unsat;
            pb.model = Model(static_cast<size_t>(pb.NbVars), 0);
            return pb;
        }
        if (clause.size() == 1) {
            if (clause[0] == 0) fatal("null unit clause");
            pb.Units.push_back(sliceLit(clause[0], pb.NbVars));
            continue;
        }
        std::vector<Lit> lits(clause.size());
        for (size_t k = 0; k < clause.size(); ++k) {
            if (clause[k] == 0) {
                // Shows the literals filled so far in their codes, 0 elsewhere.
                std::string shown = "[";
                for (size_t j = 0; j < clause.size(); ++j) {
                    if (j > 0) shown += ' ';
                    shown += std::to_string(j < k ? lits[j].code() : 0);
                }
                fatal("null literal in clause " + shown + "]");
            }
            lits[k] = sliceLit(clause[k], pb.NbVars);
        }
        pb.Clauses.push_back(Clause::NewClause(std::move(lits)));
    }
    pb.modelFromUnits();
    if (pb.status == Unsat) return pb;
    pb.simplify2();
    return pb;
}

}  // namespace parvel::solver
