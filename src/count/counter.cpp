// The counting search: depth-first over decisions, with an explicit stack.
//
// Each entry of `levels_` is one decision level. It branches on a variable
// of one component (an entry of `stack_`): first the decision, then its
// negation. After the propagation of a branch, the component's remaining
// variables are split into sub-components (pushed on `stack_` above the
// level's own), and the branch's count is the product of theirs times 2 for
// each variable left free. The sub-components are taken one at a time: a
// cached count is multiplied in at once, any other is searched by a new
// level on top. A component's count is the sum of its two branches; it is
// cached and multiplied into its parent's branch. A branch ends early when
// a factor is 0 (a conflict, or a sub-component without models). The root
// entry holds the components of the whole problem and never branches.
//
// Levels are undone chronologically, one at a time; the second branch of a
// decision is asserted at the decision's own level, as that level's
// decision, so the trail stays ordered by level.
//
// Learning. A conflict is analysed as in CDCL; the learned clause is
// implied by the constraints, so it only prunes assignments that are no
// models. When it asserts at the level of the conflict it also becomes the
// reason of its literal in the second branch, and in every branch after it
// for as long as the level where it asserts stands (pending assertions,
// engine.h). A learned unit holds for the whole problem.
//
// Learning and caching together. A learned clause follows from the whole
// formula, not from one component: when a sibling component S of a
// component K has no model, the formula restricted to the current branch
// has none, and clauses learned from S's refutation can remove models of K
// that exist on their own. K's count would then be too small, and wrong
// wherever K is met again. Such a count only arises inside a branch whose
// count is 0. So when a branch ends with count 0, every cache entry made
// since the branch began is erased; the count of the branch itself (0) is
// right, because S has no model. A count is never too large: every model
// counted satisfies every original constraint.
//
// Lazy splits. Splitting costs time proportional to the component; in a
// dense formula a large component almost never falls apart and is almost
// never met again, so the split is pure cost. While the recent splits of
// large components were almost all fruitless (one part, no cache hit), a
// branch skips the split: its one part is the component's own range,
// "inherited" (components.h), searched like any other but not cached. At
// most maxSkips splits are skipped in a row (maxSkipsBarren where the
// cache does not pay either), so a component that does fall apart is
// found a few levels later at worst.
//
// Progress. The models proved so far are a lower bound computed from the
// path: a level's first branch, once done, is exact; a branch whose
// sub-components are all done or in progress contributes the product of
// the done ones times the lower bound of the one in progress; a branch with
// sub-components not started yet contributes nothing (one of them could
// have no model).
#include "count/counter.h"

#include <algorithm>
#include <limits>
#include <memory>
#include <utility>

#include "count/cache.h"
#include "count/components.h"
#include "count/engine.h"
#include "count/heuristic.h"
#include "count/preprocess.h"
#include "platform/error.h"
#include "solver/solver.h"

namespace parvel::count {
namespace {

constexpr uint32_t noComp = 0xFFFFFFFFu;

class Counter {
public:
    Counter(const Formula& f, const Options& o, Stats* stats, Progress* progress)
        : f_(f),
          opt_(o),
          stats_(stats),
          progress_(progress),
          e_(f),
          comps_(e_, o.keyBudgetWords),
          cache_(o.cacheBytes) {}

    BigCount run();

private:
    struct Level {
        uint32_t comp = noComp;  // index in stack_ of the component branched on
        Lit dec = noLit;         // the decision of the first branch
        uint8_t branch = 0;
        bool dead = false;  // the current branch is known to have no model
        BigCount first;     // the count of the first branch, once done
        BigProduct prod;    // product of the done sub-components (and free variables)
        uint32_t childBegin = 0;
        uint32_t childEnd = 0;
        uint32_t next = 0;
        uint64_t cacheMark = 0;
        size_t keyMark = 0;
    };

    // Opens the current branch of the top level: `lit` is asserted after
    // the pending assertions (a branch whose literal they make false has
    // no model).
    void startBranch(Lit lit);
    void descend(uint32_t ci);
    void finishBranch();
    BigCount lowerBound() const;
    void publish(bool final = false);
    void schedulePublish();
    void fillStats();

