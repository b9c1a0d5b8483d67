/*
 * Brings constraints into the normal form that the engine relies on, without changing the number
 * of models. Input from a problem (fromProblem) or from a formula under a partial assignment
 * (reduce) goes through addClause and addPB, which sort, merge and simplify it into units, clauses
 * of two or more literals, and PB constraints with positive, descending weights. addPB hands a
 * constraint that is really a clause on to addClause. Once unsat is set, both ignore further
 * input. Simplifying can leave a variable in no constraint; compact takes such variables out and
 * reports how many there were, so that the caller can still count them.
 */
#include "count/formula.h"

#include <algorithm>
#include <limits>
#include <numeric>

#include "platform/error.h"

namespace parvel::count {

void Formula::addClause(std::vector<Lit> lits) {
    if (unsat) return;
    std::sort(lits.begin(), lits.end());
    lits.erase(std::unique(lits.begin(), lits.end()), lits.end());
    // Sorting has put both literals of a variable side by side, so comparing neighbours is enough.
    for (size_t i = 1; i < lits.size(); ++i) {
        if (lits[i].Var() == lits[i - 1].Var()) return;  // x and ~x: holds always
    }
    // A clause without literals cannot hold; reduce() relies on this when an assignment makes all
    // of them false.
    if (lits.empty()) {
        unsat = true;
    } else if (lits.size() == 1) {
        units.push_back(lits[0]);
    } else {
        clauses.push_back(std::move(lits));
    }
}

// Weights may be negative or zero and a variable may occur several times. For example 3x + 2~x + y
// >= 3 becomes x + y >= 1, which ends up as the clause x or y.
void Formula::addPB(const std::vector<Lit>& lits, const std::vector<int64_t>& weights, int64_t degree) {
    if (unsat) return;
    if (lits.size() != weights.size()) fatal("not as many lits as weights");
    // One signed coefficient per variable on its positive literal: w * ~x is
    // w - w * x, so a negative literal moves w to the bound. 128 bits hold
    // every intermediate sum of 64-bit terms.
    using Wide = __int128;
    std::vector<std::pair<int32_t, Wide>> terms;
    terms.reserve(lits.size());
    Wide bound = degree;
    for (size_t i = 0; i < lits.size(); ++i) {
        const Wide w = weights[i];
        if (lits[i].IsPositive()) {
            terms.emplace_back(lits[i].Var().index(), w);
        } else {
            terms.emplace_back(lits[i].Var().index(), -w);
            bound -= w;
        }
    }
    std::sort(terms.begin(), terms.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<Lit> outLits;
    std::vector<Wide> outW;
    for (size_t i = 0; i < terms.size();) {
        Wide c = 0;
        const int32_t v = terms[i].first;
        for (; i < terms.size() && terms[i].first == v; ++i) c += terms[i].second;
        // The variable cancels out, as in 2x + 2~x, whose constant 2 has already been taken off
        // the bound.
        if (c == 0) continue;
        if (c > 0) {
            outLits.push_back(Var(v).SignedLit(false));
            outW.push_back(c);
        } else {
            // c * x = c + |c| * ~x
            outLits.push_back(Var(v).SignedLit(true));
            outW.push_back(-c);
            // c is negative here, so the bound rises: -2x >= -1 becomes 2~x >= 1.
            bound -= c;
        }
    }
    // A literal without which the bound cannot be reached is forced: it
    // becomes a unit and lowers the bound, which may force more.
    Wide sum = 0;
    // Each round works with a smaller bound, so weights are capped and summed again. For 5a + 2b +
    // 2c >= 7 the sum is 9; without a only 4 is left, so a is a unit. The next round has 2b + 2c
    // >= 2, where nothing is forced, and the loop ends.
    for (;;) {
        if (bound <= 0) return;  // holds whatever the assignment
        sum = 0;
        for (Wide& w : outW) {
            w = std::min(w, bound);  // a term alone reaching the bound needs no more
            sum += w;
        }
        if (sum < bound) {
            unsat = true;
            return;
        }
        size_t j = 0;
        // sum still includes the literals forced in this round, so it must be compared with the
        // bound from the start of the round, not with the lowered one.
        const Wide need = bound;
        for (size_t i = 0; i < outLits.size(); ++i) {
            if (sum - outW[i] < need) {
                units.push_back(outLits[i]);
                bound -= outW[i];
            } else {
                outLits[j] = outLits[i];
                outW[j++] = outW[i];
            }
        }
        if (j == outLits.size()) break;
        outLits.resize(j);
        outW.resize(j);
    }
    // Checked after capping, so a huge weight on a small bound passes. The sum is at least the
    // bound, which is positive, so a literal remains, and the casts to 64 bits below lose nothing.
    if (sum > std::numeric_limits<int64_t>::max()) fatal("sum of weights overflows 64 bits");
    bool clause = true;
    // If each weight alone reaches the bound, one true literal is enough, which is a clause.
    for (Wide w : outW) clause = clause && w >= bound;
    if (clause) {
        addClause(std::move(outLits));
        return;
    }
    // Divide out the common factor: sum g*a_i*x_i >= b is sum a_i*x_i >= ceil(b/g).
    auto g = static_cast<int64_t>(outW[0]);
    for (Wide w : outW) g = std::gcd(g, static_cast<int64_t>(w));
    PBConstraint pb;
    // Rounding up is exact because the left side is now an integer: 6a + 4b + 4c >= 7 becomes 3a +
    // 2b + 2c >= 4.
    pb.degree = static_cast<int64_t>((bound + g - 1) / g);
    std::vector<size_t> order(outLits.size());
    std::iota(order.begin(), order.end(), 0);
    // The engine stops its scan for forced literals at the first small weight, so it needs
    // descending order. Equal weights stay in variable order.
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return outW[a] > outW[b]; });
    for (size_t i : order) {
        pb.lits.push_back(outLits[i]);
        pb.weights.push_back(std::min<int64_t>(static_cast<int64_t>(outW[i]) / g, pb.degree));
    }
    if (pb.weights.back() >= pb.degree) {
        addClause(std::move(pb.lits));
        return;
    }
    pbs.push_back(std::move(pb));
}

