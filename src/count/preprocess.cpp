#include "count/preprocess.h"

#include <algorithm>

#include "count/engine.h"

namespace parvel::count {
namespace {

// The root assignment of `e` as one value per literal code.
std::vector<int8_t> rootValues(const Engine& e) {
    std::vector<int8_t> fixed(2 * static_cast<size_t>(e.nbVars()), 0);
    for (Lit l : e.trail()) {
        fixed[static_cast<size_t>(l.code())] = 1;
        fixed[static_cast<size_t>(l.code() ^ 1)] = -1;
    }
    return fixed;
}

// Asserts `units` at the root of `e` and propagates; false on a conflict.
bool assertRoot(Engine& e, const std::vector<Lit>& units) {
    for (Lit u : units) {
        const int8_t v = e.value(u);
        if (v < 0) return false;
        if (v == 0) e.assign(u, Reason{});
    }
    return !e.propagate().any();
}

// Failed literals and literals implied by both values of a variable.
// False when the formula has no model.
bool probe(Formula& f, PreprocessStats& stats) {
    Engine e(f);
    if (!assertRoot(e, f.units)) return false;
    size_t size = 0;
    for (const auto& c : f.clauses) size += c.size();
    for (const auto& pb : f.pbs) size += pb.lits.size();
    const uint64_t budget = e.stats.propagations + 20 * static_cast<uint64_t>(size) + 100000;
    const auto n = static_cast<size_t>(f.nbVars);
    std::vector<uint8_t> mark(2 * n, 0);
    std::vector<Lit> implied;
    std::vector<Lit> both;
    for (int32_t v = 0; v < f.nbVars && e.stats.propagations < budget; ++v) {
        if (e.assigned(v)) continue;
        const Lit pos = Var(v).SignedLit(false);
        e.newLevel();
        e.assign(pos, Reason{});
        const bool posFails = e.propagate().any();
        implied.clear();
        if (!posFails) {
            for (Lit l : e.trail()) {
                if (e.levelOf(l.Var().index()) == 1) {
                    implied.push_back(l);
                    mark[static_cast<size_t>(l.code())] = 1;
                }
            }
        }
        e.backtrack(0);
        e.newLevel();
        e.assign(~pos, Reason{});
        const bool negFails = e.propagate().any();
        both.clear();
        if (!negFails && !posFails) {
            for (Lit l : e.trail()) {
                if (e.levelOf(l.Var().index()) == 1 && mark[static_cast<size_t>(l.code())]) both.push_back(l);
            }
        }
        for (Lit l : implied) mark[static_cast<size_t>(l.code())] = 0;
        e.backtrack(0);
        if (posFails && negFails) return false;
        if (posFails || negFails) {
            ++stats.failedLiterals;
            if (!assertRoot(e, {posFails ? ~pos : pos})) return false;
        } else if (!both.empty()) {
            stats.impliedLiterals += both.size();
            if (!assertRoot(e, both)) return false;
        }
    }
    f = reduce(f, rootValues(e));
    return true;
}

// Removes every clause that another clause (or a unit) subsumes: the
// models are those of the subsuming clause already. Clauses up to
// `maxLen` literals are tried as subsumers, through the occurrence list of
// their least frequent literal.
void subsume(Formula& f, PreprocessStats& stats) {
    constexpr size_t maxLen = 8;
    constexpr size_t maxOcc = 1000;
    const auto nbCodes = 2 * static_cast<size_t>(f.nbVars);
    std::vector<std::vector<uint32_t>> occ(nbCodes);
    for (uint32_t i = 0; i < f.clauses.size(); ++i) {
        for (Lit l : f.clauses[i]) occ[static_cast<size_t>(l.code())].push_back(i);
    }
    std::vector<uint8_t> gone(f.clauses.size(), 0);
    std::vector<uint8_t> mark(nbCodes, 0);
    std::vector<uint32_t> order(f.clauses.size());
    for (uint32_t i = 0; i < order.size(); ++i) order[i] = i;
    std::stable_sort(order.begin(), order.end(),
                     [&](uint32_t a, uint32_t b) { return f.clauses[a].size() < f.clauses[b].size(); });
    for (uint32_t i : order) {
        const std::vector<Lit>& c = f.clauses[i];
        if (gone[i] || c.size() > maxLen) continue;
        Lit rare = c[0];
        for (Lit l : c) {
            if (occ[static_cast<size_t>(l.code())].size() < occ[static_cast<size_t>(rare.code())].size()) rare = l;
        }
        const std::vector<uint32_t>& cand = occ[static_cast<size_t>(rare.code())];
        if (cand.size() > maxOcc) continue;
        for (Lit l : c) mark[static_cast<size_t>(l.code())] = 1;
        for (uint32_t j : cand) {
            if (j == i || gone[j] || f.clauses[j].size() < c.size()) continue;
            size_t hit = 0;
            for (Lit l : f.clauses[j]) hit += mark[static_cast<size_t>(l.code())];
            // Clauses hold distinct literals, so c.size() hits mean c is a
            // subset; equal clauses keep the first one.
            if (hit == c.size() && (f.clauses[j].size() > c.size() || j > i)) {
                gone[j] = 1;
                ++stats.subsumed;
            }
        }
        for (Lit l : c) mark[static_cast<size_t>(l.code())] = 0;
    }
    size_t k = 0;
    for (size_t i = 0; i < f.clauses.size(); ++i) {
        if (gone[i]) continue;
        if (k != i) f.clauses[k] = std::move(f.clauses[i]);
        ++k;
    }
    f.clauses.resize(k);
}

}  // namespace

void preprocess(Formula& f, PreprocessStats& stats) {
    if (f.unsat) return;
    if (!probe(f, stats)) {
        f.unsat = true;
        return;
    }
    if (f.unsat) return;
    subsume(f, stats);
}

}  // namespace parvel::count
