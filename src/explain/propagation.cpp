/*
 * Keeps a compiled copy of a problem's clauses and runs unit propagation over it, examining
 * clauses in the order that repeated passes over the list would. sync brings the copy in line with
 * the list, by appending, truncating or rebuilding, and must run before initial values are set.
 * propagate then alternates between examining the lowest queued clause and calling falsify, which
 * moves watches and queues the clauses that ran out of replacements. The trail records each
 * assigned index, and clear uses it to undo them once the caller has read the result.
 */
#include "explain/propagation.h"

#include <algorithm>
#include <functional>

namespace parvel::explain {

void Problem::Checker::sync(const Problem& pb) {
    // Only the lengths are compared, so a clause already compiled must not be edited in place, nor
    // dropped and replaced by another between two calls: the old literals would stay in use.
    if (pb.Clauses.size() < nbCompiled) truncate(pb.Clauses.size());
    while (nbCompiled < pb.Clauses.size()) {
        if (!compile(pb.Clauses[nbCompiled])) {
            rebuild(pb);
            return;
        }
    }
}

void Problem::Checker::rebuild(const Problem& pb) {
    // The trail holds indices of the old numbering, so it has to be emptied while value still has
    // the matching size.
    clear();
    index = VarIndex::of(pb.Clauses, pb.NbVars);
    nbCompiled = 0;
    lits.clear();
    start.assign(1, 0);
    watch.clear();
    watchers.assign(2 * static_cast<size_t>(index.size()), {});
    small.clear();
    value.assign(static_cast<size_t>(index.size()), 0);
    queuedFor.clear();
    for (const auto& c : pb.Clauses) compile(c);  // cannot fail: every variable is indexed
}

bool Problem::Checker::compile(const std::vector<int64_t>& clause) {
    const size_t first = lits.size();
    for (int64_t lit : clause) {
        const int32_t v = index.index(varOf(lit));
        if (v < 0) {
            // Takes back the literals pushed so far, so that lits again ends where the last entry
            // of start says.
            lits.resize(first);
            return false;
        }
        // Variable index 2 gives code 4 when positive and 5 when negated, so code ^ 1 negates a
        // literal and code >> 1 is its index.
        lits.push_back(2 * v + (lit < 0 ? 1 : 0));
    }
    start.push_back(lits.size());
    // 0 is never a live pass number, since propagate starts at stamp + 1, so a new clause counts
    // as not queued.
    queuedFor.push_back(0);
    watch.push_back({-1, -1});
    watchClause(static_cast<int32_t>(nbCompiled));
    ++nbCompiled;
    return true;
}

void Problem::Checker::watchClause(int32_t i) {
    const size_t b = start[static_cast<size_t>(i)], e = start[static_cast<size_t>(i) + 1];
    // For 1 1 2 the scan skips the second 1 and the clause watches 1 and 2. An empty clause begins
    // with second already beyond e and so counts as small.
    size_t second = b + 1;
    while (second < e && lits[second] == lits[b]) ++second;
    if (second >= e) {
        // A clause of one distinct literal (1, or 1 1) can be unit from the start.
        small.push_back(i);
        return;
    }
    watch[static_cast<size_t>(i)] = {lits[b], lits[second]};
    watchers[static_cast<size_t>(lits[b])].push_back(i);
    watchers[static_cast<size_t>(lits[second])].push_back(i);
}

void Problem::Checker::truncate(size_t n) {
    // Watches move between lists, so the clauses to drop cannot be found at
    // the lists' ends: watch the clauses that stay afresh instead.
    nbCompiled = n;
    lits.resize(start[n]);
    start.resize(n + 1);
    queuedFor.resize(n);
    watch.resize(n);
    for (auto& list : watchers) list.clear();
    small.clear();
    // Watching the first two distinct literals is right only while no variable has a value, which
    // is why checks end with clear.
    for (size_t i = 0; i < n; ++i) watchClause(static_cast<int32_t>(i));
}

void Problem::Checker::setInitial(int32_t v, int8_t val) {
    // An index enters the trail once, even when a later call overwrites its value. val must be +1
    // or -1, since 0 would leave an unassigned index on the trail.
    if (value[static_cast<size_t>(v)] == 0) trail.push_back(v);
    value[static_cast<size_t>(v)] = val;
}

void Problem::Checker::clear() {
    for (int32_t v : trail) value[static_cast<size_t>(v)] = 0;
    trail.clear();
}

template <class Enqueue>
void Problem::Checker::falsify(int32_t falseLit, Enqueue&& enqueue) {
    auto isFalse = [&](int32_t lit) {
        const int8_t val = value[static_cast<size_t>(lit >> 1)];
        return val != 0 && (val > 0) == ((lit & 1) != 0);
    };
    auto& list = watchers[static_cast<size_t>(falseLit)];
    size_t kept = 0;
    for (size_t r = 0; r < list.size(); ++r) {
        const int32_t i = list[r];
        auto& w = watch[static_cast<size_t>(i)];
        const int32_t other = w[0] == falseLit ? w[1] : w[0];
        if (!isFalse(other) && value[static_cast<size_t>(other >> 1)] != 0) {
            list[kept++] = i;  // satisfied by the other watch for the rest of this check
            continue;
        }
        int32_t replacement = -1;
        for (size_t k = start[static_cast<size_t>(i)]; k < start[static_cast<size_t>(i) + 1]; ++k) {
            const int32_t lit = lits[k];
            if (lit != falseLit && lit != other && !isFalse(lit)) {
                replacement = lit;
                break;
            }
        }
        if (replacement >= 0) {
            (w[0] == falseLit ? w[0] : w[1]) = replacement;
            // The replacement is never falseLit, so this push cannot grow the list being compacted
            // here.
            watchers[static_cast<size_t>(replacement)].push_back(i);
            continue;
        }
        // No replacement is left, so the watch stays on a false literal; that does no harm, as the
        // values are undone before the next check.
        list[kept++] = i;
        enqueue(i);
    }
    list.resize(kept);
}

bool Problem::Checker::propagate(std::vector<bool>& tagged, size_t nbTagged) {
    const std::greater<int32_t> later;  // makes the heaps min-heaps
    uint64_t pass = stamp + 1;
    heap.clear();
    next.clear();
    auto enqueue = [&](int32_t j, uint64_t p) {
        // One number per clause is enough: examined positions only rise within a pass, so a clause
        // put off to the next pass cannot be asked for again in this one.
        uint64_t& q = queuedFor[static_cast<size_t>(j)];
        if (q == p) return;
        q = p;
        if (p == pass) {
            heap.push_back(j);
            std::push_heap(heap.begin(), heap.end(), later);
        } else {
            next.push_back(j);
        }
    };

    // First pass: the clauses that can be unit or false before anything is
    // propagated are those of one distinct literal at most and those left
    // with one literal that is not false by the initial values.
    for (int32_t j : small) enqueue(j, pass);
    const size_t nbInitial = trail.size();
    for (size_t t = 0; t < nbInitial; ++t) {
        const int32_t v = trail[t];
        // A true variable makes its negative literal false: index 3 set to +1 falsifies code 7,
        // set to -1 code 6.
        const int32_t falseLit = 2 * v + (value[static_cast<size_t>(v)] > 0 ? 1 : 0);
        falsify(falseLit, [&](int32_t j) { enqueue(j, pass); });
    }

    bool conflict = false;
    for (;;) {
        while (!heap.empty()) {
            std::pop_heap(heap.begin(), heap.end(), later);
            const int32_t j = heap.back();
            heap.pop_back();

            int32_t unit = -1;
            bool open = false;  // satisfied, or two distinct unassigned literals
            for (size_t k = start[static_cast<size_t>(j)]; k < start[static_cast<size_t>(j) + 1]; ++k) {
                const int32_t lit = lits[k];
                const int8_t val = value[static_cast<size_t>(lit >> 1)];
                if (val == 0) {
                    if (unit < 0) {
                        unit = lit;
                    } else if (lit != unit) {
                        open = true;
                        break;
                    }
                } else if ((val > 0) == ((lit & 1) == 0)) {
                    open = true;
                    break;
                }
            }
            if (open) continue;
            // Reached only by a unit or all-false clause. Clauses from nbTagged on take part in
            // propagation but get no tag.
            if (static_cast<size_t>(j) < nbTagged) tagged[static_cast<size_t>(j)] = true;
            if (unit < 0) {
                conflict = true;
                break;
            }
            const int32_t v = unit >> 1;
            value[static_cast<size_t>(v)] = (unit & 1) ? -1 : 1;
            trail.push_back(v);
            // Clauses brought down to one literal: later ones are met again
            // in this pass, earlier ones in the next.
            falsify(unit ^ 1, [&](int32_t k) { enqueue(k, k > j ? pass : pass + 1); });
        }
        if (conflict || next.empty()) break;
        // The clauses in next were queued under pass + 1, so their queuedFor entries already match
        // the new number. Only the heap order is missing.
        ++pass;
        heap.swap(next);
        next.clear();
        std::make_heap(heap.begin(), heap.end(), later);
    }
    // A conflict can leave clauses queued for pass + 1, so that number is used up as well. Ending
    // in pass 3 stores 4 and the next check starts at 5, where no old entry can pass for a queued
    // clause.
    stamp = pass + 1;
    return conflict;
}

}  // namespace parvel::explain
