// Minimisation and shrinking of a learned clause.
//
// A literal of the learned clause can go when it is implied by the others:
// when every literal of its reason is in the clause or, recursively,
// implied the same way. The search over reasons is a depth-first walk with
// an explicit stack (no recursion on the machine stack, however long the
// implication chains), and its verdicts are remembered for the rest of the
// analysis in two marks per variable: `removable` (implied by the clause)
// and `poison` (not implied: it reaches a decision, an assumption or a root
// fact that is not in the clause). A variable is walked at most once per
// analysis, so minimisation costs at most one visit of each reason. Each
// reason is first scanned whole (`scanReason`): a literal that rules the
// implication out ends the walk before it descends anywhere, and a reason
// wholly in the clause ends it without a stack.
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
//
// Shrinking, after minimisation: the clause's literals of one decision
// level L (two or more of them) can be replaced by a single literal of that
// level when they all follow from it. The walk goes down level L's stretch
// of the trail from its end, resolving each marked literal with its
// reason: the reason's literals of level L are marked in turn, those of
// lower levels must be in the clause or implied by it (minimisation's
// verdicts, extended as the walk needs them), and the first point where a
// single marked literal is left is the block's own UIP. The LBD stays (the
// same levels remain) and the clause gets shorter. Blocks are shrunk from
// the highest level down; a literal of a lower block that a higher one
// relied on may be replaced later by its own block's UIP, which implies
// it, so the clause keeps implying everything the walk used. A block that
// reaches a decision, an assumption, a literal of a higher level or a
// lower literal the clause does not imply stays as it was. With PB
// reasons, which may name later literals, shrinking is not tried.
#include <algorithm>
#include <limits>

#include "solver/solver.h"

