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
// Assignments. The signed decision level of variable v (`signedLevel`) is
// 0 unassigned, +L true at level L, -L false at level L. Level 1 is the
// root (the problem's units, learned units, assumptions); decisions start
// at level 2. `trail` lists the assigned literals in assignment order and
// is also the propagation queue; levels never decrease along it.
// Propagation itself reads `vals_`, one byte per literal (1 true, -1 false,
// 0 unassigned), which is kept in step with the levels: the hot loops then
// test a literal with one byte load. The level (unsigned: the value gives
// the sign), the reason and the analysis marks of a variable live in one
// record (`varState`), as assignment, backtracking, conflict analysis and
// minimisation read them together.
//
// Surface. The state is private. Callers solve (`Solve`, `Optimal`),
// count (`Enumerate`, `CountModels`), work incrementally (`Assume`,
// `AppendClause`, `FailedAssumptions`), read the answer and the counters
// (`Model`, `status`, `stats`, `progress`), and install observers for the
// certificate and the progress table (observer.h): the engine itself writes
// nothing. Technique switches are an `Options` struct given to `New`
// (options.h).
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
// assumptions; pb_analysis.cpp cutting-planes conflict analysis;
// pb_learned.cpp the learned PB constraints' store, watches and reduction;
// minimize.cpp minimisation and shrinking of learned clauses; reduce.cpp the
// tiered learned store and its reduction; restart.h the restart policy;
// mode.cpp focused and stable modes, target and best phases, rephasing;
// walk.cpp the local-search walker; vivify.cpp vivification of learned
// clauses; elim.cpp bounded variable elimination and the extension of
// models over what it eliminated; substitute.cpp equivalent-literal
// substitution; inprocess.cpp the schedule of elimination rounds,
// subsumption (subsume.cpp) and failed-literal probing (probe.cpp);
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
#include "solver/constraint_buffer.h"
#include "solver/interface.h"
#include "solver/observer.h"
#include "solver/options.h"
#include "solver/problem.h"
#include "solver/relaxed.h"
#include "solver/restart.h"
#include "solver/types.h"
#include "solver/var_queue.h"
#include "solver/watcher.h"

