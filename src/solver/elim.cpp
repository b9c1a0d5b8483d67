// Bounded variable elimination, before the first search.
//
// A variable v is eliminated by replacing the clauses that hold it (P with
// v, N with -v) by all their non-tautological resolvents on v, when there
// are no more of those than of the clauses they replace and none is longer
// than elimMaxResolvent literals: the problem gets no bigger and loses a
// variable. The result is satisfiable exactly when the problem was, and
// each of its models extends to a model of the problem: the removed
// clauses go, pivot first, onto a reconstruction stack, and once a model
// is found they are walked back from the last one removed, setting the
// pivot to satisfy every one that the model leaves false (`extendModel`).
//
// Elimination changes the models over the eliminated variables, and no
// later constraint may name one: it runs only when the options ask for it
// (plain decisions, where nothing is added later), only once, at
// the start of the first search, before any learned clause exists, with no
// objective and no assumption. Variables of cardinality and PB
// constraints are frozen (never eliminated). Adding a constraint or
// assuming after it ran is refused.
//
// Every resolvent follows from its two clauses by unit propagation, so it
// goes to the certificate like a learned clause; the removed clauses need
// no line, the certificate having none for deletions.
//
// Effort: variables are tried in increasing order of occurrences, those
// with more than elimMaxOccurrences clauses on both sides are skipped, and
// the whole pass stops after a number of literal visits proportional to
// the size of the problem.
#include <algorithm>

#include "platform/error.h"
#include "solver/solver.h"

