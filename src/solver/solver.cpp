// Construction of a solver from a problem, and backtracking.
//
// `New` takes the problem's model vector, constraints, units and objective
// over, builds the variable heap in index order, puts the units on the
// trail at level 1 and registers every constraint in the watch lists in the
// problem's order. The units are not propagated: the problem's own
// simplification already drew their consequences, and no remaining
// constraint holds an assigned variable.
#include "solver/solver.h"

#include <algorithm>

#include "platform/error.h"
#include "solver/clause_alloc.h"
#include "solver/pb.h"

namespace parvel::solver {

Solver::~Solver() {
    for (Clause* c : wl.learned) delete c;
    for (Clause* c : learnedPB_) delete c;
}

std::unique_ptr<Solver> Solver::New(Problem& problem, const Options& options) {
    std::unique_ptr<Solver> s(new Solver());
    s->opts_ = options;
    const int64_t n = std::max<int64_t>(problem.NbVars, 0);
    const auto nv = static_cast<size_t>(n);
    s->nbVars_ = n;
    s->activity.assign(nv, 0.0);
    s->polarity.assign(nv, 0);
    s->assumptions.assign(nv, 0);
    s->vars_.assign(nv, varState{});
    s->trailBuf.reserve(nv);
    s->vals_.assign(2 * nv, valUnset);
    s->costPhase_.assign(nv, 0);
    s->lvlStamp_.assign(nv + 2, 0);
    s->targetPhase_.assign(nv, 0);
    s->bestPhase_.assign(nv, 0);
    s->eliminated_.assign(nv, 0);
    s->enterMode(false);
    s->bufLits_.reserve(10000);
    s->pbBuf_.resize(nv);
    s->levelStamp_.assign(nv + 2, 0);
    s->pbLearning_ = pbLearningByDefault();
    s->wl.wlistBin.resize(2 * nv);
    s->wl.wlist.resize(2 * nv);
    s->wl.wlistPb.resize(2 * nv);
    s->costOffset = problem.costOffset;

    if (problem.status == Unsat) {
        // Nothing to search: the problem is contradictory as it stands. The
        // per-variable vectors are still sized so that every operation on
        // the solver stays within bounds.
        s->varQueue = queue::newQueue(&s->activity);
        s->status_ = Unsat;
        s->rootUnsat_ = true;
        return s;
    }

    solver::Model given = std::move(problem.model);
    given.resize(nv, 0);
    s->status_ = problem.status;

    // The objective, with negative terms rewritten as w + |w|*~l so that the
    // cost the search minimises has non-negative weights only.
    if (problem.minLits) {
        s->minLits = std::move(problem.minLits);
        if (problem.minWeights) {
            s->minWeights = std::move(problem.minWeights);
            if (s->minWeights->size() != s->minLits->size()) fatal("length of lits and of weights don't match");
            if (!normaliseObjective(*s->minLits, *s->minWeights, s->costOffset)) {
                fatal("objective weights overflow 64 bits");
            }
        }
        for (const Lit l : *s->minLits) {
            if (l.Var().index() < 0 || l.Var().index() >= n) fatal("cost literal out of range");
            s->costPhase_[static_cast<size_t>(l.Var().index())] = l.IsPositive() ? 1 : 2;
        }
    }
    s->resetOptimPolarity();
    s->initOptimActivity();

    // Watch lists, in the problem's order. Counting the watchers first lets
    // every list be allocated at its exact size: on large problems the
    // lists are most of the memory, and growing them by doubling would
    // leave a third of it unused.
    s->wl.pbClauses = std::move(problem.Clauses);
    problem.Clauses.clear();
    {
        std::vector<uint32_t> nbBin(2 * nv, 0), nbLong(2 * nv, 0);
        for (const ClausePtr& c : s->wl.pbClauses) {
            if (c->Len() < 2 || c->PseudoBoolean()) continue;
            auto& counts = c->Len() == 2 ? nbBin : nbLong;
            ++counts[static_cast<size_t>(c->First().Negation().code())];
            ++counts[static_cast<size_t>(c->Second().Negation().code())];
        }
        for (size_t l = 0; l < 2 * nv; ++l) {
            if (nbBin[l]) s->wl.wlistBin[l].reserve(nbBin[l]);
            if (nbLong[l]) s->wl.wlist[l].reserve(nbLong[l]);
        }
    }
    s->varQueue = queue::newQueue(&s->activity);

    // The root assignment: the problem's units, in its order (a unit listed
    // twice stands twice on the trail). The problem's model holds the same
    // values; one it holds beyond its units is put on the trail after them.
    s->rootFacts_ = problem.Units;
    s->trail.reserve(std::max(nv, problem.Units.size()));
    for (const Lit u : problem.Units) s->assign(u, 1, nullptr);
    for (size_t v = 0; v < nv; ++v) {
        if (given[v] != 0 && !s->isAssigned(v))
            s->assign(Var(static_cast<int32_t>(v)).SignedLit(given[v] < 0), 1, nullptr);
    }
    // Registered once the root is assigned: a PB constraint counts the
    // weight of its watched literals that are not false, and the root
    // literals are never visited by propagation.
    for (const ClausePtr& c : s->wl.pbClauses) s->watchClause(c.get());
    return s;
}

// Pre: levels never decrease along the trail.
// Post: every literal above `lvl` is unassigned, has no reason, has its
// phase saved (cost variables keep their cost-false phase) and is back in
// the heap exactly once; the trail holds the literals of levels <= lvl.
void Solver::cleanupBindings(decLevel lvl) {
    size_t i = trail.size();
    while (i > 0 && levelOf(trail[i - 1].Var()) > lvl) --i;
    if (i == trail.size()) return;
    for (decLevel L = levelOf(trail.back().Var()); L > lvl; --L) levelStamp_[static_cast<size_t>(L)] = ++stampCounter_;
    trailBuf.clear();
    for (size_t j = i; j < trail.size(); ++j) {
        const Lit lit = trail[j];
        const int32_t v = lit.Var().index();
        const auto vi = static_cast<size_t>(v);
        vars_[vi].level = 0;
        vars_[vi].reason = nullptr;
        vals_[static_cast<size_t>(lit.code())] = valUnset;
        vals_[static_cast<size_t>(lit.code() ^ 1)] = valUnset;
        const uint8_t cp = costPhase_[vi];
        polarity[vi] = cp != 0 ? static_cast<uint8_t>(cp - 1) : static_cast<uint8_t>(lit.IsPositive());
        if (!varQueue.contains(v)) trailBuf.push_back(v);
    }
    if (queueActive_) {
        for (size_t j = i; j < trail.size(); ++j) moveQueue_.unassigned(trail[j].Var().index());
    }
    trail.resize(i);
    while (!pbUndo_.empty() && pbUndo_.back().level > lvl) {
        pbUndo_.back().clause->pbData()->watchSum += pbUndo_.back().weight;
        pbUndo_.pop_back();
    }
    // A variable stands on the trail twice only when the problem listed a
    // unit twice; the membership test keeps it in the heap once.
    for (const int32_t v : trailBuf) {
        if (!varQueue.contains(v)) varQueue.insert(v);
    }
}

}  // namespace parvel::solver
