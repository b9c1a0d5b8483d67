// The CDCL search engine over one problem.
//
// A `Solver` is the whole state of one conflict-driven clause-learning
// search: the assignment and its trail, the reasons of propagated
// literals, watch lists and learned-clause store, the variable-order heap
// with activities and saved phases, the restart statistics and the public
// counters. It is built from a `Problem` by `New`, searched by `Solve` any
// number of times, and between searches a caller may set assumptions
// (`Assume`) or add constraints (`AppendClause`).
//
// Assignments. `model[v]` is the signed decision level of variable v: 0
// unassigned, +L true at level L, -L false at level L. Level 1 is the root
// (the problem's units, learned units, assumptions); decisions start at
// level 2. `trail` lists the assigned literals in assignment order and is
// also the propagation queue; levels never decrease along it. Propagation
// itself reads `vals_`, one byte per literal (1 true, -1 false, 0
// unassigned), which is kept in step with `model`: the hot loops then test a
// literal with one byte load instead of a signed 64-bit level.
//
// Surface. The state is private. Callers solve (`Solve`, `Optimal`),
// count (`Enumerate`, `CountModels`), work incrementally (`Assume`,
// `AppendClause`, `FailedAssumptions`), read the answer and the counters
// (`Model`, `status`, `stats`, `progress`), and install observers for the
// certificate and the progress table (observer.h): the engine itself writes
// nothing. Technique switches, when there are some, belong in an options
// struct given to `New`.
//
// Threads. One thread runs the search and is the only writer. The progress
// task of a `Solve` with a progress observer reads `status_`, the length of
// the learned store, `wl.idxReduce` and a few counters concurrently: those
// are `Relaxed` words.
//
// Files. solver.cpp construction, the assignment and backtracking;
// propagate.cpp watch lists and clause propagation; propagate_pb.cpp
// cardinality and PB propagation; learn.cpp conflict analysis, the learned
// store's entry, lemmas for the certificate, final conflicts under
// assumptions; reduce.cpp store reduction; restart.h the restart policy;
// search_loop.h the one search loop and the plain-solving policy;
// search.cpp decisions and Solve; progress.cpp the progress task;
// incremental.cpp Model, Assume, AppendClause; optimal.cpp optimisation;
// enumerate.cpp the enumeration and counting policies.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/bigcount.h"
#include "platform/chan.h"
#include "solver/clause.h"
#include "solver/clause_alloc.h"
#include "solver/interface.h"
#include "solver/observer.h"
#include "solver/restart.h"
#include "solver/problem.h"
#include "solver/relaxed.h"
#include "solver/types.h"
#include "solver/var_queue.h"
#include "solver/watcher.h"

namespace parvel::solver {

// Public counters, cumulative over every Solve call on the same solver.
// Written by the search thread only; safe to read from any thread.
struct Stats {
    Relaxed<int64_t> NbRestarts{0};
    Relaxed<int64_t> NbConflicts{0};
    Relaxed<int64_t> NbDecisions{0};
    Relaxed<int64_t> NbUnitLearned{0};
    Relaxed<int64_t> NbBinaryLearned{0};
    Relaxed<int64_t> NbLearned{0};
    Relaxed<int64_t> NbDeleted{0};
};

// What conflict analysis derives: a clause of two or more literals (not yet
// stored), or a single literal, or neither when the conflict reached an
// assumption.
struct LearnResult {
    Clause* learned = nullptr;
    Lit unit = noLit;
};

// The running total of a count, readable from another thread.
struct CountProgress {
    std::mutex mu;
    BigCount total;
};

class Solver final : public Interface {
public:
    // Builds a solver over `problem`, taking over its model, constraints,
    // units and objective: `problem.Clauses` is left empty, so read its
    // size before calling New. Never fails; an Unsat problem gives an Unsat
    // solver.
    static std::unique_ptr<Solver> New(Problem& problem);
    ~Solver() override;
    Solver(const Solver&) = delete;
    Solver& operator=(const Solver&) = delete;

    // ---- Solving ----

