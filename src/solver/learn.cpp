// Conflict analysis, the learned store's entry point, the certificate's
// lemmas, and the analysis of a final conflict under assumptions.
//
// `learnClause` derives a first-UIP clause by resolving the violated
// constraint with the reasons of the conflict-level literals, walking the
// trail backwards, then minimises it (minimize.cpp), sorts it by
// decreasing decision level (asserting literal first, the back-jump literal
// second) and measures its LBD. The learned clauses that take part get
// their LBD counted again in the pass that resolves them.
//
// The analysis marks: `met` (the variable has been seen by this analysis)
// and `metLvl` (it is at the conflict level and waits to be resolved) are
// two bits of `seen_`, valid for one analysis only. Clearing all of `seen_`
// for every conflict would cost time linear in the number of variables, so
// the variables marked are listed in `touched_` and only those are cleared.
//
// Two safeguards keep the analysis sound when a constraint or the trail
// repeats a literal; without repetitions they change nothing:
//  - a literal whose variable is already marked is not added twice (a
//    conflict clause may repeat a literal; counting it twice would make the
//    trail walk look for a conflict-level literal that does not exist);
//  - a resolved variable loses its metLvl mark, so that the UIP is the one
//    marked variable left and a variable listed twice on the trail (a unit
//    the problem gives twice) is not resolved twice.
//
// Minimisation (minimize.cpp) removes the literals the others imply; in
// focused mode the variables of the kept literals' reasons are bumped
// beside those the analysis met (bumpReasonSide).
#include <algorithm>

#include "solver/clause_alloc.h"
#include "solver/solver.h"

