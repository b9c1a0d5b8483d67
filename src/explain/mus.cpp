// The second stage of MUS extraction: deletion-based minimisation of the
// first unsatisfiable subset with one incremental solver.
//
// Clause i of the subset gets its own selector variable s_i and enters the
// solver as (clause ∨ s_i). Assuming ¬s_i switches the clause on, assuming
// s_i switches it off (the selector satisfies it). Clause after clause, in
// subset order, the clause is switched off; if the rest is still
// unsatisfiable it stays off for good, otherwise it is needed and switched
// on again. The set switched on is unsatisfiable throughout, and at the end
// every clause in it has been found needed while a superset of the final
// set was on, so it is needed in the final set too: the result is minimal.
#include <cstdio>

#include "explain/numbering.h"
#include "explain/problem.h"
#include "solver/parser.h"
#include "solver/solver.h"

namespace parvel::explain {

namespace {

// How a clause of the subset takes part in the deletion stage. An empty
// clause cannot carry a selector into the solver (it would become a unit
// clause there, which assumptions wipe out), and a clause holding a
// literal and its negation is never needed; both are decided here.
enum class Role : uint8_t { selected, empty, alwaysTrue };

}  // namespace

Expected<Problem> Problem::MUSDeletion() {
    auto first = UnsatSubset();
    if (!first.ok()) return wrap("could not extract MUS", first.error());
    const Problem& sub = *first;
    const size_t m = sub.Clauses.size();

    const VarIndex ix = VarIndex::of(sub.Clauses, sub.NbVars);
    const int64_t base = ix.size();
    if (base + static_cast<int64_t>(m) > solver::maxNbVars) {
        return Error("could not extract MUS: too many variables and clauses to number their selectors");
    }

    std::vector<Role> role(m, Role::selected);
    std::vector<std::vector<int64_t>> cnf;
    std::vector<size_t> slot(m, 0);  // index of clause i's assumption
    std::vector<solver::Lit> assumptions;
    std::vector<int8_t> marks(static_cast<size_t>(base) + 1, 0);
    size_t emptiesOn = 0;
    for (size_t i = 0; i < m; ++i) {
        std::vector<int64_t> c;
        c.reserve(sub.Clauses[i].size() + 1);
        for (int64_t lit : sub.Clauses[i]) c.push_back(ix.toSolver(lit));
        if (c.empty()) {
            role[i] = Role::empty;
            ++emptiesOn;
            continue;
        }
        if (!normaliseClause(c, marks)) {
            role[i] = Role::alwaysTrue;
            continue;
        }
        const int64_t selector = base + 1 + static_cast<int64_t>(i);
        c.push_back(selector);
        cnf.push_back(std::move(c));
        slot[i] = assumptions.size();
        assumptions.push_back(solver::IntToLit(static_cast<int32_t>(-selector)));
    }

    solver::Problem sp = solver::ParseSlice(cnf);
    auto s = solver::Solver::New(sp);
    auto restIsSat = [&] {
        s->Assume(assumptions);
        return s->Solve() == solver::Sat;
    };

    std::vector<bool> on(m, true);
    for (size_t i = 0; i < m; ++i) {
        bool needed = false;
        switch (role[i]) {
            case Role::alwaysTrue:
                break;
            case Role::empty:
                // The rest is unsatisfiable while another empty clause is on.
                needed = emptiesOn == 1 && restIsSat();
                if (!needed) --emptiesOn;
                break;
            case Role::selected:
                if (emptiesOn > 0) break;
                assumptions[slot[i]] = ~assumptions[slot[i]];
                needed = restIsSat();
                if (needed) assumptions[slot[i]] = ~assumptions[slot[i]];
                break;
        }
        on[i] = needed;
        if (Options.Verbose) {
            std::printf("c clause %zu/%zu: %s\n", i + 1, m, needed ? "kept" : "removed");
        }
    }

    Problem mus;
    mus.NbVars = sub.NbVars;
    for (size_t i = 0; i < m; ++i) {
        if (on[i]) mus.Clauses.push_back(sub.Clauses[i]);
    }
    mus.nbClauses = static_cast<int64_t>(mus.Clauses.size());
    return mus;
}

Expected<Problem> Problem::MUS() { return MUSDeletion(); }

}  // namespace parvel::explain