    // Searches until a model is found or unsatisfiability is proved (under
    // the assumptions in force). Indet only when the proof observer stopped
    // listening. After Sat the full assignment stays in place until the
    // next call that changes the solver.
    Status Solve();
    // The last model found, as booleans; aborts with "cannot call Model()
    // from a non-Sat solver" before any.
    std::vector<bool> Model() const;
    // Replaces the assumptions (placed at level 1); Unsat when they conflict
    // at the top level, else Indet.
    Status Assume(const std::vector<Lit>& lits);
    // Adds a constraint between searches, simplified against the top level;
    // it holds whatever is assumed later.
    void AppendClause(ClausePtr clause);
    // After an Unsat answer under assumptions: assumptions (as given to
    // Assume) that the final conflict depends on; the constraints and these
    // alone are unsatisfiable. Empty when the solver already knows the
    // constraints unsatisfiable by themselves, or the last answer was not
    // Unsat.
    std::vector<Lit> FailedAssumptions() const;
    // Core-guided optimisation (cores.cpp): a fresh variable between
    // searches, unassigned, without activity and decided false; and a
    // `Solve` that gives up with Indet, back at level 1, once `conflicts`
    // more conflicts have been analysed.
    Var NewVar();
    Status SolveLimited(int64_t conflicts);
    // The objective as the search minimises it (cores.cpp): each cost
    // literal with its weight (>= 0; 1 when the problem gave none), absent
    // without an objective; and the constant added to every reported cost.
    std::optional<std::vector<std::pair<Lit, int64_t>>> CostTerms() const;
    int64_t CostOffset() const { return costOffset; }

    // Counts the models, handing each over on `models` when given.
    int64_t Enumerate(Chan<std::vector<bool>>* models, StopChan* stop) override;
    // Solves, or minimises the objective, sending each improvement.
    Result Optimal(Chan<Result>* results, StopChan* stop) override;
    // Counts the models exactly, however many bits the count needs, without
    // handing any over: a model with k free variables adds 2^k at once.
    // `progress`, when given, mirrors the running total under its mutex so
    // that another thread (the interrupt report) can read it.
    BigCount CountModels(CountProgress* progress = nullptr);

    // ---- Reports (observer.h); null removes the observer ----

    void setProofObserver(ProofObserver* observer) { proof_ = observer; }
    void setProgressObserver(ProgressObserver* observer) { progressObserver_ = observer; }

    // ---- Queries ----

    Status status() const { return status_.load(); }
    int64_t nbVars() const { return nbVars_; }
    // Counters, cumulative over every search; safe to read from any thread.
    const Stats& stats() const { return stats_; }
    // The counters the progress table shows; safe to read from any thread.
    ProgressSample progress() const;

private:
    Solver() = default;

    // The search loop and its three policies (search_loop.h): plain solving
    // (search.cpp), enumeration and counting (enumerate.cpp).
    enum class Next : uint8_t;
    struct solving;
    struct enumerating;
    struct counting;
    struct limited;
    template <class Policy>
    Status searchLoop(Policy& policy, decLevel lvl, Next step);
    // Everything above level 1 undone, the decisions restarting from the
    // most active variable: one search of `Solve`.
    Status search();
    // The white-box view of the engine's unit tests (tests/unit/solver/
    // inspect.h); nothing else uses it.
    friend class Inspect;

    // ---- Assignment (solver.cpp) ----

    // The one way a literal becomes true: its value, its signed level, its
    // reason (null for decisions, units and assumptions) and its place on
    // the trail, all at once. `cleanupBindings` is the one way back.
    void assign(Lit l, decLevel lvl, Clause* why) {
        const auto v = static_cast<size_t>(l.Var().index());
        vals_[static_cast<size_t>(l.code())] = 1;
        vals_[static_cast<size_t>(l.code() ^ 1)] = -1;
        model[v] = lvlToSignedLvl(l, lvl);
        reason[v] = why;
        trail.push_back(l);
    }
    // Undoes every assignment above level `lvl`.
    void cleanupBindings(decLevel lvl);

    // ---- Propagation (propagate.cpp, propagate_pb.cpp) ----

    // Assigns `lit` at `lvl` with reason `why` and propagates; the
    // violated constraint, or null.
    Clause* unifyLiteral(Lit lit, decLevel lvl, Clause* why = nullptr);
    Clause* propagate(size_t ptr, decLevel lvl);
    void watchClause(Clause* c);
    void unwatchClause(Clause* c);
    bool simplifyPseudoBool(Clause* c, decLevel lvl);
    void updateWatchPB(Clause* c);

    // ---- Learning (learn.cpp) ----

    LearnResult learnClause(Clause* confl, decLevel lvl);
    // Stores and watches a learned clause and hands it to the proof
    // observer.
    void addLearned(Clause* c);
    // Hands a learned unit (or an assumption) to the proof observer.
    void certifyUnit(Lit unit);
    // Records unsatisfiability: with `certify`, closes the certificate.
    Status setUnsat(bool certify = true);
    // The assumptions the conflict of `confl` and `falseLit` (either may be
    // absent) at level 1 depends on, into failed_.
    void analyzeFinal(const Clause* confl, Lit falseLit = noLit);
    void clauseBumpActivity(Clause& c);
    void clauseDecayActivity() { clauseInc *= 1.001001f; }

    // ---- Reduction (reduce.cpp) ----

    void reduceLearned();
    void compactLearned();
    // Whether a learned clause is the reason of its asserting literal and so
    // must survive reduction.
    bool isLockedNow(const Clause* c) const {
        return reason[static_cast<size_t>(c->First().Var().index())] == c;
    }

