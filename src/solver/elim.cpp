// Bounded variable elimination, in rounds: before the first search and
// then between searches on a conflict schedule (inprocess.cpp).
//
// A variable v is eliminated by replacing the clauses that hold it (P with
// v, N with -v) by all their non-tautological resolvents on v, when there
// are no more of those than of the clauses they replace (plus a bound)
// and none is longer than elimMaxResolvent literals: the problem loses a
// variable and gets no bigger, or only a few clauses bigger. The bound is
// 0 until a round tries every candidate within its budget; each such round
// doubles it for the next ones (1, 2, 4, ... elimMaxBound) and makes every
// variable a candidate again, as occurrence limits grow in other solvers
// once the cheap eliminations are done. The result is satisfiable exactly when the problem was, and
// each of its models extends to a model of the problem: the removed
// clauses go, pivot first, onto a reconstruction stack, and once a model
// is found they are walked back from the last one removed, setting the
// pivot to satisfy every one that the model leaves false (`extendModel`).
// Rounds only ever push onto the stack, so one walk back serves them all:
// a clause removed in a later round names no variable eliminated before.
//
// Learned clauses follow from the problem, not from what remains of it:
// one that names an eliminated variable would constrain it beside the
// resolvents, so it goes. One that does not still follows from what
// remains (a model of the remainder extends to the problem by changing
// eliminated variables only), so it stays.
//
// Elimination changes the models over the eliminated variables, and no
// later constraint may name one: it runs only when the options ask for it
// (plain decisions, where nothing is added later), with no objective and
// no assumption, and an assumption or a constraint added stops it for good
// (once a variable is gone, they are refused). Variables of cardinality and
// PB constraints, learned ones included, are frozen (never eliminated).
//
// Every resolvent follows from its two clauses by unit propagation, so it
// goes to the certificate like a learned clause; the removed clauses need
// no line, the certificate having none for deletions. A unit resolvent is
// written, then set at the root; the round propagates its units only at
// its end, once the learned clauses of eliminated variables are gone, so
// that no propagation can reach an eliminated variable. A resolvent is
// made without the literals false at the root (units of this round
// included, whose lines come first) and is dropped when one is true.
//
// Effort: a round tries the variables whose clauses changed since they
// were last tried (all of them the first time), in increasing order of
// occurrences, skips those with more than elimMaxOccurrences clauses on
// both sides, and stops after a budget of literal visits: proportional to
// the problem's size for the first round, a share of the search's
// propagations for the later ones. Clauses satisfied at the root leave the
// problem at the start of a round.
#include <algorithm>
#include <queue>

#include "platform/error.h"
#include "solver/solver.h"

