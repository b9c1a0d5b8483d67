// Equivalent-literal substitution.
//
// The two-literal clauses form an implication graph over the literals (a
// clause (a | b) is the edges -a -> b and -b -> a). Literals of one
// strongly connected component imply each other: they are equivalent. Each
// component gets a representative, the literal of lowest variable index,
// and the literals of the dual component (their negations) get its
// negation. Every other literal of the component is then replaced by its
// representative in every clause, the problem's and the learned ones: the
// variable is gone, as if eliminated, and the clauses that named it say
// the same of the representative. A component holding a literal and its
// negation makes the problem unsatisfiable.
//
// Certificate: a rewritten clause follows by unit propagation from the
// clause it replaces and the chain of two-literal clauses that links each
// replaced literal to its representative (with the representative false,
// the chain makes the literal false), so it is written like a learned
// clause before it is used. The contradiction is written as the negation
// of the literal, which propagates to its own negation, then the empty
// clause.
//
// Models: a replaced variable x goes onto the reconstruction stack with
// the two clauses (x | -r) and (-x | r), r the literal x became; walking
// the stack back gives x the value of r. Learned clauses are implied by
// the problem's clauses that remain (elim.cpp), so equivalences read off
// them hold in every model of those.
//
// When: before each elimination round, under its conditions (no objective,
// no assumption, no PB constraint: a PB constraint's variables would have
// to stay). Effort: linear in the two-literal clauses and the clauses
// rewritten; the search over the graph keeps its own stack.
#include <algorithm>

#include "solver/clause_alloc.h"
#include "solver/solver.h"

