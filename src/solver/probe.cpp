// Failed-literal probing.
//
// A literal x is probed by assuming it at a level of its own above the root
// and propagating. When propagation meets a conflict, x cannot hold in any
// model: its negation is fixed at the root for good. The negation follows
// from the constraints by unit propagation (that is what the probe showed),
// so it is written to the certificate as a learned unit is.
//
// Which literals. Those that imply something through a two-literal clause
// (the others propagate little alone), those that nothing implies through
// one first (the roots of the binary implication graph, whose propagation
// holds that of the literals they imply), then by decreasing number of
// binary implications; literal code breaks ties, so the order is fixed. A
// probe that meets no conflict shows that every literal it propagated
// cannot fail either (their propagation is part of its own): those are not
// probed in the same round, nor in a later one unless the root or the
// binary learned clauses have grown since; neither is a literal probed
// before.
//
// Effort: the propagations of the probes, within the round's budget. The
// saved phases are kept as they were (the probes would overwrite them).
#include <algorithm>

#include "solver/solver.h"

namespace parvel::solver {

// Pre: at the root, no assumption in force.
void Solver::probe(int64_t budget) {
    if (status_ != Indet) return;
    cleanupBindings(1);
    const auto n2 = static_cast<size_t>(2 * nbVars_);
    probedAt_.resize(n2, -1);
    probeSeen_.resize(n2, 0);
    if (++probeRound_ == 0) {
        std::fill(probeSeen_.begin(), probeSeen_.end(), 0);
        probeRound_ = 1;
    }
    const int64_t stopAt = stats_.NbPropagations + budget;

    struct Cand {
        bool root;
        uint32_t implied;
        int32_t code;
    };
    std::vector<Cand> cands;
    for (size_t code = 0; code < n2; ++code) {
        const auto& out = wl.wlistBin[code];
        if (out.empty() || vals_[code] != valUnset || eliminated_[code >> 1]) continue;
        const bool root = wl.wlistBin[code ^ 1].empty();
        cands.push_back({root, static_cast<uint32_t>(out.size()), static_cast<int32_t>(code)});
    }
    std::sort(cands.begin(), cands.end(), [](const Cand& a, const Cand& b) {
        if (a.root != b.root) return a.root;
        if (a.implied != b.implied) return a.implied > b.implied;
        return a.code < b.code;
    });

    savedPolarity_ = polarity;
    for (const Cand& cand : cands) {
        if (stats_.NbPropagations >= stopAt || status_ != Indet) break;
        const Lit x(cand.code);
        const auto code = static_cast<size_t>(x.code());
        if (vals_[code] != valUnset || probeSeen_[code] == probeRound_) continue;
        // What the probe can depend on: the root and the binary clauses.
        const int64_t stamp = static_cast<int64_t>(trail.size()) + stats_.NbBinaryLearned;
        if (probedAt_[code] == stamp) continue;
        probedAt_[code] = stamp;
        const size_t start = trail.size();
        if (unifyLiteral(x, 2) != nullptr) {
            cleanupBindings(1);
            const Lit u = x.Negation();
            ++stats_.NbFailedLits;
            ++stats_.NbUnitLearned;
            certifyUnit(u);
            fixRootUnit(u);
            continue;
        }
        for (size_t i = start + 1; i < trail.size(); ++i) {
            const auto implied = static_cast<size_t>(trail[i].code());
            probeSeen_[implied] = probeRound_;
            probedAt_[implied] = stamp;
        }
        cleanupBindings(1);
    }
    polarity = savedPolarity_;
}

}  // namespace parvel::solver