namespace parvel::solver {

namespace {

constexpr size_t elimMaxResolvent = 20;
constexpr size_t elimMaxOccurrences = 16;
constexpr int64_t elimTicksPerLiteral = 20;
constexpr int64_t elimFirstMinTicks = 1000000;
constexpr int64_t elimMaxBound = 16;
// Larger at-most-one groups are not looked for (breaksGroup).
constexpr size_t elimMaxGroup = 64;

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

int64_t Solver::firstElimBudget() const {
    int64_t nbLits = 0;
    for (const ClausePtr& cp : wl.pbClauses) nbLits += cp->Len();
    return std::max(elimFirstMinTicks, elimTicksPerLiteral * nbLits);
}

// Pre: at the root (or above it: the round goes back there), no
// assumption in force.
void Solver::eliminate(int64_t budget) {
    if (status_ != Indet || minLits || nbAssumed_ != 0 || !elimOpen_) return;
    cleanupBindings(1);
    const auto n = static_cast<size_t>(nbVars_);
    eliminated_.resize(n, 0);
    elimDirty_.resize(n, 1);
    std::vector<uint8_t> frozen(n, 0);
    // The clauses taking part, by index, and the occurrences of each literal.
    std::vector<Clause*> cls;
    for (const ClausePtr& cp : wl.pbClauses) {
        if (cp->PseudoBoolean() || cp->Cardinality() != 1) {
            for (const Lit l : cp->lits()) frozen[static_cast<size_t>(l.Var().index())] = 1;
            continue;
        }
        cls.push_back(cp.get());
    }
    for (const Clause* c : learnedPB_) {
        for (const Lit l : c->lits()) frozen[static_cast<size_t>(l.Var().index())] = 1;
    }
    auto rootValue = [&](Lit l) { return vals_[static_cast<size_t>(l.code())]; };
    auto satisfiedAtRoot = [&](const Clause& c) {
        for (const Lit l : c.lits()) {
            if (rootValue(l) == valTrue) return true;
        }
        return false;
    };
    std::vector<std::vector<uint32_t>> occ(2 * n);
    std::vector<uint8_t> dead(cls.size(), 0);
    // The variables to try, cheapest first: by the product of their
    // numbers of positive and negative clauses, then (with elimByLength)
    // by the total length of those clauses, then by index, so the order
    // is fixed. An entry may be stale: the score is checked again when it
    // comes out.
    //
    // The length breaks the ties that symmetric encodings are full of,
    // towards the variables whose resolvents come out shortest. Where one
    // value of each of many groups can go (one colour of each vertex, one
    // hole of each pigeon), taking the same one everywhere turns every
    // binary clause between two groups into a resolvent of both groups'
    // other literals; by length, a group whose neighbour lost one member
    // loses another, and most binary clauses between groups keep one
    // member each.
    using entry = std::pair<std::pair<uint64_t, uint64_t>, int32_t>;
    std::priority_queue<entry, std::vector<entry>, std::greater<>> queue;
    bool queueing = false;
    int64_t ticks = 0;
    std::vector<uint32_t> nbOcc(2 * n, 0);   // live clauses of each literal
    std::vector<uint64_t> nbLits(2 * n, 0);  // their lengths, summed
    const bool byLength = opts_.elimByLength;
    auto score = [&](size_t v) {
        return std::pair{uint64_t{nbOcc[2 * v]} * nbOcc[2 * v + 1], byLength ? nbLits[2 * v] + nbLits[2 * v + 1] : 0};
    };
    auto eligible = [&](size_t v) { return !frozen[v] && !isAssigned(v) && !eliminated_[v]; };
    auto touch = [&](const Clause& c) {
        for (const Lit l : c.lits()) {
            const auto v = static_cast<size_t>(l.Var().index());
            elimDirty_[v] = 1;
            if (queueing && eligible(v)) queue.emplace(score(v), static_cast<int32_t>(v));
        }
    };
    std::vector<uint8_t> mark(2 * n, 0);
    for (uint32_t i = 0; i < cls.size(); ++i) {
        // A tautology constrains nothing, nor does a clause satisfied at
        // the root: they go at once (resolving a tautology, even with
        // itself, would make no sense). A reason stays, which only a
        // clause satisfied at the root can be.
        bool taut = false;
        for (const Lit l : cls[i]->lits()) {
            taut |= mark[static_cast<size_t>(l.Negation().code())] != 0;
            mark[static_cast<size_t>(l.code())] = 1;
        }
        for (const Lit l : cls[i]->lits()) mark[static_cast<size_t>(l.code())] = 0;
        if ((taut || satisfiedAtRoot(*cls[i])) && !isReasonNow(cls[i])) {
            dead[i] = 1;
            touch(*cls[i]);
            unwatchAny(cls[i]);
            continue;
        }
        for (const Lit l : cls[i]->lits()) {
            occ[static_cast<size_t>(l.code())].push_back(i);
            ++nbOcc[static_cast<size_t>(l.code())];
            nbLits[static_cast<size_t>(l.code())] += cls[i]->Len();
        }
    }
    // Root facts since the last round shortened clauses.
    for (size_t t = std::min(elimTrailMark_, trail.size()); t < trail.size(); ++t) {
        for (const uint32_t i : occ[static_cast<size_t>(trail[t].Negation().code())]) {
            if (!dead[i]) touch(*cls[i]);
        }
    }
    const int64_t maxTicks = budget;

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

    // A gate that defines literal p among the clauses withP (holding p)
    // and withNotP: p as the conjunction of x1..xk, by the binary clauses
    // (-p | xi) and the clause (p | -x1 | ... | -xk). Its clauses are
    // marked in inGate. Two clauses outside the gate need no resolvent (it
    // follows from the resolvents of the gate's clauses with theirs), and
    // two of the gate resolve to a tautology: only a gate clause against
    // one outside it is resolved.
    std::vector<uint8_t> inGate(cls.size(), 0);
    std::vector<uint32_t> impliedBy(2 * n, 0);  // 1 + the binary clause (-p | x), by x
    auto findGate = [&](Lit p, const std::vector<uint32_t>& withP, const std::vector<uint32_t>& withNotP) {
        if (inGate.size() < cls.size()) inGate.resize(cls.size(), 0);
        for (const uint32_t j : withNotP) {
            const Clause& c = *cls[j];
            if (c.Len() != 2 || satisfiedAtRoot(c)) continue;
            const Lit x = c.Get(0) == p.Negation() ? c.Get(1) : c.Get(0);
            impliedBy[static_cast<size_t>(x.code())] = j + 1;
        }
        bool found = false;
        for (const uint32_t i : withP) {
            const Clause& c = *cls[i];
            ticks += c.Len();
            if (c.Len() < 2 || satisfiedAtRoot(c)) continue;
            bool all = true;
            for (const Lit l : c.lits()) {
                if (l != p && impliedBy[static_cast<size_t>(l.Negation().code())] == 0) {
                    all = false;
                    break;
                }
            }
            if (!all) continue;
            inGate[i] = 1;
            for (const Lit l : c.lits()) {
                if (l != p) inGate[impliedBy[static_cast<size_t>(l.Negation().code())] - 1] = 1;
            }
            found = true;
            break;
        }
        for (const uint32_t j : withNotP) {
            const Clause& c = *cls[j];
            if (c.Len() == 2) {
                impliedBy[static_cast<size_t>(c.Get(0).code())] = 0;
                impliedBy[static_cast<size_t>(c.Get(1).code())] = 0;
            }
        }
        return found;
    };

    // Whether eliminating the variable of p would take it out of an
    // at-most-one group written pairwise: the binary clauses (-p | l) of
    // withNotP whose resolvents are not all tautologies (some clause of
    // withP lacks -l) name two or more literals l, and every two of those
    // share a binary clause too. Resolving p away would replace the
    // group's binary clauses by long ones, the clauses of p's other side
    // with one member each, and the group would propagate only once all
    // of those are false. Where p's other side holds the group's other
    // members (one value of several, as in "exactly one of"), the
    // resolvents are tautologies and nothing is lost.
    std::vector<uint32_t> litCount(2 * n, 0);
    std::vector<uint8_t> partnerMark(2 * n, 0);
    std::vector<Lit> partners;
    auto other = [](const Clause& c, Lit l) { return c.Get(0) == l ? c.Get(1) : c.Get(0); };
    auto breaksGroup = [&](Lit p, const std::vector<uint32_t>& withP, const std::vector<uint32_t>& withNotP) {
        size_t nbP = 0;
        for (const uint32_t i : withP) {
            if (satisfiedAtRoot(*cls[i])) continue;
            ++nbP;
            ticks += cls[i]->Len();
            for (const Lit l : cls[i]->lits()) ++litCount[static_cast<size_t>(l.code())];
        }
        partners.clear();
        for (const uint32_t j : withNotP) {
            const Clause& c = *cls[j];
            if (c.Len() != 2 || satisfiedAtRoot(c)) continue;
            const Lit l = other(c, p.Negation());
            if (litCount[static_cast<size_t>(l.Negation().code())] == nbP) continue;
            if (partnerMark[static_cast<size_t>(l.code())]) continue;
            partnerMark[static_cast<size_t>(l.code())] = 1;
            partners.push_back(l);
        }
        for (const uint32_t i : withP) {
            for (const Lit l : cls[i]->lits()) litCount[static_cast<size_t>(l.code())] = 0;
        }
        bool group = partners.size() >= 2 && partners.size() <= elimMaxGroup;
        for (size_t k = 0; group && k < partners.size(); ++k) {
            // partners met through a binary clause with partners[k] are
            // marked 2 while it is looked at
            size_t met = 0;
            for (const uint32_t j : live(partners[k])) {
                const Clause& c = *cls[j];
                ++ticks;
                if (c.Len() != 2 || satisfiedAtRoot(c)) continue;
                uint8_t& m = partnerMark[static_cast<size_t>(other(c, partners[k]).code())];
                if (m == 1) {
                    m = 2;
                    ++met;
                }
            }
            for (const Lit l : partners) partnerMark[static_cast<size_t>(l.code())] = 1;
            group = met + 1 == partners.size();
        }
        for (const Lit l : partners) partnerMark[static_cast<size_t>(l.code())] = 0;
        return group;
    };

    size_t nbCandidates = 0;
    for (size_t v = 0; v < n; ++v) {
        if (eligible(v) && elimDirty_[v]) {
            queue.emplace(score(v), static_cast<int32_t>(v));
            ++nbCandidates;
        }
    }
    queueing = true;

    const size_t unitsFrom = trail.size();
    const int64_t eliminatedBefore = nbEliminated_;
    std::vector<Lit> res;
    std::vector<std::vector<Lit>> resolvents;
    const size_t bound = static_cast<size_t>(elimBound_);
    bool complete = true;
    while (!queue.empty()) {
        if (ticks > maxTicks || status_ != Indet) {
            complete = false;
            break;
        }
        const auto [was, vi] = queue.top();
        queue.pop();
        const auto v = static_cast<size_t>(vi);
        if (!eligible(v) || !elimDirty_[v]) continue;
        if (const auto now = score(v); now > was) {
            queue.emplace(now, vi);
            continue;
        }
        elimDirty_[v] = 0;
        const Var var(vi);
        auto& pos = live(var.SignedLit(false));
        auto& neg = live(var.SignedLit(true));
        if (pos.size() > elimMaxOccurrences && neg.size() > elimMaxOccurrences) continue;
        if (opts_.elimKeepGroups &&
            (breaksGroup(var.SignedLit(false), pos, neg) || breaksGroup(var.SignedLit(true), neg, pos))) {
            continue;
        }
        // Root-satisfied clauses need no resolvent.
        size_t nbOld = 0;
        for (const uint32_t i : pos) nbOld += !satisfiedAtRoot(*cls[i]);
        for (const uint32_t i : neg) nbOld += !satisfiedAtRoot(*cls[i]);
        const bool gated = findGate(var.SignedLit(false), pos, neg) || findGate(var.SignedLit(true), neg, pos);
        resolvents.clear();
        bool ok = true;
        for (const uint32_t i : pos) {
            if (satisfiedAtRoot(*cls[i])) continue;
            for (const uint32_t j : neg) {
                if (satisfiedAtRoot(*cls[j])) continue;
                if (gated && inGate[i] == inGate[j]) continue;
                if (!resolve(*cls[i], *cls[j], var, res)) continue;
                if (res.size() > elimMaxResolvent || resolvents.size() + 1 > nbOld + bound) {
                    ok = false;
                    break;
                }
                resolvents.push_back(res);
            }
            if (!ok) break;
        }
        if (gated) {
            for (const uint32_t i : pos) inGate[i] = 0;
            for (const uint32_t i : neg) inGate[i] = 0;
        }
        if (!ok) continue;

        // Eliminate: the clauses of v out, the resolvents in.
        for (const bool positive : {true, false}) {
            for (const uint32_t i : positive ? pos : neg) {
                Clause* c = cls[i];
                dead[i] = 1;
                for (const Lit l : c->lits()) {
                    --nbOcc[static_cast<size_t>(l.code())];
                    nbLits[static_cast<size_t>(l.code())] -= c->Len();
                }
                touch(*c);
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
                // Set now, propagated at the end of the round.
                const litValue val = rootValue(r[0]);
                if (val == valUnset) {
                    assign(r[0], 1, nullptr);
                    rootFacts_.push_back(r[0]);
                    ++stats_.NbUnitLearned;
                } else if (val == valFalse) {
                    setUnsat();
                    break;
                }
                continue;
            }
            Clause* c = appendClause(Clause::NewClause(r));
            const auto idx = static_cast<uint32_t>(cls.size());
            cls.push_back(c);
            dead.push_back(0);
            for (const Lit l : c->lits()) {
                occ[static_cast<size_t>(l.code())].push_back(idx);
                ++nbOcc[static_cast<size_t>(l.code())];
                nbLits[static_cast<size_t>(l.code())] += c->Len();
            }
            touch(*c);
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
        if (cp->PseudoBoolean() || cp->Cardinality() != 1) return false;
        return dead[next++] != 0;
    });
    if (nbEliminated_ > eliminatedBefore) {
        bool anyGone = false;
        for (Clause*& c : wl.learned) {
            bool named = false;
            for (const Lit l : c->lits()) named |= eliminated_[static_cast<size_t>(l.Var().index())] != 0;
            if (!named) continue;
            anyGone |= retireLearned(c, nullptr);
        }
        if (anyGone) dropRetiredLearned();
    }
    if (status_ == Indet && trail.size() > unitsFrom && propagate(unitsFrom, 1) != nullptr) setUnsat();
    elimTrailMark_ = trail.size();
    // Every candidate was tried: the next round may let the problem grow
    // a little, and tries every variable again under the new bound.
    if (complete && opts_.elimGrowth && elimBound_ < elimMaxBound && status_ == Indet) {
        elimBound_ = elimBound_ == 0 ? 1 : 2 * elimBound_;
        std::fill(elimDirty_.begin(), elimDirty_.end(), 1);
    }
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
