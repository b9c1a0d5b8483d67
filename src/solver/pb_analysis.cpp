// Cutting-planes conflict analysis.
//
// When a conflict involves PB or cardinality constraints, resolving it
// clause by clause loses what the constraints say about counts: the
// pigeon-hole principle written with one "at most one" per hole needs
// exponentially many clauses but few linear combinations. So in plain
// solving and optimisation the conflict is analysed with the constraints
// themselves. The working constraint C (the "cut") starts as the violated
// constraint and stays violated under the trail as the analysis walks it
// backwards; each conflict-level literal l whose negation C holds is
// resolved away by adding the reason R of l, scaled so that l cancels:
//
//  - R is first divided so that l gets coefficient 1: with r the weight
//    of l in R, every literal of R other than l that was not false before
//    l was propagated and whose weight r does not divide is weakened away
//    (its weight leaves the degree), then every weight and the degree are
//    divided by r, rounding up. R propagated l, so its slack before l was
//    below r; after this it is at most 0, and R still propagates l.
//  - C += c * R, where c is the coefficient of ~l in C: l and ~l cancel,
//    and since both have slack at most 0 (C below 0) the sum is still
//    violated.
//  - C is saturated: a coefficient above the degree counts as the degree.
//
// The walk stops at the first point where C asserts: forgetting the
// conflict level, C is not violated and some literal not yet fixed below
// it weighs more than the slack. C is then normalised by the common
// divisor of its coefficients, and learned with the lowest level at which
// it propagates as back-jump level (see `storeCut`).
//
// Every step is a cutting-planes rule (addition, division, weakening,
// saturation) applied to constraints that hold in every model, so every
// learned constraint is implied by the input, whatever the walk meets
// (repeated literals, reasons that name literals falsified after the one
// they propagated). The clause learner analyses every conflict as well
// (see `learnPB`); where the walk cannot reach an asserting cut (the cut
// turns out violated at a lower level, or a step would pass the bound of
// constraint_buffer.h) or the cut is only a clause, its clause is all that
// is learned, exactly as when this is off.
//
// The analysis needs the trail as it stood before each resolved literal:
// the literals it walks past are marked (seen_ bit `poppedBit`), and "false
// before l" means false and not marked. Nothing else of the solver's
// state changes unless a constraint is learned.
#include <algorithm>
#include <cstdlib>
#include <limits>
#include <numeric>

#include "solver/solver.h"