namespace parvel::solver {

// The value of a literal. An enumeration rather than a plain byte: stores
// of a character type may alias anything, and would make the compiler
// reload every pointer of the propagation loop after each assignment.
enum litValue : int8_t { valFalse = -1, valUnset = 0, valTrue = 1 };

// Learned clauses of LBD up to coreLbd are kept for good, those up to midLbd
// while they are used (reduce.cpp).
inline constexpr uint32_t coreLbd = 2;
inline constexpr uint32_t midLbd = 6;
// Conflicts before the first reduction of the tiered store; the k-th comes
// reduceInterval x sqrt(k) conflicts after the one before.
inline constexpr int64_t reduceInterval = 300;
// The share of the unused local clauses a reduction deletes, in percent.
inline constexpr int64_t reduceGoPercent = 75;
// Conflicts of the first focused and stable phases (mode.cpp); each round
// doubles them.
inline constexpr int64_t modeInitConflicts = 1000;
// Rephasing: the k-th comes rephaseInterval x k conflicts after the one
// before.
inline constexpr int64_t rephaseInterval = 1000;
// Variable-activity decay of each mode.
// Vivification's budget: one propagation in vivifyShare of the search's,
// and at least vivifyMinProps. Its propagations start from a nearly empty
// trail, where few watched clauses are already satisfied, and cost about
// twice the search's on small random and colouring files: a share of a
// tenth took 15 % of the time there without saving conflicts. The minimum
// only lets the first rounds of a short run try a few clauses; 20,000
// made them as long as the search between them.
inline constexpr int64_t vivifyShare = 20;
inline constexpr int64_t vivifyMinProps = 2000;
// The problem's own clauses get one propagation in vivifyProblemShare of a
// round's budget beside it.
inline constexpr int64_t vivifyProblemShare = 2;
// A round over them pays when it shortens one clause in vivifyProblemYield
// of those it tries; after rounds that do not, they come every 2^k rounds,
// k at most vivifyProblemMaxSkip.
inline constexpr size_t vivifyProblemYield = 50;
inline constexpr int64_t vivifyProblemMaxSkip = 6;
// The walker's budget: walkTicksPerMille ticks per thousand propagations
// the search made since the last walk, and at least walkMinTicks. A tick
// (one occurrence visited) costs a few nanoseconds where a propagation
// costs a hundred or more, so three ticks per propagation keep the walks to
// a few per cent of the time on unsatisfiable problems; a fifth of a tick,
// as before, left walks too short to reach a model of random 3-SAT near the
// threshold (1000 variables: some 50 million ticks from the best phases).
inline constexpr int64_t walkTicksPerMille = 3000;
inline constexpr int64_t walkMinTicks = 100000;
// Subsumption and probing (inprocess.cpp): the k-th round comes
// interval x k conflicts after the one before; each may spend one tick
// per share of the propagations the search made since the last round, and
// at least the minimum.
inline constexpr int64_t subsumeInterval = 3000;
inline constexpr int64_t subsumeShare = 4;
inline constexpr int64_t subsumeMinTicks = 200000;
inline constexpr int64_t probeInterval = 2000;
inline constexpr int64_t probeShare = 10;
inline constexpr int64_t probeMinProps = 20000;
// Elimination rounds during the search (the first one runs before it): the
// same kind of schedule, a subsumption round before each.
inline constexpr int64_t elimInterval = 2000;
inline constexpr int64_t elimShare = 4;
inline constexpr int64_t elimMinTicks = 200000;
// Reason-side bumping: at most this many extra variables per literal of
// the learned clause.
inline constexpr size_t reasonBumpLimit = 10;
// Binary minimisation of a learned clause reads at most this many of the
// UIP's binary clauses.
inline constexpr size_t binaryMinimizeScan = 1000;
inline constexpr double focusedVarDecay = 0.9;
inline constexpr double stableVarDecay = 0.95;

// The marks conflict analysis and minimisation set on a variable (one bit
// each; learn.cpp, minimize.cpp, pb_analysis.cpp). Not a character type:
// a store through one may alias anything and would make the compiler
// reload every pointer of the analysis loops after it.
using varMarks = uint16_t;

// What the search keeps per variable and reads together: assignment writes
// the level and reason, backtracking clears them, and conflict analysis
// and minimisation read level, reason and marks of each literal they meet.
// One record of 16 bytes serves the whole visit from one cache line where
// separate arrays cost a load each. The level is kept without its sign,
// which the literal values hold, so that reading it is a plain load. Levels
// fit 32 bits: there are at most maxNbVars + 1 of them.
struct varState {
    Clause* reason = nullptr;  // null for decisions, units, assumptions and unassigned variables
    uint32_t level = 0;        // 0 unassigned, else the level of the assignment
    varMarks marks = 0;
};
static_assert(sizeof(varState) == 16);
static_assert(maxNbVars < INT32_MAX);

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
    // Literals taken off the trail by propagation. No output line shows it;
    // the engine benchmark reads it to compare the cost per propagation.
    Relaxed<int64_t> NbPropagations{0};
    // Learned clauses that vivification made shorter, and variables
    // eliminated (for the benchmark).
    Relaxed<int64_t> NbVivified{0};
    Relaxed<int64_t> NbEliminated{0};
    // Clauses that subsumption removed and literals that strengthening
    // removed; failed literals that probing found (for the benchmark).
    Relaxed<int64_t> NbSubsumed{0};
    Relaxed<int64_t> NbStrengthened{0};
    Relaxed<int64_t> NbFailedLits{0};
    // Literals of the first-UIP clauses before and after minimisation
    // (learned units included), for the engine benchmark.
    Relaxed<int64_t> NbAnalyzedLits{0};
    Relaxed<int64_t> NbLearnedLits{0};
    // Of the literals minimisation took out, those that binary clauses of
    // the UIP took out, and those that shrinking replaced (for the
    // benchmark).
    Relaxed<int64_t> NbBinaryMinimized{0};
    Relaxed<int64_t> NbShrunk{0};
    // Variables replaced by an equivalent literal (for the benchmark).
    Relaxed<int64_t> NbSubstituted{0};
    // Back-jumps that kept levels above the back-jump level
    // (chronological backtracking), for the benchmark.
    Relaxed<int64_t> NbChrono{0};
    // Long-clause watchers propagation came to: the length of each list it
    // walked (a conflict can stop one early), for the engine benchmark.
    // Counted per list: a count in the loop over the watchers costs that
    // loop several per cent.
    Relaxed<int64_t> NbWatchVisits{0};
    // Reductions of the learned store, and the clauses it held in each tier
    // summed over them, as each reduction found the store (benchmark).
    Relaxed<int64_t> NbReductions{0};
    Relaxed<int64_t> StoreCoreSum{0};
    Relaxed<int64_t> StoreMidSum{0};
    Relaxed<int64_t> StoreLocalSum{0};
    // What the searches of Solve did in each mode, and the thread CPU time
    // they took, work at the root between searches left out (for the
    // benchmark; measured, never scheduled by).
    Relaxed<int64_t> StableConflicts{0};
    Relaxed<int64_t> StablePropagations{0};
    Relaxed<int64_t> StableWatchVisits{0};
    Relaxed<int64_t> StableMicros{0};
    Relaxed<int64_t> FocusedConflicts{0};
    Relaxed<int64_t> FocusedPropagations{0};
    Relaxed<int64_t> FocusedWatchVisits{0};
    Relaxed<int64_t> FocusedMicros{0};
};

