// Normalisation of linear pseudo-boolean constraints and objectives, and the
// conversion of a normalised constraint into problem content.
#include "solver/pb.h"

#include <limits>
#include <utility>

#include "platform/checked.h"
#include "solver/clause.h"

namespace parvel::solver {
namespace {

constexpr int64_t int64Min = std::numeric_limits<int64_t>::min();

const char* const sumTooLarge = "the weights add up beyond the 64-bit range";
const char* const boundTooLarge = "the bound leaves the 64-bit range once normalised";

}  // namespace

int64_t PBConstr::WeightSum() const {
    if (Weights.empty()) return static_cast<int64_t>(Lits.size());
    int64_t sum = 0;
    for (int64_t w : Weights) sum += w;
    return sum;
}

Expected<PBConstr> GtEq(std::vector<int64_t> lits, std::vector<int64_t> weights, int64_t n) {
    if (!weights.empty() && weights.size() != lits.size()) fatal("not as many lits as weights");
    // Compact in place: position `out` receives the next kept term, so the
    // surviving terms keep their order.
    size_t out = 0;
    int64_t sum = 0;
    for (size_t i = 0; i < weights.size(); ++i) {
        int64_t w = weights[i];
        int64_t lit = lits[i];
        if (w < 0) {
            // w*l = w + |w|*~l: the constant w moves to the right-hand side.
            if (w == int64Min) return Error(sumTooLarge);
            w = -w;
            lit = -lit;
            if (!addChecked(n, w, n)) return Error(boundTooLarge);
        }
        if (w == 0) continue;
        if (!addChecked(sum, w, sum)) return Error(sumTooLarge);
        weights[out] = w;
        lits[out] = lit;
        ++out;
    }
    if (!weights.empty()) {
        weights.resize(out);
        lits.resize(out);
    }
    return PBConstr{std::move(lits), std::move(weights), n};
}

Expected<PBConstr> LtEq(std::vector<int64_t> lits, std::vector<int64_t> weights, int64_t n) {
    if (weights.size() != lits.size()) fatal("not as many lits as weights");
    // sum w*l <= n  <=>  sum w*~l >= sum(w) - n. The signed sum cannot leave
    // the range when the absolute one stays inside it, which GtEq checks; a
    // partial sum that already leaves it means the absolute sum does too.
    int64_t sum = 0;
    for (size_t i = 0; i < lits.size(); ++i) {
        lits[i] = -lits[i];
        if (!addChecked(sum, weights[i], sum)) return Error(sumTooLarge);
    }
    int64_t bound;
    if (!subChecked(sum, n, bound)) return Error(boundTooLarge);
    return GtEq(std::move(lits), std::move(weights), bound);
}

Expected<std::vector<PBConstr>> Eq(std::vector<int64_t> lits, std::vector<int64_t> weights, int64_t n) {
    auto ge = GtEq(lits, weights, n);
    if (!ge) return ge.error();
    auto le = LtEq(std::move(lits), std::move(weights), n);
    if (!le) return le.error();
    std::vector<PBConstr> res;
    if (ge->AtLeast > 0) res.push_back(std::move(*ge));
    if (le->AtLeast > 0) res.push_back(std::move(*le));
    return res;
}

bool addToProblem(Problem& pb, const PBConstr& c) {
    const int64_t card = c.AtLeast;
    if (card <= 0) return true;  // holds whatever the literals
    const int64_t sumW = c.WeightSum();
    if (sumW < card) {
        pb.status = Unsat;
        return false;
    }
    if (sumW == card) {
        // Every literal is needed. The model does not exist while reading;
        // the reader writes these units into it at the end.
        for (int64_t l : c.Lits) pb.Units.push_back(IntToLit(static_cast<int32_t>(l)));
        return true;
    }
    std::vector<Lit> lits;
    lits.reserve(c.Lits.size());
    for (int64_t l : c.Lits) lits.push_back(IntToLit(static_cast<int32_t>(l)));
    pb.Clauses.push_back(Clause::NewPBClause(std::move(lits), c.Weights, card));
    return true;
}

namespace {

int64_t negated(int64_t lit) { return -lit; }
Lit negated(Lit lit) { return ~lit; }

// The one normalisation of objectives, over DIMACS integers (the readers)
// and over literals (`Solver::New`): w*l with w < 0 becomes |w|*~l and w
// goes to the offset. Every term is kept, zero weights included. False when
// the absolute weights add up beyond the 64-bit range; the offset, minus a
// part of that sum, stays in range when it starts at 0.
template <class L>
bool normaliseInPlace(std::vector<L>& lits, std::vector<int64_t>& weights, int64_t& offset) {
    int64_t sum = 0;
    for (size_t i = 0; i < lits.size(); ++i) {
        int64_t& w = weights[i];
        if (w < 0) {
            if (w == int64Min) return false;
            w = -w;
            lits[i] = negated(lits[i]);
            if (!subChecked(offset, w, offset)) return false;
        }
        if (!addChecked(sum, w, sum)) return false;
    }
    return true;
}

}  // namespace

Expected<NormalisedObjective> normaliseObjective(const std::vector<int64_t>& lits,
                                                 const std::vector<int64_t>& weights) {
    NormalisedObjective obj;
    obj.lits.reserve(lits.size());
    obj.weights.reserve(lits.size());
    for (size_t i = 0; i < lits.size(); ++i) {
        if (weights[i] == 0) continue;
        obj.lits.push_back(lits[i]);
        obj.weights.push_back(weights[i]);
    }
    if (!normaliseInPlace(obj.lits, obj.weights, obj.offset)) return Error(sumTooLarge);
    return obj;
}

bool normaliseObjective(std::vector<Lit>& lits, std::vector<int64_t>& weights, int64_t& offset) {
    return normaliseInPlace(lits, weights, offset);
}

}  // namespace parvel::solver
