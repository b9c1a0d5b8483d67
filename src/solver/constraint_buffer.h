// The working constraint of cutting-planes conflict analysis.
//
// A `ConstraintBuffer` holds one linear pseudo-boolean constraint
// sum(a_v * l_v) >= degree in dense form: one signed coefficient per
// variable (positive: the positive literal carries it, negative: the
// negative literal does, zero: the variable is absent), plus the list of
// the variables that may be present, so that clearing and scanning cost
// what the constraint holds, not the number of variables.
//
// Arithmetic. Coefficients and the degree are kept as exact 128-bit
// integers while a step adds a multiple of another constraint, and every
// step ends with `saturate`, which caps each coefficient at the degree and
// checks that the degree is at most `limit` (2^62). Between steps every
// value is therefore at most 2^62, so the next step's products (a
// multiplier of at most 2^62 times a weight below 2^63) and sums stay far
// inside 128 bits; nothing ever wraps. A step whose result would exceed
// the limit is reported by `saturate`, and the analysis gives up on the
// cut (it then learns a clause instead).
//
// Adding a literal whose negation is present cancels: a*x + b*~x is
// min(a, b) plus |a - b| on the heavier side, so the degree drops by
// min(a, b) and at most one of the two literals stays.
#pragma once

#include <cstdint>
#include <vector>

#include "solver/types.h"

namespace parvel::solver {

using int128 = __int128;

class ConstraintBuffer {
public:
    // Bound on the degree (and so on every saturated coefficient) between
    // steps.
    static constexpr int64_t limit = int64_t{1} << 62;

    void resize(size_t nbVars) {
        coef_.assign(nbVars, 0);
        listed_.assign(nbVars, 0);
        vars_.clear();
        degree_ = 0;
    }

    void clear() {
        for (const int32_t v : vars_) {
            coef_[static_cast<size_t>(v)] = 0;
            listed_[static_cast<size_t>(v)] = 0;
        }
        vars_.clear();
        degree_ = 0;
    }

    // Adds c * l, c > 0.
    void addTerm(Lit l, int128 c) {
        const auto v = static_cast<size_t>(l.Var().index());
        const int128 s = l.IsPositive() ? c : -c;
        const int128 cur = coef_[v];
        if (cur == 0) {
            if (!listed_[v]) {
                listed_[v] = 1;
                vars_.push_back(static_cast<int32_t>(v));
            }
            coef_[v] = s;
            return;
        }
        if ((cur > 0) != (s > 0)) {
            const int128 a = cur > 0 ? cur : -cur;
            degree_ -= a < c ? a : c;
        }
        coef_[v] = cur + s;
    }
    void addDegree(int128 d) { degree_ += d; }

    // The coefficient of literal `l` (0 when absent or when its negation
    // carries the variable's coefficient).
    int128 coefOf(Lit l) const {
        const int128 c = coef_[static_cast<size_t>(l.Var().index())];
        return l.IsPositive() ? (c > 0 ? c : 0) : (c < 0 ? -c : 0);
    }
    int128 degree() const { return degree_; }

    // Caps every coefficient at the degree and drops the variables whose
    // coefficient is 0 from the list. False when the degree is not
    // positive (the constraint is trivially true) or exceeds `limit`; the
    // buffer is then unusable until cleared.
    bool saturate() {
        if (degree_ <= 0 || degree_ > limit) return false;
        size_t j = 0;
        for (size_t i = 0; i < vars_.size(); ++i) {
            const int32_t v = vars_[i];
            int128& c = coef_[static_cast<size_t>(v)];
            if (c == 0) {
                listed_[static_cast<size_t>(v)] = 0;
                continue;
            }
            if (c > degree_) c = degree_;
            if (c < -degree_) c = -degree_;
            vars_[j++] = v;
        }
        vars_.resize(j);
        return true;
    }

    // Divides every coefficient by `g` > 0, exactly (the caller picks a
    // common divisor), and the degree by `g` rounding up.
    void divideExactly(int64_t g) {
        for (const int32_t v : vars_) coef_[static_cast<size_t>(v)] /= g;
        degree_ = (degree_ + g - 1) / g;
    }

    // The variables of the constraint after `saturate` (every listed
    // variable then has a non-zero coefficient).
    const std::vector<int32_t>& vars() const { return vars_; }
    // The literal variable `v` carries and its (positive) coefficient.
    Lit litOf(int32_t v) const { return Var(v).SignedLit(coef_[static_cast<size_t>(v)] < 0); }
    int128 magnitude(int32_t v) const {
        const int128 c = coef_[static_cast<size_t>(v)];
        return c < 0 ? -c : c;
    }

private:
    std::vector<int128> coef_;
    std::vector<uint8_t> listed_;
    std::vector<int32_t> vars_;
    int128 degree_ = 0;
};

}  // namespace parvel::solver
