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
//
// Two shortcuts save solver calls without changing that argument:
//  - clause-set refinement: an "unsatisfiable" answer comes with the
//    assumptions its final conflict depends on. The clauses whose ¬s_i are
//    among them are unsatisfiable together, so every other clause switched
//    on can be switched off at once: the rest stays unsatisfiable, which
//    is what the solver would have answered for each of them;
//  - model rotation: each model found satisfies every clause switched on
//    but the one switched off; flipping a variable of that clause may break
//    exactly one other clause, which the flipped model then shows to be
//    needed, and so on from there, through clauses known needed too. A
//    clause shown needed this way would get the answer "needed" from the
//    solver too (a clause needed in a set is needed in every subset
//    holding it), so the result is the same, with fewer solves.
//
// The first subset comes from the solver's certificate checked backwards
// (`CoreSubset`): only the input clauses its proof needs.
//
// `MUSOptions` can turn all three off: the plain deletion loop, one solver
// call per clause of the forward-checked subset, is the reference the
// shortcuts are measured against.

#include "explain/check.h"
#include "explain/numbering.h"
#include "explain/parser.h"
#include "explain/problem.h"
#include "platform/text.h"
#include "solver/slice.h"
#include "solver/solver.h"

namespace parvel::explain {

namespace {

// How a clause of the subset takes part in the deletion stage. An empty
// clause cannot carry a selector into the solver (it would become a unit
// clause there, which assumptions wipe out), and a clause holding a
// literal and its negation is never needed; both are decided here.
enum class Role : uint8_t { selected, empty, alwaysTrue };

// The clauses of the deletion stage in the solver's numbering, with what
// model rotation needs: occurrence lists and, under the current model, the
// number of true literals of each clause.
class Rotation {
public:
    Rotation(const std::vector<std::vector<int64_t>>& clauses, const std::vector<Role>& role, int64_t nbVars)
        : clauses_(clauses),
          role_(role),
          occ_(2 * static_cast<size_t>(nbVars) + 2),
          value_(static_cast<size_t>(nbVars) + 1),
          nbTrue_(clauses.size(), 0) {
        offset_.reserve(clauses.size() + 1);
        offset_.push_back(0);
        for (size_t i = 0; i < clauses.size(); ++i) {
            offset_.push_back(offset_.back() + clauses[i].size());
            if (role[i] != Role::selected) continue;
            for (int64_t lit : clauses[i]) occ_[code(lit)].push_back(i);
        }
    }

    // Marks in `needed` the clauses that rotating `model` from clause `from`
    // shows to be needed. Before the call `model` satisfies every clause in
    // `on` but `from`, which it makes false.
    //
    // Each step flips one literal of the clause the current model falsifies;
    // when that breaks exactly one other clause switched on, the flipped
    // model falsifies that clause alone, so it is needed, and rotation goes
    // on from there. Clauses already known needed are passed through as
    // well (their models lead elsewhere), but each clause is entered at
    // most once through each of its literals: that bounds the walk by the
    // size of the clause set.
    void run(size_t from, const std::vector<bool>& model, const std::vector<bool>& on, std::vector<bool>& needed) {
        for (size_t v = 1; v < value_.size(); ++v) value_[v] = v - 1 < model.size() && model[v - 1];
        for (size_t i = 0; i < clauses_.size(); ++i) {
            if (role_[i] != Role::selected) continue;
            uint32_t n = 0;
            for (int64_t lit : clauses_[i]) n += isTrue(lit);
            nbTrue_[i] = n;
        }
        ++round_;
        // Depth-first over the chain of clauses found needed, with an
        // explicit stack: a chain can be as long as the subset.
        struct Frame {
            size_t clause;
            size_t at;        // next literal of the clause to flip
            int64_t flipped;  // literal made true by this frame's last flip, or 0
        };
        std::vector<Frame> stack{{from, 0, 0}};
        while (!stack.empty()) {
            Frame& f = stack.back();
            if (f.flipped != 0) {
                flip(-f.flipped);
                f.flipped = 0;
            }
            if (f.at == clauses_[f.clause].size()) {
                stack.pop_back();
                continue;
            }
            const int64_t lit = clauses_[f.clause][f.at++];
            flip(lit);
            f.flipped = lit;
            // Only the clauses that relied on -lit alone can have become false.
            size_t broken = 0;
            size_t only = 0;
            for (size_t j : occ_[code(-lit)]) {
                if (on[j] && nbTrue_[j] == 0) {
                    ++broken;
                    only = j;
                }
            }
            if (broken != 1) continue;
            needed[only] = true;
            // Entered through -lit: at most once per round.
            if (enter(only, -lit)) stack.push_back({only, 0, 0});
        }
    }

private:
    // True the first time in this round that clause `j` is entered through
    // its literal `lit`.
    bool enter(size_t j, int64_t lit) {
        const auto& c = clauses_[j];
        if (entered_.size() < offset_.back()) entered_.assign(offset_.back(), 0);
        for (size_t k = 0; k < c.size(); ++k) {
            if (c[k] != lit) continue;
            uint64_t& seen = entered_[offset_[j] + k];
            if (seen == round_) return false;
            seen = round_;
            return true;
        }
        return false;
    }