    // ---- Variable order (search.cpp) ----

    Lit chooseLit();
    void rebuildOrderHeap();
    void varBumpActivity(Var v);
    void varDecayActivity() { varInc = (1 / varDecay) * varInc; }

    // ---- Between searches (incremental.cpp) ----

    void appendAtRoot(ClausePtr clause);
    // Registers a constraint (owned from now on) and returns it.
    Clause* appendClause(ClausePtr clause);
    // Asserts each literal at level 1 and propagates; Unsat on a conflict.
    void propagateUnits(const std::vector<Lit>& units);

    // ---- Optimisation bias (optimal.cpp) ----

    void initOptimActivity();
    void resetOptimPolarity();

    // ---- Enumeration (enumerate.cpp) ----

    std::vector<Lit> decisionLits();
    int64_t addCurrentModels(Chan<std::vector<bool>>* models);
    void enumerateModels(Chan<std::vector<bool>>* models, BigCount& total);

    Status litStatus(Lit l) const {
        const int8_t v = vals_[static_cast<size_t>(l.code())];
        return v == 0 ? Indet : (v > 0 ? Sat : Unsat);
    }
    static decLevel lvlToSignedLvl(Lit l, decLevel lvl) { return l.IsPositive() ? lvl : -lvl; }
    decLevel levelOf(Var v) const {
        const decLevel m = model[static_cast<size_t>(v.index())];
        return m < 0 ? -m : m;
    }
    // For a learned clause whose first literal asserts: the back-jump level
    // (the level of its second literal) and that first literal.
    std::pair<decLevel, Lit> backtrackData(const Clause& c) const { return {levelOf(c.Second().Var()), c.First()}; }

    Relaxed<Status> status_{Indet};
    int64_t nbVars_ = 0;
    Stats stats_;
    ProofObserver* proof_ = nullptr;
    ProgressObserver* progressObserver_ = nullptr;
    watcherList wl;
    std::vector<Lit> trail;
    solver::Model model;
    std::optional<solver::Model> lastModel;
    std::vector<double> activity;
    std::vector<uint8_t> polarity;     // 1: the next decision makes the variable true
    std::vector<uint8_t> assumptions;  // 1 for a variable fixed by Assume
    std::vector<Clause*> reason;
    queue varQueue;
    double varInc = 1;
    float clauseInc = 1;
    solver::lbdStats lbdStats;
    // The objective: cost literals and weights, normalised to weights >= 0
    // (a negative term w*l is counted as w + |w|*~l, w going to costOffset).
    std::optional<std::vector<Lit>> minLits;
    std::optional<std::vector<int64_t>> minWeights;
    int64_t costOffset = 0;  // added to every reported cost
    std::vector<Lit> hypothesis;
    double varDecay = 0.8;
    std::vector<int32_t> trailBuf;

    // Value of each literal: 1 true, -1 false, 0 unassigned (see above).
    std::vector<int8_t> vals_;
    // For each variable: 0 not a cost variable, else 1 + the phase that
    // makes its (last) cost literal false. Lets backtracking restore cost
    // phases for the variables it unassigns only.
    std::vector<uint8_t> costPhase_;
    // Facts that hold without any assumption: the problem's units and the
    // literals asserted for constraints added while no assumption was in
    // force (those constraints are not stored). Assume puts them back.
    std::vector<Lit> rootFacts_;
    // The current assumptions, their number, and whether the constraints
    // themselves (without assumptions) are known to be unsatisfiable.
    std::vector<Lit> assumed_;
    int64_t nbAssumed_ = 0;
    bool rootUnsat_ = false;
    // The assumptions the last Unsat answer depends on.
    std::vector<Lit> failed_;
    // Whether any constraint is watched in the PB lists.
    bool hasPB_ = false;

    // Analysis scratch, reused for every conflict: per-variable marks
    // (bit 0 met, bit 1 metLvl), the variables marked, the literal buffer
    // and the sort buffer.
    std::vector<uint8_t> seen_;
    std::vector<int32_t> touched_;
    std::vector<Lit> bufLits_;
    std::vector<std::pair<uint32_t, Lit>> sortBuf_;
    // Snapshot of a PB watch list while propagation walks it.
    std::vector<Clause*> pbSnapshot_;
    // The slabs of this solver's learned clauses (clause_alloc.h), and the
    // words of slab space held by live learned clauses and left behind by
    // deleted ones, which decide when the store is compacted.
    allocator learnedAlloc_;
    int64_t learnedWordsLive_ = 0;
    int64_t learnedWordsDead_ = 0;
    // Set when the proof observer stopped listening (a certificate reader
    // gave up on the proof): the search then stops at its next decision and
    // `Solve` returns Indet, so that the reader can join this thread.
    bool certAbandoned_ = false;
};

}  // namespace parvel::solver
