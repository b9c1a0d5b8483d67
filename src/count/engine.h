// The counter's propagation engine: assignment, trail, unit propagation
// over clauses and PB constraints, conflict analysis and the learned-clause
// store.
//
// It is a CDCL core without a search loop of its own: the counter opens
// levels, assigns decisions, propagates, and undoes levels in the order its
// component search needs (chronologically, one decision level at a time).
//
// Constraints. Original clauses of two literals live in implication lists;
// longer clauses in one literal arena with two watched literals (positions 0
// and 1) and a blocker per watch. A PB constraint keeps its slack: the weight
// of its literals that are not false, minus the degree. Each literal that
// turns false lowers it; a negative slack is a conflict, and a literal whose
// weight exceeds the slack is forced. The slack is restored on undo for
// exactly the literals whose falsity was processed (trail positions before
// the propagation head), so the two never drift apart.
//
// Learned clauses are implied by the original constraints, so they may
// prune but never change a count; the component analysis does not see them
// (components and cache keys are defined by the original constraints).
//
// Reasons. A propagated literal records what forced it: a binary clause
// (the other literal), a long clause (its id), or a PB constraint (its id;
// the explanation is computed on demand from the constraint's false
// literals that precede the propagated one on the trail).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "count/formula.h"

namespace parvel::count {

struct Reason {
    enum Kind : uint32_t { None = 0, Binary = 1, Clause = 2, PB = 3 };
    uint32_t kind = None;
    uint32_t idx = 0;  // Binary: the other literal's code; Clause, PB: the id

    bool none() const { return kind == None; }
};

// A conflict: the reason-like reference of the violated constraint; for a
// binary clause also its second literal.
struct Conflict {
    Reason r;
    Lit other;
    bool any() const { return !r.none(); }
};

struct EngineStats {
    uint64_t propagations = 0;
    uint64_t conflicts = 0;
    uint64_t learned = 0;
    uint64_t learnedUnits = 0;
    uint64_t reductions = 0;
};

class Engine {
public:
    explicit Engine(const Formula& f);

    int32_t nbVars() const { return nbVars_; }
    int8_t value(Lit l) const { return vals_[static_cast<size_t>(l.code())]; }
    bool assigned(int32_t v) const { return vals_[2 * static_cast<size_t>(v)] != 0; }
    int32_t levelOf(int32_t v) const { return level_[static_cast<size_t>(v)]; }
    // The current decision level; 0 is the root.
    int32_t level() const { return static_cast<int32_t>(levelStart_.size()) - 1; }
    const std::vector<Lit>& trail() const { return trail_; }

    void newLevel() { levelStart_.push_back(trail_.size()); }
    // Trail position where level `lvl` begins.
    size_t levelStartOf(int32_t lvl) const { return levelStart_[static_cast<size_t>(lvl)]; }
    // Assigns `l` true at the current level.
    void assign(Lit l, Reason why) {
        const auto v = static_cast<size_t>(l.Var().index());
        vals_[static_cast<size_t>(l.code())] = 1;
        vals_[static_cast<size_t>(l.code() ^ 1)] = -1;
        level_[v] = level();
        reason_[v] = why;
        trailPos_[v] = static_cast<uint32_t>(trail_.size());
        trail_.push_back(l);
    }
    // Unit propagation of everything assigned and not yet propagated.
    Conflict propagate();
    // Undoes every assignment above level `lvl`.
    void backtrack(int32_t lvl);

    // First-UIP analysis of a conflict at the current level (above the
    // root). `out` gets the learned clause, its first literal the negation
    // of the UIP; the clause is implied by the constraints.
    void analyze(const Conflict& c, std::vector<Lit>& out);
    // Stores a learned clause of two or more literals whose first literal
    // is unassigned or true and the others false. Returns the reason that
    // makes it the cause of its first literal.
    Reason learn(const std::vector<Lit>& lits);
    // Halves the learned store when its schedule says so (by conflicts);
    // reasons of current assignments and pending assertions are kept.
    void maybeReduce();

    // Pending assertions. A learned clause whose other literals are all
    // false up to some level implies its first literal for as long as that
    // level stands, in every branch the search takes above it. The counter
    // undoes levels one at a time, so the clause would stay silent (its
    // watches are false already) until the search came back below that
    // level. Registered here, the literal is asserted again at the start of
    // every branch while the level stands (assertPending), and dropped when
    // it is undone. A learned unit stands at level 0, for good.
    // The list is bounded: past maxPending entries the older half goes (an
    // assertion is implied by the constraints, so dropping one only loses
    // pruning), which keeps the cost of assertPending bounded.
    void addPending(Lit lit, Reason why, int32_t level);
    void assertPending();
    // The level at which a learned clause (from analyze) asserts its first
    // literal: the highest level of the others, 0 for a unit.
    int32_t assertionLevel(const std::vector<Lit>& learned) const;

    // Activity of each variable in recent conflicts (bumped by analysis).
    double activity(int32_t v) const { return activity_[static_cast<size_t>(v)]; }
    double activityScale() const { return actInc_; }
    // Ages every activity by `factor` at once (later bumps weigh more).
    void ageActivity(double factor) {
        actInc_ *= factor;
        if (actInc_ > 1e100) {
            for (double& x : activity_) x *= 1e-100;
            actInc_ *= 1e-100;
        }
    }

