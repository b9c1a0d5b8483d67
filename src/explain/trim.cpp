/*
 * Checks a clausal proof backwards and marks the clauses that deriving the empty clause rests on.
 * Inputs and lemmas share one store and are numbered in order of arrival, so every input must be
 * added before the first lemma. verify finds a conflict over the whole store, then takes lemmas
 * off from the last and checks each marked one by assuming its literals false and propagating over
 * the clauses before it. analyse follows the reasons behind each conflict and marks more clauses,
 * which decides what is checked later. The walk drops lemmas from the unit and watch lists, so the
 * store serves one verify.
 */
#include "explain/trim.h"

#include <utility>

namespace parvel::explain {

ProofTrimmer::ProofTrimmer(int32_t nbVars)
    : watchers_(2 * static_cast<size_t>(nbVars)),
      value_(static_cast<size_t>(nbVars), 0),
      reason_(static_cast<size_t>(nbVars), -1),
      seen_(static_cast<size_t>(nbVars), 0),
      dedup_(static_cast<size_t>(nbVars), 0) {
    // A variable is assigned only while it has no value, so the trail never outgrows this.
    trail_.reserve(static_cast<size_t>(nbVars));
}

void ProofTrimmer::addInput(std::span<const int32_t> lits) {
    add(lits);
    ++nbInput_;
}

void ProofTrimmer::addLemma(std::span<const int32_t> lits) { add(lits); }

void ProofTrimmer::add(std::span<const int32_t> lits) {
    const auto c = static_cast<int32_t>(kind_.size());
    const size_t first = lits_.size();
    bool tautology = false;
    for (const int32_t lit : lits) {
        int8_t& d = dedup_[static_cast<size_t>(lit >> 1)];
        const int8_t sign = (lit & 1) ? -1 : 1;
        if (d == sign) continue;
        if (d == -sign) tautology = true;
        d = sign;
        lits_.push_back(lit);
    }
    for (size_t k = first; k < lits_.size(); ++k) dedup_[static_cast<size_t>(lits_[k] >> 1)] = 0;
    // Counted after repeated literals are dropped, so 1 1 is a unit clause.
    const size_t n = lits_.size() - first;
    start_.push_back(lits_.size());
    marked_.push_back(0);
    // A tautology takes its number but no watch and no list entry, so it can never become a reason
    // or a conflict.
    if (tautology) {
        kind_.push_back(alwaysTrue);
    } else if (n == 0) {
        kind_.push_back(empty);
        empties_.push_back(c);
    } else if (n == 1) {
        kind_.push_back(unit);
        units_.push_back(c);
    } else {
        kind_.push_back(normal);
        // The watched literals are those at the first two places of the clause; visit keeps this
        // true by swapping literals within the store.
        watchers_[static_cast<size_t>(lits_[first])].push_back(c);
        watchers_[static_cast<size_t>(lits_[first + 1])].push_back(c);
    }
}

void ProofTrimmer::assign(int32_t lit, int32_t reason) {
    const auto v = static_cast<size_t>(lit >> 1);
    value_[v] = (lit & 1) ? -1 : 1;
    reason_[v] = reason;
    trail_.push_back(lit);
}

void ProofTrimmer::undo() {
    for (const int32_t lit : trail_) {
        value_[static_cast<size_t>(lit >> 1)] = 0;
        reason_[static_cast<size_t>(lit >> 1)] = -1;
    }
    trail_.clear();
}

// Visits the watchers of a literal that has become false, either the marked ones (core) or the
// unmarked ones, and leaves the other group in the list for its own visit. Returns the conflicting
// clause or -1. Outside the core it stops after one assignment and sets stopped, so that propagate
// can return to the core.
int32_t ProofTrimmer::visit(int32_t falseLit, bool core, bool& stopped) {
    auto& ws = watchers_[static_cast<size_t>(falseLit)];
    size_t kept = 0;
    size_t r = 0;
    int32_t conflict = -1;
    for (; r < ws.size(); ++r) {
        const int32_t c = ws[r];
        // Lemmas taken off stay off: their watches go for good.
        if (static_cast<size_t>(c) >= limit_) continue;
        if ((marked_[static_cast<size_t>(c)] != 0) != core) {
            ws[kept++] = c;
            continue;
        }
        int32_t* cl = lits_.data() + start_[static_cast<size_t>(c)];
        const size_t n = start_[static_cast<size_t>(c) + 1] - start_[static_cast<size_t>(c)];
        // Puts the false watch in second place, so that the first is the literal the clause would
        // imply.
        if (cl[0] == falseLit) std::swap(cl[0], cl[1]);
        if (valueOf(cl[0]) > 0) {
            ws[kept++] = c;
            continue;
        }
        bool moved = false;
        for (size_t k = 2; k < n; ++k) {
            if (valueOf(cl[k]) >= 0) {
                std::swap(cl[1], cl[k]);
                // The new watch is not false while falseLit is, so this push goes to another list
                // and ws stays valid.
                watchers_[static_cast<size_t>(cl[1])].push_back(c);
                moved = true;
                break;
            }
        }
        if (moved) continue;
        ws[kept++] = c;
        if (valueOf(cl[0]) < 0) {
            conflict = c;
            ++r;
            break;
        }
        assign(cl[0], c);
        if (!core) {
            stopped = true;
            ++r;
            break;
        }
    }
    // After an early stop the watchers not yet visited must be kept, or their clauses would lose a
    // watch.
    for (; r < ws.size(); ++r) ws[kept++] = ws[r];
    ws.resize(kept);
    return conflict;
}

// Prefers clauses already marked and turns to the others one assignment at a time, so that
// conflicts tend to need few new marks. Returns the conflicting clause, or -1 when nothing more
// follows.
int32_t ProofTrimmer::propagate() {
    for (const int32_t u : units_) {
        if (marked_[static_cast<size_t>(u)] == 0) continue;
        const int32_t lit = lits_[start_[static_cast<size_t>(u)]];
        const int8_t v = valueOf(lit);
        if (v < 0) return u;
        if (v == 0) assign(lit, u);
    }
    size_t coreHead = 0;
    size_t allHead = 0;
    size_t unitAt = 0;
    for (;;) {
        while (coreHead < trail_.size()) {
            bool stopped = false;
            const int32_t c = visit(trail_[coreHead++] ^ 1, true, stopped);
            if (c >= 0) return c;
        }
        // One assignment outside the core, then back to the core.
        bool assigned = false;
        // unitAt never goes back: a unit clause passed here is marked and handled above, or its
        // literal is already true.
        while (unitAt < units_.size() && !assigned) {
            const int32_t u = units_[unitAt++];
            if (marked_[static_cast<size_t>(u)] != 0) continue;
            const int32_t lit = lits_[start_[static_cast<size_t>(u)]];
            const int8_t v = valueOf(lit);
            if (v < 0) return u;
            if (v == 0) {
                assign(lit, u);
                assigned = true;
            }
        }
        if (assigned) continue;
        // The core head has caught up with the trail by now, so with this one there too every
        // watcher has been visited.
        if (allHead == trail_.size()) return -1;
        bool stopped = false;
        const int32_t c = visit(trail_[allHead] ^ 1, false, stopped);
        if (c >= 0) return c;
        if (!stopped) ++allHead;  // else the rest of its watchers comes next time
    }
}

void ProofTrimmer::analyse(int32_t c) {
    marked_[static_cast<size_t>(c)] = 1;
    for (size_t k = start_[static_cast<size_t>(c)]; k < start_[static_cast<size_t>(c) + 1]; ++k) {
        seen_[static_cast<size_t>(lits_[k] >> 1)] = 1;
    }
    // The other literals of a reason were falsified before the literal it implies, so one walk
    // from the newest assignment back meets everything it marks as seen. Each literal of the
    // conflict is on the trail, so all seen flags end at 0.
    for (size_t t = trail_.size(); t-- > 0;) {
        const auto v = static_cast<size_t>(trail_[t] >> 1);
        if (seen_[v] == 0) continue;
        seen_[v] = 0;
        const int32_t r = reason_[v];
        if (r < 0) continue;
        marked_[static_cast<size_t>(r)] = 1;
        for (size_t k = start_[static_cast<size_t>(r)]; k < start_[static_cast<size_t>(r) + 1]; ++k) {
            seen_[static_cast<size_t>(lits_[k] >> 1)] = 1;
        }
        seen_[v] = 0;  // the implied literal is in its reason too
    }
}

bool ProofTrimmer::check(std::span<const int32_t> lits) {
    for (const int32_t lit : lits) {
        const int8_t v = valueOf(lit);
        if (v > 0) {  // a literal and its negation: always true
            undo();
            return true;
        }
        // An assumption has no reason, so analyse stops there. A repeated literal is already false
        // and is skipped.
        if (v == 0) assign(lit ^ 1, -1);
    }
    // An empty clause is a conflict without propagation. Taking the earliest prefers an input, and
    // then no lemma needs marking.
    int32_t c = empties_.empty() ? -1 : empties_.front();
    if (c < 0) c = propagate();
    if (c >= 0) analyse(c);
    // analyse reads the trail and the reasons, so they are cleared only after it.
    undo();
    return c >= 0;
}

bool ProofTrimmer::verify() {
    nbChecked_ = 0;
    limit_ = kind_.size();
    if (!check({})) return false;
    for (size_t c = kind_.size(); c-- > nbInput_;) {
        // Set before the check, so a lemma can be justified only by clauses that come before it,
        // never by itself.
        limit_ = c;
        while (!units_.empty() && static_cast<size_t>(units_.back()) >= c) units_.pop_back();
        while (!empties_.empty() && static_cast<size_t>(empties_.back()) >= c) empties_.pop_back();
        // Marks come only from checks of later clauses or of the final conflict, all done by now,
        // so an unmarked lemma is not needed.
        if (marked_[c] == 0) continue;
        ++nbChecked_;
        if (kind_[c] == alwaysTrue) continue;
        // The span points into the store, which is safe to read during the check: visit reorders
        // only clauses below limit_.
        const std::span<const int32_t> lemma(lits_.data() + start_[c], start_[c + 1] - start_[c]);
        if (!check(lemma)) return false;
    }
    return true;
}

}  // namespace parvel::explain
