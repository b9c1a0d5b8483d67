// Search modes and phases.
//
// Modes. The search alternates between two modes on a conflict schedule
// whose phases double: focused for modeInitConflicts conflicts, stable as
// long, then focused and stable for twice as many each, and so on. Focused
// mode restarts often (restart.h), lets variable activities decay fast and
// bumps the reasons' variables beside the analysed ones (learn.cpp), so the
// search follows the most recent conflicts; it is what proves
// unsatisfiability quickly. Stable mode restarts rarely, decays slowly and
// decides the target phase; it is what finds models of hard satisfiable
// problems.
//
// Phases. Besides the saved phase (the value a variable had when it was
// last unassigned), the engine keeps two recorded assignments: the target
// phase, the longest conflict-free trail since the last rephasing, and the
// best phase, the longest one since the last rephasing to it. Both are
// recorded when a conflict shows how far the trail got without one (every
// level below the conflict's held), and copied only when that exceeds what
// they hold, so recording costs little. In stable mode a decision takes the
// target phase; cost variables always take the value that makes their cost
// literal false.
//
// Trail reuse. A restart undoes only the levels the next descent would
// not decide again: the decisions up to the first one that is less active
// than the variable the next decision would take stay, with everything
// they propagated (the heap would pick them first again, with their saved
// phases, and propagation would find the same literals). It goes back to
// the root when work that needs the root is due (vivification,
// rephasing). Focused mode restarts every few dozen conflicts, and most of
// what those restarts undid was rebuilt straight away.
//
// Rephasing resets the saved phases on an arithmetic conflict schedule, in
// the cycle original (all false, the initial phase), inverted (all true),
// then best, walk, original, best, walk, inverted, ... so that the search
// leaves a region it has explored without abandoning its best trail for
// long. A walk turn runs the local-search walker (walk.cpp) from the best
// phases and keeps what it found best.
#include <time.h>

#include <algorithm>

#include "solver/solver.h"

namespace parvel::solver {
namespace {

// CPU time of the calling thread, in microseconds; for the benchmark's
// counters only, never for a schedule.
int64_t threadMicros() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<int64_t>(ts.tv_sec) * 1000000 + ts.tv_nsec / 1000;
}

}  // namespace

void Solver::closeModeSpan(bool count) {
    const int64_t now = threadMicros();
    if (count) {
        Stats& st = stats_;
        (stable_ ? st.StableConflicts : st.FocusedConflicts) += st.NbConflicts - spanConflicts_;
        (stable_ ? st.StablePropagations : st.FocusedPropagations) += st.NbPropagations - spanPropagations_;
        (stable_ ? st.StableWatchVisits : st.FocusedWatchVisits) += st.NbWatchVisits - spanWatchVisits_;
        (stable_ ? st.StableMicros : st.FocusedMicros) += now - spanMicros_;
    }
    spanConflicts_ = stats_.NbConflicts;
    spanPropagations_ = stats_.NbPropagations;
    spanWatchVisits_ = stats_.NbWatchVisits;
    spanMicros_ = now;
}

void Solver::recordPhases(size_t consistent) {
    if (consistent > targetAssigned_) {
        for (size_t i = 0; i < consistent; ++i) {
            const Lit l = trail[i];
            targetPhase_[static_cast<size_t>(l.Var().index())] = l.IsPositive() ? 1 : -1;
        }
        targetAssigned_ = consistent;
    }
    if (consistent > bestAssigned_) {
        for (size_t i = 0; i < consistent; ++i) {
            const Lit l = trail[i];
            bestPhase_[static_cast<size_t>(l.Var().index())] = l.IsPositive() ? 1 : -1;
        }
        bestAssigned_ = consistent;
    }
}

void Solver::recordPhasesAtConflict(decLevel lvl) {
    size_t consistent = trail.size();
    while (consistent > 0 && levelOf(trail[consistent - 1].Var()) >= lvl) --consistent;
    recordPhases(consistent);
}

void Solver::enterMode(bool stable) {
    stable_ = stable;
    varDecay = stable ? stableVarDecay : focusedVarDecay;
    targetAssigned_ = 0;
    updateDecisionQueue(queueInSolve_);
}

bool Solver::rootWorkDue() const {
    return (opts_.vivify && vivifyDue_ && nbAssumed_ == 0) || (opts_.rephase && stats_.NbConflicts >= rephaseAt_) ||
           inprocessDue();
}