namespace parvel::solver {
namespace {

constexpr uint8_t metBit = 1;
constexpr uint8_t metLvlBit = 2;
// Set by bumpReasonSide; minimisation uses 4, 8 and 16, shrinking 32.
constexpr uint8_t reasonBit = 64;
// Set by minimizeByBinaries on the literals it takes out.
constexpr uint8_t impliedBit = 128;

uint32_t levelBit(decLevel lvl) { return uint32_t{1} << (static_cast<uint32_t>(lvl) & 31u); }

}  // namespace

// Activities of learned PB constraints, which their store's reduction
// ranks by; learned clauses are ranked by LBD and use instead (reduce.cpp).
void Solver::clauseBumpActivity(Clause& c) {
    if (!c.Learned() || !c.PseudoBoolean()) return;
    c.activity += clauseInc;
    if (c.activity > 1e30f) {
        for (Clause* l : learnedPB_) l->activity *= 1e-30f;
        clauseInc *= 1e-30f;
    }
}

void Solver::varBumpActivity(Var v) {
    if (queueActive_) [[unlikely]] {
        noteBump(v.index());
        return;
    }
    const auto vi = static_cast<size_t>(v.index());
    activity[vi] += varInc;
    if (activity[vi] > 1e100) {
        for (double& a : activity) a *= 1e-100;
        varInc *= 1e-100;
    }
    if (varQueue.contains(v.index())) varQueue.decrease(v.index());
}

// In focused mode, the variables of the reasons of the learned clause's
// literals that the analysis did not meet are bumped too: they took part in
// the conflict one step further back, and focusing on them makes the next
// conflicts come from the same region, which shortens refutations. Stable
// mode leaves them alone: there the extra bumps pull the search away from
// the long descents that find models. Skipped for a clause whose reasons
// would add more than reasonBumpLimit variables per literal, where the
// extra bumps cost more than they focus.
void Solver::bumpReasonSide(const Lit* lits, size_t n) {
    const size_t mark = touched_.size();
    const size_t limit = reasonBumpLimit * n;
    for (size_t i = 0; i < n; ++i) {
        const auto v = static_cast<size_t>(lits[i].Var().index());
        if (reasonOf(v) == nullptr) continue;
        for (const Lit q : reasonLits(v)) {
            const auto qv = static_cast<size_t>(q.Var().index());
            if (marksOf(qv) & (metBit | reasonBit)) continue;
            if (vals_[static_cast<size_t>(q.code())] >= 0) continue;
            marksOf(qv) |= reasonBit;
            touched_.push_back(static_cast<int32_t>(qv));
            if (touched_.size() - mark > limit) return;
        }
    }
    for (size_t i = mark; i < touched_.size(); ++i) varBumpActivity(Var(touched_[i]));
}

// The literals of the clause lits[1, n) whose negation the UIP implies by
// a binary clause go: resolving the clause with (-UIP | x) takes out -x
// and leaves a clause that unit propagation over the binary clause and the
// longer one checks. The literals of the clause are the analysis' met
// variables below the conflict level; one pass over the UIP's binary
// list, up to binaryMinimizeScan of them, finds those. Returns the new
// length; the order of the others is kept.
size_t Solver::minimizeByBinaries(std::vector<Lit>& lits, size_t n, decLevel lvl) {
    const Lit uip = lits[0].Negation();
    const std::vector<watcher>& ws = wl.wlistBin[static_cast<size_t>(uip.code())];
    const size_t scan = std::min(ws.size(), binaryMinimizeScan);
    size_t found = 0;
    for (size_t i = 0; i < scan; ++i) {
        const Lit x = ws[i].other;
        if (vals_[static_cast<size_t>(x.code())] <= 0) continue;
        varMarks& m = marksOf(static_cast<size_t>(x.Var().index()));
        if ((m & (metBit | impliedBit)) != metBit || levelOf(x.Var()) >= lvl) continue;
        m |= impliedBit;
        ++found;
    }
    if (found == 0) return n;
    size_t kept = 1;
    for (size_t i = 1; i < n; ++i) {
        if (!(marksOf(static_cast<size_t>(lits[i].Var().index())) & impliedBit)) lits[kept++] = lits[i];
    }
    stats_.NbBinaryMinimized += static_cast<int64_t>(n - kept);
    return kept;
}

// Pre: `confl` is violated, found while propagating at level `lvl`, and
// holds at least one literal false at `lvl`.
// Post: assignment, trail and reasons unchanged.
LearnResult Solver::learnClause(Clause* confl, decLevel lvl) {
    trimExplanations();
    std::vector<Lit>& lits = bufLits_;
    lits.clear();
    lits.push_back(noLit);
    touched_.clear();
    int64_t nbLvl = 0;
    // The level set of the literals below the conflict level, which
    // minimisation's walks are confined to.
    uint32_t levels = 0;

    auto addLit = [&](Lit l, decLevel lv) {
        const auto v = static_cast<size_t>(l.Var().index());
        if (lv < lvl && isFact(v, lv)) return;  // a fact, unless the conflict is at the root
        marksOf(v) |= metBit;
        touched_.push_back(static_cast<int32_t>(v));
        varBumpActivity(l.Var());
        if (lv == lvl) {
            marksOf(v) |= metLvlBit;
            ++nbLvl;
        } else {
            lits.push_back(l);
            levels |= levelBit(lv);
        }
    };
    auto clearMarks = [&] {
        for (const int32_t v : touched_) marksOf(static_cast<size_t>(v)) = 0;
        touched_.clear();
    };
    // A constraint takes part in the conflict: its false literals not met
    // yet join the analysis. A learned clause's LBD is counted again in the
    // same pass over its literals, up to its current LBD (all that matters
    // is whether it dropped below), and the store notes the use. Every
    // literal of a violated clause is false, and so is every literal of a
    // clause reason but the one it forced, whose variable is met already:
    // only PB constraints need the value test.
    auto resolveWith = [&](Clause& c, std::span<const Lit> ls) {
        uint32_t limit = 0;
        const bool pb = c.PseudoBoolean();
        if (opts_.lbdUpdate && c.Learned() && !pb && c.lbd() > coreLbd) {
            limit = c.lbd();
            if (++lvlStampNow_ == 0) {
                std::fill(lvlStamp_.begin(), lvlStamp_.end(), 0);
                lvlStampNow_ = 1;
            }
        }
        uint32_t count = 0;
        for (const Lit l : ls) {
            const auto v = static_cast<size_t>(l.Var().index());
            if (count < limit) {
                const decLevel lv = levelOf(l.Var());
                uint32_t& stamp = lvlStamp_[static_cast<size_t>(lv)];
                if (stamp != lvlStampNow_) {
                    stamp = lvlStampNow_;
                    ++count;
                }
                if (!(marksOf(v) & metBit)) addLit(l, lv);
                continue;
            }
            if (marksOf(v) & metBit) continue;
            if (pb && vals_[static_cast<size_t>(l.code())] >= 0) continue;
            addLit(l, levelOf(l.Var()));
        }
        noteUse(c, limit == 0 ? lbdMask : count);
    };

    resolveWith(*confl, confl->lits());

    // Resolution along the trail, from its end.
    auto ptr = static_cast<int64_t>(trail.size()) - 1;
    // Conflict-level variables the walk passes are marked met: a PB reason
    // met later may name one of them (a literal it has that became false
    // after what it forced), and resolving that variable again would need
    // the walk to come back. The other literals of a clause reason were all
    // false before the literal it forced, so without PB constraints the walk
    // never meets a passed variable again and skips the marks; but at the
    // root, where a unit the problem repeats stands on the trail twice.
    const bool markPassed = hasPB_ || lvl <= 1;
    while (nbLvl > 1) {
        for (;;) {
            const auto u = static_cast<size_t>(trail[static_cast<size_t>(ptr)].Var().index());
            if (marksOf(u) & metLvlBit) break;
            if (markPassed && !(marksOf(u) & metBit) && levelOf(Var(static_cast<int32_t>(u))) == lvl) {
                marksOf(u) |= metBit;
                touched_.push_back(static_cast<int32_t>(u));
            }
            --ptr;
        }
        const auto v = static_cast<size_t>(trail[static_cast<size_t>(ptr)].Var().index());
        if (assumptions[v] & assumedVar) {
            clearMarks();
            return {};
        }
        --nbLvl;
        marksOf(v) &= static_cast<varMarks>(~metLvlBit);
        if (Clause* r = reasonOf(v)) resolveWith(*r, reasonLits(v));
        --ptr;
    }

    // The first UIP: the one conflict-level variable left unresolved, the
    // earliest marked one on the trail.
    while (ptr >= 0 && !(marksOf(static_cast<size_t>(trail[static_cast<size_t>(ptr)].Var().index())) & metLvlBit)) --ptr;
    if (ptr < 0) fatal("conflict analysis found no conflict-level literal");
    lits[0] = trail[static_cast<size_t>(ptr)].Negation();

    size_t kept = minimizeLearned(lits, levels);
    if (opts_.binaryMinimize && kept > 1) kept = minimizeByBinaries(lits, kept, lvl);
    if (opts_.bumpReasons && !stable_ && !limitedSearch_) bumpReasonSide(lits.data(), kept);
    varDecayActivity();
    clauseDecayActivity();
    stats_.NbAnalyzedLits += static_cast<int64_t>(lits.size());
    if (kept == 1) {
        clearMarks();
        ++stats_.NbLearnedLits;
        return {nullptr, lits[0]};
    }

    // Decreasing decision level; the asserting literal is the only one at
    // the conflict level, so it stays first.
    sortBuf_.clear();
    for (size_t i = 0; i < kept; ++i) sortBuf_.emplace_back(static_cast<uint32_t>(levelOf(lits[i].Var())), lits[i]);
    std::sort(sortBuf_.begin() + 1, sortBuf_.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    // Shrinking reads the marks of the analysis and of minimisation. PB
    // reasons may name literals that became false after what they forced,
    // which the walk within a level does not allow for.
    if (opts_.shrink && stable_ && !hasPB_ && kept > 2) {
        kept = shrinkLearned(kept);
        sortBuf_.resize(kept);
    }
    clearMarks();
    stats_.NbLearnedLits += static_cast<int64_t>(kept);

    Clause* c = learnedAlloc_.newRecord(static_cast<uint32_t>(kept));
    Lit* out = c->litData();
    uint32_t lbd = 1;
    for (size_t i = 0; i < kept; ++i) {
        out[i] = sortBuf_[i].second;
        if (i > 0 && sortBuf_[i].first != sortBuf_[i - 1].first) ++lbd;
    }
    c->lbdValue = learnedMask;
    c->setLbd(lbd);
    learnedWordsLive_ += static_cast<int64_t>(allocator::recordWords(static_cast<uint32_t>(kept)));
    return {c, noLit};
}

void Solver::addLearned(Clause* c) {
    if (c->PseudoBoolean()) {
        addLearnedPB(c);  // watched once the search has jumped back
        return;
    }
    wl.learned.push_back(c);
    wl.nbLearnedStore = static_cast<int64_t>(wl.learned.size());
    watchClause(c);
    if (proof_ != nullptr && !proof_->lemma(c->lits())) certAbandoned_ = true;
}

void Solver::certifyUnit(Lit unit) {
    if (proof_ != nullptr && !proof_->lemma(std::span<const Lit>(&unit, 1))) certAbandoned_ = true;
}

// Pre: every literal of `confl`, and `falseLit`, is false at level 1 (the
// conflict lies there). Walks the trail back from its end, following the
// reasons of the marked variables: the marked variables without a reason
// that are assumptions are what the conflict depends on. Root facts and
// learned units carry no reason either, but follow from the constraints
// alone. A PB reason may name literals assigned after the one it forced;
// those are behind the walk already and are ignored.
void Solver::analyzeFinal(const Clause* confl, Lit falseLit) {
    failed_.clear();
    if (nbAssumed_ == 0) return;
    trimExplanations();
    touched_.clear();
    auto mark = [&](Lit l) {
        const auto v = static_cast<size_t>(l.Var().index());
        if (marksOf(v) & metBit) return;
        marksOf(v) |= metBit;
        touched_.push_back(static_cast<int32_t>(v));
    };
    if (confl != nullptr) {
        for (const Lit l : confl->lits()) mark(l);
    }
    if (falseLit != noLit) mark(falseLit);
    for (size_t i = trail.size(); i-- > 0;) {
        const Lit l = trail[i];
        const auto v = static_cast<size_t>(l.Var().index());
        if (!(marksOf(v) & metBit)) continue;
        if (assumptions[v] & rootFactVar) continue;  // no assumption behind it
        if (reasonOf(v) != nullptr) {
            for (const Lit q : reasonLits(v)) {
                if (q.Var() != l.Var()) mark(q);
            }
        } else if (assumptions[v] & assumedVar) {
            failed_.push_back(l);
        }
    }
    for (const int32_t v : touched_) marksOf(static_cast<size_t>(v)) = 0;
    touched_.clear();
}

std::vector<Lit> Solver::FailedAssumptions() const {
    if (status_ != Unsat || rootUnsat_) return {};
    return failed_;
}

}  // namespace parvel::solver