namespace parvel::solver {
namespace {

constexpr uint8_t metBit = 1;
constexpr uint8_t removableBit = 4;
constexpr uint8_t poisonBit = 8;
constexpr uint8_t walkingBit = 16;
constexpr uint8_t shrinkBit = 32;

uint32_t levelBit(decLevel lvl) { return uint32_t{1} << (static_cast<uint32_t>(lvl) & 31u); }

constexpr int reasonImplied = std::numeric_limits<int>::max();

}  // namespace

// The first look at the reason of `v`: -1 when one of its literals rules
// out the implication at once (known not implied, without a reason, or on a
// level outside `levels`: marked poison), else the index of the first
// literal whose own reason must be walked, or `reasonImplied` when every
// literal is in the clause, implied already or a fact. Most walks end
// here, either way, without descending.
int Solver::scanReason(int32_t v, uint32_t levels) {
    const std::span<const Lit> r = reasonLits(static_cast<size_t>(v));
    const auto n = static_cast<int>(r.size());
    int open = reasonImplied;
    for (int i = 0; i < n; ++i) {
        const Lit q = r[static_cast<size_t>(i)];
        const int32_t qv = q.Var().index();
        if (qv == v || vals_[static_cast<size_t>(q.code())] >= 0) continue;
        varMarks& m = marksOf(static_cast<size_t>(qv));
        if (m & (metBit | removableBit)) continue;
        const decLevel lq = levelOf(q.Var());
        if (isFact(static_cast<size_t>(qv), lq)) continue;
        // A variable met again while its own walk is open can only be
        // reached through a PB reason's later literals: not counted on.
        if ((m & (poisonBit | walkingBit)) || reasonOf(static_cast<size_t>(qv)) == nullptr ||
            (levelBit(lq) & levels) == 0) {
            if (!(m & (poisonBit | walkingBit))) touched_.push_back(qv);
            m |= poisonBit;
            return -1;
        }
        if (open == reasonImplied) open = i;
    }
    return open;
}

// Pre: `lit` is a literal of the clause (false), its variable has a reason,
// and `levels` is the level set of the clause's literals.
bool Solver::impliedByClause(Lit lit, uint32_t levels) {
    const int32_t root = lit.Var().index();
    const int first = scanReason(root, levels);
    if (first < 0) return false;
    if (first == reasonImplied) return true;
    minStack_.clear();
    minStack_.push_back({root, first});
    // Not implied: neither is any variable on the walk to the failure.
    auto fail = [&] {
        for (size_t i = 1; i < minStack_.size(); ++i) marksOf(static_cast<size_t>(minStack_[i].first)) |= poisonBit;
        return false;
    };
    while (!minStack_.empty()) {
        auto& [v, next] = minStack_.back();
        const std::span<const Lit> r = reasonLits(static_cast<size_t>(v));
        const auto n = static_cast<int>(r.size());
        bool descended = false;
        while (next < n) {
            const Lit q = r[static_cast<size_t>(next++)];
            const int32_t qv = q.Var().index();
            if (qv == v || vals_[static_cast<size_t>(q.code())] >= 0) continue;
            varMarks& m = marksOf(static_cast<size_t>(qv));
            if (m & (metBit | removableBit)) continue;
            if (isFact(static_cast<size_t>(qv), levelOf(q.Var()))) continue;
            // The scan of v's reason found every other literal acceptable,
            // and each literal met since is marked removable or poison:
            // this one waits for its own walk, which its scan may end at
            // once.
            if (m & (poisonBit | walkingBit)) return fail();
            m |= walkingBit;
            touched_.push_back(qv);
            const int k = scanReason(qv, levels);
            if (k < 0) {
                m |= poisonBit;
                return fail();
            }
            if (k == reasonImplied) {
                m |= removableBit;
                // The scan may have asked for another explanation: the
                // span of v's reason is read again.
                break;
            }
            descended = true;
            minStack_.push_back({qv, k});  // v and next are stale from here
            break;
        }
        if (descended || next < n) continue;
        if (minStack_.size() > 1) marksOf(static_cast<size_t>(v)) |= removableBit;
        minStack_.pop_back();
    }
    return true;
}

// Keeps lits[0] (the asserting literal) and every later literal that the
// others do not imply, in order; returns how many are kept. `levels` is
// the level set of lits[1..].
size_t Solver::minimizeLearned(std::vector<Lit>& lits, uint32_t levels) {
    size_t kept = 1;
    if (opts_.minimize) {
        for (size_t i = 1; i < lits.size(); ++i) {
            const Lit l = lits[i];
            if (reasonOf(static_cast<size_t>(l.Var().index())) == nullptr || !impliedByClause(l, levels)) {
                lits[kept++] = l;
            }
        }
        return kept;
    }
    // One step only: a literal goes when every variable of its reason has
    // been met (its own included).
    for (size_t i = 1; i < lits.size(); ++i) {
        const Lit l = lits[i];
        const auto lv = static_cast<size_t>(l.Var().index());
        bool drop = reasonOf(lv) != nullptr;
        if (drop) {
            for (const Lit q : reasonLits(lv)) {
                const auto qv = static_cast<size_t>(q.Var().index());
                if (!(marksOf(qv) & metBit) && !isFact(qv, levelOf(q.Var()))) {
                    drop = false;
                    break;
                }
            }
        }
        if (!drop) lits[kept++] = l;
    }
    return kept;
}

// Pre: sortBuf_[0, n) is the minimised clause, asserting literal first,
// the others by decreasing level; the analysis marks are still set. Shrinks
// the blocks of the literals after the first in place; returns the new
// length.
size_t Solver::shrinkLearned(size_t n) {
    uint32_t levels = 0;
    for (size_t i = 1; i < n; ++i) levels |= levelBit(static_cast<decLevel>(sortBuf_[i].first));
    size_t out = 1;
    for (size_t b = 1; b < n;) {
        size_t e = b + 1;
        while (e < n && sortBuf_[e].first == sortBuf_[b].first) ++e;
        const Lit uip = e - b >= 2 && static_cast<decLevel>(sortBuf_[b].first) > 1 ? blockUip(b, e, levels) : noLit;
        if (uip != noLit) {
            stats_.NbShrunk += static_cast<int64_t>(e - b - 1);
            varBumpActivity(uip.Var());
            sortBuf_[out++] = {sortBuf_[b].first, uip};
        } else {
            for (size_t i = b; i < e; ++i) sortBuf_[out++] = sortBuf_[i];
        }
        b = e;
    }
    return out;
}

// The literal of level L = sortBuf_[b].first that the clause literals
// sortBuf_[b, e) all follow from, or noLit.
Lit Solver::blockUip(size_t b, size_t e, uint32_t levels) {
    const auto L = static_cast<decLevel>(sortBuf_[b].first);
    shrinkMarked_.clear();
    for (size_t i = b; i < e; ++i) {
        const int32_t v = sortBuf_[i].second.Var().index();
        marksOf(static_cast<size_t>(v)) |= shrinkBit;
        shrinkMarked_.push_back(v);
    }
    // Levels never decrease along the trail: level L ends where the first
    // literal of a higher level stands.
    const auto end = std::upper_bound(trail.begin(), trail.end(), L,
                                      [&](decLevel l, Lit t) { return l < levelOf(t.Var()); });
    size_t open = e - b;
    Lit uip = noLit;
    for (auto i = static_cast<size_t>(end - trail.begin()); i-- > 0;) {
        const Lit t = trail[i];
        const int32_t v = t.Var().index();
        if (!(marksOf(static_cast<size_t>(v)) & shrinkBit)) continue;
        if (levelOf(t.Var()) != L) break;
        if (open == 1) {
            uip = t.Negation();
            break;
        }
        const Clause* r = reasonOf(static_cast<size_t>(v));
        if (r == nullptr) break;
        bool ok = true;
        for (const Lit q : r->lits()) {
            const int32_t qv = q.Var().index();
            if (qv == v) continue;
            varMarks& m = marksOf(static_cast<size_t>(qv));
            if (m & shrinkBit) continue;
            const decLevel lq = levelOf(q.Var());
            if (lq == L) {
                m |= shrinkBit;
                shrinkMarked_.push_back(qv);
                ++open;
                continue;
            }
            if (isFact(static_cast<size_t>(qv), lq) || (m & (metBit | removableBit))) continue;
            // Below L and not in the clause: implied by it, or the block stays.
            if (lq > L || (m & poisonBit) || reasonOf(static_cast<size_t>(qv)) == nullptr ||
                (levelBit(lq) & levels) == 0) {
                ok = false;
                break;
            }
            const bool implied = impliedByClause(q, levels);
            if (!(m & (poisonBit | walkingBit | removableBit))) touched_.push_back(qv);
            m |= implied ? removableBit : poisonBit;
            if (!implied) {
                ok = false;
                break;
            }
        }
        if (!ok) break;
        --open;
    }
    for (const int32_t v : shrinkMarked_) marksOf(static_cast<size_t>(v)) &= static_cast<varMarks>(~shrinkBit);
    return uip;
}

}  // namespace parvel::solver
