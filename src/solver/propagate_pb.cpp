// Cardinality and pseudo-boolean propagation, watched by slack.
//
// A constraint sum(w_i * l_i) >= k whose largest weight is wmax is watched
// on a set of its literals whose weight, counting only those that are not
// false, is at least k + wmax (`watchSum` against `target`). As long as
// that holds, the slack of the watched literals alone covers the heaviest
// literal: no literal can be forced and the constraint cannot be violated,
// whatever the unwatched literals do. So the constraint is only visited
// when a watched literal becomes false:
//
//  - that literal's weight leaves watchSum; if what is left still reaches
//    the target, the literal is simply unwatched;
//  - otherwise literals that are neither watched nor false are watched, in
//    position order from where the last search stopped, until the target
//    is reached again; the false literal is then unwatched;
//  - when they do not suffice, every literal that is not false is watched
//    now, and the constraint is examined whole: violated when its
//    non-false literals weigh less than k, else every unassigned literal
//    heavier than the slack is forced. The false literal stays watched; its
//    weight goes back into watchSum when backtracking unassigns it (the
//    undo list `pbUndo_`, which cleanupBindings empties level by level).
//
// So watchSum is always the weight of the watched literals that are not
// false, or whose falsity propagation has yet to visit; backtracking can
// only raise it back. A constraint with many light literals and a low
// degree is watched on a few of them, and a visit costs what finding a
// replacement costs, except when the constraint is (nearly) tight.
// Cardinality constraints (all weights 1) watch k + 1 literals.
//
// Counting. A constraint of eight literals or more whose target is at
// least half its total weight (a knapsack row, most learned cuts) would
// watch most of its literals anyway, and every visit would scan it for
// replacements that are rarely there. Such a constraint watches every literal for good (`counting`):
// a visit takes the false literal's weight out of watchSum and notes it on
// the undo list, and only examines the constraint once the target is out
// of reach. Literals false when it was registered, or when a visit last
// found every non-false literal watched, are watched again by the first
// visit after backtracking has freed them (the `fullLevel` stamp).
//
// A constraint may hold a literal and its negation (an objective that lists
// a variable twice gives such improving constraints): forcing one makes the
// other false, and that falsity is visited like any other.
//
// Weights and degrees are exact 64-bit values. Every sum here is a partial
// sum of one constraint's weights, and the readers, `AppendClause` and
// conflict analysis only admit constraints whose total weight fits in 64
// bits; the target k + wmax may not, and is compared in 128 bits.
#include "solver/solver.h"

