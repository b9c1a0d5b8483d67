// Conflict analysis and the learned-clause store of the counter's engine.
//
// Analysis is the usual first-UIP resolution along the trail, followed by
// recursive minimisation (a literal goes when the literals of its reason
// are in the clause or follow from it) and shrinking: the literals of one
// lower level are replaced by a single literal of that level that implies
// them all, when the reasons in between bring in nothing from other levels
// but literals of the clause or implied by it. In a formula of many binary
// clauses the first-UIP clause lists the many consequences of a few
// decisions (every cell a queen attacks); shrinking turns them back into
// the decisions, and the clauses come out several times shorter, which is
// what propagation over them costs. Resolution uses only reasons, each
// implied by the constraints, so every learned clause is implied by the
// original constraints and never removes a model.
//
// The store is halved every 1000 conflicts (a count revisits the same
// regions again and again, and a small store keeps propagation fast):
// clauses of LBD 2 or less stay, the others are kept by LBD and then
// activity, and a clause that is the reason of a current assignment or of
// a pending assertion is never deleted. Deleted
// clauses leave the watch lists at once; their ids are reused and their
// literals are reclaimed when garbage exceeds half the arena.
#include <algorithm>

#include "count/engine.h"
#include "platform/error.h"

namespace parvel::count {

template <class F>
void Engine::forConflictLits(const Conflict& c, F f) const {
    switch (c.r.kind) {
        case Reason::Binary:
            f(Lit(static_cast<int32_t>(c.r.idx)));
            f(c.other);
            break;
        case Reason::Clause: {
            const ClauseInfo& info = clauses_[c.r.idx];
            for (uint32_t k = 0; k < info.size; ++k) f(arena_[info.start + k]);
            break;
        }
        case Reason::PB: {
            const PBInfo& pb = pbs_[c.r.idx];
            for (uint32_t k = 0; k < pb.size; ++k) {
                const Lit q = pbLits_[pb.start + k];
                if (value(q) < 0) f(q);
            }
            break;
        }
        default: fatal("conflict without a constraint");
    }
}

template <class F>
void Engine::forReasonLits(int32_t v, F f) const {
    const Reason r = reason_[static_cast<size_t>(v)];
    switch (r.kind) {
        case Reason::Binary: f(Lit(static_cast<int32_t>(r.idx))); break;
        case Reason::Clause: {
            const ClauseInfo& info = clauses_[r.idx];
            for (uint32_t k = 0; k < info.size; ++k) {
                const Lit q = arena_[info.start + k];
                if (q.Var().index() != v) f(q);
            }
            break;
        }
        case Reason::PB: {
            // The constraint's literals that were false before v was forced:
            // with v false too the degree is out of reach.
            const PBInfo& pb = pbs_[r.idx];
            const uint32_t pos = trailPos_[static_cast<size_t>(v)];
            for (uint32_t k = 0; k < pb.size; ++k) {
                const Lit q = pbLits_[pb.start + k];
                if (value(q) < 0 && trailPos_[static_cast<size_t>(q.Var().index())] < pos) f(q);
            }
            break;
        }
        default: break;
    }
}

void Engine::bump(int32_t v) {
    double& a = activity_[static_cast<size_t>(v)];
    a += actInc_;
    if (a > 1e100) {
        for (double& x : activity_) x *= 1e-100;
        actInc_ *= 1e-100;
    }
}

bool Engine::redundant(int32_t v, uint32_t levels) {
    const size_t top = toClear_.size();
    stack_.clear();
    stack_.push_back(v);
    bool ok = true;
    while (ok && !stack_.empty()) {
        const int32_t u = stack_.back();
        stack_.pop_back();
        forReasonLits(u, [&](Lit q) {
            if (!ok) return;
            const int32_t w = q.Var().index();
            const auto wi = static_cast<size_t>(w);
            if (seen_[wi] || level_[wi] == 0) return;
            if (!reason_[wi].none() && (abstractLevel(w) & levels) != 0) {
                seen_[wi] = 1;
                stack_.push_back(w);
                toClear_.push_back(q);
            } else {
                ok = false;
            }
        });
    }
    if (!ok) {
        for (size_t i = top; i < toClear_.size(); ++i) seen_[static_cast<size_t>(toClear_[i].Var().index())] = 0;
        toClear_.resize(top);
    }
    return ok;
}

Lit Engine::levelUip(const std::vector<Lit>& out, size_t from, size_t to) {
    if (++shrinkStamp_ == 0) {
        std::fill(shrinkMark_.begin(), shrinkMark_.end(), 0);
        shrinkStamp_ = 1;
    }
    const int32_t lvl = level_[static_cast<size_t>(out[from].Var().index())];
    size_t open = to - from;
    for (size_t k = from; k < to; ++k) shrinkMark_[static_cast<size_t>(out[k].Var().index())] = shrinkStamp_;
    for (size_t t = trailPos_[static_cast<size_t>(out[from].Var().index())];; --t) {
        const Lit p = trail_[t];
        const auto pv = static_cast<size_t>(p.Var().index());
        if (shrinkMark_[pv] != shrinkStamp_) continue;
        if (open == 1) return ~p;
        // p is replaced by its reason: its literals of this level join the
        // block, those of lower levels must be implied by the clause.
        if (reason_[pv].none()) return noLit;
        bool ok = true;
        forReasonLits(p.Var().index(), [&](Lit q) {
            const auto w = static_cast<size_t>(q.Var().index());
            if (level_[w] == lvl) {
                if (shrinkMark_[w] != shrinkStamp_) {
                    shrinkMark_[w] = shrinkStamp_;
                    ++open;
                }
            } else if (level_[w] != 0 && !seen_[w]) {
                ok = false;
            }
        });
        if (!ok) return noLit;
        --open;
    }
}

void Engine::shrink(std::vector<Lit>& out) {
    auto pos = [&](Lit l) { return trailPos_[static_cast<size_t>(l.Var().index())]; };
    std::sort(out.begin() + 1, out.end(), [&](Lit a, Lit b) { return pos(a) > pos(b); });
    size_t w = 1;
    for (size_t i = 1; i < out.size();) {
        const int32_t lvl = level_[static_cast<size_t>(out[i].Var().index())];
        size_t j = i + 1;
        while (j < out.size() && level_[static_cast<size_t>(out[j].Var().index())] == lvl) ++j;
        const Lit uip = j - i >= 2 ? levelUip(out, i, j) : noLit;
        if (uip != noLit) {
            out[w++] = uip;
        } else {
            for (size_t k = i; k < j; ++k) out[w++] = out[k];
        }
        i = j;
    }
    out.resize(w);
}

void Engine::analyze(const Conflict& c, std::vector<Lit>& out) {
    ++stats.conflicts;
    out.clear();
    out.push_back(noLit);
    const int32_t cur = level();
    int pathC = 0;
    auto visit = [&](Lit q) {
        const auto v = static_cast<size_t>(q.Var().index());
        if (seen_[v] || level_[v] == 0) return;
        seen_[v] = 1;
        bump(q.Var().index());
        if (level_[v] >= cur) {
            ++pathC;
        } else {
            out.push_back(q);
        }
    };
    auto touch = [&](const Reason& r) {
        if (r.kind != Reason::Clause || !clauses_[r.idx].learned) return;
        float& a = clauses_[r.idx].activity;
        a += static_cast<float>(claInc_);
        if (a > 1e20f) {
            for (uint32_t id : learnedIds_) clauses_[id].activity *= 1e-20f;
            claInc_ *= 1e-20;
        }
    };
    touch(c.r);
    forConflictLits(c, visit);
    if (pathC == 0) fatal("conflict without a literal of the current level");
    size_t idx = trail_.size();
    Lit p = noLit;
    for (;;) {
        do {
            --idx;
        } while (!seen_[static_cast<size_t>(trail_[idx].Var().index())]);
        p = trail_[idx];
        const auto pv = static_cast<size_t>(p.Var().index());
        if (--pathC == 0) {
            seen_[pv] = 0;
            break;
        }
        if (reason_[pv].none()) {
            // Asserted without a reason besides the decision (a learned
            // unit): it cannot be resolved away, so it stays.
            out.push_back(~p);
            continue;
        }
        seen_[pv] = 0;
        touch(reason_[pv]);
        forReasonLits(p.Var().index(), visit);
    }
    out[0] = ~p;

    // Minimisation: a literal goes when the literals of its reason are in
    // the clause or follow, through reasons of their own, from literals in
    // the clause (recursively, on an explicit stack; a literal whose level
    // no literal of the clause has cannot follow from them). The other
    // literals are still marked.
    toClear_.assign(out.begin() + 1, out.end());
    uint32_t levels = 0;
    for (size_t i = 1; i < out.size(); ++i) levels |= abstractLevel(out[i].Var().index());
    size_t j = 1;
    for (size_t i = 1; i < out.size(); ++i) {
        const int32_t v = out[i].Var().index();
        if (reason_[static_cast<size_t>(v)].none() || !redundant(v, levels)) out[j++] = out[i];
    }
    out.resize(j);
    if (out.size() > 2) shrink(out);
    for (Lit l : toClear_) seen_[static_cast<size_t>(l.Var().index())] = 0;

    // The highest level among the others goes second: it is the watch that
    // turns back first when levels are undone.
    size_t best = 1;
    for (size_t i = 2; i < out.size(); ++i) {
        if (level_[static_cast<size_t>(out[i].Var().index())] > level_[static_cast<size_t>(out[best].Var().index())]) {
            best = i;
        }
    }
    if (out.size() > 2) std::swap(out[1], out[best]);
    actInc_ *= 1 / 0.95;
    claInc_ *= 1 / 0.999;
}

Reason Engine::learn(const std::vector<Lit>& lits) {
    ++stats.learned;
    if (lits.size() == 2) {
        addBinary(lits[0], lits[1]);
        return Reason{Reason::Binary, static_cast<uint32_t>(lits[1].code())};
    }
    ++levelStamp_;
    uint32_t lbd = 0;
    for (Lit l : lits) {
        uint32_t& m = levelMark_[static_cast<size_t>(level_[static_cast<size_t>(l.Var().index())])];
        if (m != levelStamp_) {
            m = levelStamp_;
            ++lbd;
        }
    }
    const uint32_t cid = addLongClause(lits, true);
    clauses_[cid].lbd = lbd;
    clauses_[cid].activity = static_cast<float>(claInc_);
    learnedIds_.push_back(cid);
    return Reason{Reason::Clause, cid};
}

bool Engine::locked(uint32_t cid) const {
    const Lit first = arena_[clauses_[cid].start];
    const Reason r = reason_[static_cast<size_t>(first.Var().index())];
    return value(first) > 0 && r.kind == Reason::Clause && r.idx == cid;
}

void Engine::maybeReduce() {
    if (stats.conflicts < nextReduce_) return;
    ++stats.reductions;
    nextReduce_ = stats.conflicts + reduceInterval_;
    reduce();
}

void Engine::reduce() {
    std::vector<uint32_t> cand;
    std::vector<uint32_t> keep;
    std::vector<uint8_t> held(clauses_.size(), 0);
    for (const Pending& p : pending_) {
        if (p.why.kind == Reason::Clause) held[p.why.idx] = 1;
    }
    for (uint32_t id : learnedIds_) {
        if (clauses_[id].lbd <= 2 || locked(id) || held[id]) {
            keep.push_back(id);
        } else {
            cand.push_back(id);
        }
    }
    std::sort(cand.begin(), cand.end(), [&](uint32_t a, uint32_t b) {
        const ClauseInfo& x = clauses_[a];
        const ClauseInfo& y = clauses_[b];
        if (x.lbd != y.lbd) return x.lbd < y.lbd;
        return x.activity > y.activity;
    });
    const size_t half = cand.size() / 2;
    for (size_t i = 0; i < cand.size(); ++i) {
        if (i < half) {
            keep.push_back(cand[i]);
            continue;
        }
        ClauseInfo& c = clauses_[cand[i]];
        c.deleted = true;
        garbage_ += c.size + header;
    }
    if (keep.size() == learnedIds_.size()) return;
    const bool compact = (garbage_ * 2 > arena_.size());
    if (!compact) {
        for (std::vector<Watch>& ws : watches_) {
            size_t j = 0;
            for (const Watch& w : ws) {
                if (!clauses_[idAt(w.off)].deleted) ws[j++] = w;
            }
            ws.resize(j);
        }
    }
    for (uint32_t id : cand) {
        if (clauses_[id].deleted) freeIds_.push_back(id);
    }
    learnedIds_ = std::move(keep);
    if (compact) {
        // The watches are made anew on the clauses' first two literals,
        // which are the watched ones.
        std::vector<Lit> fresh;
        fresh.reserve(arena_.size() - garbage_);
        for (ClauseInfo& c : clauses_) {
            if (c.deleted) continue;
            fresh.insert(fresh.end(), arena_.begin() + c.start - header, arena_.begin() + c.start + c.size);
            c.start = static_cast<uint32_t>(fresh.size()) - c.size;
        }
        arena_ = std::move(fresh);
        garbage_ = 0;
        watchAll();
    }
}

}  // namespace parvel::count
