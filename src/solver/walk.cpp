// Local search for phases: a probSAT walker over the problem's clauses.
//
// Started at the root between two searches, from the saved phases, it
// repeatedly takes a random falsified clause and flips one of its
// variables, chosen with a probability that falls exponentially with the
// number of clauses the flip would falsify (its break count). The best
// assignment met (fewest falsified clauses) becomes the saved phases, and
// the target phases too: the search then descends towards it. When the
// walk satisfies every clause, the search finds that model without a
// single conflict.
//
// Only plain clauses take part, and only when the problem has no
// cardinality or PB constraint (the walk would not see them, and the
// phases it leaves would be poor). Root-level values are fixed: a clause
// they satisfy is left out, a literal they falsify is dropped.
//
// Effort: the walk is bounded in ticks, one per occurrence visited when a
// break count is computed or a flip is made, to a multiple of the
// propagations the search made since the last walk; it is deterministic
// (its random generator is the solver's own, seeded once).
#include <algorithm>
#include <cmath>

#include "solver/solver.h"

namespace parvel::solver {
namespace {

// Break-count base by average clause length (probSAT's exponential
// variant): longer clauses call for a sharper preference.
double breakBase(double avgLen) {
    static constexpr double base[] = {2.0, 2.0, 2.0, 2.5, 2.85, 3.7, 5.1, 7.4};
    if (avgLen <= 3) return base[3];
    if (avgLen >= 7) return base[7];
    const auto i = static_cast<size_t>(avgLen);
    const double f = avgLen - static_cast<double>(i);
    return base[i] * (1 - f) + base[i + 1] * f;
}

}  // namespace

uint64_t Solver::nextRandom() {
    // xorshift64*
    rng_ ^= rng_ >> 12;
    rng_ ^= rng_ << 25;
    rng_ ^= rng_ >> 27;
    return rng_ * 2685821657736338717ull;
}

// Pre: at the root (nothing above level 1 assigned).
bool Solver::walk() {
    if (hasPB_) return false;
    const auto n = static_cast<size_t>(nbVars_);
    const int64_t budget =
        std::max<int64_t>(walkMinTicks, (stats_.NbPropagations - walkPropsMark_) / 1000 * walkTicksPerMille);
    walkPropsMark_ = stats_.NbPropagations;

    // The clauses left at the root, in one flat array.
    std::vector<Lit>& lits = walkLits_;
    std::vector<uint32_t>& start = walkStart_;
    lits.clear();
    start.clear();
    for (const ClausePtr& cp : wl.pbClauses) {
        const Clause& c = *cp;
        if (c.PseudoBoolean()) continue;
        const size_t at = lits.size();
        bool sat = false;
        for (const Lit l : c.lits()) {
            const litValue v = vals_[static_cast<size_t>(l.code())];
            if (v == valTrue) {
                sat = true;
                break;
            }
            if (v == valUnset) lits.push_back(l);
        }
        if (sat || lits.size() == at) {
            lits.resize(at);
            continue;
        }
        start.push_back(static_cast<uint32_t>(at));
    }
    const size_t nbClauses = start.size();
    if (nbClauses == 0) return false;
    start.push_back(static_cast<uint32_t>(lits.size()));

    // Occurrences of each literal, as clause indices.
    std::vector<uint32_t>& occStart = walkOccStart_;
    std::vector<uint32_t>& occ = walkOcc_;
    occStart.assign(2 * n + 1, 0);
    for (const Lit l : lits) ++occStart[static_cast<size_t>(l.code()) + 1];
    for (size_t i = 0; i < 2 * n; ++i) occStart[i + 1] += occStart[i];
    occ.resize(lits.size());
    {
        std::vector<uint32_t> fill(occStart.begin(), occStart.end() - 1);
        for (size_t c = 0; c < nbClauses; ++c) {
            for (uint32_t k = start[c]; k < start[c + 1]; ++k)
                occ[fill[static_cast<size_t>(lits[k].code())]++] = static_cast<uint32_t>(c);
        }
    }

    // The assignment: root values, else the saved phase.
    std::vector<uint8_t>& val = walkVal_;
    val.resize(n);
    for (size_t v = 0; v < n; ++v) {
        const litValue pos = vals_[2 * v];
        val[v] = pos == valUnset ? polarity[v] : (pos == valTrue ? 1 : 0);
    }
    auto isTrue = [&](Lit l) { return val[static_cast<size_t>(l.Var().index())] == (l.IsPositive() ? 1 : 0); };

    // True literals per clause, and the falsified clauses with each one's
    // place in that list.
    std::vector<uint32_t>& nbTrue = walkNbTrue_;
    std::vector<uint32_t>& unsat = walkUnsat_;
    std::vector<uint32_t>& where = walkWhere_;
    nbTrue.assign(nbClauses, 0);
    unsat.clear();
    where.assign(nbClauses, 0);
    for (size_t c = 0; c < nbClauses; ++c) {
        for (uint32_t k = start[c]; k < start[c + 1]; ++k) nbTrue[c] += isTrue(lits[k]);
        if (nbTrue[c] == 0) {
            where[c] = static_cast<uint32_t>(unsat.size());
            unsat.push_back(static_cast<uint32_t>(c));
        }
    }

    const double cb = breakBase(static_cast<double>(lits.size()) / static_cast<double>(nbClauses));
    // Probability weight of each break count, cb^-b, up to a cap.
    std::vector<double> weight(64);
    for (size_t b = 0; b < weight.size(); ++b) weight[b] = std::pow(cb, -static_cast<double>(b));

    // The best assignment, and the variables flipped since it was taken
    // (the log stops past n entries: the next best is then copied whole),
    // so that a new best costs what the flips since the last one cost.
    std::vector<uint8_t>& best = walkBest_;
    best = val;
    size_t bestUnsat = unsat.size();
    std::vector<uint32_t>& flips = walkFlips_;
    flips.clear();
    bool overflow = false;
    int64_t ticks = 0;
    std::vector<double> probs;
    while (!unsat.empty() && ticks < budget) {
        const uint32_t c = unsat[nextRandom() % unsat.size()];
        probs.clear();
        double sum = 0;
        for (uint32_t k = start[c]; k < start[c + 1]; ++k) {
            // Flipping makes lits[k] true and its negation false: every
            // clause where the negation is the only true literal breaks.
            const auto neg = static_cast<size_t>(lits[k].Negation().code());
            size_t breaks = 0;
            for (uint32_t o = occStart[neg]; o < occStart[neg + 1]; ++o) breaks += nbTrue[occ[o]] == 1;
            ticks += 1 + (occStart[neg + 1] - occStart[neg]);
            const double w = weight[std::min(breaks, weight.size() - 1)];
            probs.push_back(w);
            sum += w;
        }
        double pick = static_cast<double>(nextRandom() >> 11) * (1.0 / 9007199254740992.0) * sum;
        uint32_t k = start[c];
        for (size_t i = 0; i + 1 < probs.size(); ++i, ++k) {
            if (pick < probs[i]) break;
            pick -= probs[i];
        }
        const Lit t = lits[k];
        val[static_cast<size_t>(t.Var().index())] = t.IsPositive() ? 1 : 0;
        if (!overflow) {
            if (flips.size() < n) {
                flips.push_back(static_cast<uint32_t>(t.Var().index()));
            } else {
                overflow = true;
            }
        }
        const auto tc = static_cast<size_t>(t.code()), fc = static_cast<size_t>(t.Negation().code());
        for (uint32_t o = occStart[tc]; o < occStart[tc + 1]; ++o) {
            const uint32_t d = occ[o];
            if (nbTrue[d]++ == 0) {
                // no longer falsified: out of the list
                const uint32_t last = unsat.back();
                unsat[where[d]] = last;
                where[last] = where[d];
                unsat.pop_back();
            }
        }
        for (uint32_t o = occStart[fc]; o < occStart[fc + 1]; ++o) {
            const uint32_t d = occ[o];
            if (--nbTrue[d] == 0) {
                where[d] = static_cast<uint32_t>(unsat.size());
                unsat.push_back(d);
            }
        }
        ticks += 2 + (occStart[tc + 1] - occStart[tc]) + (occStart[fc + 1] - occStart[fc]);
        if (unsat.size() < bestUnsat) {
            bestUnsat = unsat.size();
            if (overflow) {
                best = val;
            } else {
                for (const uint32_t v : flips) best[v] ^= 1;
            }
            flips.clear();
            overflow = false;
        }
    }

    for (size_t v = 0; v < n; ++v) {
        if (vals_[2 * v] == valUnset) polarity[v] = best[v];
    }
    return bestUnsat == 0;
}

}  // namespace parvel::solver