decLevel Solver::restartLevel(decLevel lvl) {
    if (!opts_.reuseTrail || lvl <= 1 || rootWorkDue()) return 1;
    if (queueActive_) {
        // The same rule with bump stamps for activities.
        if (!bumped_.empty()) flushBumps();
        const int32_t nv = moveQueue_.next([this](int32_t v) { return skipDecision(v); });
        if (nv < 0) return 1;
        const int64_t nextStamp = moveQueue_.stamp(nv);
        decLevel prev = 1;
        for (const Lit l : trail) {
            const decLevel L = levelOf(l.Var());
            if (L <= prev) continue;
            if (moveQueue_.stamp(l.Var().index()) < nextStamp) return L - 1;
            prev = L;
        }
        return lvl;
    }
    // The next decision's variable: assigned ones at the top of the heap
    // are dropped as the decision procedure would drop them.
    while (!varQueue.empty()) {
        const auto v = static_cast<size_t>(varQueue.top());
        if (!isAssigned(v) && !eliminated_[v]) break;
        varQueue.removeMin();
    }
    if (varQueue.empty()) return 1;
    const double next = activity[static_cast<size_t>(varQueue.top())];
    // The first literal of each level above the root is its decision.
    decLevel prev = 1;
    for (const Lit l : trail) {
        const decLevel L = levelOf(l.Var());
        if (L <= prev) continue;
        if (activity[static_cast<size_t>(l.Var().index())] < next) return L - 1;
        prev = L;
    }
    return lvl;
}

// A long back-jump keeps the levels below the one where the most active
// variable above the back-jump level stands (by bump stamp with the
// move-to-front queue): that variable is unassigned to be decided again,
// and what lies below it would be decided and propagated again much as it
// is. Often that is the conflict level itself (its variables were just
// bumped), and the search goes back one level; when it is the level right
// above the back-jump level, the jump is a plain back-jump. The asserting
// literal takes the level the search goes back to (search_loop.h).
decLevel Solver::chronoLevel(decLevel btLevel, decLevel lvl) {
    size_t i = trail.size();
    while (i > 0 && levelOf(trail[i - 1].Var()) > btLevel) --i;
    int32_t best = -1;
    for (; i < trail.size(); ++i) {
        const int32_t v = trail[i].Var().index();
        if (best < 0 || (queueActive_ ? moveQueue_.stamp(v) > moveQueue_.stamp(best)
                                      : activity[static_cast<size_t>(v)] > activity[static_cast<size_t>(best)])) {
            best = v;
        }
    }
    const decLevel to = best < 0 ? btLevel : std::clamp(levelOf(Var(best)) - 1, btLevel, lvl - 1);
    if (to > btLevel) ++stats_.NbChrono;
    return to;
}

// Called between two searches of Solve, at the level the restart kept;
// what needs the root (rootWorkDue) starts from there.
void Solver::betweenSearches() {
    const int64_t conflicts = stats_.NbConflicts;
    closeModeSpan();
    if (opts_.stable && conflicts >= modeSwitchAt_) {
        if (stable_) ++modeRound_;
        enterMode(!stable_);
        ++nbModeSwitches_;
        modeSwitchAt_ = conflicts + (modeInitConflicts << std::min<int64_t>(modeRound_, 40));
    }
    if (!rootWorkDue()) return;
    struct spanRestart {
        Solver& s;
        ~spanRestart() { s.closeModeSpan(false); }
    } restartSpan{*this};
    cleanupBindings(1);
    if (opts_.vivify && vivifyDue_ && nbAssumed_ == 0) {
        vivifyDue_ = false;
        vivify();
        if (status_ != Indet) return;
    }
    inprocess();
    if (status_ != Indet) return;
    if (opts_.rephase && conflicts >= rephaseAt_) {
        rephase();
        ++nbRephased_;
        rephaseAt_ = conflicts + rephaseInterval * (nbRephased_ + 1);
    }
}

void Solver::rephase() {
    // original, inverted, then (best, walk, original, best, walk,
    // inverted) forever; without the walker, its turns are best ones.
    static constexpr char cycle[] = {'B', 'W', 'O', 'B', 'W', 'I'};
    char kind = nbRephased_ == 0 ? 'O' : nbRephased_ == 1 ? 'I' : cycle[(nbRephased_ - 2) % 6];
    if (kind == 'W' && !opts_.walk) kind = 'B';
    const auto n = static_cast<size_t>(nbVars_);
    switch (kind) {
        case 'O': std::fill(polarity.begin(), polarity.end(), 0); break;
        case 'I': std::fill(polarity.begin(), polarity.end(), 1); break;
        case 'W':
            // From the best phases known, where the walk is most likely to
            // find a model nearby.
            for (size_t v = 0; v < n; ++v) {
                if (bestPhase_[v] != 0) polarity[v] = bestPhase_[v] > 0 ? 1 : 0;
            }
            walk();
            break;
        default:
            for (size_t v = 0; v < n; ++v) {
                if (bestPhase_[v] != 0) polarity[v] = bestPhase_[v] > 0 ? 1 : 0;
            }
            bestAssigned_ = 0;
            break;
    }
    resetOptimPolarity();
    for (size_t v = 0; v < n; ++v) targetPhase_[v] = polarity[v] ? 1 : -1;
    targetAssigned_ = 0;
}

}  // namespace parvel::solver