    // Original constraints, for the component analysis: long clause i has
    // id i, PB constraint j has id nbLongClauses() + j.
    uint32_t nbLongClauses() const { return nbOrigLong_; }
    uint32_t nbPBs() const { return static_cast<uint32_t>(pbs_.size()); }
    const Lit* clauseLits(uint32_t id) const { return &arena_[clauses_[id].start]; }
    uint32_t clauseSize(uint32_t id) const { return clauses_[id].size; }
    const Lit* pbLits(uint32_t j) const { return &pbLits_[pbs_[j].start]; }
    const int64_t* pbWeights(uint32_t j) const { return &pbWeights_[pbs_[j].start]; }
    uint32_t pbSize(uint32_t j) const { return pbs_[j].size; }
    int64_t pbDegree(uint32_t j) const { return pbs_[j].degree; }
    // The original binary clauses, as pairs.
    const std::vector<std::pair<Lit, Lit>>& binaries() const { return origBinaries_; }

    EngineStats stats;

private:
    struct ClauseInfo {
        uint32_t start;
        uint32_t size;
        uint32_t lbd;
        float activity;
        bool learned;
        bool deleted;
    };
    // A watch holds the arena position of the clause's literals; the three
    // words before them are where the last search for a new watch stopped,
    // the clause's id and its size, so propagation reads the clause with
    // one memory access.
    struct Watch {
        uint32_t off;
        Lit blocker;
    };
    static constexpr uint32_t header = 3;
    uint32_t idAt(uint32_t off) const { return static_cast<uint32_t>(arena_[off - 2].code()); }
    uint32_t sizeAt(uint32_t off) const { return static_cast<uint32_t>(arena_[off - 1].code()); }
    void watchAll();
    struct PBInfo {
        uint32_t start;
        uint32_t size;
        int64_t degree;
        int64_t slack;
    };
    struct PBOcc {
        uint32_t pb;
        int64_t weight;
    };

    uint32_t addLongClause(const std::vector<Lit>& lits, bool learned);
    void addBinary(Lit a, Lit b);
    // Calls f(q) for every literal of the explanation of `c` (all false).
    template <class F>
    void forConflictLits(const Conflict& c, F f) const;
    template <class F>
    void forReasonLits(int32_t v, F f) const;
    void bump(int32_t v);
    uint32_t abstractLevel(int32_t v) const { return 1u << (level_[static_cast<size_t>(v)] & 31); }
    // Whether v follows from the marked literals (minimisation).
    bool redundant(int32_t v, uint32_t levels);
    // Shrinking: the literals out[from, to), all of one level, replaced by
    // that level's first implication point among them, a literal that
    // implies them all through reasons whose literals of other levels are
    // in the clause or implied by it; noLit when there is none.
    Lit levelUip(const std::vector<Lit>& out, size_t from, size_t to);
    // Shrinks every level of a minimised clause (first literal aside) to
    // one literal where levelUip finds one.
    void shrink(std::vector<Lit>& out);
    bool locked(uint32_t cid) const;
    void reduce();

    struct Pending {
        Lit lit;
        Reason why;
        int32_t level;
    };
    std::vector<Pending> pending_;
    static constexpr size_t maxPending = 512;

    int32_t nbVars_;
    std::vector<int8_t> vals_;  // per literal code
    std::vector<int32_t> level_;
    std::vector<Reason> reason_;
    std::vector<uint32_t> trailPos_;
    std::vector<Lit> trail_;
    std::vector<size_t> levelStart_;
    size_t qhead_ = 0;

    std::vector<std::vector<Lit>> bins_;  // per literal l: the others of the binaries holding l
    std::vector<std::pair<Lit, Lit>> origBinaries_;
    std::vector<Lit> arena_;
    std::vector<ClauseInfo> clauses_;
    uint32_t nbOrigLong_ = 0;
    std::vector<std::vector<Watch>> watches_;  // per literal: clauses watching it

    std::vector<PBInfo> pbs_;
    std::vector<Lit> pbLits_;
    std::vector<int64_t> pbWeights_;
    std::vector<std::vector<PBOcc>> pbOcc_;  // per literal: PB constraints holding it

    // Analysis.
    std::vector<uint8_t> seen_;
    std::vector<Lit> toClear_;
    std::vector<int32_t> stack_;
    std::vector<uint32_t> levelMark_;
    uint32_t levelStamp_ = 0;
    std::vector<uint32_t> shrinkMark_;  // per variable
    uint32_t shrinkStamp_ = 0;
    std::vector<double> activity_;
    double actInc_ = 1.0;

    // Learned store.
    std::vector<uint32_t> learnedIds_;
    std::vector<uint32_t> freeIds_;  // ids of deleted learned clauses, for reuse
    double claInc_ = 1.0;
    static constexpr uint64_t reduceInterval_ = 1000;
    uint64_t nextReduce_ = reduceInterval_;
    size_t garbage_ = 0;
};

}  // namespace parvel::count
