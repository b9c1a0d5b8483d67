// Working on a live solver between searches: the model found, assumptions,
// and constraints added after construction.
//
// Everything here runs at the top level (level 1). `AppendClause`
// simplifies a constraint against it first, so the literals left in a
// registered constraint are all unassigned when it is watched; constraints
// that simplify to single literals are asserted instead of watched.
//
// What keeps the answers sound:
//  - Literals of weight 0 are legal (objectives may have them) and are
//    never required: a tight bound asserts only the weighted literals.
//  - A constraint left with one literal that alone can meet the bound, or
//    a two-literal PB constraint one of whose literals cannot meet the bound
//    alone, is asserted literal by literal (the required literals) rather
//    than watched as a clause, which would accept models that violate it.
//  - `Assume` puts the problem's own units back before the assumptions:
//    the constraints were simplified against them, so forgetting them would
//    answer for a different problem. So are the literals asserted for
//    constraints that were added as units (such constraints are not stored,
//    the trail is their only trace). A solver whose constraints are known
//    unsatisfiable stays Unsat whatever is assumed.
//  - A constraint added while assumptions are in force is simplified
//    without them (they are lifted, the constraint added, and they are put
//    back), so that it still holds once they are replaced.
//  - An assumption that contradicts another, or a unit, makes the
//    assumptions Unsat at once; asserting a literal already true changes
//    nothing, and one already false is a conflict.
#include "platform/checked.h"
#include "platform/error.h"
#include "solver/solver.h"

