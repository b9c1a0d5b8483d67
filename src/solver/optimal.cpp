// Optimisation of a linear objective by improving from above: solve,
// measure the cost of the model, demand a strictly lower cost with one PB
// constraint, solve again, until no model is left. Every model found is
// reported at once, each cheaper than the one before; the last one is the
// optimum. Learned clauses, activities and phases carry over from one
// search to the next.
//
// The search is biased toward cheap models: cost variables start with an
// activity equal to their weight (so they are the first decisions, the
// heaviest first) and are always decided so that their cost literal is
// false (backtracking never lets phase saving turn them toward paying).
//
// Costs are computed over the normalised weights (all >= 0, see New); the
// objective's constant `costOffset` is added to every reported weight.
// Sums are checked: the readers refuse objectives whose weights do not add
// up in 64 bits, so an overflow here is a broken caller.
#include <algorithm>
#include <numeric>

#include "platform/checked.h"
#include "solver/solver.h"

namespace parvel::solver {
namespace {

const char* const objectiveOverflow = "objective weights overflow 64 bits";

int64_t checkedAdd(int64_t a, int64_t b) { return addOrAbort(a, b, objectiveOverflow); }

}  // namespace

void Solver::initOptimActivity() {
    if (!minLits) return;
    for (size_t i = 0; i < minLits->size(); ++i) {
        const int64_t w = minWeights ? (*minWeights)[i] : 1;
        activity[static_cast<size_t>((*minLits)[i].Var().index())] += static_cast<double>(w);
    }
}

void Solver::resetOptimPolarity() {
    if (!minLits) return;
    for (const Lit l : *minLits) polarity[static_cast<size_t>(l.Var().index())] = l.IsPositive() ? 0 : 1;
}

Result Solver::Optimal(Chan<Result>* results, StopChan*) {
    CloseOnExit<Result> closer(results);
    auto report = [&](Result r) {
        if (results) results->send(r);
        return r;
    };

    Status st = Solve();
    if (st == Unsat) return report(Result{Unsat, {}, 0});
    if (!minLits) {
        keepModel();
        return report(Result{Sat, Model(), 0});
    }

    const std::vector<Lit>& costLits = *minLits;
    const size_t n = costLits.size();
    auto weightOf = [&](size_t i) { return minWeights ? (*minWeights)[i] : int64_t{1}; };
    int64_t maxCost = 0;
    for (size_t i = 0; i < n; ++i) maxCost = checkedAdd(maxCost, weightOf(i));

    // The literals of every improving constraint: the negated cost
    // literals, heaviest first.
    std::vector<size_t> order(n);
    std::iota(order.begin(), order.end(), size_t{0});
    std::sort(order.begin(), order.end(), [&](size_t a, size_t b) { return weightOf(a) > weightOf(b); });
    hypothesis.clear();
    std::vector<int64_t> weights;
    weights.reserve(n);
    for (const size_t i : order) {
        hypothesis.push_back(costLits[i].Negation());
        weights.push_back(weightOf(i));
    }

    Result last;
    while (st == Sat) {
        lastModel = assignment();
        int64_t cost = 0;
        for (size_t i = 0; i < n; ++i) {
            if (litStatus(costLits[i]) == Sat) cost = checkedAdd(cost, weightOf(i));
        }
        last = report(Result{Sat, Model(), checkedAdd(cost, costOffset)});
        if (cost == 0) break;
        // Every further model costs at most cost - 1: the false cost
        // literals weigh at least maxCost - cost + 1.
        AppendClause(Clause::NewPBClause(hypothesis, weights, maxCost - cost + 1));
        rebuildOrderHeap();
        st = Solve();
    }
    return last;
}

}  // namespace parvel::solver
