// Exact model counting by component decomposition and caching.
//
// The count is taken over all variables of the problem: a variable that no
// constraint holds is free in every model and doubles the count. Counts are
// exact at any size.
//
// The search (counter.cpp) branches on a variable of one residual
// component at a time, splits what propagation leaves into independent
// components, multiplies their counts and adds the counts of the two
// branches; a component met before is looked up in the cache instead of
// being searched again. Conflicts are analysed and learned clauses prune
// later branches. Preprocessing (preprocess.h) keeps the count.
#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>

#include "count/formula.h"
#include "platform/bigcount.h"
#include "solver/problem.h"

namespace parvel::count {

// Switches and bounds of the techniques; each can be turned off so that a
// test or a benchmark can compare with and without it.
struct Options {
    bool cache = true;
    bool learning = true;
    bool preprocess = true;
    // Count components of at most 6 variables by truth tables rather than
    // by search.
    bool tables = true;
    // Skip the split of large components while splits of large components
    // have almost never paid (no split, no cache hit), as in dense formulas
    // near the satisfiability threshold; never twice in a row.
    bool lazySplits = true;
    // Prefer variables that separate the constraint graph (a tree
    // decomposition computed once) over the dynamic scores.
    bool decomposition = true;
    // While no model has shown, let the CDCL engine try to refute the
    // formula now and then (counter.cpp).
    bool refute = true;
    // Bound of the component cache, in bytes (cache.h).
    size_t cacheBytes = size_t{1} << 30;
    // Bound of the stored keys of the components on the search path, in
    // 32-bit words; past it keys are rebuilt when needed.
    size_t keyBudgetWords = size_t{1} << 24;
};

struct Stats {
    uint64_t decisions = 0;
    uint64_t conflicts = 0;
    uint64_t components = 0;  // components searched (not found in the cache)
    uint64_t skippedSplits = 0;
    uint32_t longestSkipRun = 0;  // splits skipped in a row, at most
    uint64_t cacheLookups = 0;
    uint64_t cacheHits = 0;
    uint64_t cacheInserts = 0;
    uint64_t cacheEvicted = 0;
    uint64_t cacheErased = 0;
    size_t cachePeakBytes = 0;
    uint64_t learned = 0;
    uint64_t probedUnits = 0;
    uint64_t propagations = 0;
    uint32_t decompositionWidth = 0;  // 0 when none was used
};

// A lower bound of the count, readable from another thread while the count
// runs: models whose existence the search has proved so far. Updated on a
// schedule of decisions (also checked when a top-level component is done)
// whose interval grows with the length of the bound; exact at
// the end. The search publishes the models of the constrained variables;
// each of the `freeVars` others doubles them, which models() applies when
// the bound is read rather than at every update.
struct Progress {
    std::mutex mu;
    BigCount proved;
    uint64_t freeVars = 0;
    // proved * 2^freeVars; call with `mu` held.
    BigCount models() const {
        BigCount m = proved;
        m.mulPow2(freeVars);
        return m;
    }
};

BigCount Count(const Formula& f, const Options& options = {}, Stats* stats = nullptr, Progress* progress = nullptr);
// The models of a problem as a reader returns it (units applied, Unsat
// status honoured), over every variable it names or declares.
BigCount Count(const solver::Problem& problem, const Options& options = {}, Stats* stats = nullptr,
               Progress* progress = nullptr);
// The same, releasing the problem's constraints once they are converted,
// so that the count does not hold them twice.
BigCount Count(solver::Problem&& problem, const Options& options = {}, Stats* stats = nullptr,
               Progress* progress = nullptr);

}  // namespace parvel::count