namespace parvel::solver {

namespace {

int128 targetOf(const PBData& pb) { return static_cast<int128>(pb.degree) + pb.maxWeight; }

// Below this length a replacement scan costs about what counting saves.
constexpr int countingMinLen = 8;

uint32_t watcherWeight(int64_t w) { return w <= int64_t{UINT32_MAX} ? static_cast<uint32_t>(w) : 0; }

}  // namespace

// Pre: no literal of `c` is watched. Watches the non-false literals in
// position order until they reach the target, or all of them.
void Solver::watchPB(Clause* c) {
    PBData& pb = *c->pbData();
    const int n = c->Len();
    int64_t maxW = 0;
    int128 total = 0;
    bool sorted = true;
    for (size_t i = 0; i < pb.weights.size(); ++i) {
        maxW = std::max(maxW, pb.weights[i]);
        total += pb.weights[i];
        if (i > 0 && pb.weights[i] > pb.weights[i - 1]) sorted = false;
    }
    pb.maxWeight = maxW;
    pb.sorted = sorted;
    pb.scanFrom = 0;
    pb.fullLevel = -1;
    const int128 target = targetOf(pb);
    pb.counting = n >= countingMinLen && 2 * target >= total;
    int64_t sum = 0;
    int i = 0;
    for (; i < n && (pb.counting || sum < target); ++i) {
        const Lit l = c->Get(i);
        if (vals_[static_cast<size_t>(l.code())] < 0) continue;
        wl.wlistPb[static_cast<size_t>(l.Negation().code())].push_back(
            {c, static_cast<uint32_t>(i), watcherWeight(pb.weights[static_cast<size_t>(i)])});
        pb.watched[static_cast<size_t>(i)] = 1;
        sum += pb.weights[static_cast<size_t>(i)];
    }
    pb.watchSum = sum;
    if (sum >= target && !pb.counting) return;
    decLevel top = 0;
    for (const Lit l : c->lits()) {
        if (vals_[static_cast<size_t>(l.code())] < 0) top = std::max(top, levelOf(l.Var()));
    }
    markFullyWatched(pb, top);
}

// Pre: the literal at `pos` is watched and has just become false at `lvl`.
Solver::PBVisit Solver::visitPB(Clause* c, uint32_t pos, uint32_t weight, decLevel lvl) {
    PBData& pb = *c->pbData();
    if (c->Learned()) ++pbStats_.visits;
    const int64_t* weights = pb.weights.data();
    uint8_t* watched = pb.watched.data();
    const int128 target = targetOf(pb);
    const int64_t w = weight != 0 ? weight : weights[pos];
    int64_t sum = pb.watchSum - w;
    // Literal i, not watched: watched now and its weight added to `sum`,
    // unless it is false, when its level raises `top`. True when watched.
    auto watchUnlessFalse = [&](uint32_t i, const Lit* lits, decLevel& top) {
        if (vals_[static_cast<size_t>(lits[i].code())] < 0) {
            top = std::max(top, levelOf(lits[i].Var()));
            return false;
        }
        wl.wlistPb[static_cast<size_t>(lits[i].Negation().code())].push_back({c, i, watcherWeight(weights[i])});
        watched[i] = 1;
        sum += weights[i];
        return true;
    };
    if (pb.counting) {
        // Every literal stays watched; the false one's weight comes back
        // when backtracking unassigns it. Literals false when the
        // constraint was last found fully watched and freed since are
        // watched again once the slack runs short.
        pbUndo_.push_back({c, w, lvl});
        if (sum >= target) {
            pb.watchSum = sum;
            return PBVisit::keep;
        }
        if (!fullyWatched(pb)) {
            const auto n = static_cast<uint32_t>(c->Len());
            const Lit* lits = c->litData();
            decLevel top = 0;
            for (uint32_t i = 0; i < n; ++i) {
                if (!watched[i]) watchUnlessFalse(i, lits, top);
            }
            markFullyWatched(pb, top);
        }
        pb.watchSum = sum;
        return examineVisited(c, lvl);
    }
    if (sum >= target) {
        pb.watchSum = sum;
        watched[pos] = 0;
        pb.fullLevel = -1;
        return PBVisit::drop;
    }
    if (!fullyWatched(pb)) {
        // New watches, from where the last search stopped, round the
        // constraint once; the highest level of the false literals left
        // unwatched is noted on the way, in case there are not enough.
        const auto n = static_cast<uint32_t>(c->Len());
        const Lit* lits = c->litData();
        uint32_t i = pb.scanFrom < n ? pb.scanFrom : 0;
        decLevel top = 0;
        for (uint32_t seen = 0; seen < n; ++seen, i = i + 1 == n ? 0 : i + 1) {
            if (watched[i] || !watchUnlessFalse(i, lits, top)) continue;
            if (sum >= target) {
                pb.watchSum = sum;
                pb.scanFrom = i + 1;
                watched[pos] = 0;
                return PBVisit::drop;
            }
        }
        markFullyWatched(pb, top);
    }
    // Every non-false literal is watched; the false one stays watched
    // until backtracking unassigns it.
    pb.watchSum = sum;
    pbUndo_.push_back({c, w, lvl});
    return examineVisited(c, lvl);
}

// A visit's examination. For a learned constraint, the literals it forces
// and the conflict it finds are its yield (pb_analysis.cpp); its visits
// are the cost.
Solver::PBVisit Solver::examineVisited(Clause* c, decLevel lvl) {
    if (!c->Learned()) return examinePB(c, lvl) ? PBVisit::keep : PBVisit::conflict;
    const size_t from = trail.size();
    const bool ok = examinePB(c, lvl);
    pbStats_.useful += static_cast<int64_t>(trail.size() - from) + (ok ? 0 : 1);
    return ok ? PBVisit::keep : PBVisit::conflict;
}

// Pre: every non-false literal of `c` is watched, so `watchSum` bounds the
// weight of its non-false literals from above: it counts them, and the
// watched literals whose falsity propagation has yet to visit (those visits
// come and look again). Against that bound a violation is real and a
// forced literal is forced.
bool Solver::examinePB(Clause* c, decLevel lvl) {
    PBData& pb = *c->pbData();
    if (pb.watchSum < pb.degree) return false;
    const int64_t slack = pb.watchSum - pb.degree;
    if (slack >= pb.maxWeight) return true;
    noteForcing(pb);
    const int n = c->Len();
    const Lit* lits = c->litData();
    const int64_t* weights = pb.weights.data();
    if (!pb.sorted) {
        for (int i = 0; i < n; ++i) {
            if (weights[i] > slack && vals_[static_cast<size_t>(lits[i].code())] == 0) assign(lits[i], lvl, c);
        }
        return true;
    }
    // Heaviest first: the literals heavier than the slack are a prefix.
    // The prefix an earlier examination at this level left all assigned
    // is still assigned (nothing below this level has been undone since),
    // so the scan resumes after it.
    int i = 0;
    if (pb.examLevel == lvl && pb.examStamp == levelStamp_[static_cast<size_t>(lvl)]) i = static_cast<int>(pb.examFrom);
    for (; i < n && weights[i] > slack; ++i) {
        if (vals_[static_cast<size_t>(lits[i].code())] == 0) assign(lits[i], lvl, c);
    }
    pb.examFrom = static_cast<uint32_t>(i);
    pb.examLevel = lvl;
    pb.examStamp = levelStamp_[static_cast<size_t>(lvl)];
    return true;
}

// Explanations. A constraint forcing v at level L did so when its false
// literals (all of level L or below) left too little slack; those literals
// stay false as long as v keeps its assignment, and so do the literals of
// level L or below that became false after v. Those are what explains v:
// a superset of the literals false before v (so the clause they make with
// v follows from the constraint), found without positions on the trail,
// and far fewer than the constraint's literals on a long constraint that
// propagates when a few of them are false (an at-most-one over hundreds).
//
// Conflict analysis and minimisation ask for the explanations of many
// literals that one examination forced, and ask again in later conflicts,
// so each constraint keeps its last explanation: it holds for a literal of
// level L as long as level L is the same (its stamp), the buffer is the
// same, and no examination of the constraint may have forced anything
// since it was computed (the clock: a literal forced later may rest on
// literals that became false in between). Two-literal constraints, which
// the binary lists propagate without examination, are never cached.
std::span<const Lit> Solver::explainPB(size_t v, const Clause& c) {
    PBData& pb = *c.pbData();
    const decLevel lvl = levelOf(Var(static_cast<int32_t>(v)));
    const bool cache = c.Len() > 2 && pbExpl_.size() + static_cast<size_t>(c.Len()) < UINT32_MAX;
    if (cache && pb.explGen == pbExplGen_ && pb.explLevel == lvl &&
        pb.explStamp == levelStamp_[static_cast<size_t>(lvl)] && pb.lastForce <= pb.explClock) {
        return {pbExpl_.data() + pb.explFrom, pb.explLen};
    }
    const size_t from = pbExpl_.size();
    for (const Lit q : c.lits()) {
        if (vals_[static_cast<size_t>(q.code())] >= 0 || levelOf(q.Var()) > lvl) continue;
        pbExpl_.push_back(q);
    }
    const size_t len = pbExpl_.size() - from;
    if (cache) {
        pb.explGen = pbExplGen_;
        pb.explLevel = lvl;
        pb.explStamp = levelStamp_[static_cast<size_t>(lvl)];
        pb.explClock = pbClock_;
        pb.explFrom = static_cast<uint32_t>(from);
        pb.explLen = static_cast<uint32_t>(len);
    }
    return {pbExpl_.data() + from, len};
}

void Solver::trimExplanations() {
    if (pbExpl_.size() <= std::max<size_t>(size_t{1} << 16, 4 * static_cast<size_t>(nbVars_))) return;
    pbExpl_.clear();
    ++pbExplGen_;
}

}  // namespace parvel::solver