    const Formula& f_;
    const Options& opt_;
    Stats* stats_;
    Progress* progress_;
    Engine e_;
    Components comps_;
    Cache cache_;
    Heuristic heuristic_;
    std::vector<Component> stack_;
    std::vector<Level> levels_;
    std::vector<Lit> learnt_;
    std::vector<uint32_t> keyScratch_;
    uint64_t decisions_ = 0;
    uint64_t components_ = 0;
    uint64_t nextPublish_ = 1024;
    // Splits of large components, and those that paid (more than one part,
    // or a cache hit on the part), over a window that halves.
    uint64_t skipped_ = 0;
    uint32_t longestSkipRun_ = 0;
    uint64_t largeSplits_ = 0;
    uint64_t largePaid_ = 0;
    static constexpr uint32_t largeSize = 48;
    static constexpr uint8_t maxSkips = 3;
    static constexpr uint8_t maxSkipsBarren = 15;
    // Cache lookups and hits over a window that halves.
    uint64_t recentLookups_ = 0;
    uint64_t recentHits_ = 0;
    // Decisions and conflicts over a window that halves.
    uint64_t recentDecisions_ = 0;
    uint64_t recentConflicts_ = 0;
    uint64_t conflictsSeen_ = 0;
    double activityWeight();
    bool skipSplit(const Level& L, const Component& parent) const;
    // Refutation by the CDCL engine (see refute()).
    void refute();
    std::unique_ptr<solver::Solver> sat_;
    int64_t satUntil_ = 0;    // the engine's conflicts at which it gives up
    bool modelSeen_ = false;  // the formula is known to have models
    bool refuted_ = false;
    uint64_t nextRefute_ = 4096;  // in the counter's decisions and conflicts
    void noteSplit(uint32_t parentSize, size_t parts);
    BigCount published_;
};

void Counter::startBranch(Lit lit) {
    Level& L = levels_.back();
    L.childBegin = L.childEnd = L.next = static_cast<uint32_t>(stack_.size());
    L.keyMark = comps_.keyMark();
    L.cacheMark = cache_.mark();
    L.dead = false;
    if (lit != noLit) {
        e_.assertPending();
        const int8_t v = e_.value(lit);
        if (v < 0) {
            L.dead = true;
            return;
        }
        if (v == 0) e_.assign(lit, Reason{});
    }
    const Conflict c = e_.propagate();
    if (c.any()) {
        L.dead = true;
        if (!opt_.learning) {
            ++e_.stats.conflicts;
            return;
        }
        e_.analyze(c, learnt_);
        if (learnt_.size() == 1) {
            ++e_.stats.learnedUnits;
            e_.addPending(learnt_[0], Reason{}, 0);
            return;
        }
        const Reason why = e_.learn(learnt_);
        const int32_t lvl = e_.assertionLevel(learnt_);
        if (lvl < e_.level()) e_.addPending(learnt_[0], why, lvl);
        return;
    }
    const Component parent = L.comp == noComp ? Component{} : stack_[L.comp];
    L.prod = BigProduct();
    if (L.comp != noComp && skipSplit(L, parent)) {
        Component same = parent;
        ++same.skips;
        ++skipped_;
        longestSkipRun_ = std::max<uint32_t>(longestSkipRun_, same.skips);
        stack_.push_back(same);
        L.childEnd = static_cast<uint32_t>(stack_.size());
        return;
    }
    const uint32_t isolated = comps_.split(L.comp == noComp ? nullptr : &parent, stack_);
    L.childEnd = static_cast<uint32_t>(stack_.size());
    L.prod.mulPow2(isolated);
    if (L.comp != noComp) noteSplit(parent.size(), L.childEnd - L.childBegin);
}

bool Counter::skipSplit(const Level& L, const Component& parent) const {
    (void)L;
    if (!opt_.lazySplits || parent.keyLen == 0 || parent.size() < largeSize) return false;
    if (largeSplits_ < 64 || largePaid_ * 50 >= largeSplits_) return false;
    // Longer runs of skips only where neither splits nor the cache pay at
    // all: the hit rate is taken over components of every size, which the
    // skips do not hide (a skipped component is neither looked up nor
    // cached, so hits on large components alone would fade with them).
    const bool barren = largePaid_ * 200 < largeSplits_ && recentLookups_ >= 256 && recentHits_ * 200 < recentLookups_;
    if (parent.skips >= (barren ? maxSkipsBarren : maxSkips)) return false;
    // Something must be left to decide in the range.
    uint32_t open = 0;
    for (uint32_t i = parent.begin; i < parent.end && open < 2; ++i) open += e_.assigned(comps_.vars[i]) ? 0 : 1;
    return open >= 2;
}

void Counter::noteSplit(uint32_t parentSize, size_t parts) {
    if (parentSize < largeSize) return;
    ++largeSplits_;
    if (parts > 1) ++largePaid_;
    if (largeSplits_ >= 4096) {
        largeSplits_ /= 2;
        largePaid_ /= 2;
    }
}

// How much conflict activity weighs against the structural score of a
// variable: fully while conflicts are frequent (one every second decision
// or more), as near the satisfiability threshold where the search is
// mostly refutation and the variables of recent conflicts are the ones
// that refute; in proportion below. Where conflicts are rare, as in a
// formula with many models that falls into components, the activities
// stand for a few old conflicts, and following them takes decisions
// away from the variables that split the component.
double Counter::activityWeight() {
    recentConflicts_ += e_.stats.conflicts - conflictsSeen_;
    conflictsSeen_ = e_.stats.conflicts;
    if (++recentDecisions_ >= 4096) {
        recentDecisions_ /= 2;
        recentConflicts_ /= 2;
    }
    // One conflict for one decision before the first decision.
    const double rate = static_cast<double>(recentConflicts_ + 1) / static_cast<double>(recentDecisions_ + 1);
    return 20 * std::min(1.0, 2 * rate);
}

// The counter undoes levels one at a time and never restarts: right for
// counting, where every branch is visited anyway, but where a formula has
// no model at all, a CDCL search with restarts and its own heuristics
// refutes it far sooner (a parity formula of 150 variables: 3 s here, 0.03
// s there): the counter splits it into parts with models again and again,
// meets few conflicts, and learns that a part has none only part by part.
// So while the search has proved no model of the whole formula (its lower
// bound, see lowerBound, is 0) and meets a conflict in fewer than one
// decision in four (where conflicts are frequent, the counter learns as
// the engine would, and a formula near the threshold with models would pay
// for the engine's search for nothing), the engine is
// asked, on a schedule of the counter's conflicts (2000, then each time
// four times as many), to refute the formula within twice as many
// conflicts as the counter has met, resuming where it stopped. A model it
// finds ends the schedule; a refutation ends the count at 0.
void Counter::refute() {
    const uint64_t work = decisions_ + e_.stats.conflicts;
    nextRefute_ = 4 * work;
    if (!sat_) {
        solver::Problem p;
        p.NbVars = f_.nbVars;
        p.model.assign(static_cast<size_t>(f_.nbVars), 0);
        for (Lit u : f_.units) p.Clauses.push_back(solver::Clause::NewClause({u}));
        for (const std::vector<Lit>& c : f_.clauses) p.Clauses.push_back(solver::Clause::NewClause(c));
        for (const PBConstraint& pb : f_.pbs) {
            if (pb.degree > 0) p.Clauses.push_back(solver::Clause::NewPBClause(pb.lits, pb.weights, pb.degree));
        }
        if (f_.pbs.empty()) {
            p.simplify2();
        } else {
            p.simplifyPB();
        }
        sat_ = solver::Solver::New(p);
        sat_->setTerminate(
            [](void* data) {
                const auto* c = static_cast<const Counter*>(data);
                return c->sat_->stats().NbConflicts.load() >= c->satUntil_ ? 1 : 0;
            },
            this);
    }
    satUntil_ = sat_->stats().NbConflicts.load() + static_cast<int64_t>(work / 2);
    const solver::Status st = sat_->Solve();
    if (st == solver::Unsat) refuted_ = true;
    if (st == solver::Sat) {
        modelSeen_ = true;
        sat_.reset();  // not asked again: its memory goes back to the count
    }
}

void Counter::descend(uint32_t ci) {
    if (opt_.learning) e_.maybeReduce();
    ++decisions_;
    ++components_;
    // Activities fade with decisions as well as conflicts: a count with
    // few conflicts must not follow its first ones for good.
    if (decisions_ % 128 == 0) e_.ageActivity(1.3);
    const Lit d = heuristic_.pick(stack_[ci], comps_, e_, activityWeight());
    levels_.emplace_back();
    Level& L = levels_.back();
    L.comp = ci;
    L.dec = d;
    e_.newLevel();
    startBranch(d);
    // Only now, with the component's own level in place: before it the
    // parent's children look all done while `ci`, which may have no model,
    // is counted in none of them.
    schedulePublish();
    // Likewise, the lower bound says whether a model is proved.
    if (!modelSeen_ && opt_.refute && decisions_ + e_.stats.conflicts >= nextRefute_ &&
        4 * e_.stats.conflicts < decisions_) {
        if (lowerBound().isZero()) {
            refute();
        } else {
            modelSeen_ = true;
        }
    }
}

void Counter::finishBranch() {
    Level& T = levels_.back();
    BigCount value;
    if (!T.dead) value = T.prod.take();
    if (value.isZero()) cache_.eraseSince(T.cacheMark);
    e_.backtrack(e_.level() - 1);
    stack_.resize(T.childBegin);
    comps_.truncateKeys(T.keyMark);
    if (T.branch == 0) {
        T.first = std::move(value);
        T.branch = 1;
        e_.newLevel();
        startBranch(~T.dec);
        return;
    }
    BigCount total = std::move(T.first);
    total.add(value);
    const uint32_t ci = T.comp;
    levels_.pop_back();
    // A count of 0 makes the parent's branch 0, which erases what it
    // cached anyway.
    if (opt_.cache && !total.isZero() && !stack_[ci].inherited()) {
        const Component& c = stack_[ci];
        uint32_t len = 0;
        const uint32_t* key = comps_.key(c, keyScratch_, len);
        cache_.insert(c.hash, key, len, total);
    }
    Level& P = levels_.back();
    P.prod.mul(total);
    if (P.prod.isZero()) P.dead = true;
    if (levels_.size() == 1) schedulePublish();
}

BigCount Counter::lowerBound() const {
    BigCount below;
    bool child = false;
    for (size_t i = levels_.size(); i-- > 0;) {
        const Level& T = levels_[i];
        BigCount branch;
        if (!T.dead && T.next == T.childEnd) {
            branch = T.prod.value();
            if (child) branch.mul(below);
        }
        if (i > 0 && T.branch == 1) branch.add(T.first);
        below = std::move(branch);
        child = true;
    }
    return below;
}

// Publishing computes the bound over the whole path, products of counts
// as long as the bound: the interval grows with its length, so that
// publishing costs a bounded share of the search however large the count
// (a million top-level components, each publishing a bound of up to a
// million bits, would otherwise take most of the time).
void Counter::schedulePublish() {
    if (decisions_ < nextPublish_) return;
    publish();
    nextPublish_ = decisions_ + 1024 + 16 * published_.limbCount();
}

void Counter::publish(bool final) {
    if (progress_ == nullptr) return;
    BigCount lb = lowerBound();
    if (!final && !(published_ < lb)) return;
    published_ = lb;
    std::lock_guard lock(progress_->mu);
    progress_->proved = std::move(lb);
}

void Counter::fillStats() {
    if (stats_ == nullptr) return;
    stats_->decisions = decisions_;
    stats_->components = components_;
    stats_->skippedSplits = skipped_;
    stats_->longestSkipRun = longestSkipRun_;
    stats_->conflicts = e_.stats.conflicts;
    stats_->learned = e_.stats.learned;
    stats_->propagations = e_.stats.propagations;
    stats_->cacheLookups = cache_.stats.lookups;
    stats_->cacheHits = cache_.stats.hits;
    stats_->cacheInserts = cache_.stats.inserts;
    stats_->cacheEvicted = cache_.stats.evicted;
    stats_->cacheErased = cache_.stats.erased;
    stats_->cachePeakBytes = cache_.stats.peakBytes;
    stats_->decompositionWidth = heuristic_.width();
}

BigCount Counter::run() {
    for (Lit u : f_.units) {
        const int8_t v = e_.value(u);
        if (v < 0) return BigCount();
        if (v == 0) e_.assign(u, Reason{});
    }
    if (e_.propagate().any()) return BigCount();
    // Determined variables are no part of any component and not free.
    comps_.setRoot(comps_.moveToEnd(f_.determined));
    heuristic_.build(e_, f_.determined, opt_.decomposition);

    levels_.emplace_back();
    startBranch(noLit);
    for (;;) {
        if (refuted_) {
            fillStats();
            return BigCount();
        }
        Level& T = levels_.back();
        if (!T.dead && T.next < T.childEnd) {
            const uint32_t ci = T.next++;
            if (stack_[ci].inherited()) {
                descend(ci);
                continue;
            }
            if (opt_.tables && stack_[ci].size() <= Components::maxSmall) {
                T.prod.mul(comps_.countSmall(stack_[ci], keyScratch_));
                if (T.prod.isZero()) T.dead = true;
                continue;
            }
            if (opt_.cache) {
                const Component& c = stack_[ci];
                uint32_t len = 0;
                const uint32_t* key = comps_.key(c, keyScratch_, len);
                if (++recentLookups_ >= 4096) {
                    recentLookups_ /= 2;
                    recentHits_ /= 2;
                }
                if (const BigCount* hit = cache_.find(c.hash, key, len)) {
                    ++recentHits_;
                    if (c.size() >= largeSize) ++largePaid_;
                    T.prod.mul(*hit);
                    if (T.prod.isZero()) T.dead = true;
                    continue;
                }
            }
            descend(ci);
            continue;
        }
        if (levels_.size() == 1) break;
        finishBranch();
    }
    BigCount total;
    if (!levels_[0].dead) total = levels_[0].prod.take();
    fillStats();
    return total;
}

}  // namespace

namespace {

// The count of `input` times 2^extraFree.
BigCount countWithFree(Formula f, uint64_t extraFree, const Options& options, Stats* stats, Progress* progress) {
    uint64_t freeVars = 0;
    compact(f, freeVars);
    freeVars += extraFree;
    if (progress) {
        std::lock_guard lock(progress->mu);
        progress->proved.setZero();
        progress->freeVars = freeVars;
    }
    if (options.preprocess && !f.unsat) {
        PreprocessStats ps;
        preprocess(f, ps);
        if (stats) stats->probedUnits = ps.failedLiterals + ps.impliedLiterals;
    }
    BigCount total;
    if (!f.unsat) total = Counter(f, options, stats, progress).run();
    if (!total.isZero()) total.mulPow2(freeVars);
    if (progress) {
        std::lock_guard lock(progress->mu);
        progress->proved = total;
        progress->freeVars = 0;
    }
    return total;
}

}  // namespace

BigCount Count(const Formula& input, const Options& options, Stats* stats, Progress* progress) {
    return countWithFree(input, 0, options, stats, progress);
}

BigCount Count(const solver::Problem& problem, const Options& options, Stats* stats, Progress* progress) {
    const int64_t declared = problem.NbModelVars() - problem.NbVars;
    return countWithFree(fromProblem(problem), static_cast<uint64_t>(declared), options, stats, progress);
}

BigCount Count(solver::Problem&& problem, const Options& options, Stats* stats, Progress* progress) {
    const int64_t declared = problem.NbModelVars() - problem.NbVars;
    Formula f = fromProblem(problem);
    problem.Clauses = std::vector<solver::ClausePtr>();
    problem.Units = std::vector<Lit>();
    problem.model = solver::Model();
    return countWithFree(std::move(f), static_cast<uint64_t>(declared), options, stats, progress);
}

}  // namespace parvel::count
