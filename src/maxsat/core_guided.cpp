// The core-guided search (OLL) and the search from above.
//
// Softs are assumption literals that are true when the soft holds: the
// negation of a cost literal, or the negation of output b of a totalizer
// ("at most b of its inputs are true"). Their weights are the residual
// weights of the reformulated objective: for every model X of the hard
// clauses, cost(X) >= lb + the weights of the softs X violates, which is
// what makes hardening and the final "model meets the bound" sound.
//
// Constraints are only ever added with no assumption in force (`Assume({})`
// first), so that the engine adds each at the top level at once.
#include "maxsat/core_guided.h"

#include <algorithm>
#include <limits>
#include <memory>
#include <optional>
#include <utility>

#include "maxsat/totalizer.h"
#include "platform/checked.h"

namespace parvel::maxsat {

using solver::Clause;
using solver::Lit;
using solver::Result;
using solver::Sat;
using solver::Status;
using solver::Unsat;

namespace {

const char* const weightOverflow = "objective weights overflow 64 bits";

class CoreGuided {
public:
    CoreGuided(solver::Solver& engine, const Objective& objective, const Options& options, const ReportFn& report)
        : s_(engine), obj_(objective), opt_(options), report_(report) {}

    Result run();

private:
    struct Soft {
        Lit a;              // true when the soft holds
        int64_t w = 0;      // residual weight; 0 once gone
        int32_t tot = -1;   // the totalizer whose output ~a is, or -1
        int64_t bound = 0;  // for a totalizer soft: at most `bound` inputs true
    };

    // A model of the hard clauses: reported when it beats the best.
    void onModel();
    int64_t costOf(const std::vector<bool>& model) const;
    // The soft of assumption literal `a`, or -1.
    int32_t softOf(Lit a) const {
        const auto c = static_cast<size_t>(a.code());
        return c < index_.size() ? index_[c] : -1;
    }
    void addSoft(Lit a, int64_t w, int32_t tot, int64_t bound);
    std::vector<Lit> assumptions(int64_t threshold) const;
    // The largest weight below `threshold` that brings in a useful share of
    // the softs not yet assumed; 0 when none is left below it.
    int64_t nextThreshold(int64_t threshold) const;
    void harden();
    // Shrinks `core`, with no search going past conflict count `until`.
    void minimise(std::vector<Lit>& core, int64_t until);
    void process(const std::vector<Lit>& core);
    // Raises the bound of the soft `i` of a fresh totalizer while bounded
    // searches refute it.
    void exhaust(size_t i);
    void addHard(std::vector<Lit> lits);
    Result finish();
    int64_t conflicts() const { return s_.stats().NbConflicts.load(); }
    // The best model meets the lower bound. `ub_` means nothing before
    // the first model: a model may cost the largest 64-bit weight itself.
    bool proved() const { return haveModel_ && ub_ <= lb_; }
    // The two searches, each within `budget` more conflicts: done when the
    // optimum is proved (or there is no model), else out of budget.
    enum class Phase : uint8_t { done, budget };
    Phase corePhase(int64_t budget);
    Phase linearPhase(int64_t budget);

    solver::Solver& s_;
    const Objective& obj_;
    const Options& opt_;
    const ReportFn& report_;

