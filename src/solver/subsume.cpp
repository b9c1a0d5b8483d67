// Subsumption and self-subsuming strengthening.
//
// A clause C that contains every literal of another clause D says nothing
// D does not: C goes (D subsumes C). A clause C that contains every literal
// of D but one, whose negation it holds instead (D = ~l | R, C = l | R | S),
// can lose l: the resolvent of the two on l is R | S, which is C without l
// (self-subsuming strengthening). The shorter clause follows from C and D
// by unit propagation (make R | S false: D forces ~l, then C is false), so
// it is written to the certificate like a learned clause before it takes
// C's place.
//
// Which clauses. The problem's plain clauses and the learned clauses of the
// kept tiers (LBD up to midLbd), of at most subsumeMaxLen literals, not
// satisfied at the root. A learned clause may be subsumed by any clause and
// strengthened by any clause; a problem clause only subsumed by a problem
// clause (a learned clause may be reduced away later, and what it subsumed
// with it), but strengthened by any, since the stronger clause follows from
// the constraints. Clauses that are the reason of a root assignment stay as
// they are; cardinality and PB constraints and tautologies take no part.
//
// How. Forward subsumption with one watch: the candidates are visited from
// the shortest, and each one, once checked, is listed under its literal of
// fewest occurrences. A candidate C is checked against the clauses listed
// under each of its literals and their negations, which holds every
// shorter clause that could subsume or strengthen it; with C's literals
// marked, a listed clause D is read once. After a strengthening C is
// checked again. Literals false at the root leave the clauses rewritten
// (they follow from unit propagation too); a clause strengthened to one
// literal becomes a root fact.
//
// Effort: one tick per literal of a listed clause read, and the round
// stops when the budget is spent (the clauses changed so far stay changed).
#include <algorithm>
#include <numeric>

#include "solver/clause_alloc.h"
#include "solver/solver.h"