namespace parvel::solver {
namespace {

const char* const weightsOverflow = "sum of weights overflows 64 bits";

}  // namespace

std::vector<bool> Solver::Model() const {
    if (!lastModel) fatal("cannot call Model() from a non-Sat solver");
    std::vector<bool> out(static_cast<size_t>(nbVars_), false);
    const size_t n = std::min(out.size(), lastModel->size());
    for (size_t i = 0; i < n; ++i) out[i] = (*lastModel)[i] > 0;
    return out;
}

Status Solver::Assume(const std::vector<Lit>& lits) {
    if (nbEliminated_ > 0) fatal("cannot assume once variables are eliminated");
    // An assumed variable must keep its clauses: no elimination from now on.
    if (!lits.empty()) elimOpen_ = false;
    cleanupBindings(0);
    assumptions.assign(static_cast<size_t>(nbVars_), 0);
    nbAssumed_ = 0;
    assumed_ = lits;
    failed_.clear();
    if (rootUnsat_) {
        status_ = Unsat;
        return Unsat;
    }
    for (const Lit u : rootFacts_) {
        if (vals_[static_cast<size_t>(u.code())] != 0) continue;  // listed twice
        assign(u, 1, nullptr);
    }
    // What the facts imply is a fact as well: propagated before the
    // assumptions are placed, it is marked so that conflict analysis may
    // leave it out of what it learns under them.
    size_t placed = 0;
    if (!lits.empty()) {
        if (const Clause* confl = propagate(0, 1)) {
            analyzeFinal(confl);
            setUnsat(false);
            return Unsat;
        }
        for (const Lit t : trail) assumptions[static_cast<size_t>(t.Var().index())] = rootFactVar;
        placed = trail.size();
    }
    for (const Lit lit : lits) {
        if (lit.code() < 0 || lit.Var().index() >= nbVars_) fatal("assumption literal out of range");
        const int8_t val = vals_[static_cast<size_t>(lit.code())];
        if (val > 0) continue;
        if (val < 0) {
            ++nbAssumed_;
            failed_.push_back(lit);
            if (assumptions[static_cast<size_t>(lit.Var().index())] & assumedVar) failed_.push_back(~lit);
            status_ = Unsat;
            return Unsat;
        }
        certifyUnit(lit);
        assumptions[static_cast<size_t>(lit.Var().index())] = assumedVar;
        ++nbAssumed_;
        assign(lit, 1, nullptr);
    }
    status_ = Indet;
    if (const Clause* confl = propagate(placed, 1)) {
        analyzeFinal(confl);
        setUnsat(false);
        return Unsat;
    }
    return Indet;
}

void Solver::AppendClause(ClausePtr clause) {
    if (nbEliminated_ > 0) fatal("cannot add a constraint once variables are eliminated");
    // Nor may a variable of an added constraint be eliminated later.
    elimOpen_ = false;
    if (nbAssumed_ == 0) {
        appendAtRoot(std::move(clause));
        return;
    }
    // Lift the assumptions (their certificate lines are already out), add,
    // and put them back.
    const std::vector<Lit> saved = assumed_;
    ProofObserver* const proof = proof_;
    proof_ = nullptr;
    Assume({});
    appendAtRoot(std::move(clause));
    Assume(saved);
    proof_ = proof;
}

void Solver::appendAtRoot(ClausePtr clause) {
    cleanupBindings(1);
    if (rootUnsat_) return;  // nothing can be satisfiable again
    const int64_t card = clause->Cardinality();
    int64_t minW = 0;
    int64_t maxW = 0;
    for (int i = 0; i < clause->Len();) {
        const Lit l = clause->Get(i);
        if (l.code() < 0 || l.Var().index() >= nbVars_) fatal("literal out of range in added constraint");
        const int8_t val = vals_[static_cast<size_t>(l.code())];
        const int64_t w = clause->Weight(i);
        if (val > 0) {
            minW = addOrAbort(minW, w, weightsOverflow);
            maxW = addOrAbort(maxW, w, weightsOverflow);
            clause->removeLit(i);
            clause->updateCardinality(-w);
        } else if (val < 0) {
            clause->removeLit(i);
        } else {
            maxW = addOrAbort(maxW, w, weightsOverflow);
            ++i;
        }
    }
    if (minW >= card) return;
    if (maxW < card) {
        setUnsat(false);
        return;
    }
    const std::vector<Lit> rest(clause->lits().begin(), clause->lits().end());
    if (maxW == card) {
        // Every literal that carries weight must be true; a zero weight
        // adds nothing, so its literal is free.
        std::vector<Lit> needed;
        for (int i = 0; i < clause->Len(); ++i) {
            if (clause->Weight(i) > 0) needed.push_back(rest[static_cast<size_t>(i)]);
        }
        propagateUnits(needed);
        return;
    }
    if (rest.size() == 1) {
        // Its weight exceeds the bound: it must be true.
        propagateUnits(rest);
        return;
    }
    if (rest.size() == 2 && clause->PseudoBoolean()) {
        const int64_t k = clause->Cardinality();
        const int64_t w0 = clause->Weight(0), w1 = clause->Weight(1);
        if (w0 < k || w1 < k) {
            // A literal is required when the other cannot meet the bound
            // alone; once the required ones hold, so does the constraint.
            std::vector<Lit> required;
            if (w1 < k) required.push_back(rest[0]);
            if (w0 < k) required.push_back(rest[1]);
            propagateUnits(required);
            return;
        }
    }
    appendClause(std::move(clause));
}

Clause* Solver::appendClause(ClausePtr clause) {
    Clause* c = clause.get();
    wl.pbClauses.push_back(std::move(clause));
    watchClause(c);
    return c;
}

void Solver::propagateUnits(const std::vector<Lit>& units) {
    for (const Lit u : units) {
        restarts_.addLbd(1);
        ++stats_.NbUnitLearned;
        cleanupBindings(1);
        const int8_t val = vals_[static_cast<size_t>(u.code())];
        if (val > 0) continue;
        if (val < 0) {
            analyzeFinal(nullptr, u);
            setUnsat(false);
            return;
        }
        if (const Clause* confl = unifyLiteral(u, 1)) {
            analyzeFinal(confl);
            setUnsat(false);
            return;
        }
        if (nbAssumed_ == 0) rootFacts_.push_back(u);
        // The heap drops the variables fixed here once the next search
        // starts: units added one constraint at a time (a core-guided
        // search hardening thousands of softs) rebuild it once, not each.
        orderStale_ = true;
    }
}

}  // namespace parvel::solver