Formula fromProblem(const solver::Problem& problem) {
    Formula f(static_cast<int32_t>(problem.NbVars));
    if (problem.status == solver::Unsat) {
        f.unsat = true;
        return f;
    }
    // Values already fixed become units; otherwise these variables would look free and be counted
    // twice. A model of 1, 0, -1 gives x0 and ~x2.
    for (size_t v = 0; v < problem.model.size(); ++v) {
        if (problem.model[v] != 0) f.units.push_back(Var(static_cast<int32_t>(v)).SignedLit(problem.model[v] < 0));
    }
    for (const solver::ClausePtr& c : problem.Clauses) {
        std::vector<Lit> lits(c->lits().begin(), c->lits().end());
        if (!c->PseudoBoolean()) {
            f.addClause(std::move(lits));
        } else {
            f.addPB(lits, c->pbData()->weights, c->Cardinality());
        }
    }
    return f;
}

// A variable flagged in determined is kept even if nothing mentions it, so it does not count as
// free. With 5 variables of which 1 and 3 are free, the map is 0, -1, 1, -1, 2 and freeVars is 2.
void compact(Formula& f, uint64_t& freeVars) {
    const auto n = static_cast<size_t>(f.nbVars);
    std::vector<int32_t> to(n, 0);  // 1 for a variable kept, then its new index
    for (const std::vector<Lit>& c : f.clauses) {
        for (Lit l : c) to[static_cast<size_t>(l.Var().index())] = 1;
    }
    for (const PBConstraint& pb : f.pbs) {
        for (Lit l : pb.lits) to[static_cast<size_t>(l.Var().index())] = 1;
    }
    for (Lit l : f.units) to[static_cast<size_t>(l.Var().index())] = 1;
    int32_t kept = 0;
    for (size_t v = 0; v < n; ++v) {
        if (to[v] || f.determined[v]) {
            // Writing in place works because kept never exceeds v, so no flag is overwritten
            // before it is read.
            f.determined[static_cast<size_t>(kept)] = f.determined[v];
            to[v] = kept++;
        } else {
            to[v] = -1;
        }
    }
    freeVars = n - static_cast<size_t>(kept);
    if (freeVars == 0) return;
    // The map keeps the order of variables, so sorted literals stay sorted.
    auto map = [&](Lit& l) { l = Var(to[static_cast<size_t>(l.Var().index())]).SignedLit(!l.IsPositive()); };
    for (std::vector<Lit>& c : f.clauses) std::for_each(c.begin(), c.end(), map);
    for (PBConstraint& pb : f.pbs) std::for_each(pb.lits.begin(), pb.lits.end(), map);
    std::for_each(f.units.begin(), f.units.end(), map);
    f.nbVars = kept;
    f.determined.resize(static_cast<size_t>(kept));
    f.determined.shrink_to_fit();
}

// fixed is indexed by literal code: positive is true, negative false, zero open. Variables keep
// their numbers, and fixed literals come back as units, so the result still speaks of the same
// variables.
Formula reduce(const Formula& f, const std::vector<int8_t>& fixed) {
    Formula out(f.nbVars);
    out.determined = f.determined;
    out.unsat = f.unsat;
    for (size_t code = 0; code < fixed.size(); ++code) {
        if (fixed[code] > 0) out.units.push_back(Lit(static_cast<int32_t>(code)));
    }
    auto val = [&](Lit l) { return fixed[static_cast<size_t>(l.code())]; };
    for (Lit u : f.units) {
        // A unit that is already true needs no entry, as the loop over fixed has added it.
        if (val(u) < 0) out.unsat = true;
        if (val(u) == 0) out.units.push_back(u);
    }
    for (const std::vector<Lit>& c : f.clauses) {
        std::vector<Lit> lits;
        bool sat = false;
        for (Lit l : c) {
            if (val(l) > 0) sat = true;
            if (val(l) == 0) lits.push_back(l);
        }
        if (!sat) out.addClause(std::move(lits));
    }
    for (const PBConstraint& pb : f.pbs) {
        std::vector<Lit> lits;
        std::vector<int64_t> ws;
        int64_t degree = pb.degree;
        for (size_t i = 0; i < pb.lits.size(); ++i) {
            const int8_t v = val(pb.lits[i]);
            if (v > 0) degree -= pb.weights[i];  // weights are below the degree: no overflow
            if (v == 0) {
                lits.push_back(pb.lits[i]);
                ws.push_back(pb.weights[i]);
            }
        }
        // With a true, 3a + 2b + 2c >= 4 leaves 2b + 2c >= 1, the clause b or c. With a false, the
        // degree stays 4 and both become units.
        out.addPB(lits, ws, degree);
    }
    return out;
}

}  // namespace parvel::count