// What conflict analysis derives: a clause of two or more literals (not yet
// stored), or a single literal, or neither when the conflict reached an
// assumption. A learned PB constraint (pb_analysis.cpp) comes with the
// level to jump back to and one literal it asserts there; a clause's are
// read off its first two literals (`backtrackData`).
struct LearnResult {
    Clause* learned = nullptr;
    Lit unit = noLit;
    decLevel level = 0;
    Lit asserting = noLit;
};

// What cutting-planes analysis did, over every conflict it was tried on.
struct PBLearnStats {
    int64_t analyses = 0;     // conflicts analysed with linear combinations
    int64_t learnedPB = 0;    // PB constraints learned (cardinalities included)
    int64_t learnedCard = 0;  // of which every coefficient is 1
    int64_t clausal = 0;      // the cut was a clause: the clause learner's clause kept
    int64_t overflow = 0;     // a step would pass the coefficient bound
    int64_t noAssert = 0;     // the cut did not assert at a lower level
    int64_t assertedPB = 0;   // the cut asserted (jumping further back than the clause)
    int64_t deleted = 0;      // learned PB constraints deleted by reduction
    int64_t visits = 0;       // visits of learned PB constraints by propagation
    int64_t useful = 0;       // literals they forced and conflicts they found on those visits
    int64_t suspended = 0;    // times cuts were suspended for a poor yield
    int64_t skipped = 0;      // conflicts analysed with clauses alone while suspended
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
    static std::unique_ptr<Solver> New(Problem& problem, const Options& options = {});
    ~Solver() override;
    Solver(const Solver&) = delete;
    Solver& operator=(const Solver&) = delete;

    // ---- Solving ----

    // Searches until a model is found or unsatisfiability is proved (under
    // the assumptions in force). Indet only when the proof observer stopped
    // listening or the terminate poll asked to give up (setTerminate). After Sat the full assignment stays in place
    // until the next call that changes the solver.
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
    // The fewest of `costLits` that, all false together, leave one of the
    // problem's constraints unsatisfied on its own; 0 when no constraint
    // can be broken by them alone. A shape of the objective: where it is
    // large, every core of the softs "cost literal false" is large too.
    int64_t FewestHoldingToBreak(const std::vector<Lit>& costLits) const;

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

    // ---- Technique switches ----

    // Learning PB constraints by cutting-planes analysis, beside the clauses
    // (on by default; the environment variable PARVEL_PB_LEARNING=0 turns
    // it off, for the tests and benchmarks that compare the two). It only
    // ever runs in plain solving and optimisation of a problem with PB or
    // cardinality constraints, and never while a proof
    // observer listens: the certificate holds clauses that check by unit
    // propagation, so under a proof the engine learns clauses only.
    void setPBLearning(bool on) { pbLearning_ = on; }
    static bool pbLearningByDefault();
    void setProgressObserver(ProgressObserver* observer) { progressObserver_ = observer; }
    // `poll(data)` is asked at every restart of `Solve` and every
    // `terminatePeriod` conflicts whether to give up; once it answers
    // non-zero, `Solve` returns Indet, back at level 1. Null removes it.
    void setTerminate(int (*poll)(void*), void* data) {
        terminate_ = poll;
        terminateData_ = data;
    }
    static constexpr int64_t terminatePeriod = 100;

    // ---- Queries ----

    Status status() const { return status_.load(); }
    int64_t nbVars() const { return nbVars_; }
    // Counters, cumulative over every search; safe to read from any thread.
    const Stats& stats() const { return stats_; }
    // The counters the progress table shows; safe to read from any thread.
    ProgressSample progress() const;
    // Cutting-planes analysis counters; search thread only.
    const PBLearnStats& pbLearnStats() const { return pbStats_; }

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
    // One search of `Solve`: from the level where the trail ends (the root,
    // or the levels a restart kept) to a model, a proof or a restart.
    Status search();
    // The white-box view of the engine's unit tests (tests/unit/solver/
    // internals.h); nothing else uses it.
    friend class Inspect;

    // ---- Assignment (solver.cpp) ----

