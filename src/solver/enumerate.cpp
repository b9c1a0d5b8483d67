// Model enumeration and counting.
//
// After each model the search does not start over: the model is blocked by
// one clause over the negated decisions (one literal per decision level,
// shallowest first), the deepest level is undone and the negation of its
// decision is asserted there, and the search goes on from that point. A
// model that leaves k variables unassigned satisfies every constraint
// whatever those k take, so it stands for 2^k models at once.
//
// Variables that occur in no constraint are free in every model, yet the
// search would decide each of them and find 2^f models one at a time. They
// are set aside first: fixed at the root where no constraint can see them,
// and counted as free in every model found, so each found model stands for
// 2^(f+k) models and a problem with 40 unconstrained variables is counted in
// one step. The models handed over are the same set either way.
//
// Cost per model. Everything a model costs here is proportional to the
// trail: the decisions are read off the trail, and the number of free
// variables is nbVars minus the number of assigned ones. Only when the
// models are handed over one by one is the full assignment copied (each
// handed-over vector has nbVars entries anyway). Counting alone adds 2^k
// to an exact counter, so a model with 40 or 4000 free variables costs the
// same as one with none.
#include <algorithm>
#include <limits>

#include "solver/solver.h"

namespace parvel::solver {
namespace {

// Literals the problem listed twice as units stand twice on the trail (at
// level 1, which enumeration never undoes); they must not count as two
// assigned variables.
int64_t repeatedRootLits(const std::vector<Lit>& trail, const Model& model, std::vector<uint8_t>& mark) {
    int64_t repeats = 0;
    for (Lit l : trail) {
        const auto v = static_cast<size_t>(l.Var().index());
        const decLevel m = model[v];
        if ((m < 0 ? -m : m) != 1) break;  // the level-1 prefix ends here
        if (mark[v]) ++repeats;
        mark[v] = 1;
    }
    for (Lit l : trail) {
        const auto v = static_cast<size_t>(l.Var().index());
        const decLevel m = model[v];
        if ((m < 0 ? -m : m) != 1) break;
        mark[v] = 0;
    }
    return repeats;
}

// Whether a plain clause holds whatever the assignment (it has a literal
// and its negation). Such a clause constrains nothing. `mark` has one
// entry per literal code, all zero on entry and on return.
bool tautology(const Clause& c, std::vector<uint8_t>& mark) {
    if (c.PseudoBoolean()) return false;
    bool taut = false;
    for (Lit l : c.lits()) {
        if (mark[static_cast<size_t>(l.Negation().code())]) taut = true;
        mark[static_cast<size_t>(l.code())] = 1;
    }
    for (Lit l : c.lits()) mark[static_cast<size_t>(l.code())] = 0;
    return taut;
}

// The unassigned variables that no constraint mentions (tautologies aside).
std::vector<int32_t> unconstrainedVars(const std::vector<ClausePtr>& constraints, const Model& model) {
    std::vector<uint8_t> seen(model.size(), 0);
    std::vector<uint8_t> mark(2 * model.size(), 0);
    for (const ClausePtr& c : constraints) {
        if (tautology(*c, mark)) continue;
        for (Lit l : c->lits()) seen[static_cast<size_t>(l.Var().index())] = 1;
    }
    std::vector<int32_t> out;
    for (size_t v = 0; v < model.size(); ++v) {
        if (!seen[v] && model[v] == 0) out.push_back(static_cast<int32_t>(v));
    }
    return out;
}

}  // namespace

std::vector<Lit> Solver::decisionLits() {
    if (trail.empty()) return {};
    const decLevel lvls = levelOf(trail.back().Var()) - 1;
    if (lvls <= 0) return {};
    std::vector<Lit> lits(static_cast<size_t>(lvls), noLit);
    // Levels never decrease along the trail, and the only literal of a
    // level >= 2 without a reason is the decision that opened it.
    for (Lit l : trail) {
        const auto v = static_cast<size_t>(l.Var().index());
        const decLevel lvl = levelOf(l.Var());
        if (lvl > 1 && reason[v] == nullptr) lits[static_cast<size_t>(lvl - 2)] = ~l;
    }
    for (Lit l : lits) {
        // Leaving a level out would block models not yet counted.
        if (l == noLit) fatal("decision level without a decision");
    }
    return lits;
}

int64_t Solver::countCurrentModels() {
    int64_t k = 0;
    for (decLevel m : *lastModel) k += m == 0 ? 1 : 0;
    return k >= 63 ? std::numeric_limits<int64_t>::max() : int64_t{1} << k;
}

int64_t Solver::addCurrentModels(Chan<std::vector<bool>>* models) {
    std::vector<int32_t> unbound;
    std::vector<bool> work(static_cast<size_t>(nbVars_), false);
    for (size_t i = 0; i < lastModel->size(); ++i) {
        if ((*lastModel)[i] == 0) {
            unbound.push_back(static_cast<int32_t>(i));
        } else {
            work[i] = (*lastModel)[i] > 0;
        }
    }
    // The completions in the order of the numbers 0 .. 2^k - 1 in base two,
    // unbound[0] the least significant bit: a binary increment of the free
    // entries of `work` itself, so any k works (2^k need not fit anywhere).
    int64_t sent = 0;
    for (;;) {
        if (!models->send(work)) break;  // the consumer is gone
        if (sent < std::numeric_limits<int64_t>::max()) ++sent;
        size_t j = 0;
        while (j < unbound.size() && work[static_cast<size_t>(unbound[j])]) {
            work[static_cast<size_t>(unbound[j])] = false;
            ++j;
        }
        if (j == unbound.size()) break;  // every free variable was true: done
        work[static_cast<size_t>(unbound[j])] = true;
    }
    return sent;
}

// Enumerates every model, handing each over on `models` when given, else
// adding up 2^k per partial model into `total`. Post: status is Unsat, the
// blocking clauses stay in the solver.
void Solver::enumerateModels(Chan<std::vector<bool>>* models, BigCount& total) {
    CloseOnExit<std::vector<bool>> closer(models);
    lastModel = solver::Model(model.size(), 0);
    std::vector<uint8_t> mark(static_cast<size_t>(nbVars_), 0);
    const int64_t repeats = repeatedRootLits(trail, model, mark);
    // Counting alone keeps the last model as its trail and writes it out
    // once at the end, so that a model costs no O(nbVars) copy.
    std::vector<std::pair<Lit, decLevel>> lastTrail;
    bool any = false;

    // Set the unconstrained variables aside (only from the root: a solver
    // left in the middle of a search is enumerated as it stands).
    std::vector<int32_t> freeVars;
    if (status_ == Indet && (trail.empty() || levelOf(trail.back().Var()) <= 1)) {
        freeVars = unconstrainedVars(wl.pbClauses, model);
        for (int32_t v : freeVars) assign(Var(v).SignedLit(true), 1, nullptr);
    }
    const auto nbFree = static_cast<int64_t>(freeVars.size());

    while (status_ != Unsat) {
        while (status_ == Indet) {
            search();
            if (status_ == Indet) ++stats.NbRestarts;
        }
        if (status_ != Sat) break;
        any = true;
        if (models) {
            std::copy(model.begin(), model.end(), lastModel->begin());
            for (int32_t v : freeVars) (*lastModel)[static_cast<size_t>(v)] = 0;
            const int64_t n = addCurrentModels(models);
            total.add(static_cast<uint64_t>(n));
        } else {
            const int64_t assigned = static_cast<int64_t>(trail.size()) - repeats;
            total.addPow2(static_cast<uint64_t>(nbVars_ - assigned + nbFree));
            lastTrail.clear();
            for (Lit l : trail) lastTrail.emplace_back(l, model[static_cast<size_t>(l.Var().index())]);
        }
        status_ = Indet;
        blockDecisions();
    }
    if (!models && any) {
        std::fill(lastModel->begin(), lastModel->end(), 0);
        for (const auto& [l, m] : lastTrail) (*lastModel)[static_cast<size_t>(l.Var().index())] = m;
        for (int32_t v : freeVars) (*lastModel)[static_cast<size_t>(v)] = 0;
    }
}

void Solver::blockDecisions() {
    {
        std::vector<Lit> lits = decisionLits();
        if (lits.empty()) {
            status_ = Unsat;  // no decision left to flip: every model is counted
        } else if (lits.size() == 1) {
            propagateUnits(lits);
        } else {
            const Lit lit = lits.back();
            const Var v = lit.Var();
            const decLevel lvl = levelOf(v) - 1;
            // The clause is watched on its first two literals. Watching the
            // two shallowest decisions, false for as long as the search stays
            // below them, would leave the clause blind once a later conflict
            // undoes the asserted literal: that literal could then turn false
            // without the clause noticing, and a blocked model came back.
            // So the clause is written deepest first: the asserted literal
            // leads and the deepest of the others follows, the usual order
            // of a clause that is a reason.
            std::reverse(lits.begin(), lits.end());
            Clause* c = appendClause(Clause::NewClause(std::move(lits)));
            cleanupBindings(lvl);
            reason[static_cast<size_t>(v.index())] = c;
            propagateAndSearch(lit, lvl);
        }
    }
}

int64_t Solver::Enumerate(Chan<std::vector<bool>>* models, StopChan*) {
    BigCount total;
    enumerateModels(models, total);
    return total.saturatedInt64();
}

namespace {

// Shrinks the model on the trail to a cube: a set of its literals that
// alone satisfies every constraint of `s` (the problem's and the blocking
// clauses). Root literals always belong to it: the problem's units and the
// literals simplification removed from its constraints live there only.
// Variables in `isFree` never do. `inCube` is all zero on entry and marks
// the cube's variables on return.
void buildCube(Solver& s, const std::vector<uint8_t>& isFree, const std::vector<uint8_t>& isTautology,
               std::vector<uint8_t>& inCube, std::vector<Lit>& cube) {
    cube.clear();
    auto add = [&](Lit l) {
        const auto v = static_cast<size_t>(l.Var().index());
        if (inCube[v]) return;
        inCube[v] = 1;
        cube.push_back(l);
    };
    for (Lit l : s.trail) {
        if (s.levelOf(l.Var()) > 1) break;
        if (!isFree[static_cast<size_t>(l.Var().index())]) add(l);
    }
    auto inCubeTrue = [&](Lit l) {
        return inCube[static_cast<size_t>(l.Var().index())] && s.litStatus(l) == Sat;
    };
    // Clauses with a single true literal first: that literal is needed
    // anyway, and often satisfies other constraints on its way in.
    for (int pass = 0; pass < 2; ++pass) {
        for (size_t ci = 0; ci < s.wl.pbClauses.size(); ++ci) {
            if (ci < isTautology.size() && isTautology[ci]) continue;
            const Clause& c = *s.wl.pbClauses[ci];
            if (!c.PseudoBoolean()) {
                bool done = false;
                int nbTrue = 0;
                Lit best = noLit;
                decLevel bestLvl = 0;
                for (Lit l : c.lits()) {
                    if (s.litStatus(l) != Sat) continue;
                    if (inCube[static_cast<size_t>(l.Var().index())]) {
                        done = true;
                        break;
                    }
                    ++nbTrue;
                    const decLevel lvl = s.levelOf(l.Var());
                    if (best == noLit || lvl < bestLvl) best = l, bestLvl = lvl;
                }
                // The shallowest true literal keeps the blocking clause shallow.
                if (!done && best != noLit && (pass == 1 || nbTrue == 1)) add(best);
                continue;
            }
            if (pass == 0) continue;
            const int64_t degree = c.Cardinality();
            int64_t sum = 0;
            for (int i = 0; i < c.Len() && sum < degree; ++i) {
                if (inCubeTrue(c.Get(i))) sum += c.Weight(i);
            }
            for (int i = 0; i < c.Len() && sum < degree; ++i) {
                const Lit l = c.Get(i);
                if (s.litStatus(l) == Sat && !inCube[static_cast<size_t>(l.Var().index())]) {
                    add(l);
                    sum += c.Weight(i);
                }
            }
        }
    }
}

// Blocks the cube just counted and moves the search on: back to the level
// where the blocking clause asserts (one literal at its deepest level), or
// to just below its deepest level when several share it. Post: status is
// Unsat when no model outside the blocked cubes can exist.
void blockCube(Solver& s, const std::vector<Lit>& cube) {
    decLevel top = 0;
    for (Lit l : cube) top = std::max(top, s.levelOf(l.Var()));
    if (top <= 1) {
        // Every remaining model agrees with the root, so it lies in this cube.
        s.status_ = Unsat;
        return;
    }
    std::vector<Lit> block;
    block.reserve(cube.size());
    for (Lit l : cube) block.push_back(~l);
    // Deepest literals to the front: the clause is watched on positions 0 and 1.
    std::partition(block.begin(), block.end(), [&](Lit l) { return s.levelOf(l.Var()) == top; });
    const bool asserting = block.size() == 1 || s.levelOf(block[1].Var()) != top;
    if (asserting && block.size() == 1) {
        s.propagateUnits(block);
        return;
    }
    if (asserting) {
        // The deepest of the others second.
        size_t second = 1;
        for (size_t i = 2; i < block.size(); ++i) {
            if (s.levelOf(block[i].Var()) > s.levelOf(block[second].Var())) second = i;
        }
        std::swap(block[1], block[second]);
        const decLevel lvl = s.levelOf(block[1].Var());
        const Lit lit = block[0];
        Clause* c = s.appendClause(Clause::NewClause(std::move(block)));
        if (lvl <= 1) {
            s.propagateUnits({lit});
            return;
        }
        s.cleanupBindings(lvl);
        s.reason[static_cast<size_t>(lit.Var().index())] = c;
        s.propagateAndSearch(lit, lvl);
        return;
    }
    // Two or more literals at the deepest level: undoing that level leaves
    // the clause with two free literals, and the search decides again there.
    s.appendClause(Clause::NewClause(std::move(block)));
    s.cleanupBindings(top - 1);
    s.propagateAndSearch(s.chooseLit(), top);
}

}  // namespace

// Counting alone need not visit models one by one: each model found is
// shrunk to a cube of the literals the constraints need, the cube's 2^free
// models are added at once, and the cube is blocked as a whole. Every cube
// satisfies the blocking clauses of the cubes before it, so the cubes are
// disjoint and the sum is exact. The result is that of `Enumerate`.
BigCount Solver::CountModels(CountProgress* progress) {
    BigCount total;
    lastModel = solver::Model(model.size(), 0);
    if (status_ == Unsat) return total;
    const auto n = static_cast<size_t>(nbVars_);
    std::vector<uint8_t> isFree(n, 0);
    if (status_ == Indet && (trail.empty() || levelOf(trail.back().Var()) <= 1)) {
        for (int32_t v : unconstrainedVars(wl.pbClauses, model)) {
            isFree[static_cast<size_t>(v)] = 1;
        }
    }
    // The problem's tautologies need no literal of the cube. Blocking
    // clauses, appended after them, never are tautologies.
    std::vector<uint8_t> isTautology(wl.pbClauses.size(), 0);
    {
        std::vector<uint8_t> mark(2 * n, 0);
        for (size_t i = 0; i < wl.pbClauses.size(); ++i) isTautology[i] = tautology(*wl.pbClauses[i], mark);
    }
    std::vector<uint8_t> inCube(n, 0);
    std::vector<Lit> cube;
    std::vector<std::pair<Lit, decLevel>> lastCube;
    for (size_t v = 0; v < n; ++v) {
        if (isFree[v]) assign(Var(static_cast<int32_t>(v)).SignedLit(true), 1, nullptr);
    }
    while (status_ != Unsat) {
        while (status_ == Indet) {
            search();
            if (status_ == Indet) ++stats.NbRestarts;
        }
        if (status_ != Sat) break;
        buildCube(*this, isFree, isTautology, inCube, cube);
        total.addPow2(static_cast<uint64_t>(nbVars_) - cube.size());
        if (progress) {
            std::lock_guard lock(progress->mu);
            progress->total.addPow2(static_cast<uint64_t>(nbVars_) - cube.size());
        }
        lastCube.clear();
        for (Lit l : cube) {
            lastCube.emplace_back(l, model[static_cast<size_t>(l.Var().index())]);
            inCube[static_cast<size_t>(l.Var().index())] = 0;
        }
        status_ = Indet;
        blockCube(*this, cube);
    }
    // The last cube, its free variables unassigned.
    for (const auto& [l, m] : lastCube) (*lastModel)[static_cast<size_t>(l.Var().index())] = m;
    return total;
}

}  // namespace parvel::solver
