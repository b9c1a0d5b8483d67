// Model enumeration (`Enumerate`) and counting (`CountModels`): two
// policies of the search loop (search_loop.h). Both change what happens
// when every constraint holds, and counting also which decisions are made
// and how far back a conflict may reach; propagation, analysis, learning,
// restarts and reduction are the loop's own.
//
// Enumeration hands every model over. After each model the search does not
// start over: the model is blocked by one clause over the negated decisions
// (one literal per decision level, shallowest first), the deepest level is
// undone and the negation of its decision is asserted there, and the search
// goes on from that point. A model that leaves k variables unassigned
// satisfies every constraint whatever those k take, so it stands for 2^k
// models at once.
//
// Counting needs no model one by one, and no blocking clause at all: it is
// an exhaustive search that splits the assignments into disjoint halves at
// every decision and stops descending as soon as every constraint holds,
// adding 2^(unassigned) at once. A blocking clause per model would make
// every later model pay for every earlier one in propagation, which is what
// made counting a million models slow.
//
// Variables that occur in no constraint are free in every model, yet a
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

#include "solver/search_loop.h"

namespace parvel::solver {
namespace {

// Literals the problem listed twice as units stand twice on the trail (at
// level 1, which enumeration never undoes); they must not count as two
// assigned variables.
int64_t repeatedRootLits(const std::vector<Lit>& trail, const std::vector<varState>& vars, std::vector<uint8_t>& mark) {
    int64_t repeats = 0;
    for (Lit l : trail) {
        const auto v = static_cast<size_t>(l.Var().index());
        if (vars[v].level != 1) break;  // the level-1 prefix ends here
        if (mark[v]) ++repeats;
        mark[v] = 1;
    }
    for (Lit l : trail) {
        const auto v = static_cast<size_t>(l.Var().index());
        if (vars[v].level != 1) break;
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
std::vector<int32_t> unconstrainedVars(const std::vector<ClausePtr>& constraints, const std::vector<varState>& vars) {
    std::vector<uint8_t> seen(vars.size(), 0);
    std::vector<uint8_t> mark(2 * vars.size(), 0);
    for (const ClausePtr& c : constraints) {
        if (tautology(*c, mark)) continue;
        for (Lit l : c->lits()) seen[static_cast<size_t>(l.Var().index())] = 1;
    }
    std::vector<int32_t> out;
    for (size_t v = 0; v < vars.size(); ++v) {
        if (!seen[v] && vars[v].level == 0) out.push_back(static_cast<int32_t>(v));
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
        if (lvl > 1 && reasonOf(v) == nullptr) lits[static_cast<size_t>(lvl - 2)] = ~l;
    }
    for (Lit l : lits) {
        // Leaving a level out would block models not yet counted.
        if (l == noLit) fatal("decision level without a decision");
    }
    return lits;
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

// Enumeration: plain solving, except at a full assignment. The model is
// handed over (or its completions counted), blocked by the negations of
// its decisions, and the search goes on from the deepest decision flipped.
// Post: every model has been handed over when the policy stops with Unsat;
// the blocking clauses stay in the solver.
struct Solver::enumerating : Solver::solving {
    Chan<std::vector<bool>>* models;
    BigCount& total;
    const std::vector<int32_t>& freeVars;
    int64_t repeats;
    // Counting alone keeps the last model as its trail and writes it out
    // once at the end, so that a model costs no O(nbVars) copy.
    std::vector<std::pair<Lit, decLevel>> lastTrail;
    bool any = false;

    enumerating(Solver& s, Chan<std::vector<bool>>* m, BigCount& t, const std::vector<int32_t>& f, int64_t r)
        : solving{s}, models(m), total(t), freeVars(f), repeats(r) {}

    Next fullAssignment(Lit& lit, decLevel& lvl, Clause*& why) {
        any = true;
        if (models) {
            s.copyAssignment(*s.lastModel);
            for (int32_t v : freeVars) (*s.lastModel)[static_cast<size_t>(v)] = 0;
            total.add(static_cast<uint64_t>(s.addCurrentModels(models)));
        } else {
            const int64_t assigned = static_cast<int64_t>(s.trail.size()) - repeats;
            total.addPow2(static_cast<uint64_t>(s.nbVars_ - assigned + static_cast<int64_t>(freeVars.size())));
            lastTrail.clear();
            for (Lit l : s.trail) lastTrail.emplace_back(l, s.signedLevel(static_cast<size_t>(l.Var().index())));
        }
        std::vector<Lit> lits = s.decisionLits();
        if (lits.empty()) {
            result = Unsat;  // no decision left to flip: every model is counted
            return Next::stop;
        }
        if (lits.size() == 1) {
            s.propagateUnits(lits);
            if (s.status_ == Unsat) {
                result = Unsat;
                return Next::stop;
            }
            lvl = 1;
            return Next::decide;
        }
        lit = lits.back();
        lvl = s.levelOf(lit.Var()) - 1;
        // The clause is watched on its first two literals. Watching the two
        // shallowest decisions, false for as long as the search stays below
        // them, would leave the clause blind once a later conflict undoes
        // the asserted literal: that literal could then turn false without
        // the clause noticing, and a blocked model came back. So the clause
        // is written deepest first: the asserted literal leads and the
        // deepest of the others follows, the usual order of a clause that
        // is a reason.
        std::reverse(lits.begin(), lits.end());
        why = s.appendClause(Clause::NewClause(std::move(lits)));
        s.cleanupBindings(lvl);
        return Next::propagate;
    }
};

// Enumerates every model, handing each over on `models` when given, else
// adding up 2^k per partial model into `total`. Post: status is Unsat, the
// blocking clauses stay in the solver.
void Solver::enumerateModels(Chan<std::vector<bool>>* models, BigCount& total) {
    CloseOnExit<std::vector<bool>> closer(models);
    lastModel = solver::Model(vars_.size(), 0);
    std::vector<uint8_t> mark(static_cast<size_t>(nbVars_), 0);
    const int64_t repeats = repeatedRootLits(trail, vars_, mark);

    // Set the unconstrained variables aside (only from the root: a solver
    // left in the middle of a search is enumerated as it stands).
    std::vector<int32_t> freeVars;
    if (status_ == Indet && (trail.empty() || levelOf(trail.back().Var()) <= 1)) {
        freeVars = unconstrainedVars(wl.pbClauses, vars_);
        for (int32_t v : freeVars) assign(Var(v).SignedLit(true), 1, nullptr);
    }

    refreshOrderHeap();
    enumerating policy(*this, models, total, freeVars, repeats);
    // A solver already Sat (a problem that simplification settled, or one
    // left after a search) is counted as it stands first.
    bool complete = status_ == Sat;
    while (status_ != Unsat) {
        const decLevel lvl = complete && !trail.empty() ? levelOf(trail.back().Var()) : 1;
        const Status st = searchLoop(policy, lvl, complete ? Next::full : Next::decide);
        complete = false;
        status_ = st;
        if (st == Indet) ++stats_.NbRestarts;
    }
    if (!models && policy.any) {
        std::fill(lastModel->begin(), lastModel->end(), 0);
        for (const auto& [l, m] : policy.lastTrail) (*lastModel)[static_cast<size_t>(l.Var().index())] = m;
        for (int32_t v : freeVars) (*lastModel)[static_cast<size_t>(v)] = 0;
    }
}

int64_t Solver::Enumerate(Chan<std::vector<bool>>* models, StopChan*) {
    BigCount total;
    enumerateModels(models, total);
    return total.saturatedInt64();
}

// Counting: an exhaustive walk of the assignments on the solver's own
// trail (see CountModels for the scheme and its soundness).
struct Solver::counting {
    static constexpr bool flipsAtFloor = true;

    counting(Solver& solver, CountProgress* progress) : s(solver), progress_(progress), cons_(solver.wl.pbClauses) {}

    // Pre: the solver is at the root and not Unsat. Post: status is Unsat.
    BigCount run();

    // ---- the loop's hooks ----
    decLevel floor() const { return floor_; }
    void backtrack(decLevel lvl);
    // Nothing under the floor's assignment: this half is done.
    Next exhausted(Lit& lit, decLevel& lvl) { return flip(lit, lvl) ? Next::propagate : Next::stop; }
    Next assumptionConflict(const Clause*) {
        // No assumption stands above the root, so analysis ends at a UIP.
        fatal("conflict analysis met an assumption while counting");
    }
    // Asserted at the floor; one met above the root holds for the whole
    // problem and is asserted at the root once the floor comes down.
    Next learnedUnit(Lit unit, Lit& lit, decLevel& lvl) {
        lvl = floor_;
        backtrack(lvl);
        if (floor_ > 1) pendingUnits_.push_back(unit);
        lit = unit;
        return Next::propagate;
    }
    Next settle(Lit& lit, decLevel lvl) {
        if (lvl != 1) return Next::settle;
        while (!pendingUnits_.empty()) {
            const Lit u = pendingUnits_.back();
            pendingUnits_.pop_back();
            const int8_t v = s.vals_[static_cast<size_t>(u.code())];
            if (v < 0) return Next::stop;  // the root contradicts a consequence of the constraints
            if (v == 0) {
                lit = u;
                return Next::propagate;
            }
        }
        return Next::settle;
    }
    // A restart goes back to the floor only: the levels above it hold no
    // counted branch, so nothing is lost or counted twice.
    bool restartAllowed(decLevel lvl) const { return lvl > floor_; }
    Next restart(Lit&, decLevel& lvl) {
        ++s.stats_.NbRestarts;
        lvl = floor_;
        backtrack(lvl);
        return Next::settle;
    }
    // Every variable assigned without conflict: a model, no need to ask.
    Lit decide(decLevel lvl) {
        return static_cast<int64_t>(s.trail.size()) - repeats_ == s.nbVars_ ? noLit : decideOpen(lvl);
    }
    void opened(decLevel lvl) {
        levelStart_.resize(static_cast<size_t>(lvl) + 1);
        levelStart_[static_cast<size_t>(lvl)] = s.trail.size();
    }
    Next fullAssignment(Lit& lit, decLevel& lvl, Clause*&) {
        countCurrent();
        return flip(lit, lvl) ? Next::propagate : Next::stop;
    }
    Status result = Unsat;

private:
    void buildOccurrences();
    void seedActivity();
    bool holds(const Clause& c) const;
    bool relevant(Lit pos) const;
    // The next decision at level `lvl` + 1, or noLit when every constraint
    // holds.
    Lit decideOpen(decLevel lvl);
    // Leaves the subtree of the deepest decision for its other half: that
    // decision is undone and its negation asserted one level lower, which
    // becomes the floor. False when no decision is left (all is counted).
    bool flip(Lit& next, decLevel& lvl);
    void countCurrent();

    Solver& s;
    CountProgress* progress_;
    const std::vector<ClausePtr>& cons_;
    // The constraints each literal code occurs in: the slice
    // occStart_[code] .. occStart_[code + 1] of occCons_. Tautologies (a
    // literal and its negation in one clause) are left out: they hold
    // whatever the assignment.
    std::vector<uint32_t> occStart_;
    std::vector<uint32_t> occCons_;
    // Per literal code: the share of their weight that the literal carries
    // in the constraints it occurs in, summed. Seeds the decision order and
    // picks the value a decision tries first.
    std::vector<double> litScore_;

    // Levels at or below the floor are never back-jumped over: they hold
    // branches already half counted.
    decLevel floor_ = 1;
    // levelStart_[L]: trail position of the decision that opened level L.
    std::vector<size_t> levelStart_;
    // Variables taken off the order heap because no open constraint holds
    // them, with the level they were taken at: constraints only close on
    // the way down, so they stay irrelevant until the search goes back
    // above that level.
    std::vector<std::pair<decLevel, int32_t>> parked_;
    // Learned units met while the floor was above the root.
    std::vector<Lit> pendingUnits_;
    int64_t repeats_ = 0;
    int64_t nbFree_ = 0;
    BigCount total_;
    std::vector<Lit> lastCounted_;
};

void Solver::counting::buildOccurrences() {
    const size_t nbCodes = 2 * static_cast<size_t>(s.nbVars_);
    std::vector<uint8_t> mark(nbCodes, 0);
    std::vector<uint8_t> skip(cons_.size(), 0);
    std::vector<uint32_t> nb(nbCodes, 0);
    litScore_.assign(nbCodes, 0);
    for (size_t i = 0; i < cons_.size(); ++i) {
        const Clause& c = *cons_[i];
        skip[i] = tautology(c, mark) ? 1 : 0;
        if (skip[i]) continue;
        const auto total = static_cast<double>(std::max<int64_t>(c.WeightSum(), 1));
        for (int k = 0; k < c.Len(); ++k) {
            const auto code = static_cast<size_t>(c.Get(k).code());
            ++nb[code];
            litScore_[code] += static_cast<double>(c.Weight(k)) / total;
        }
    }
    occStart_.assign(nbCodes + 1, 0);
    for (size_t code = 0; code < nbCodes; ++code) occStart_[code + 1] = occStart_[code] + nb[code];
    occCons_.resize(occStart_[nbCodes]);
    std::vector<uint32_t> fill(occStart_.begin(), occStart_.end() - 1);
    for (size_t i = 0; i < cons_.size(); ++i) {
        if (skip[i]) continue;
        for (Lit l : cons_[i]->lits()) occCons_[fill[static_cast<size_t>(l.code())]++] = static_cast<uint32_t>(i);
    }
}

// Before the first conflict every activity is equal and the heap would
// decide in index order. A literal that carries much of the weight of its
// constraints (a heavy term, a literal of a short clause) closes them in
// fewer decisions, so the cut-off comes sooner: its variable goes first,
// nudged by little enough for the first conflicts to override, and the
// same weights say which value to try first.
void Solver::counting::seedActivity() {
    const auto n = static_cast<size_t>(s.nbVars_);
    double top = 0;
    for (size_t v = 0; v < n; ++v) top = std::max(top, litScore_[2 * v] + litScore_[2 * v + 1]);
    if (top == 0) return;  // no constraint: nothing to decide
    for (size_t v = 0; v < n; ++v) {
        s.activity[v] += 1e-3 * s.varInc * (litScore_[2 * v] + litScore_[2 * v + 1]) / top;
    }
    s.rebuildOrderHeap();
}

bool Solver::counting::holds(const Clause& c) const {
    const litValue* vals = s.vals_.data();
    const Lit* lits = c.litData();
    const int n = c.Len();
    if (!c.PseudoBoolean()) {
        for (int i = 0; i < n; ++i) {
            if (vals[lits[i].code()] > 0) return true;
        }
        return false;
    }
    const PBData& pb = *c.pbData();
    int64_t w = 0;
    for (int i = 0; i < n; ++i) {
        if (vals[lits[i].code()] > 0) {
            w += pb.weights[static_cast<size_t>(i)];
            if (w >= pb.degree) return true;
        }
    }
    return false;
}

// Whether an open constraint holds the variable of `pos`.
bool Solver::counting::relevant(Lit pos) const {
    for (const Lit l : {pos, ~pos}) {
        const auto code = static_cast<size_t>(l.code());
        for (uint32_t k = occStart_[code]; k < occStart_[code + 1]; ++k) {
            if (!holds(*cons_[occCons_[k]])) return true;
        }
    }
    return false;
}

// The most active variable that some open constraint holds, with the value
// whose literal weighs more in the constraints (the saved phase on a tie).
// Deciding a variable that no open constraint holds would only split a set
// of models that the cut-off counts in one step.
//
// When the heap runs dry every unassigned variable is parked, so no open
// constraint has an unassigned literal; after a propagation without
// conflict an open constraint always has one (a clause with no true
// literal is not all false; a PB constraint short of its degree still has
// enough non-false weight to reach it). So then every constraint holds.
Lit Solver::counting::decideOpen(decLevel lvl) {
    queue& heap = s.varQueue;
    while (!heap.empty()) {
        const int32_t v = heap.removeMin();
        if (s.isAssigned(static_cast<size_t>(v))) continue;  // back in the heap once unassigned
        const Lit pos = Var(v).SignedLit(false);
        if (!relevant(pos)) {
            parked_.emplace_back(lvl, v);
            continue;
        }
        ++s.stats_.NbDecisions;
        const double sp = litScore_[static_cast<size_t>(pos.code())];
        const double sn = litScore_[static_cast<size_t>((~pos).code())];
        return Var(v).SignedLit(sn > sp || (sn == sp && s.polarity[static_cast<size_t>(v)] == 0));
    }
    return noLit;
}

void Solver::counting::backtrack(decLevel lvl) {
    s.cleanupBindings(lvl);
    const auto above = static_cast<size_t>(lvl) + 1;
    if (levelStart_.size() > above) levelStart_.resize(above);
    while (!parked_.empty() && parked_.back().first > lvl) {
        const int32_t v = parked_.back().second;
        parked_.pop_back();
        if (!s.varQueue.contains(v)) s.varQueue.insert(v);
    }
}

bool Solver::counting::flip(Lit& next, decLevel& lvl) {
    if (lvl <= 1) return false;
    const Lit d = s.trail[levelStart_[static_cast<size_t>(lvl)]];
    --lvl;
    backtrack(lvl);
    floor_ = lvl;
    next = ~d;
    return true;
}

void Solver::counting::countCurrent() {
    const int64_t assigned = static_cast<int64_t>(s.trail.size()) - repeats_;
    const int64_t free = s.nbVars_ - assigned + nbFree_;
    if (free < 0) fatal("more variables assigned than exist");
    const auto k = static_cast<uint64_t>(free);
    total_.addPow2(k);
    if (progress_) {
        std::lock_guard lock(progress_->mu);
        progress_->total.addPow2(k);
    }
    lastCounted_.assign(s.trail.begin(), s.trail.end());
}

BigCount Solver::counting::run() {
    s.status_ = Indet;
    const auto n = static_cast<size_t>(s.nbVars_);
    buildOccurrences();
    std::vector<uint8_t> mark(n, 0);
    repeats_ = repeatedRootLits(s.trail, s.vars_, mark);
    const std::vector<int32_t> freeVars = unconstrainedVars(cons_, s.vars_);
    for (int32_t v : freeVars) s.assign(Var(v).SignedLit(true), 1, nullptr);
    nbFree_ = static_cast<int64_t>(freeVars.size());
    levelStart_.assign(2, 0);
    s.refreshOrderHeap();
    seedActivity();

    s.searchLoop(*this, 1, Next::settle);
    s.status_ = Unsat;

    // The last assignment counted, its free variables unassigned.
    for (Lit l : lastCounted_) {
        const auto v = static_cast<size_t>(l.Var().index());
        (*s.lastModel)[v] = l.IsPositive() ? 1 : -1;
    }
    for (int32_t v : freeVars) (*s.lastModel)[static_cast<size_t>(v)] = 0;
    return std::move(total_);
}

// Counting as a depth-first walk of the assignments, on the trail itself.
//
// Each decision splits the assignments below it in two: first the branch
// with the decision, then, once that is exhausted, the branch with its
// negation ("flipping" it). A branch ends when a constraint is violated (no
// model below) or when every constraint holds (2^(unassigned) models below,
// counted at once). The branches are disjoint and together cover every
// assignment, so the sum is exact.
//
// A flipped decision is asserted one level below its own, without a
// reason, and that level becomes the floor: levels at or below it hold
// branches already half counted and must not be undone by back-jumping.
// Conflicts above the floor are analysed as usual; the learned clause
// follows from the constraints alone (flipped literals enter it as
// decisions do, unresolved), so it prunes only assignments that are no
// models, and the back-jump goes to its level or to the floor, whichever is
// higher. A conflict at the floor means the floor's branch holds no model:
// its deepest decision is flipped in turn. When no decision is left to flip
// every assignment has been counted.
//
// Whether every constraint holds is never checked constraint by
// constraint: decisions skip (park) the variables that no open constraint
// holds, and when no variable is left to decide every constraint holds
// (see decideOpen). A branch whose propagation assigns every variable is a
// model without any look at all.
//
// Decisions follow the activity order like the engine's, among the
// variables of open constraints. Restarts go back to the floor, not to the
// root.
BigCount Solver::CountModels(CountProgress* progress) {
    lastModel = solver::Model(vars_.size(), 0);
    if (status_ == Unsat) return BigCount();
    cleanupBindings(1);
    return counting(*this, progress).run();
}

}  // namespace parvel::solver
