// Minimisation of a learned clause, and the LBD of clauses.
//
// A literal of the learned clause can go when it is implied by the others:
// when every literal of its reason is in the clause or, recursively,
// implied the same way. The search over reasons is a depth-first walk with
// an explicit stack (no recursion on the machine stack, however long the
// implication chains), and its verdicts are remembered for the rest of the
// analysis in two marks per variable: `removable` (implied by the clause)
// and `poison` (not implied: it reaches a decision, an assumption or a root
// fact that is not in the clause). A variable is walked at most once per
// analysis, so minimisation costs at most one visit of each reason.
//
// Level abstraction: a literal can only be implied by the clause when its
// implication reaches the clause's literals, which lie on the clause's
// decision levels; a walk that meets a variable on any other level fails at
// once. The levels are summarised in a 32-bit set (level mod 32), which
// rejects most hopeless walks before they start.
//
// Reasons that are cardinality or PB constraints may name literals that
// became false after the literal they forced; they take part like the
// others. The walk then checks more literals than the forced literal's real
// explanation (the literals false before it), which are all among them, so
// every verdict "removable" still rests on earlier literals only and the
// kept literals imply the removed ones by induction along the trail. Extra
// literals can only make removal rarer.
#include "solver/solver.h"

namespace parvel::solver {
namespace {

constexpr uint8_t metBit = 1;
constexpr uint8_t removableBit = 4;
constexpr uint8_t poisonBit = 8;
constexpr uint8_t walkingBit = 16;

uint32_t levelBit(decLevel lvl) { return uint32_t{1} << (static_cast<uint32_t>(lvl) & 31u); }

}  // namespace

// Pre: `lit` is a literal of the clause (false), its variable has a reason,
// and `levels` is the level set of the clause's literals.
bool Solver::impliedByClause(Lit lit, uint32_t levels) {
    minStack_.clear();
    minStack_.push_back({lit.Var().index(), 0});
    while (!minStack_.empty()) {
        auto& [v, next] = minStack_.back();
        const Clause& r = *reason[static_cast<size_t>(v)];
        const int n = r.Len();
        bool descended = false;
        while (next < n) {
            const Lit q = r.Get(next++);
            const int32_t qv = q.Var().index();
            if (qv == v || vals_[static_cast<size_t>(q.code())] >= 0) continue;
            uint8_t& m = seen_[static_cast<size_t>(qv)];
            if (m & (metBit | removableBit)) continue;
            if (levelOf(q.Var()) <= factLevel_) continue;  // a fact
            // A variable met again while its own walk is open can only be
            // reached through a PB reason's later literals: not counted on.
            if (!(m & (poisonBit | walkingBit)) && reason[static_cast<size_t>(qv)] != nullptr &&
                (levelBit(levelOf(q.Var())) & levels) != 0) {
                m |= walkingBit;
                touched_.push_back(qv);
                minStack_.push_back({qv, 0});
                descended = true;
                break;
            }
            // Not implied: neither is any variable on the walk to it.
            if (!(m & (poisonBit | walkingBit))) touched_.push_back(qv);
            m |= poisonBit;
            for (size_t i = 1; i < minStack_.size(); ++i) seen_[static_cast<size_t>(minStack_[i].first)] |= poisonBit;
            return false;
        }
        if (descended) continue;
        if (minStack_.size() > 1) seen_[static_cast<size_t>(v)] |= removableBit;
        minStack_.pop_back();
    }
    return true;
}

// Keeps lits[0] (the asserting literal) and every later literal that the
// others do not imply, in order; returns how many are kept.
size_t Solver::minimizeLearned(std::vector<Lit>& lits) {
    size_t kept = 1;
    if (opts_.minimize) {
        uint32_t levels = 0;
        for (size_t i = 1; i < lits.size(); ++i) levels |= levelBit(levelOf(lits[i].Var()));
        for (size_t i = 1; i < lits.size(); ++i) {
            const Lit l = lits[i];
            if (reason[static_cast<size_t>(l.Var().index())] == nullptr || !impliedByClause(l, levels)) {
                lits[kept++] = l;
            }
        }
        return kept;
    }
    // One step only: a literal goes when every variable of its reason has
    // been met (its own included).
    for (size_t i = 1; i < lits.size(); ++i) {
        const Lit l = lits[i];
        const Clause* r = reason[static_cast<size_t>(l.Var().index())];
        bool drop = r != nullptr;
        if (drop) {
            for (const Lit q : r->lits()) {
                if (!(seen_[static_cast<size_t>(q.Var().index())] & metBit) && levelOf(q.Var()) > factLevel_) {
                    drop = false;
                    break;
                }
            }
        }
        if (!drop) lits[kept++] = l;
    }
    return kept;
}

// The number of distinct decision levels among the assigned literals of `c`,
// counted up to `limit`: the caller only asks whether the count is below it,
// so the walk stops once it gets there.
uint32_t Solver::levelsOf(const Clause& c, uint32_t limit) {
    if (++lvlStampNow_ == 0) {
        std::fill(lvlStamp_.begin(), lvlStamp_.end(), 0);
        lvlStampNow_ = 1;
    }
    uint32_t n = 0;
    for (const Lit l : c.lits()) {
        const decLevel lv = levelOf(l.Var());
        if (lv == 0) continue;
        uint32_t& stamp = lvlStamp_[static_cast<size_t>(lv)];
        if (stamp != lvlStampNow_) {
            stamp = lvlStampNow_;
            if (++n >= limit) return n;
        }
    }
    return n;
}

}  // namespace parvel::solver
