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
// Break counts are kept up to date as variables flip (each clause knows
// the xor of its true literals, which is its one true literal when it has
// one), so that choosing a literal costs one read per literal of the
// clause and a flip one visit per occurrence of the variable.
//
// Effort: the walk is bounded in ticks, one per literal read when a
// literal is chosen and one per occurrence visited when a flip is made,
// to a multiple of the propagations the search made since the last walk;
// it is deterministic (its random generator is the solver's own, seeded
// once).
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

    // Per clause, side by side (a flip visits both): the number of its
    // true literals and the xor of their codes, which is the one true
    // literal when there is one. The falsified clauses with each one's
    // place in that list, and the break count of each variable: the
    // clauses where its true literal is the only one.
    std::vector<uint32_t>& state = walkState_;
    auto nbTrue = [&](size_t c) -> uint32_t& { return state[2 * c]; };
    auto trueXor = [&](size_t c) -> uint32_t& { return state[2 * c + 1]; };
    std::vector<uint32_t>& breaks = walkBreaks_;
    std::vector<uint32_t>& unsat = walkUnsat_;
    std::vector<uint32_t>& where = walkWhere_;
    state.assign(2 * nbClauses, 0);
    breaks.assign(n, 0);
    unsat.clear();
    where.assign(nbClauses, 0);
    for (size_t c = 0; c < nbClauses; ++c) {
        for (uint32_t k = start[c]; k < start[c + 1]; ++k) {
            if (!isTrue(lits[k])) continue;
            ++nbTrue(c);
            trueXor(c) ^= static_cast<uint32_t>(lits[k].code());
        }
        if (nbTrue(c) == 0) {
            where[c] = static_cast<uint32_t>(unsat.size());
            unsat.push_back(static_cast<uint32_t>(c));
        } else if (nbTrue(c) == 1) {
            ++breaks[trueXor(c) >> 1];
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
    // The loop reads the arrays through plain pointers, so that its stores
    // do not make the compiler load every vector's data again; the list of
    // falsified clauses has room for all of them.
    size_t maxLen = 0;
    for (size_t c = 0; c < nbClauses; ++c) maxLen = std::max<size_t>(maxLen, start[c + 1] - start[c]);
    std::vector<double> probs(maxLen);
    size_t nbUnsat = unsat.size();
    unsat.resize(nbClauses);
    const Lit* const lit = lits.data();
    const uint32_t* const from = start.data();
    const uint32_t* const occFrom = occStart.data();
    const uint32_t* const occOf = occ.data();
    uint32_t* const st = state.data();
    uint32_t* const brk = breaks.data();
    uint32_t* const uns = unsat.data();
    uint32_t* const at = where.data();
    uint8_t* const cur = val.data();
    double* const prob = probs.data();
    const double* const wgt = weight.data();
    const size_t maxBreak = weight.size() - 1;
    while (nbUnsat != 0 && ticks < budget) {
        const uint32_t c = uns[nextRandom() % nbUnsat];
        double sum = 0;
        // Every literal of c is false: flipping its variable breaks the
        // clauses where the other literal is the only true one.
        const uint32_t b = from[c], e = from[c + 1];
        for (uint32_t k = b; k < e; ++k) {
            const double w = wgt[std::min<size_t>(brk[static_cast<size_t>(lit[k].Var().index())], maxBreak)];
            prob[k - b] = w;
            sum += w;
        }
        ticks += 1 + (e - b);
        double pick = static_cast<double>(nextRandom() >> 11) * (1.0 / 9007199254740992.0) * sum;
        uint32_t k = b;
        for (; k + 1 < e; ++k) {
            if (pick < prob[k - b]) break;
            pick -= prob[k - b];
        }
        const Lit t = lit[k];
        const auto tv = static_cast<size_t>(t.Var().index());
        cur[tv] = t.IsPositive() ? 1 : 0;
        if (!overflow) {
            if (flips.size() < n) {
                flips.push_back(static_cast<uint32_t>(tv));
            } else {
                overflow = true;
            }
        }
        const auto tc = static_cast<uint32_t>(t.code()), fc = tc ^ 1;
        for (uint32_t o = occFrom[tc]; o < occFrom[tc + 1]; ++o) {
            const uint32_t d = occOf[o];
            st[2 * d + 1] ^= tc;
            const uint32_t now = ++st[2 * d];
            if (now == 1) {
                // no longer falsified: out of the list, t its only true literal
                const uint32_t last = uns[--nbUnsat];
                uns[at[d]] = last;
                at[last] = at[d];
                ++brk[tv];
            } else if (now == 2) {
                --brk[(st[2 * d + 1] ^ tc) >> 1];  // no longer the only one
            }
        }
        for (uint32_t o = occFrom[fc]; o < occFrom[fc + 1]; ++o) {
            const uint32_t d = occOf[o];
            st[2 * d + 1] ^= fc;
            const uint32_t now = --st[2 * d];
            if (now == 0) {
                at[d] = static_cast<uint32_t>(nbUnsat);
                uns[nbUnsat++] = d;
                --brk[tv];
            } else if (now == 1) {
                ++brk[st[2 * d + 1] >> 1];  // now the only one
            }
        }
        ticks += 2 + (occFrom[tc + 1] - occFrom[tc]) + (occFrom[fc + 1] - occFrom[fc]);
        if (nbUnsat < bestUnsat) {
            bestUnsat = nbUnsat;
            if (overflow) {
                best = val;
            } else {
                for (const uint32_t v : flips) best[v] ^= 1;
            }
            flips.clear();
            overflow = false;
        }
    }
    unsat.resize(nbUnsat);

    for (size_t v = 0; v < n; ++v) {
        if (vals_[2 * v] == valUnset) polarity[v] = best[v];
    }
    return bestUnsat == 0;
}

}  // namespace parvel::solver