    // The one way a literal becomes true: its value, its level, its
    // reason (null for decisions, units and assumptions) and its place on
    // the trail, all at once. `cleanupBindings` is the one way back.
    void assign(Lit l, decLevel lvl, Clause* why) {
        const auto v = static_cast<size_t>(l.Var().index());
        vals_[static_cast<size_t>(l.code())] = valTrue;
        vals_[static_cast<size_t>(l.code() ^ 1)] = valFalse;
        vars_[v].level = static_cast<uint32_t>(lvl);
        vars_[v].reason = why;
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
    // PB watches (propagate_pb.cpp): registration of a constraint none of
    // whose literals is watched; the visit of a constraint whose watched
    // literal at `pos` has become false; forcing what a constraint whose
    // non-false literals are all watched forces (false: violated).
    enum class PBVisit : uint8_t { drop, keep, conflict };
    void watchPB(Clause* c);
    PBVisit visitPB(Clause* c, uint32_t pos, uint32_t weight, decLevel lvl);
    bool examinePB(Clause* c, decLevel lvl);
    PBVisit examineVisited(Clause* c, decLevel lvl);
    // Records that every non-false literal of `c` is watched; `top` is the
    // highest level of an unwatched literal (all false), 0 without one.
    void markFullyWatched(PBData& pb, decLevel top) {
        pb.fullLevel = top;
        pb.fullStamp = levelStamp_[static_cast<size_t>(top)];
    }
    bool fullyWatched(const PBData& pb) const {
        return pb.fullLevel >= 0 && levelStamp_[static_cast<size_t>(pb.fullLevel)] == pb.fullStamp;
    }

    // ---- Explanations of propagated literals (propagate_pb.cpp) ----

    // The literals that the assignment of variable `v` (which has a reason)
    // rests on, all false: a clause reason's literals (its forced literal
    // included, as it stands in the clause); for a cardinality or PB reason
    // forcing v at level L, its literals false at level L or below, which
    // hold every literal false before v and may hold later ones of level L
    // and v's own negation. The span stays valid until the next
    // explanation is asked for.
    std::span<const Lit> reasonLits(size_t v) {
        const Clause* r = vars_[v].reason;
        if (!r->PseudoBoolean()) return r->lits();
        return explainPB(v, *r);
    }
    std::span<const Lit> explainPB(size_t v, const Clause& c);
    // Empties the explanation buffer when it has grown large (at the start
    // of an analysis, when no explanation is in use).
    void trimExplanations();
    // Notes that an examination of `pb` may force literals from now on.
    void noteForcing(PBData& pb) { pb.lastForce = ++pbClock_; }

    // ---- Learning (learn.cpp) ----

    LearnResult learnClause(Clause* confl, decLevel lvl);
    // Bumps the variables of the reasons of lits[0..n) not met by the
    // analysis (their marks go with the analysis' own).
    void bumpReasonSide(const Lit* lits, size_t n);
    size_t minimizeByBinaries(std::vector<Lit>& lits, size_t n, decLevel lvl);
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
    // Activity of learned PB constraints (learn.cpp).
    void clauseBumpActivity(Clause& c);
    void clauseDecayActivity() { clauseInc *= 1.001001f; }

    // ---- Cutting-planes analysis and learned PB constraints
    //      (pb_analysis.cpp, pb_learned.cpp) ----

    // The conflict-analysis entry of plain solving: a learned PB constraint
    // when the cut is one, else the clause learner's answer.
    LearnResult learnPB(Clause* confl, decLevel lvl);
    bool cutsPay();
    // Builds the cut in pbBuf_; false when it cannot be used.
    bool cutConflict(Clause* confl, decLevel lvl);
    // pbBuf_ += mult * (reason `r`, divided so that `l` has coefficient 1).
    void addRoundedReason(const Clause& r, Lit l, int128 mult);
    void addCutTerm(Lit l, int128 c);
    // Saturates pbBuf_; whether it asserts below `lvl`; -1 when the bound
    // was passed.
    int cutAsserts(decLevel lvl);
    // The learned record over the cut, with its back-jump level and
    // asserting literal; learned null when the cut is not worth storing.
    LearnResult storeCut(decLevel lvl);
    void addLearnedPB(Clause* c);
    // Watches a learned PB constraint after the back-jump, asserts `lit`
    // with it as reason, forces what else it forces and propagates.
    Clause* assertLearnedPB(Lit lit, decLevel lvl, Clause* c);
    void reduceLearnedPB();
    bool isLockedPB(const Clause* c) const;

    // ---- Reduction (reduce.cpp) ----

    // Whether the schedule asks for a reduction now.
    bool reduceDue() const;
    // Reduces the store and moves the schedule on.
    void reduceLearned();
    void reduceTiers();
    void halveLearned();
    void deleteLearned(Clause* c);
    // Deletes a learned clause whose watchers are gone (dropLearned) or,
    // during a reduction, are left for the one sweep of the lists that ends
    // it (dropLearnedForSweep).
    void dropLearned(Clause* c);
    void dropLearnedForSweep(Clause* c);
    // Removes the dropped clauses' watchers and, with `compact`, slides the
    // survivors down over the dead space and rewrites every reference to
    // them, in one pass over the lists.
    void sweepLearned(bool compact);
    // A learned clause took part in conflict analysis: it is marked as
    // used, and takes `lbdNow` as its LBD when that is lower (the analysis
    // counts the levels again in its pass over the literals).
    void noteUse(Clause& c, uint32_t lbdNow);
    // Whether a learned clause is the reason of its asserting literal and so
    // must survive reduction.
    bool isLockedNow(const Clause* c) const { return reasonOf(static_cast<size_t>(c->First().Var().index())) == c; }

    // ---- Minimisation and shrinking (minimize.cpp) ----

    size_t minimizeLearned(std::vector<Lit>& lits, uint32_t levels);
    bool impliedByClause(Lit lit, uint32_t levels);
    int scanReason(int32_t v, uint32_t levels);
    size_t shrinkLearned(size_t n);
    Lit blockUip(size_t b, size_t e, uint32_t levels);

    // ---- Modes and phases (mode.cpp) ----

    void recordPhases(size_t consistent);
    void recordPhasesAtConflict(decLevel lvl);
    void enterMode(bool stable);
    // Adds what the search did since the last call to the current mode's
    // counters (Stats::Stable*, Focused*); without `count`, only starts a
    // new span (after work that is neither mode's).
    void closeModeSpan(bool count = true);
    void betweenSearches();
    // Whether the work between searches that needs the root is due.
    bool rootWorkDue() const;
    // The level a restart at `lvl` goes back to: the root, or with trail
    // reuse the highest level whose decisions are all more active than
    // the variable the next decision would take.
    decLevel restartLevel(decLevel lvl);
    void rephase();

    // ---- Variable elimination (elim.cpp) ----

    // One round within a budget of literal visits; the first round's
    // budget, proportional to the problem's size.
    void eliminate(int64_t budget);
    // Replaces the literals of each component of the binary implication
    // graph by one of them (substitute.cpp); before each elimination round.
    void substitute();
    int64_t firstElimBudget() const;
    void extendModel(solver::Model& m) const;
    // Takes a clause of any length out of the watch lists.
    void unwatchAny(Clause* c);
    // lastModel = model, with the eliminated variables given their values.
    void keepModel() {
        lastModel = assignment();
        extendModel(*lastModel);
    }

    // ---- Vivification (vivify.cpp) ----

    void vivify();
    bool vivifyTrial(const Clause* c, std::vector<Lit>& keep);
    void vivifiedUnit(Lit u);
    // The clauses it tried.
    size_t vivifyProblem(int64_t budget);

    // ---- Subsumption and probing (inprocess.cpp, subsume.cpp, probe.cpp) ----

    // Between searches, at the root with no assumption in force: the
    // rounds of subsumption, probing and elimination that the conflict
    // schedule asks for; whether one is due.
    void inprocess();
    bool inprocessDue() const;
    // An elimination round with what goes before it: the root
    // simplification, substitution and subsumption (within its budget);
    // whether one is due on the schedule.
    void elimRound(int64_t elimBudget, int64_t subsumeBudget);
    bool elimDue() const;
    // Whether an elimination round is due and promises enough to restart
    // for it: the last round took variables, or units were learned since.
    // Other rounds wait for the next restart.
    bool elimPays() const {
        return elimDue() && (elimLastGain_ > 0 || stats_.NbUnitLearned > elimUnitsMark_);
    }
    // One round of each, within a budget of ticks (literals visited) or
    // propagations.
    void subsume(int64_t budget);
    void probe(int64_t budget);
    // Drops the clauses satisfied at the root and the literals false there,
    // when the root grew since the last time (before elimination rounds).
    void simplifyAtRoot();
    // Whether a clause is the reason of one of its literals' assignment.
    bool isReasonNow(const Clause* c) const;
    // Takes a learned clause out of the watch lists and the slab
    // accounting, and frees it (the store's entry is the caller's).
    void freeLearned(Clause* c);
    // A watched learned clause of `lits` (at least two) that keeps the
    // tier, LBD (at most its length) and use of `c`, which it replaces.
    Clause* replaceLearned(const Clause& c, std::span<const Lit> lits);
    // Frees the learned clause at `slot` (freeLearned) and puts `by` in its
    // place; a null `by` counts as a deletion and leaves the entry empty
    // for dropRetiredLearned, and then the answer is true.
    bool retireLearned(Clause*& slot, Clause* by);
    // Takes the emptied entries out of the learned store's list and counts
    // the store anew.
    void dropRetiredLearned();
    // Pre: `c`, a problem clause, is out of the watch lists and `lits`
    // (at least two, no longer than `c`) follow from it. Certifies them
    // and makes them `c`'s literals, watched again.
    void rewriteOriginal(Clause& c, std::span<const Lit> lits);
    // Fixes `u` at the root for good (a fact that Assume puts back) and
    // propagates; records unsatisfiability on a conflict. The certificate
    // line of `u` is the caller's.
    void fixRootUnit(Lit u);

    // ---- Local search (walk.cpp) ----

    // Walks from the saved phases and leaves the best assignment met in
    // them; true when it satisfies every clause.
    bool walk();
    uint64_t nextRandom();

    // ---- Variable order (search.cpp) ----

    Lit chooseLit();
    void rebuildOrderHeap();
    // Rebuilds the heap when root units were added since it was last built
    // (at the start of every search).
    void refreshOrderHeap() {
        if (orderStale_) rebuildOrderHeap();
    }
    // In focused mode with the move-to-front queue, a bump only notes the
    // variable; the conflict's bumps are applied together when the
    // activities decay (after analysis) or at the next decision.
    void varBumpActivity(Var v);
    void varDecayActivity() {
        if (queueActive_) {
            flushBumps();
        } else {
            varInc = (1 / varDecay) * varInc;
        }
    }
    void flushBumps();
    void noteBump(int32_t v);
    // Where a long back-jump from `lvl` to `btLevel` goes instead
    // (chronological backtracking, mode.cpp).
    decLevel chronoLevel(decLevel btLevel, decLevel lvl);
    // Whether decisions come from the move-to-front queue: plain solving
    // (`inSolve`), focused mode, no objective and the switch on.
    void updateDecisionQueue(bool inSolve);
    bool skipDecision(int32_t v) const {
        return vars_[static_cast<size_t>(v)].level != 0 || eliminated_[static_cast<size_t>(v)];
    }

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
    decLevel levelOf(Var v) const {
        return vars_[static_cast<size_t>(v.index())].level;
    }
    // The per-variable record's fields (varState), by variable index.
    decLevel signedLevel(size_t v) const {
        const decLevel L = vars_[v].level;
        return vals_[2 * v] == valFalse ? -L : L;
    }
    bool isAssigned(size_t v) const { return vars_[v].level != 0; }
    Clause* reasonOf(size_t v) const { return vars_[v].reason; }
    varMarks& marksOf(size_t v) { return vars_[v].marks; }
    // The reason of every variable, for the remapping of moved clauses.
    template <class F>
    void forEachReason(F&& f) {
        for (varState& s : vars_) f(s.reason);
    }
    // The signed levels of every variable, as a model.
    solver::Model assignment() const {
        solver::Model m(vars_.size());
        copyAssignment(m);
        return m;
    }
    // Pre: `m` has one entry per variable.
    void copyAssignment(solver::Model& m) const {
        for (size_t v = 0; v < vars_.size(); ++v) m[v] = signedLevel(v);
    }
    // For a learned clause whose first literal asserts: the back-jump level
    // (the level of its second literal) and that first literal.
    std::pair<decLevel, Lit> backtrackData(const Clause& c) const { return {levelOf(c.Second().Var()), c.First()}; }

    Relaxed<Status> status_{Indet};
    int64_t nbVars_ = 0;
    Options opts_;
    Stats stats_;
    ProofObserver* proof_ = nullptr;
    ProgressObserver* progressObserver_ = nullptr;
    watcherList wl;
    std::vector<Lit> trail;
    std::vector<varState> vars_;
    std::optional<solver::Model> lastModel;
    std::vector<double> activity;
    std::vector<uint8_t> polarity;     // 1: the next decision makes the variable true
    // Per variable: assumedVar when Assume fixed it; rootFactVar when it
    // stood at the root before the assumptions were placed (a consequence
    // of the constraints alone). Only read while assumptions are in force.
    std::vector<uint8_t> assumptions;
    static constexpr uint8_t assumedVar = 1, rootFactVar = 2;
    queue varQueue;
    // Focused mode's decision queue (var_queue.h), whether it is in use,
    // whether the current Solve may use it, the variables bumped by the
    // conflict under analysis, and the sort buffer of their stamps.
    moveQueue moveQueue_;
    bool queueActive_ = false;
    bool queueInSolve_ = false;
    // Whether a long back-jump may keep levels (Options::chrono): set for
    // the searches of Solve without cutting-planes analysis.
    bool chronoActive_ = false;
    std::vector<int32_t> bumped_;
    std::vector<std::pair<int64_t, int32_t>> bumpSort_;
    double varInc = 1;
    float clauseInc = 1;
    restartPolicy restarts_;
    // The objective: cost literals and weights, normalised to weights >= 0
    // (a negative term w*l is counted as w + |w|*~l, w going to costOffset).
    std::optional<std::vector<Lit>> minLits;
    std::optional<std::vector<int64_t>> minWeights;
    int64_t costOffset = 0;  // added to every reported cost
    std::vector<Lit> hypothesis;
    double varDecay = 0.8;
    std::vector<int32_t> trailBuf;
    bool orderStale_ = false;

    // Value of each literal: 1 true, -1 false, 0 unassigned (see above).
    std::vector<litValue> vals_;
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
    // Literals false at this level or below are consequences of the
    // constraints alone, and conflict analysis leaves them out of learned
    // clauses: 1 in a search (unless a certificate is written, whose
    // checker would have to derive each of them again), else 0 (the root
    // of a counted or enumerated branch holds its fixed part). Under
    // assumptions the root holds what they imply too: only the variables
    // marked rootFactVar are facts there.
    decLevel factLevel_ = 0;
    bool isFact(size_t v, decLevel lv) const {
        return lv <= factLevel_ && (nbAssumed_ == 0 || (assumptions[v] & rootFactVar));
    }

    // Analysis scratch, reused for every conflict (the per-variable marks
    // are in varState): the variables marked, the literal buffer and the
    // sort buffer.
    std::vector<int32_t> touched_;
    std::vector<Lit> bufLits_;
    std::vector<std::pair<uint32_t, Lit>> sortBuf_;
    // Weights to give back to the watched sums of PB constraints when
    // backtracking unassigns a watched literal that stayed watched while
    // false (propagate_pb.cpp), in the order the levels were reached.
    struct pbUndo {
        Clause* clause;
        int64_t weight;
        decLevel level;
    };
    std::vector<pbUndo> pbUndo_;
    // Explanations of literals forced by PB constraints (propagate_pb.cpp):
    // the buffer, its generation (a constraint's cached explanation is
    // valid in its own generation only) and the forcing clock.
    std::vector<Lit> pbExpl_;
    uint32_t pbExplGen_ = 1;
    uint64_t pbClock_ = 0;
    // For each decision level, a stamp that changes whenever backtracking
    // closes the level: a PB constraint found with every non-false literal
    // watched stays so until the level of its highest unwatched (false)
    // literal is closed.
    std::vector<uint64_t> levelStamp_;
    uint64_t stampCounter_ = 0;
    // The slabs of this solver's learned clauses (clause_alloc.h), and the
    // words of slab space held by live learned clauses and left behind by
    // deleted ones, which decide when the store is compacted.
    allocator learnedAlloc_;
    int64_t learnedWordsLive_ = 0;
    int64_t learnedWordsDead_ = 0;
    // The tiered store: the next reduction, and the candidates' buffer.
    int64_t nextReduce_ = reduceInterval;
    std::vector<Clause*> reduceBuf_;
    // References of the clauses the reduction under way dropped, and
    // whether one of them had two literals (watched in the binary lists).
    std::vector<clauseRef> droppedRefs_;
    bool droppedBinary_ = false;
    // Minimisation's walk: (variable, next literal of its reason).
    std::vector<std::pair<int32_t, int>> minStack_;
    std::vector<int32_t> shrinkMarked_;
    // Per decision level, the stamp of the last LBD count that met it.
    std::vector<uint32_t> lvlStamp_;
    uint32_t lvlStampNow_ = 0;
    // Modes (mode.cpp): the current one, when it ends, and the round of the
    // schedule; the recorded phases (1 true, -1 false, 0 none) and the
    // trail lengths they hold; the rephasing schedule.
    bool stable_ = false;
    int64_t modeSwitchAt_ = modeInitConflicts;
    int64_t modeRound_ = 0;
    int64_t nbModeSwitches_ = 0;
    // The counters where the current mode's span began (closeModeSpan).
    int64_t spanConflicts_ = 0, spanPropagations_ = 0, spanWatchVisits_ = 0, spanMicros_ = 0;
    std::vector<int8_t> targetPhase_;
    std::vector<int8_t> bestPhase_;
    size_t targetAssigned_ = 0;
    size_t bestAssigned_ = 0;
    int64_t rephaseAt_ = rephaseInterval;
    int64_t nbRephased_ = 0;

    // The walker's state (walk.cpp), kept to reuse its memory, its random
    // generator, and the propagations counted at its last start.
    std::vector<Lit> walkLits_;
    std::vector<uint32_t> walkStart_, walkOccStart_, walkOcc_, walkNbTrue_, walkUnsat_, walkWhere_, walkFlips_;
    std::vector<uint8_t> walkVal_, walkBest_;
    uint64_t rng_ = 0x9E3779B97F4A7C15ull;
    int64_t walkPropsMark_ = 0;

    // Set while `Solve` runs, the one search that runs inprocessing
    // between its searches (inprocess.cpp).
    bool inprocessActive_ = false;
    // Elimination (elim.cpp): whether rounds may still run (an assumption
    // or an added constraint ends them), the rounds so far, when the next
    // is due and the propagations counted at the last; which variables it
    // took and the clauses it removed (pivot first; their lengths in
    // reconSize_); per variable, whether its clauses changed since it was
    // last tried; the root trail's length at the end of the last round.
    bool elimOpen_ = true;
    int64_t nbElimRounds_ = 0;
    int64_t elimAt_ = 0;
    int64_t elimPropsMark_ = 0;
    std::vector<uint8_t> elimDirty_;
    size_t elimTrailMark_ = 0;
    size_t rootSimplified_ = 0;
    int64_t elimLastGain_ = 0;
    // How many clauses more than it removes an elimination may add: none
    // at first, raised each time a round tries every candidate within its
    // budget (elim.cpp).
    int64_t elimBound_ = 0;
    int64_t elimUnitsMark_ = 0;
    int64_t nbEliminated_ = 0;
    std::vector<uint8_t> eliminated_;
    std::vector<Lit> recon_;
    std::vector<uint32_t> reconSize_;
    // Subsumption and probing (inprocess.cpp): when the next round of each
    // is due, the rounds so far, the propagations counted at the last; per
    // literal, the stamp of the root when it was last probed, and the
    // literal marks of a probing round.
    int64_t subsumeAt_ = subsumeInterval;
    int64_t nbSubsumeRounds_ = 0;
    int64_t subsumePropsMark_ = 0;
    int64_t probeAt_ = probeInterval;
    int64_t nbProbeRounds_ = 0;
    int64_t probePropsMark_ = 0;
    std::vector<int64_t> probedAt_;
    std::vector<uint32_t> probeSeen_;
    uint32_t probeRound_ = 0;
    // Vivification (vivify.cpp): due after a reduction; the propagations
    // counted at its last round; its order and the phases it keeps.
    bool vivifyDue_ = false;
    int64_t vivifyPropsMark_ = 0;
    std::vector<size_t> vivifyOrder_;
    std::vector<Lit> vivifyLits_;
    // Where the next round over the problem's clauses starts, the rounds
    // until it and the log2 of the rounds between two.
    size_t vivifyProblemNext_ = 0;
    int64_t vivifyProblemWait_ = 0;
    int64_t vivifyProblemSkip_ = 0;
    std::vector<uint8_t> savedPolarity_;
    // Cutting-planes analysis: the switch, whether it runs in the current
    // search, the working constraint, the variables passed on the trail
    // walk (their mark is seenPopped), the reasons and variables to bump
    // when a cut is learned, the learned PB constraints (owned; kept apart
    // from the clause store, whose records are moved by compaction) and
    // their allocator, and the counters.
    bool pbLearning_ = true;
    bool pbLearnActive_ = false;
    // Set while SolveLimited runs: the short searches of core-guided
    // optimisation, where reason-side bumping costs more than it saves.
    bool limitedSearch_ = false;
    bool pbDropRoot_ = false;
    ConstraintBuffer pbBuf_;
    std::vector<int32_t> pbPopped_;
    std::vector<Clause*> pbReasons_;
    std::vector<int32_t> pbResolved_;
    std::vector<Clause*> learnedPB_;
    // A cut learned beside the clause that asserts, watched right after
    // the back-jump (pb_learned.cpp).
    Clause* pendingPB_ = nullptr;
    std::vector<Clause*> pbDoomed_;
    // The learned PB store is cut down to `pbStoreKeep` whenever it holds
    // more than twice as many (pb_learned.cpp).
    static constexpr size_t pbStoreKeep = 300;
    // The yield of the learned PB constraints (pb_analysis.cpp): whether
    // cuts are suspended, until which conflict, the next pause, the
    // conflict that opened the current window and the visit and useful
    // counts at that point, and whether the store is to be emptied at the
    // next decision.
    static constexpr int64_t pbYieldWindow = 1024;
    static constexpr int64_t pbFirstPause = 4 * pbYieldWindow;
    static constexpr int64_t pbMinVisitsPerConflict = 16;
    static constexpr int64_t minYieldInverse = 128;
    bool pbSuspended_ = false;
    bool pbPurge_ = false;
    bool pbWarm_ = true;
    int64_t pbResumeAt_ = 0;
    int64_t pbPause_ = 0;
    int64_t pbWindowFrom_ = 0;
    int64_t pbVisitsMark_ = 0;
    int64_t pbUsefulMark_ = 0;
    allocator learnedPBAlloc_;
    // Scratch of `storeCut`: (level, weight) of the cut's literals fixed
    // below the conflict level (weight negated for a true one), the
    // heaviest weight free above each, and the record's terms.
    std::vector<std::pair<decLevel, int64_t>> pbAssigned_;
    std::vector<int64_t> pbSuffixMax_;
    std::vector<std::pair<int64_t, Lit>> pbTerms_;
    PBLearnStats pbStats_;

    // Set when the proof observer stopped listening (a certificate reader
    // gave up on the proof): the search then stops at its next decision and
    // `Solve` returns Indet, so that the reader can join this thread.
    bool certAbandoned_ = false;
    // The caller's request to give up (setTerminate), the conflicts left
    // before it is asked again, and whether it has asked for it in this
    // Solve; the search then stops at its next decision, like an abandoned
    // certificate.
    int (*terminate_)(void*) = nullptr;
    void* terminateData_ = nullptr;
    int64_t terminateCountdown_ = terminatePeriod;
    bool terminated_ = false;
    void pollTerminate() {
        terminateCountdown_ = terminatePeriod;
        if (terminate_(terminateData_) != 0) terminated_ = true;
    }
};

}  // namespace parvel::solver