    std::vector<Soft> softs_;
    std::vector<int32_t> index_;  // literal code -> soft
    std::vector<std::unique_ptr<Totalizer>> tots_;
    int64_t lb_ = 0;
    int64_t ub_ = std::numeric_limits<int64_t>::max();
    bool haveModel_ = false;
    Result last_{Unsat, {}, 0};
    int64_t threshold_ = 0;
    // The search from above: the objective as softs that hold, its total,
    // and the best cost that its last constraint improves on.
    std::vector<Lit> holds_;
    std::vector<int64_t> holdWeights_;
    int64_t maxCost_ = 0;
    std::optional<int64_t> boundFor_;
    Lit bound_ = solver::noLit;  // switches those constraints on
};

int64_t CoreGuided::costOf(const std::vector<bool>& model) const {
    int64_t cost = 0;
    for (size_t i = 0; i < obj_.lits.size(); ++i) {
        const Lit l = obj_.lits[i];
        const auto v = static_cast<size_t>(l.Var().index());
        const bool val = v < model.size() && model[v];
        if (val == l.IsPositive()) cost = addOrAbort(cost, obj_.weights[i], weightOverflow);
    }
    return cost;
}

void CoreGuided::onModel() {
    std::vector<bool> model = s_.Model();
    const int64_t cost = costOf(model);
    if (haveModel_ && cost >= ub_) return;
    haveModel_ = true;
    ub_ = cost;
    last_ = Result{Sat, std::move(model), cost};
    report_(last_);
}

void CoreGuided::addSoft(Lit a, int64_t w, int32_t tot, int64_t bound) {
    const int32_t i = softOf(a);
    if (i >= 0 && softs_[static_cast<size_t>(i)].w > 0) {
        softs_[static_cast<size_t>(i)].w = addOrAbort(softs_[static_cast<size_t>(i)].w, w, weightOverflow);
        return;
    }
    const auto c = static_cast<size_t>(a.code());
    if (c >= index_.size()) index_.resize(c + 1, -1);
    index_[c] = static_cast<int32_t>(softs_.size());
    softs_.push_back(Soft{a, w, tot, bound});
}

std::vector<Lit> CoreGuided::assumptions(int64_t threshold) const {
    std::vector<Lit> out;
    for (const Soft& x : softs_) {
        if (x.w > 0 && x.w >= threshold) out.push_back(x.a);
    }
    return out;
}

int64_t CoreGuided::nextThreshold(int64_t threshold) const {
    std::vector<int64_t> below;
    size_t active = 0;
    for (const Soft& x : softs_) {
        if (x.w <= 0) continue;
        ++active;
        if (x.w < threshold) below.push_back(x.w);
    }
    if (below.empty()) return 0;
    std::sort(below.begin(), below.end(), std::greater<>());
    // Weights that are all different would make a stratum per soft: take
    // weights in until a twentieth of the active softs has come in.
    const size_t want = std::max<size_t>(1, active / 20);
    size_t k = 0;
    while (k + 1 < below.size() && (k + 1 < want || below[k + 1] == below[k])) ++k;
    return below[k];
}

void CoreGuided::addHard(std::vector<Lit> lits) { s_.AppendClause(Clause::NewClause(std::move(lits))); }

void CoreGuided::harden() {
    if (!haveModel_) return;
    const int64_t gap = ub_ - lb_;
    bool any = false;
    for (Soft& x : softs_) {
        if (x.w <= gap) continue;
        if (!any) s_.Assume({});
        any = true;
        addHard({x.a});
        x.w = 0;
    }
}

void CoreGuided::minimise(std::vector<Lit>& core, int64_t until) {
    if (core.size() <= 1) return;
    // Searches under the core alone often find a smaller one.
    for (int round = 0; round < 3 && core.size() > 1; ++round) {
        s_.Assume(core);
        if (s_.SolveLimited(opt_.probeConflicts) != Unsat) break;
        std::vector<Lit> smaller = s_.FailedAssumptions();
        if (smaller.empty() || smaller.size() >= core.size()) break;
        core = std::move(smaller);
    }
    // Deletion under a budget: drop a literal when the rest is still
    // refuted; the refutation's own core may drop more.
    const int64_t stop = std::min(until, addSaturated(conflicts(), opt_.minimiseConflicts));
    std::vector<Lit> keep;
    std::vector<Lit> rest = core;
    std::vector<uint8_t> inFailed;
    while (!rest.empty() && core.size() > 1) {
        if (conflicts() >= stop) break;
        const Lit l = rest.back();
        rest.pop_back();
        std::vector<Lit> candidate = keep;
        candidate.insert(candidate.end(), rest.begin(), rest.end());
        s_.Assume(candidate);
        const Status st = s_.SolveLimited(opt_.probeConflicts);
        if (st == Unsat) {
            const std::vector<Lit> failed = s_.FailedAssumptions();
            if (failed.empty()) break;  // the hard clauses alone: nothing to shrink
            inFailed.assign(inFailed.size(), 0);
            for (const Lit f : failed) {
                const auto c = static_cast<size_t>(f.code());
                if (c >= inFailed.size()) inFailed.resize(c + 1, 0);
                inFailed[c] = 1;
            }
            auto outside = [&](Lit x) {
                const auto c = static_cast<size_t>(x.code());
                return c >= inFailed.size() || !inFailed[c];
            };
            keep.erase(std::remove_if(keep.begin(), keep.end(), outside), keep.end());
            rest.erase(std::remove_if(rest.begin(), rest.end(), outside), rest.end());
            for (const Lit f : failed) inFailed[static_cast<size_t>(f.code())] = 0;
        } else {
            if (st == Sat) onModel();
            keep.push_back(l);
        }
        core = keep;
        core.insert(core.end(), rest.begin(), rest.end());
    }
}

void CoreGuided::process(const std::vector<Lit>& core) {
    int64_t minw = std::numeric_limits<int64_t>::max();
    for (const Lit a : core) minw = std::min(minw, softs_[static_cast<size_t>(softOf(a))].w);
    lb_ = addOrAbort(lb_, minw, weightOverflow);
    s_.Assume({});

    std::vector<Lit> violated;
    violated.reserve(core.size());
    // Softs added below may move `softs_`: take what is needed first.
    std::vector<std::pair<int32_t, int64_t>> relaxSums;
    for (const Lit a : core) {
        Soft& x = softs_[static_cast<size_t>(softOf(a))];
        x.w -= minw;
        violated.push_back(~a);
        if (x.tot >= 0) relaxSums.emplace_back(x.tot, x.bound + 1);
    }
    for (const auto& [t, b] : relaxSums) {
        Totalizer& tot = *tots_[static_cast<size_t>(t)];
        if (b >= tot.size()) continue;  // at most all of them: always true
        tot.extend(s_, b + 1);
        addSoft(~tot.out(b), minw, t, b);
    }
    if (core.size() == 1) {
        // The soft can never hold.
        addHard({violated[0]});
        return;
    }
    tots_.push_back(std::make_unique<Totalizer>(violated, opt_.bounds));
    Totalizer& tot = *tots_.back();
    const auto t = static_cast<int32_t>(tots_.size() - 1);
    tot.extend(s_, 2);
    addHard({tot.out(0)});  // the core: at least one is violated
    addSoft(~tot.out(1), minw, t, 1);
    exhaust(static_cast<size_t>(softOf(~tot.out(1))));
}

void CoreGuided::exhaust(size_t i) {
    for (;;) {
        Soft& x = softs_[i];
        Totalizer& tot = *tots_[static_cast<size_t>(x.tot)];
        if (x.bound + 1 >= tot.size() || proved()) return;
        s_.Assume({x.a});
        const Status st = s_.SolveLimited(opt_.probeConflicts);
        if (st == Sat) onModel();
        if (st != Unsat) return;
        if (s_.FailedAssumptions().empty()) return;  // the hard clauses alone
        // At least bound + 1 of the inputs are violated in every model.
        lb_ = addOrAbort(lb_, x.w, weightOverflow);
        s_.Assume({});
        addHard({~x.a});
        ++x.bound;
        tot.extend(s_, x.bound + 1);
        const Lit a = ~tot.out(x.bound);
        index_[static_cast<size_t>(x.a.code())] = -1;
        x.a = a;
        const auto c = static_cast<size_t>(a.code());
        if (c >= index_.size()) index_.resize(c + 1, -1);
        index_[c] = static_cast<int32_t>(i);
    }
}

Result CoreGuided::finish() {
    s_.Assume({});
    return last_;
}

CoreGuided::Phase CoreGuided::corePhase(int64_t budget) {
    const int64_t until = addSaturated(conflicts(), budget);
    for (;;) {
        if (conflicts() >= until) return Phase::budget;
        s_.Assume(assumptions(threshold_));
        const Status st = s_.SolveLimited(until - conflicts());
        if (st == Sat) {
            onModel();
            if (proved()) return Phase::done;
            harden();
            threshold_ = nextThreshold(threshold_);
            if (threshold_ > 0) continue;
            // Every soft holds in this model, so it costs the lower bound;
            // should it not, improving from above still proves the optimum.
            if (proved()) return Phase::done;
            minimiseFromAbove(s_, obj_, ub_, [&](Result x) {
                ub_ = x.Weight;
                last_ = x;
                report_(std::move(x));
            });
            return Phase::done;
        }
        if (st != Unsat) return Phase::budget;
        std::vector<Lit> core = s_.FailedAssumptions();
        if (core.empty()) {
            // The hard clauses (with the softs made hard, which every model
            // better than the best satisfies, and the bound of the search
            // from above) have no model.
            return Phase::done;
        }
        minimise(core, until);
        process(core);
        if (proved()) return Phase::done;
        harden();
        // Residual weights have dropped: softs of the core may now be under
        // the threshold, and the new ones weigh the core's least weight.
    }
}

CoreGuided::Phase CoreGuided::linearPhase(int64_t budget) {
    const int64_t until = addSaturated(conflicts(), budget);
    for (;;) {
        if (haveModel_ && boundFor_ != ub_) {
            if (proved()) return Phase::done;
            s_.Assume({});
            // Every further model costs at most ub - 1: the softs that hold
            // weigh at least maxCost - ub + 1. The constraints of this
            // search hold only while their one switch is assumed: in force,
            // they would make every search for a core as hard as this one.
            // Sharing the switch keeps what this search learned valid from
            // one turn to the next.
            const int64_t need = maxCost_ - ub_ + 1;
            int64_t total = 0;
            std::vector<Lit> lits = holds_;
            std::vector<int64_t> weights = holdWeights_;
            if (addChecked(maxCost_, need, total)) {
                if (bound_ == solver::noLit) bound_ = s_.NewVar().SignedLit(false);
                lits.push_back(~bound_);
                weights.push_back(need);
            }
            // (Weights so large that the switch would overflow the sum: the
            // bound is added for good, which is sound, only slower.)
            s_.AppendClause(Clause::NewPBClause(std::move(lits), std::move(weights), need));
            boundFor_ = ub_;
        }
        if (conflicts() >= until) return Phase::budget;
        s_.Assume(bound_ != solver::noLit ? std::vector<Lit>{bound_} : std::vector<Lit>{});
        // (Before the first model the search is free.)
        const Status st = s_.SolveLimited(until - conflicts());
        if (st == Unsat) return Phase::done;  // nothing cheaper than the best
        if (st != Sat) return Phase::budget;
        onModel();
        if (proved()) return Phase::done;
        harden();
    }
}

Result CoreGuided::run() {
    for (size_t i = 0; i < obj_.lits.size(); ++i) {
        const int64_t w = obj_.weights[i];
        if (w <= 0) continue;
        addSoft(~obj_.lits[i], w, -1, 0);
        holds_.push_back(~obj_.lits[i]);
        holdWeights_.push_back(w);
        maxCost_ = addOrAbort(maxCost_, w, weightOverflow);
    }
    for (const Soft& x : softs_) threshold_ = std::max(threshold_, x.w);
    // The two searches take turns on the same engine, with budgets that
    // double every round: on instances one of them solves fast, the other
    // costs at most a constant factor. Cores get the larger share, since
    // where they win they usually win by far, and the constraints of the
    // search from above slow theirs down.
    //
    // Where no constraint breaks with fewer than `largeCores` softs holding,
    // no core comes from one constraint alone with fewer softs, cores are
    // large and slow to find, and the lower bound rises by one least weight
    // per core: improving from above first, with an equal share, then pays
    // (on a fresh engine its first models and what it learns from them are
    // not disturbed by core searches).
    int64_t budget = std::max<int64_t>(opt_.phaseConflicts, 1);
    int64_t share = std::max<int64_t>(opt_.linearShare, 1);
    bool fromAboveFirst = false;
    if (opt_.largeCores > 0) {
        std::vector<Lit> costLits;
        for (size_t i = 0; i < obj_.lits.size(); ++i) {
            if (obj_.weights[i] > 0) costLits.push_back(obj_.lits[i]);
        }
        const int64_t fewest = s_.FewestHoldingToBreak(costLits);
        if (fewest >= opt_.largeCores) {
            fromAboveFirst = true;
            share = 1;
        }
    }
    for (;;) {
        if (fromAboveFirst && linearPhase(budget) == Phase::done) return finish();
        if (corePhase(budget) == Phase::done) return finish();
        if (!fromAboveFirst && linearPhase(budget / share) == Phase::done) return finish();
        budget = addSaturated(budget, budget);
    }
}

}  // namespace

Result minimiseByCores(solver::Solver& engine, const Objective& objective, const Options& options,
                       const ReportFn& report) {
    CoreGuided search(engine, objective, options, report);
    return search.run();
}

Result OptimalByCores(solver::Solver& engine, Chan<Result>* results, const Options& options) {
    const auto terms = engine.CostTerms();
    if (!terms) return engine.Optimal(results, nullptr);
    CloseOnExit<Result> closeResults(results);
    Objective objective;
    for (const auto& [l, w] : *terms) {
        objective.lits.push_back(l);
        objective.weights.push_back(w);
    }
    const int64_t offset = engine.CostOffset();
    // Models list the problem's variables, not those the search adds.
    const auto nbVars = static_cast<size_t>(engine.nbVars());
    auto shifted = [&](Result r) {
        if (r.status == Sat) {
            r.Weight = addOrAbort(r.Weight, offset, weightOverflow);
            if (r.Model.size() > nbVars) r.Model.resize(nbVars);
        }
        return r;
    };
    Result last = shifted(minimiseByCores(engine, objective, options, [&](Result r) {
        if (results != nullptr) results->send(shifted(std::move(r)));
    }));
    if (last.status == Unsat && results != nullptr) results->send(last);
    return last;
}

Result minimiseFromAbove(solver::Solver& engine, const Objective& objective, int64_t below, const ReportFn& report) {
    int64_t maxCost = 0;
    for (const int64_t w : objective.weights) maxCost = addOrAbort(maxCost, w, weightOverflow);
    std::vector<Lit> holds;
    std::vector<int64_t> weights;
    for (size_t i = 0; i < objective.lits.size(); ++i) {
        if (objective.weights[i] == 0) continue;
        holds.push_back(~objective.lits[i]);
        weights.push_back(objective.weights[i]);
    }
    engine.Assume({});
    // Every further model costs at most below - 1: the softs that hold
    // weigh at least maxCost - below + 1.
    auto demandBelow = [&](int64_t cost) {
        if (cost > maxCost) return true;
        if (cost <= 0) return false;
        engine.AppendClause(Clause::NewPBClause(holds, weights, maxCost - cost + 1));
        return true;
    };
    Result last{Unsat, {}, 0};
    if (!demandBelow(below)) return last;
    while (engine.Solve() == Sat) {
        std::vector<bool> model = engine.Model();
        int64_t cost = 0;
        for (size_t i = 0; i < objective.lits.size(); ++i) {
            const Lit l = objective.lits[i];
            if (model[static_cast<size_t>(l.Var().index())] == l.IsPositive()) {
                cost = addOrAbort(cost, objective.weights[i], weightOverflow);
            }
        }
        last = Result{Sat, std::move(model), cost};
        report(last);
        if (!demandBelow(cost)) break;
    }
    return last;
}

}  // namespace parvel::maxsat