namespace parvel::solver {

// Pre: at the root, no assumption in force.
void Solver::substitute() {
    if (status_ != Indet || minLits || nbAssumed_ != 0 || !elimOpen_ || hasPB_ || !learnedPB_.empty()) return;
    for (const ClausePtr& cp : wl.pbClauses) {
        if (cp->PseudoBoolean() || cp->Cardinality() != 1) return;
    }
    cleanupBindings(1);
    const auto n = static_cast<size_t>(nbVars_);
    const size_t n2 = 2 * n;
    eliminated_.resize(n, 0);
    elimDirty_.resize(n, 1);
    auto open = [&](size_t code) {
        return vals_[code] == valUnset && !eliminated_[code >> 1];
    };

    // Tarjan's components, with an explicit stack of (node, next edge).
    constexpr uint32_t unseen = UINT32_MAX;
    std::vector<uint32_t> index(n2, unseen), low(n2, 0);
    std::vector<uint8_t> onStack(n2, 0);
    std::vector<uint32_t> stack;
    std::vector<std::pair<uint32_t, uint32_t>> work;
    std::vector<int32_t> repr(n2, -1);  // the representative's code, by literal code
    std::vector<uint32_t> inComponent(n2, 0);
    uint32_t component = 0;
    uint32_t counter = 0;
    bool contradiction = false;
    Lit contradicted = noLit;
    size_t nbReplaced = 0;
    for (size_t root = 0; root < n2 && !contradiction; ++root) {
        if (index[root] != unseen || !open(root) || wl.wlistBin[root].empty()) continue;
        work.emplace_back(static_cast<uint32_t>(root), 0);
        index[root] = low[root] = counter++;
        stack.push_back(static_cast<uint32_t>(root));
        onStack[root] = 1;
        while (!work.empty()) {
            auto& [node, edge] = work.back();
            const auto& out = wl.wlistBin[node];
            if (edge < out.size()) {
                const auto next = static_cast<size_t>(out[edge++].other.code());
                if (!open(next)) continue;
                if (index[next] == unseen) {
                    index[next] = low[next] = counter++;
                    stack.push_back(static_cast<uint32_t>(next));
                    onStack[next] = 1;
                    work.emplace_back(static_cast<uint32_t>(next), 0);
                } else if (onStack[next]) {
                    low[node] = std::min(low[node], index[next]);
                }
                continue;
            }
            const uint32_t done = node;
            work.pop_back();
            if (!work.empty()) low[work.back().first] = std::min(low[work.back().first], low[done]);
            if (low[done] != index[done]) continue;
            // `done` heads a component: the stack down to it.
            size_t from = stack.size();
            while (stack[--from] != done) {
            }
            if (stack.size() - from > 1) {
                // The dual component may have been named already.
                const uint32_t any = stack[from];
                int32_t rep;
                if (repr[any ^ 1] >= 0) {
                    rep = repr[any ^ 1] ^ 1;
                } else {
                    rep = static_cast<int32_t>(any);
                    for (size_t i = from; i < stack.size(); ++i) rep = std::min(rep, static_cast<int32_t>(stack[i]));
                }
                ++component;
                for (size_t i = from; i < stack.size(); ++i) inComponent[stack[i]] = component;
                for (size_t i = from; i < stack.size(); ++i) {
                    const uint32_t l = stack[i];
                    if (inComponent[l ^ 1] == component) {
                        contradiction = true;
                        contradicted = Lit(static_cast<int32_t>(l));
                    }
                    repr[l] = rep;
                }
            }
            for (size_t i = from; i < stack.size(); ++i) onStack[stack[i]] = 0;
            stack.resize(from);
            if (contradiction) break;
        }
        work.clear();
        for (const uint32_t l : stack) onStack[l] = 0;
        stack.clear();
    }
    if (contradiction) {
        // x and -x imply each other: -x follows (x propagates to -x), then
        // nothing (-x propagates to x).
        certifyUnit(contradicted.Negation());
        setUnsat();
        return;
    }
    for (size_t code = 0; code < n2; ++code) {
        if (repr[code] >= 0 && repr[code] != static_cast<int32_t>(code)) ++nbReplaced;
    }
    if (nbReplaced == 0) return;

    auto image = [&](Lit l) {
        const int32_t r = repr[static_cast<size_t>(l.code())];
        return r >= 0 ? Lit(r) : l;
    };
    std::vector<Lit> lits;
    std::vector<uint8_t> mark(n2, 0);
    std::vector<Lit> units;
    // The clause's literals through the representatives into `lits`,
    // without those false at the root (a watched literal must not be);
    // false when none changes; `taut` when the image is a tautology or
    // true at the root.
    auto rewrite = [&](const Clause& c, bool& taut) {
        bool changed = false;
        taut = false;
        lits.clear();
        for (const Lit l : c.lits()) {
            const Lit r = image(l);
            changed |= r != l;
            const litValue val = vals_[static_cast<size_t>(r.code())];
            if (val == valTrue) taut = true;
            if (val != valUnset || mark[static_cast<size_t>(r.code())]) continue;
            if (mark[static_cast<size_t>(r.Negation().code())]) taut = true;
            mark[static_cast<size_t>(r.code())] = 1;
            lits.push_back(r);
        }
        for (const Lit l : lits) mark[static_cast<size_t>(l.code())] = 0;
        return changed;
    };

    bool anyOriginalGone = false;
    for (ClausePtr& cp : wl.pbClauses) {
        Clause* c = cp.get();
        bool taut = false;
        if (!rewrite(*c, taut)) continue;
        for (const Lit l : c->lits()) elimDirty_[static_cast<size_t>(l.Var().index())] = 1;
        unwatchAny(c);
        if (taut || lits.size() < 2) {
            if (!taut) {
                if (proof_ != nullptr && !proof_->lemma(lits)) certAbandoned_ = true;
                units.push_back(lits[0]);
            }
            cp.reset();
            anyOriginalGone = true;
            continue;
        }
        rewriteOriginal(*c, lits);
    }
    if (anyOriginalGone) std::erase(wl.pbClauses, nullptr);

    bool anyLearnedGone = false;
    for (Clause*& c : wl.learned) {
        bool taut = false;
        if (!rewrite(*c, taut)) continue;
        Clause* d = nullptr;
        if (!taut && lits.size() >= 2) {
            if (proof_ != nullptr && !proof_->lemma(lits)) certAbandoned_ = true;
            d = replaceLearned(*c, lits);
        } else if (!taut) {
            if (proof_ != nullptr && !proof_->lemma(lits)) certAbandoned_ = true;
            units.push_back(lits[0]);
        }
        anyLearnedGone |= retireLearned(c, d);
    }
    if (anyLearnedGone) dropRetiredLearned();

    // The replaced variables, with the clauses that give them their
    // representative's value.
    for (size_t v = 0; v < n; ++v) {
        const int32_t r = repr[2 * v];
        if (r < 0 || r == static_cast<int32_t>(2 * v)) continue;
        const Lit x = Var(static_cast<int32_t>(v)).SignedLit(false);
        const Lit rep(r);
        for (const auto& [pivot, other] : {std::pair{x, rep.Negation()}, std::pair{x.Negation(), rep}}) {
            recon_.push_back(pivot);
            recon_.push_back(other);
            reconSize_.push_back(2);
        }
        eliminated_[v] = 1;
        ++nbEliminated_;
        ++stats_.NbSubstituted;
    }

    const size_t unitsFrom = trail.size();
    for (const Lit u : units) {
        if (status_ != Indet) break;
        const litValue val = vals_[static_cast<size_t>(u.code())];
        if (val == valFalse) {
            setUnsat();
        } else if (val == valUnset) {
            assign(u, 1, nullptr);
            rootFacts_.push_back(u);
            ++stats_.NbUnitLearned;
        }
    }
    if (status_ == Indet && trail.size() > unitsFrom && propagate(unitsFrom, 1) != nullptr) setUnsat();
}

}  // namespace parvel::solver