    static size_t code(int64_t lit) { return 2 * static_cast<size_t>(varOf(lit)) + (lit < 0 ? 1 : 0); }
    bool isTrue(int64_t lit) const { return value_[static_cast<size_t>(varOf(lit))] == (lit > 0); }

    // Makes `lit` true (it was false).
    void flip(int64_t lit) {
        value_[static_cast<size_t>(varOf(lit))] = lit > 0;
        for (size_t j : occ_[code(lit)]) ++nbTrue_[j];
        for (size_t j : occ_[code(-lit)]) --nbTrue_[j];
    }

    const std::vector<std::vector<int64_t>>& clauses_;
    const std::vector<Role>& role_;
    std::vector<std::vector<size_t>> occ_;
    std::vector<bool> value_;
    std::vector<uint32_t> nbTrue_;
    std::vector<size_t> offset_;     // where clause i's entries start in entered_
    std::vector<uint64_t> entered_;  // per literal of each clause: the round it was entered through
    uint64_t round_ = 0;
};

}  // namespace

Expected<Problem> Problem::MUSDeletion(const MUSOptions& options) {
    auto first = options.trim ? CoreSubset() : UnsatSubset();
    if (!first.ok()) return wrap("could not extract MUS", first.error());
    const Problem& sub = *first;
    const size_t m = sub.Clauses.size();

    const VarIndex ix = VarIndex::of(sub.Clauses, sub.NbVars);
    const int64_t base = ix.size();
    if (base + static_cast<int64_t>(m) > solver::maxNbVars) {
        return Error("could not extract MUS: too many variables and clauses to number their selectors");
    }

    std::vector<Role> role(m, Role::selected);
    std::vector<std::vector<int64_t>> lits(m);  // solver numbering, without selectors
    std::vector<std::vector<int64_t>> cnf;
    std::vector<size_t> slot(m, 0);  // index of clause i's assumption
    std::vector<solver::Lit> assumptions;
    std::vector<int8_t> marks(static_cast<size_t>(base) + 1, 0);
    size_t emptiesOn = 0;
    for (size_t i = 0; i < m; ++i) {
        std::vector<int64_t>& c = lits[i];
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
        cnf.push_back(c);
        cnf.back().push_back(selector);
        slot[i] = assumptions.size();
        assumptions.push_back(solver::IntToLit(static_cast<int32_t>(-selector)));
    }

    solver::Problem sp = solver::ParseSlice(cnf);
    auto s = solver::Solver::New(sp);

    Rotation rotation(lits, role, base);
    std::vector<bool> on(m, true);
    std::vector<bool> needed(m, false);  // shown needed by a model
    std::vector<uint8_t> inCore(m, 0);
    // After an "unsatisfiable" answer: every clause switched on outside the
    // assumptions the answer depends on goes off.
    auto refine = [&] {
        if (!options.refine) return;
        const std::vector<solver::Lit> failed = s->FailedAssumptions();
        if (failed.empty()) return;  // unsatisfiable without any clause: keep what is on
        for (const solver::Lit a : failed) {
            const int64_t v = a.Var().index() + 1;
            if (!a.IsPositive() && v > base) inCore[static_cast<size_t>(v - base - 1)] = 1;
        }
        for (size_t j = 0; j < m; ++j) {
            if (role[j] == Role::selected && on[j] && !inCore[j]) {
                on[j] = false;
                assumptions[slot[j]] = ~assumptions[slot[j]];
            }
            inCore[j] = 0;
        }
    };
    auto restIsSat = [&] {
        s->Assume(assumptions);
        const bool sat = s->Solve() == solver::Sat;
        if (!sat) refine();
        return sat;
    };

    // No solve with every clause on: the first stage proved that set
    // unsatisfiable already, and the first clause switched off brings a
    // core of its own.
    for (size_t i = 0; i < m; ++i) {
        switch (role[i]) {
            case Role::alwaysTrue: on[i] = false; break;
            case Role::empty:
                // The rest is unsatisfiable while another empty clause is on.
                on[i] = emptiesOn == 1 && restIsSat();
                if (!on[i]) --emptiesOn;
                break;
            case Role::selected:
                if (!on[i]) break;  // outside a core found before
                if (emptiesOn > 0) {
                    // The rest is unsatisfiable without asking.
                    assumptions[slot[i]] = ~assumptions[slot[i]];
                    on[i] = false;
                } else if (!needed[i]) {
                    assumptions[slot[i]] = ~assumptions[slot[i]];
                    on[i] = false;
                    if (restIsSat()) {
                        on[i] = true;
                        assumptions[slot[i]] = ~assumptions[slot[i]];
                        if (options.rotate) rotation.run(i, s->Model(), on, needed);
                    }
                }
                break;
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

Expected<Problem> Problem::MUS(const MUSOptions& options) { return MUSDeletion(options); }

}  // namespace parvel::explain