namespace parvel::solver {
namespace {

constexpr uint8_t poppedBit = 4;

}  // namespace

bool Solver::pbLearningByDefault() {
    static const bool on = [] {
        const char* e = std::getenv("PARVEL_PB_LEARNING");
        return e == nullptr || e[0] != '0';
    }();
    return on;
}

// The clause learner always runs: a cut is learned beside its clause, not
// instead of it. Division and weakening lose some of what the clause keeps
// (on knapsack-like constraints the cut alone needs several times the
// conflicts the clause needs), while the cut keeps the counting the clause
// loses (pigeon-hole). Whichever jumps further back asserts; at equal
// levels the clause does and the cut is watched right after the back-jump
// (`pendingPB_`), forcing there what it forces beside the clause.
LearnResult Solver::learnPB(Clause* confl, decLevel lvl) {
    if (!cutsPay()) {
        ++pbStats_.skipped;
        return learnClause(confl, lvl);
    }
    LearnResult r;
    if (lvl > 1) {
        ++pbStats_.analyses;
        const bool ok = cutConflict(confl, lvl);
        for (const int32_t v : pbPopped_) marksOf(static_cast<size_t>(v)) &= static_cast<varMarks>(~poppedBit);
        pbPopped_.clear();
        if (ok) r = storeCut(lvl);
        pbBuf_.clear();
    }
    LearnResult cl = learnClause(confl, lvl);
    if (r.learned == nullptr) return cl;
    if (cl.learned == nullptr) {
        // A learned unit jumps to the root, an assumption conflict ends
        // the search: the cut adds nothing to either.
        delete r.learned;
        return cl;
    }
    if (r.level < backtrackData(*cl.learned).first) {
        ++pbStats_.assertedPB;
        ++stats_.NbLearned;
        addLearned(cl.learned);
        return r;
    }
    addLearnedPB(r.learned);
    pendingPB_ = r.learned;
    return cl;
}

// Whether cuts are derived at this conflict. A learned PB constraint costs
// a visit each time one of its watched literals becomes false, and a cut
// watches most of its literals; what it gives back is the literals it
// forces and the conflicts it finds on those visits (its yield). Where the
// problem's constraints combine into cuts that almost never propagate
// (knapsack rows: about one useful visit in a thousand), the visits cost
// many times what the clauses alone would, for the same conflicts; where
// cuts pay (pigeon-hole, covers, most MIPLIB rows) one visit in a hundred
// or more is useful. So the yield is measured over windows of conflicts:
// a window whose learned constraints were visited often and yielded less
// than one in `minYieldInverse` suspends cuts, empties their store (at the
// next decision, when none is the conflict being analysed) and resumes
// after a pause that doubles at each further poor window, so that a
// problem whose cuts start paying later gets them back at a bounded cost.
bool Solver::cutsPay() {
    const int64_t now = stats_.NbConflicts;
    if (pbSuspended_) {
        if (now < pbResumeAt_) return false;
        pbSuspended_ = false;
        pbWarm_ = false;
        pbWindowFrom_ = now;
        return true;
    }
    if (now - pbWindowFrom_ < pbYieldWindow) return true;
    const int64_t visits = pbStats_.visits - pbVisitsMark_;
    const int64_t useful = pbStats_.useful - pbUsefulMark_;
    pbWindowFrom_ = now;
    pbVisitsMark_ = pbStats_.visits;
    pbUsefulMark_ = pbStats_.useful;
    // The first window after cuts resume refills the store: its young
    // constraints yield more than the store will once it is full. (At the
    // start of the search they do too, but a problem whose cuts do not pay
    // shows it in the first window already.)
    if (!pbWarm_) {
        pbWarm_ = true;
        return true;
    }
    if (visits < pbMinVisitsPerConflict * pbYieldWindow || useful * minYieldInverse >= visits) {
        pbPause_ = pbFirstPause;
        return true;
    }
    if (pbPause_ == 0) pbPause_ = pbFirstPause;
    pbSuspended_ = true;
    pbPurge_ = true;
    pbResumeAt_ = now + pbPause_;
    pbPause_ *= 2;
    ++pbStats_.suspended;
    return false;
}

// Pre: `confl` is violated at level `lvl` > 1. Post: pbBuf_ holds an
// asserting cut (true), or the analysis gave up (false).
bool Solver::cutConflict(Clause* confl, decLevel lvl) {
    ConstraintBuffer& cut = pbBuf_;
    pbReasons_.clear();
    pbResolved_.clear();
    pbDropRoot_ = nbAssumed_ == 0;
    for (int i = 0; i < confl->Len(); ++i) addCutTerm(confl->Get(i), confl->Weight(i));
    cut.addDegree(confl->Cardinality());
    pbReasons_.push_back(confl);
    int st = cutAsserts(lvl);
    auto ptr = static_cast<int64_t>(trail.size()) - 1;
    while (st == 0) {
        // The latest literal on the trail whose negation the cut holds.
        Lit l;
        for (;;) {
            if (ptr < 0) {
                ++pbStats_.noAssert;
                return false;
            }
            l = trail[static_cast<size_t>(ptr)];
            // Below the conflict level with nothing asserting: the cut is
            // violated there already.
            if (levelOf(l.Var()) != lvl) {
                ++pbStats_.noAssert;
                return false;
            }
            const int32_t v = l.Var().index();
            marksOf(static_cast<size_t>(v)) |= poppedBit;
            pbPopped_.push_back(v);
            if (cut.coefOf(~l) > 0) break;
            --ptr;
        }
        Clause* const r = reasonOf(static_cast<size_t>(l.Var().index()));
        if (r == nullptr) {
            // The decision: a cut that does not assert once it is resolved
            // down to the decision is violated below the conflict level.
            ++pbStats_.noAssert;
            return false;
        }
        addRoundedReason(*r, l, cut.coefOf(~l));
        pbReasons_.push_back(r);
        pbResolved_.push_back(l.Var().index());
        --ptr;
        st = cutAsserts(lvl);
    }
    if (st < 0) {
        ++(st == -1 ? pbStats_.overflow : pbStats_.noAssert);
        return false;
    }
    return true;
}

// Root facts are consequences of the constraints when nothing is assumed:
// a literal false at the root then adds nothing and is left out, a true
// one is counted into the degree. Under assumptions the root holds them
// too, and every literal is kept.
void Solver::addCutTerm(Lit l, int128 c) {
    if (pbDropRoot_ && levelOf(l.Var()) == 1) {
        if (vals_[static_cast<size_t>(l.code())] > 0) pbBuf_.addDegree(-c);
        return;
    }
    pbBuf_.addTerm(l, c);
}

void Solver::addRoundedReason(const Clause& r, Lit l, int128 mult) {
    ConstraintBuffer& cut = pbBuf_;
    const int n = r.Len();
    if (!r.PseudoBoolean()) {
        for (int i = 0; i < n; ++i) addCutTerm(r.Get(i), mult);
        cut.addDegree(mult);
        return;
    }
    const int64_t* w = r.pbData()->weights.data();
    int64_t rw = 1;
    for (int i = 0; i < n; ++i) {
        if (r.Get(i) == l) {
            rw = w[i];
            break;
        }
    }
    int128 degree = r.Cardinality();
    if (rw <= 1) {
        for (int i = 0; i < n; ++i) addCutTerm(r.Get(i), mult * w[i]);
        cut.addDegree(mult * degree);
        return;
    }
    // Weakened: not l, weight not a multiple of rw, not false before l.
    auto weakened = [&](int i) {
        const Lit m = r.Get(i);
        if (m == l || w[i] % rw == 0) return false;
        return vals_[static_cast<size_t>(m.code())] >= 0 || (marksOf(static_cast<size_t>(m.Var().index())) & poppedBit);
    };
    for (int i = 0; i < n; ++i) {
        if (weakened(i)) degree -= w[i];
    }
    // A reason that propagated l keeps a positive degree; a weakened
    // reason that holds trivially would add nothing.
    if (degree <= 0) return;
    for (int i = 0; i < n; ++i) {
        if (!weakened(i)) addCutTerm(r.Get(i), mult * ((w[i] + rw - 1) / rw));
    }
    cut.addDegree(mult * ((degree + rw - 1) / rw));
}

// 1: the cut asserts below `lvl`; 0: not yet; -1: the degree passed the
// bound; -2: the cut holds trivially (cannot happen for a sound walk).
int Solver::cutAsserts(decLevel lvl) {
    ConstraintBuffer& cut = pbBuf_;
    if (cut.degree() <= 0) return -2;
    if (!cut.saturate()) return -1;
    int128 slack = -cut.degree();
    int128 maxFree = 0;
    for (const int32_t v : cut.vars()) {
        const int128 a = cut.magnitude(v);
        const decLevel L = levelOf(Var(v));
        if (L != 0 && L < lvl) {
            if (vals_[static_cast<size_t>(cut.litOf(v).code())] > 0) slack += a;
        } else {
            slack += a;
            if (a > maxFree) maxFree = a;
        }
    }
    return slack >= 0 && maxFree > slack ? 1 : 0;
}

// Pre: pbBuf_ holds an asserting cut for a conflict at `lvl`.
LearnResult Solver::storeCut(decLevel lvl) {
    ConstraintBuffer& cut = pbBuf_;
    // Every value is at most 2^62 here (saturated), so 64 bits hold it.
    int64_t g = 0;
    for (const int32_t v : cut.vars()) g = std::gcd(g, static_cast<int64_t>(cut.magnitude(v)));
    if (g > 1) cut.divideExactly(g);
    const auto degree = static_cast<int64_t>(cut.degree());
    if (degree == 1) {
        // Saturated to degree 1, every coefficient is 1: a clause, which
        // the clause learner derives (and minimises) as well.
        ++pbStats_.clausal;
        return {};
    }
    int128 total = 0;
    int64_t maxFreeAll = 0;  // heaviest literal not fixed below lvl
    pbAssigned_.clear();
    for (const int32_t v : cut.vars()) {
        const auto a = static_cast<int64_t>(cut.magnitude(v));
        total += a;
        const decLevel L = levelOf(Var(v));
        if (L != 0 && L < lvl) {
            const bool isFalse = vals_[static_cast<size_t>(cut.litOf(v).code())] < 0;
            pbAssigned_.emplace_back(L, isFalse ? a : -a);
        } else {
            maxFreeAll = std::max(maxFreeAll, a);
        }
    }
    // Propagation reads partial sums of the weights in 64 bits.
    if (total > std::numeric_limits<int64_t>::max()) {
        ++pbStats_.overflow;
        return {};
    }

    // The back-jump level: the lowest level L at which the cut propagates,
    // that is at which some literal not fixed at or below L weighs more
    // than the slack left by the literals false at or below L.
    std::sort(pbAssigned_.begin(), pbAssigned_.end(), [](const auto& x, const auto& y) { return x.first < y.first; });
    const size_t n = pbAssigned_.size();
    pbSuffixMax_.assign(n + 1, maxFreeAll);
    for (size_t i = n; i-- > 0;) pbSuffixMax_[i] = std::max(pbSuffixMax_[i + 1], std::abs(pbAssigned_[i].second));
    int128 slack = total - degree;
    decLevel bt = -1;
    size_t i = 0;
    uint32_t lbd = 1;
    for (decLevel L = 1;;) {
        while (i < n && pbAssigned_[i].first <= L) {
            if (pbAssigned_[i].second > 0) slack -= pbAssigned_[i].second;
            ++i;
        }
        if (pbSuffixMax_[i] > slack) {
            bt = L;
            break;
        }
        if (i == n) break;
        L = pbAssigned_[i].first;
    }
    if (bt < 1 || bt >= lvl || slack < 0) {
        ++pbStats_.noAssert;
        return {};
    }
    for (size_t k = 0; k < n; ++k) {
        if (pbAssigned_[k].second > 0 && (k == 0 || pbAssigned_[k].first != pbAssigned_[k - 1].first)) ++lbd;
    }

    // The record: heaviest literals first, so that the watched prefix is
    // short; the asserting literal is the heaviest one free at bt.
    pbTerms_.clear();
    Lit asserting = noLit;
    int64_t assertingW = 0;
    bool card = true;
    for (const int32_t v : cut.vars()) {
        const auto a = static_cast<int64_t>(cut.magnitude(v));
        const Lit l = cut.litOf(v);
        pbTerms_.emplace_back(a, l);
        card = card && a == 1;
        const decLevel L = levelOf(Var(v));
        if ((L == 0 || L > bt) && a > slack && a > assertingW) {
            asserting = l;
            assertingW = a;
        }
    }
    if (asserting == noLit) {
        ++pbStats_.noAssert;
        return {};
    }
    std::sort(pbTerms_.begin(), pbTerms_.end(), [](const auto& x, const auto& y) { return x.first > y.first; });
    const auto len = static_cast<uint32_t>(pbTerms_.size());
    Clause* c = learnedPBAlloc_.newRecord(len, true);
    PBData* pb = c->pbData();
    pb->weights.resize(len);
    pb->watched.assign(len, 0);
    pb->degree = degree;
    Lit* out = c->litData();
    for (uint32_t k = 0; k < len; ++k) {
        out[k] = pbTerms_[k].second;
        pb->weights[k] = pbTerms_[k].first;
    }
    c->lbdValue = learnedMask;
    c->setLbd(lbd);

    // Variable activities are the clause learner's, which runs next; the
    // constraints that took part are bumped here.
    for (Clause* r : pbReasons_) clauseBumpActivity(*r);

    ++pbStats_.learnedPB;
    if (card) ++pbStats_.learnedCard;
    return {c, noLit, bt, asserting};
}

}  // namespace parvel::solver