namespace parvel::solver {

namespace {

constexpr size_t elimMaxResolvent = 20;
constexpr size_t elimMaxOccurrences = 16;
constexpr int64_t elimTicksPerLiteral = 20;
constexpr int64_t elimMinTicks = 1000000;

}  // namespace

void Solver::unwatchAny(Clause* c) {
    if (c->Len() != 2) {
        unwatchClause(c);
        return;
    }
    for (int k = 0; k < 2; ++k) {
        auto& ws = wl.wlistBin[static_cast<size_t>(c->Get(k).Negation().code())];
        for (size_t i = 0; i < ws.size(); ++i) {
            if (ws[i].clause() == c) {
                ws[i] = ws.back();
                ws.pop_back();
                break;
            }
        }
    }
}

// Pre: at the root, status Indet, no learned clause, no assumption.
void Solver::eliminate() {
    elimDone_ = true;
    if (minLits) return;
    const auto n = static_cast<size_t>(nbVars_);
    eliminated_.assign(n, 0);
    std::vector<uint8_t> frozen(n, 0);
    // The clauses taking part, by index, and the occurrences of each literal.
    std::vector<Clause*> cls;
    int64_t nbLits = 0;
    for (const ClausePtr& cp : wl.pbClauses) {
        if (cp->PseudoBoolean()) {
            for (const Lit l : cp->lits()) frozen[static_cast<size_t>(l.Var().index())] = 1;
            continue;
        }
        cls.push_back(cp.get());
        nbLits += cp->Len();
    }
    std::vector<std::vector<uint32_t>> occ(2 * n);
    std::vector<uint8_t> dead(cls.size(), 0);
    std::vector<uint8_t> mark(2 * n, 0);
    for (uint32_t i = 0; i < cls.size(); ++i) {
        // A tautology constrains nothing: it goes at once (resolving it,
        // even with itself, would make no sense).
        bool taut = false;
        for (const Lit l : cls[i]->lits()) {
            taut |= mark[static_cast<size_t>(l.Negation().code())] != 0;
            mark[static_cast<size_t>(l.code())] = 1;
        }
        for (const Lit l : cls[i]->lits()) mark[static_cast<size_t>(l.code())] = 0;
        if (taut) {
            dead[i] = 1;
            unwatchAny(cls[i]);
            continue;
        }
        for (const Lit l : cls[i]->lits()) occ[static_cast<size_t>(l.code())].push_back(i);
    }
    int64_t ticks = 0;
    const int64_t maxTicks = std::max(elimMinTicks, elimTicksPerLiteral * nbLits);

    auto rootValue = [&](Lit l) { return vals_[static_cast<size_t>(l.code())]; };
    auto satisfiedAtRoot = [&](const Clause& c) {
        for (const Lit l : c.lits()) {
            if (rootValue(l) == valTrue) return true;
        }
        return false;
    };
    // The live clauses of `lit` (dead ones are dropped from its list).
    auto live = [&](Lit lit) -> std::vector<uint32_t>& {
        auto& o = occ[static_cast<size_t>(lit.code())];
        std::erase_if(o, [&](uint32_t i) { return dead[i] != 0; });
        return o;
    };
    // The resolvent of clauses a (with v) and b (with -v) into `out`;
    // false when it is a tautology or satisfied at the root.
    auto resolve = [&](const Clause& a, const Clause& b, Var v, std::vector<Lit>& out) {
        out.clear();
        bool keep = true;
        for (const Clause* c : {&a, &b}) {
            for (const Lit l : c->lits()) {
                ++ticks;
                if (l.Var() == v || rootValue(l) == valFalse) continue;
                if (rootValue(l) == valTrue || mark[static_cast<size_t>(l.Negation().code())]) {
                    keep = false;
                    break;
                }
                if (!mark[static_cast<size_t>(l.code())]) {
                    mark[static_cast<size_t>(l.code())] = 1;
                    out.push_back(l);
                }
            }
            if (!keep) break;
        }
        for (const Lit l : out) mark[static_cast<size_t>(l.code())] = 0;
        return keep;
    };

    std::vector<int32_t> order;
    for (size_t v = 0; v < n; ++v) {
        if (!frozen[v] && model[v] == 0) order.push_back(static_cast<int32_t>(v));
    }
    std::stable_sort(order.begin(), order.end(), [&](int32_t a, int32_t b) {
        const auto ca = occ[2 * static_cast<size_t>(a)].size() + occ[2 * static_cast<size_t>(a) + 1].size();
        const auto cb = occ[2 * static_cast<size_t>(b)].size() + occ[2 * static_cast<size_t>(b) + 1].size();
        return ca < cb;
    });

    std::vector<Lit> res;
    std::vector<std::vector<Lit>> resolvents;
    for (const int32_t vi : order) {
        if (ticks > maxTicks || status_ != Indet) break;
        const auto v = static_cast<size_t>(vi);
        if (model[v] != 0) continue;
        const Var var(vi);
        auto& pos = live(var.SignedLit(false));
        auto& neg = live(var.SignedLit(true));
        if (pos.size() > elimMaxOccurrences && neg.size() > elimMaxOccurrences) continue;
        // Root-satisfied clauses need no resolvent.
        size_t nbOld = 0;
        for (const uint32_t i : pos) nbOld += !satisfiedAtRoot(*cls[i]);
        for (const uint32_t i : neg) nbOld += !satisfiedAtRoot(*cls[i]);
        resolvents.clear();
        bool ok = true;
        for (const uint32_t i : pos) {
            if (satisfiedAtRoot(*cls[i])) continue;
            for (const uint32_t j : neg) {
                if (satisfiedAtRoot(*cls[j])) continue;
                if (!resolve(*cls[i], *cls[j], var, res)) continue;
                if (res.size() > elimMaxResolvent || resolvents.size() + 1 > nbOld) {
                    ok = false;
                    break;
                }
                resolvents.push_back(res);
            }
            if (!ok) break;
        }
        if (!ok) continue;

        // Eliminate: the clauses of v out (first, so that propagating a
        // unit resolvent cannot assign v), the resolvents in.
        for (const bool positive : {true, false}) {
            for (const uint32_t i : positive ? pos : neg) {
                Clause* c = cls[i];
                dead[i] = 1;
                unwatchAny(c);
                // pivot first, then the others
                const Lit pivot = var.SignedLit(!positive);
                const size_t at = recon_.size();
                recon_.push_back(pivot);
                for (const Lit l : c->lits()) {
                    if (l != pivot) recon_.push_back(l);
                }
                reconSize_.push_back(static_cast<uint32_t>(recon_.size() - at));
            }
        }
        for (std::vector<Lit>& r : resolvents) {
            if (proof_ != nullptr && !proof_->lemma(r)) certAbandoned_ = true;
            if (r.empty()) {      // (v v) against (-v -v): the problem is contradictory
                setUnsat(false);  // the empty resolvent is the closing line already
                break;
            }
            if (r.size() == 1) {
                if (vals_[static_cast<size_t>(r[0].code())] == valUnset) {
                    rootFacts_.push_back(r[0]);
                    if (unifyLiteral(r[0], 1) != nullptr) setUnsat();
                } else if (vals_[static_cast<size_t>(r[0].code())] == valFalse) {
                    setUnsat();
                }
                if (status_ != Indet) break;
                continue;
            }
            Clause* c = appendClause(Clause::NewClause(r));
            const auto idx = static_cast<uint32_t>(cls.size());
            cls.push_back(c);
            dead.push_back(0);
            for (const Lit l : c->lits()) occ[static_cast<size_t>(l.code())].push_back(idx);
        }
        pos.clear();
        neg.clear();
        eliminated_[v] = 1;
        ++nbEliminated_;
        ++stats_.NbEliminated;
        if (status_ != Indet) break;
    }

    // The removed clauses leave the constraint list. Its plain clauses are
    // those of `cls`, in the same order (the resolvents were appended to
    // both).
    size_t next = 0;
    std::erase_if(wl.pbClauses, [&](const ClausePtr& cp) {
        if (cp->PseudoBoolean()) return false;
        return dead[next++] != 0;
    });
}

// Gives the eliminated variables values that satisfy the removed clauses,
// from the last removed back to the first, in `m`.
void Solver::extendModel(solver::Model& m) const {
    if (nbEliminated_ == 0) return;
    auto isTrue = [&](Lit l) {
        const decLevel x = m[static_cast<size_t>(l.Var().index())];
        return l.IsPositive() ? x > 0 : x < 0;
    };
    for (size_t v = 0; v < eliminated_.size(); ++v) {
        if (eliminated_[v]) m[v] = -1;
    }
    size_t end = recon_.size();
    for (size_t k = reconSize_.size(); k-- > 0;) {
        const size_t start = end - reconSize_[k];
        bool sat = false;
        for (size_t i = start; i < end && !sat; ++i) sat = isTrue(recon_[i]);
        if (!sat) {
            const Lit pivot = recon_[start];
            m[static_cast<size_t>(pivot.Var().index())] = pivot.IsPositive() ? 1 : -1;
        }
        end = start;
    }
}

}  // namespace parvel::solver