namespace parvel::solver {
namespace {

constexpr int subsumeMaxLen = 64;

}  // namespace

// Pre: at the root, no assumption in force.
void Solver::subsume(int64_t budget) {
    if (status_ != Indet) return;
    cleanupBindings(1);
    const auto n2 = static_cast<size_t>(2 * nbVars_);
    // Scratch of this round only, given back at its end: per literal, a
    // mark, the number of occurrences among the candidates, and the first
    // candidate listed under it (the list goes on through `next`).
    std::vector<int8_t> mark(n2, 0);
    std::vector<uint32_t> count(n2, 0);

    struct Cand {
        Clause* c;
        uint32_t slot;  // index in wl.pbClauses or wl.learned
        bool learned;
        bool dead;
    };
    std::vector<Cand> cands;
    auto rootTrue = [&](const Clause& c) {
        for (const Lit l : c.lits()) {
            if (vals_[static_cast<size_t>(l.code())] == valTrue) return true;
        }
        return false;
    };
    // A tautology would "strengthen" a clause holding both its literals
    // by one of them: it takes no part (it constrains nothing anyway).
    auto tautology = [&](const Clause& c) {
        bool taut = false;
        for (const Lit l : c.lits()) {
            taut |= mark[static_cast<size_t>(l.Negation().code())] != 0;
            mark[static_cast<size_t>(l.code())] = 1;
        }
        for (const Lit l : c.lits()) mark[static_cast<size_t>(l.code())] = 0;
        return taut;
    };
    auto consider = [&](Clause* c, size_t slot, bool learned) {
        if (c->Len() < 2 || c->Len() > subsumeMaxLen || rootTrue(*c) || tautology(*c)) return;
        cands.push_back({c, static_cast<uint32_t>(slot), learned, false});
        for (const Lit l : c->lits()) ++count[static_cast<size_t>(l.code())];
    };
    for (size_t i = 0; i < wl.pbClauses.size(); ++i) {
        Clause* c = wl.pbClauses[i].get();
        if (!c->PseudoBoolean() && c->Cardinality() == 1) consider(c, i, false);
    }
    for (size_t i = 0; i < wl.learned.size(); ++i) {
        Clause* c = wl.learned[i];
        if (c->lbd() <= midLbd) consider(c, i, true);
    }
    // Shortest first; a problem clause before a learned one of its length,
    // so that of two equal clauses the learned one goes.
    std::vector<uint32_t> order(cands.size());
    std::iota(order.begin(), order.end(), 0u);
    std::stable_sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) {
        const int la = cands[a].c->Len(), lb = cands[b].c->Len();
        return la < lb || (la == lb && !cands[a].learned && cands[b].learned);
    });

    constexpr uint32_t none = UINT32_MAX;
    std::vector<uint32_t> head(n2, none);
    std::vector<uint32_t> next(cands.size(), none);
    // Lists candidate k under its literal of fewest occurrences.
    auto list = [&](uint32_t k, const std::vector<Lit>& lits) {
        Lit best = lits[0];
        for (const Lit l : lits) {
            if (count[static_cast<size_t>(l.code())] < count[static_cast<size_t>(best.code())]) best = l;
        }
        next[k] = head[static_cast<size_t>(best.code())];
        head[static_cast<size_t>(best.code())] = k;
    };

    int64_t ticks = 0;
    bool anyOriginalGone = false, anyLearnedGone = false;
    std::vector<Lit> cur;
    for (const uint32_t k : order) {
        if (ticks > budget || status_ != Indet) break;
        Cand& cand = cands[k];
        cur.assign(cand.c->lits().begin(), cand.c->lits().end());
        bool subsumed = false, strengthened = false;
        for (;;) {
            for (const Lit l : cur) mark[static_cast<size_t>(l.code())] = 1;
            // A clause found that subsumes (flip == noLit) or strengthens
            // (C loses flip) the candidate.
            bool found = false;
            Lit flip = noLit;
            for (size_t i = 0; i < cur.size() && !found; ++i) {
                for (const Lit key : {cur[i], cur[i].Negation()}) {
                    for (uint32_t d = head[static_cast<size_t>(key.code())]; d != none; d = next[d]) {
                        const Clause& D = *cands[d].c;
                        if (D.Len() > static_cast<int>(cur.size())) continue;
                        ticks += D.Len();
                        Lit neg = noLit;
                        bool ok = true;
                        for (const Lit x : D.lits()) {
                            if (mark[static_cast<size_t>(x.code())]) continue;
                            if (neg == noLit && mark[static_cast<size_t>(x.Negation().code())]) {
                                neg = x.Negation();
                                continue;
                            }
                            ok = false;
                            break;
                        }
                        if (!ok) continue;
                        if (neg == noLit && !cand.learned && cands[d].learned) continue;
                        found = true;
                        flip = neg;
                        break;
                    }
                    if (found) break;
                }
            }
            for (const Lit l : cur) mark[static_cast<size_t>(l.code())] = 0;
            if (!found) break;
            if (flip == noLit) {
                subsumed = true;
                break;
            }
            // The strengthened clause, written before it replaces C.
            std::erase(cur, flip);
            strengthened = true;
            ++stats_.NbStrengthened;
            if (proof_ != nullptr && !proof_->lemma(cur)) certAbandoned_ = true;
            if (cur.size() == 1) break;
        }
        if (!subsumed && !strengthened) {
            list(k, cur);
            continue;
        }
        Clause* c = cand.c;
        if (isReasonNow(c)) continue;
        if (subsumed) {
            ++stats_.NbSubsumed;
        } else {
            // Literals false at the root go as well; a literal true there
            // (a unit found in this round) leaves the clause as it was.
            bool sat = false;
            const size_t before = cur.size();
            std::erase_if(cur, [&](Lit l) {
                sat |= vals_[static_cast<size_t>(l.code())] == valTrue;
                return vals_[static_cast<size_t>(l.code())] == valFalse;
            });
            if (sat) continue;
            if (cur.size() < before && proof_ != nullptr && !proof_->lemma(cur)) certAbandoned_ = true;
            if (cur.empty()) {
                setUnsat(false);  // its line was the empty clause
                break;
            }
        }
        // C leaves the watch lists; a strengthened C of two or more
        // literals comes back in its new form.
        const bool unit = !subsumed && cur.size() == 1;
        if (cand.learned) {
            Clause* d = nullptr;
            if (!subsumed && !unit) {
                d = replaceLearned(*c, cur);
            }
            freeLearned(c);
            wl.learned[cand.slot] = d;
            cand.c = d;
            if (d == nullptr) {
                anyLearnedGone = true;
                ++stats_.NbDeleted;
            }
        } else {
            // Elimination tries the variables of a changed clause again.
            for (const Lit l : c->lits()) {
                const auto v = static_cast<size_t>(l.Var().index());
                if (v < elimDirty_.size()) elimDirty_[v] = 1;
            }
            unwatchAny(c);
            if (subsumed || unit) {
                wl.pbClauses[cand.slot].reset();
                cand.c = nullptr;
                anyOriginalGone = true;
            } else {
                for (size_t i = 0; i < cur.size(); ++i) c->Set(static_cast<int>(i), cur[i]);
                c->Shrink(static_cast<int>(cur.size()));
                c->pos = 2;
                watchClause(c);
            }
        }
        if (cand.c == nullptr) {
            cand.dead = true;
        } else {
            list(k, cur);
        }
        if (unit) {
            ++stats_.NbUnitLearned;
            fixRootUnit(cur[0]);
        }
    }
    if (anyOriginalGone) std::erase(wl.pbClauses, nullptr);
    if (anyLearnedGone) dropRetiredLearned();
}

}  // namespace parvel::solver
