// Assignment, propagation and undo (see engine.h for the invariants).
#include "count/engine.h"

#include <algorithm>
#include <limits>

#include "platform/error.h"

namespace parvel::count {

// Only f.clauses and f.pbs are loaded here. f.units and f.unsat are not read, so the caller has to
// deal with both.
Engine::Engine(const Formula& f) : nbVars_(f.nbVars) {
    const auto n = static_cast<size_t>(nbVars_);
    vals_.assign(2 * n, 0);
    level_.assign(n, 0);
    reason_.assign(n, Reason{});
    trailPos_.assign(n, 0);
    trail_.reserve(n);
    // The root level begins at trail position 0. level() is the size of this list minus one, so
    // the list must never become empty.
    levelStart_.push_back(0);
    bins_.resize(2 * n);
    watches_.resize(2 * n);
    // Without PB constraints no occurrence list at all: 48 bytes a variable.
    if (!f.pbs.empty()) pbOcc_.resize(2 * n);
    seen_.assign(n, 0);
    shrinkMark_.assign(n, 0);
    levelMark_.assign(n + 2, 0);
    activity_.assign(n, 0);
    for (const std::vector<Lit>& c : f.clauses) {
        if (c.size() == 2) {
            addBinary(c[0], c[1]);
            origBinaries_.emplace_back(c[0], c[1]);
        }
    }
    // A second pass, so that original long clauses get ids from 0 up without gaps. Learned clauses
    // are numbered after them.
    for (const std::vector<Lit>& c : f.clauses) {
        if (c.size() > 2) addLongClause(c, false);
    }
    nbOrigLong_ = static_cast<uint32_t>(clauses_.size());
    for (const PBConstraint& pb : f.pbs) {
        if (pbLits_.size() + pb.lits.size() > std::numeric_limits<uint32_t>::max()) {
            fatal("constraints too large to count");
        }
        PBInfo info{static_cast<uint32_t>(pbLits_.size()), static_cast<uint32_t>(pb.lits.size()), pb.degree, 0};
        int64_t sum = 0;
        for (size_t i = 0; i < pb.lits.size(); ++i) {
            pbLits_.push_back(pb.lits[i]);
            pbWeights_.push_back(pb.weights[i]);
            if (__builtin_add_overflow(sum, pb.weights[i], &sum)) fatal("sum of weights overflows 64 bits");
            pbOcc_[static_cast<size_t>(pb.lits[i].code())].push_back(
                PBOcc{static_cast<uint32_t>(pbs_.size()), pb.weights[i]});
        }
        // Nothing is false yet, so weights 4, 3, 2 with degree 4 start at slack 5. propagate()
        // visits a constraint only when one of its literals turns false, so a literal forced from
        // the start must already be a unit, as addPB makes it.
        info.slack = sum - pb.degree;
        pbs_.push_back(info);
    }
}

// Each literal is filed under the other one: when a turns false, propagate() reads the list of a
// and finds b to assign.
void Engine::addBinary(Lit a, Lit b) {
    bins_[static_cast<size_t>(a.code())].push_back(b);
    bins_[static_cast<size_t>(b.code())].push_back(a);
}

// Needs at least two literals, because the first two become the watches; the caller's order
// decides which. The limit is that of int32_t, since ids and sizes are stored in the arena as
// literal codes.
uint32_t Engine::addLongClause(const std::vector<Lit>& lits, bool learned) {
    if (arena_.size() + lits.size() + header > std::numeric_limits<int32_t>::max()) {
        fatal("constraints too large to count");
    }
    ClauseInfo info{
        static_cast<uint32_t>(arena_.size() + header), static_cast<uint32_t>(lits.size()), 0, 0, learned, false};
    uint32_t cid;
    if (learned && !freeIds_.empty()) {
        cid = freeIds_.back();
        freeIds_.pop_back();
        clauses_[cid] = info;
    } else {
        cid = static_cast<uint32_t>(clauses_.size());
        clauses_.push_back(info);
    }
    // These three words are read back as lits[-3], lits[-2] and lits[-1]. The search position
    // starts at 2, the first literal not watched. In an empty arena a clause of 4 literals gets
    // start 3 and fills words 3 to 6, so the next one has start 10.
    arena_.push_back(Lit(2));
    arena_.push_back(Lit(static_cast<int32_t>(cid)));
    arena_.push_back(Lit(static_cast<int32_t>(lits.size())));
    arena_.insert(arena_.end(), lits.begin(), lits.end());
    watches_[static_cast<size_t>(lits[0].code())].push_back(Watch{info.start, lits[1]});
    watches_[static_cast<size_t>(lits[1].code())].push_back(Watch{info.start, lits[0]});
    return cid;
}

// Rebuilds the lists from the clause starts alone. This relies on the watched literals standing at
// positions 0 and 1, an order propagate() maintains whenever it moves a watch.
void Engine::watchAll() {
    for (std::vector<Watch>& ws : watches_) ws.clear();
    for (const ClauseInfo& c : clauses_) {
        if (c.deleted) continue;
        const Lit* lits = &arena_[c.start];
        watches_[static_cast<size_t>(lits[0].code())].push_back(Watch{c.start, lits[1]});
        watches_[static_cast<size_t>(lits[1].code())].push_back(Watch{c.start, lits[0]});
    }
}

// Takes trail literals in order, and for each one goes through PB constraints, then binaries, then
// long clauses. A conflict leaves the later lists of that literal unvisited, so the literal must
// be undone before propagation goes on, or its other consequences would be missed.
Conflict Engine::propagate() {
    int8_t* vals = vals_.data();
    while (qhead_ < trail_.size()) {
        // The head moves before any slack is lowered. backtrack() takes positions below qhead_ as
        // processed, so it also restores the slacks of a literal that ended in a conflict.
        const Lit p = trail_[qhead_++];
        const Lit f = ~p;  // just became false
        ++stats.propagations;
        Conflict confl{};

        // PB constraints: every slack holding f is lowered, even past a
        // conflict, so that undo can restore them all.
        if (!pbOcc_.empty()) {
            for (const PBOcc& o : pbOcc_[static_cast<size_t>(f.code())]) {
                PBInfo& pb = pbs_[o.pb];
                pb.slack -= o.weight;
                if (confl.any()) continue;
                if (pb.slack < 0) {
                    confl.r = Reason{Reason::PB, o.pb};
                    continue;
                }
                const Lit* lits = &pbLits_[pb.start];
                const int64_t* ws = &pbWeights_[pb.start];
                // Weights are in descending order, so the loop can stop at the first one within
                // the slack. With weights 4, 3, 2 and degree 4, the first literal turning false
                // takes the slack from 5 to 1, and both others are forced.
                for (uint32_t i = 0; i < pb.size && ws[i] > pb.slack; ++i) {
                    if (vals[lits[i].code()] == 0) assign(lits[i], Reason{Reason::PB, o.pb});
                }
            }
        }
        if (confl.any()) return confl;

        for (Lit b : bins_[static_cast<size_t>(f.code())]) {
            const int8_t vb = vals[b.code()];
            if (vb > 0) continue;
            if (vb < 0) return Conflict{Reason{Reason::Binary, static_cast<uint32_t>(f.code())}, b};
            assign(b, Reason{Reason::Binary, static_cast<uint32_t>(f.code())});
        }

        // The list is compacted in place: i reads, j writes the watches that stay, and a watch
        // that moves to another literal is not copied.
        std::vector<Watch>& ws = watches_[static_cast<size_t>(f.code())];
        size_t i = 0;
        size_t j = 0;
        const size_t end = ws.size();
        while (i < end) {
            const Watch w = ws[i++];
            // A true blocker satisfies the clause, so its literals need not be read from the
            // arena.
            if (vals[w.blocker.code()] > 0) {
                ws[j++] = w;
                continue;
            }
            Lit* lits = &arena_[w.off];
            const uint32_t size = static_cast<uint32_t>(lits[-1].code());
            // The other watch goes first, without a branch: of the two
            // codes one is f's.
            const Lit first(lits[0].code() ^ lits[1].code() ^ f.code());
            lits[0] = first;
            lits[1] = f;
            if (first != w.blocker && vals[first.code()] > 0) {
                ws[j++] = Watch{w.off, first};
                continue;
            }
            // The search for a new watch goes on from where the last one
            // ended, round the clause: in a long clause whose literals fall
            // in order, each one is passed over once rather than each time.
            int32_t& saved = lits[-3].x;
            const auto from = static_cast<uint32_t>(saved);
            uint32_t k = from;
            while (k < size && vals[lits[k].code()] < 0) ++k;
            // Nothing was found up to the end, so the positions before the starting point are
            // tried. With size 6 and a start at 4, the order is 4, 5, 2, 3. Coming back to the
            // start means that no replacement exists, which k = size signals.
            if (k == size) {
                k = 2;
                while (k < from && vals[lits[k].code()] < 0) ++k;
                if (k == from) k = size;
            }
            if (k < size) {
                saved = static_cast<int32_t>(k);
                lits[1] = lits[k];
                lits[k] = f;
                // The new watch is not false while f is, so this appends to a different list and
                // the reference ws stays valid.
                watches_[static_cast<size_t>(lits[1].code())].push_back(Watch{w.off, first});
                continue;
            }
            // Every literal but first is false, so the watch stays on f and the clause is either
            // unit or violated.
            ws[j++] = Watch{w.off, first};
            const uint32_t cid = static_cast<uint32_t>(lits[-2].code());
            if (vals[first.code()] < 0) {
                while (i < end) ws[j++] = ws[i++];
                // The watches not yet visited were copied down first; without that, this resize
                // would cut them off.
                ws.resize(j);
                return Conflict{Reason{Reason::Clause, cid}, noLit};
            }
            assign(first, Reason{Reason::Clause, cid});
        }
        ws.resize(j);
    }
    return Conflict{};
}

// With level starts 0, 3, 7 and lvl 1, the target is 7 and trail positions 0 to 6 stay. Watches
// need no repair, and level_ and trailPos_ keep stale entries for the undone variables.
void Engine::backtrack(int32_t lvl) {
    if (lvl >= level()) return;
    const size_t target = levelStart_[static_cast<size_t>(lvl) + 1];
    for (size_t i = trail_.size(); i-- > target;) {
        const Lit l = trail_[i];
        if (i < qhead_ && !pbOcc_.empty()) {
            for (const PBOcc& o : pbOcc_[static_cast<size_t>(l.code() ^ 1)]) pbs_[o.pb].slack += o.weight;
        }
        vals_[static_cast<size_t>(l.code())] = 0;
        vals_[static_cast<size_t>(l.code() ^ 1)] = 0;
        reason_[static_cast<size_t>(l.Var().index())] = Reason{};
    }
    trail_.resize(target);
    // Only lowered: literals kept on the trail but not yet propagated remain queued.
    if (qhead_ > target) qhead_ = target;
    levelStart_.resize(static_cast<size_t>(lvl) + 1);
    size_t j = 0;
    for (const Pending& p : pending_) {
        if (p.level <= lvl) pending_[j++] = p;
    }
    pending_.resize(j);
}

// Adding to a full list of 512 first drops the oldest 256, which leaves 257 entries.
void Engine::addPending(Lit lit, Reason why, int32_t level) {
    if (pending_.size() >= maxPending) pending_.erase(pending_.begin(), pending_.begin() + maxPending / 2);
    pending_.push_back(Pending{lit, why, level});
}

// The literals are assigned at the current level even if their own level is lower, so undoing this
// level removes them and the next branch has to assert them again. Consequences follow only with
// the next propagate().
void Engine::assertPending() {
    for (const Pending& p : pending_) {
        if (value(p.lit) == 0) assign(p.lit, p.why);
    }
}

// The first literal is skipped because it is the one being asserted. If the others have levels 3
// and 5, the result is 5.
int32_t Engine::assertionLevel(const std::vector<Lit>& learned) const {
    int32_t lvl = 0;
    for (size_t i = 1; i < learned.size(); ++i)
        lvl = std::max(lvl, level_[static_cast<size_t>(learned[i].Var().index())]);
    return lvl;
}

}  // namespace parvel::count
